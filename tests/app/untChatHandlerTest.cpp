/*
 * Exercises the SQLite store of a chat room directly, without packets: its file name and key, its
 * queries, transactions and background commits, the upgrade of older files and recovery after a
 * killed writer. Most tests use one store of user demo01 in a new data root. User and room id are
 * set before OpenDB because they determine the file and its key. A select places the store's
 * single cursor on the first row, and Next, Eof and Value then walk and read it. Where it matters
 * what has really been committed, a second connection to the same file is asked.
 */
#include "untChatHandler.h"
#include "ChatViewFakes.h"
#include "DataRootGuard.h"
#include "EventWait.h"
#include "untVqJSON.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

namespace {

const QString Demo01 = QStringLiteral("demo01");

// A parsed object that lives as long as the expression that uses it.
struct TJsonObject
{
    explicit TJsonObject(const char* text) : Reader(ParseJsonText(QByteArray(text))) {}
    // The reference points into the tree that Reader owns. Passing a temporary to a call is fine,
    // but the reference must not be kept beyond that expression.
    operator const TJsonValue&() const { return *Reader->JSON(); }

    std::unique_ptr<TVqJSONParser> Reader;
};

// A message of a list answer, decoded as the packet handler decodes it.
TChatData ListMessage(const char* text)
{
    return TChatData::FromHistory(TJsonObject(text));
}

// Derives the fields from the cid so tests can predict them: cid 5 gives chat5, user2, "title 5"
// and the date 20261216100005.
TChatData Message(qint64 cid, const QString& text = QString(), qint32 chatType = 0, qint32 staff = 0)
{
    TChatData record;
    record.cId = cid;
    record.ChatID = QStringLiteral("chat%1").arg(cid);
    record.SenderId = QStringLiteral("user%1").arg(cid % 3);
    record.ChatType = TChatType(chatType);
    // An empty text stands for the default one, so this helper cannot make a message without text.
    record.MessageText = text.isEmpty() ? QStringLiteral("message %1").arg(cid) : text;
    record.IsStaffMsg = TStaffMsg(staff);
    record.Title = QStringLiteral("title %1").arg(cid);
    record.SetAttachment(QStringLiteral("{\"file\":%1}").arg(cid));
    // Adding 100000 keeps the time part at six digits, so the dates sort like the cids as long as
    // a cid stays below 900000.
    record.ChatDate = QStringLiteral("20261216%1").arg(100000 + cid);
    return record;
}

// Reads from the current row to the end and leaves the cursor there, so a second call needs a new
// select.
QList<qint64> PageCids(TChatHandler& store)
{
    QList<qint64> cids;
    for (; !store.Eof(); store.Next())
        cids.append(store.ValueAsInt(u"CID"));
    return cids;
}

// Both ends are included, and a negative step counts down: Range(100, 71, -1) gives 30 values. The
// step must not be 0.
QList<qint64> Range(qint64 from, qint64 to, qint64 step = 1)
{
    QList<qint64> values;
    for (qint64 value = from; step > 0 ? value <= to : value >= to; value += step)
        values.append(value);
    return values;
}

// A store of user demo01 in a fresh data root.
class ChatStore : public testing::Test
{
protected:
    void SetUp() override { Open(Store); }
    void Open(TChatHandler& store, const QString& roomId = QStringLiteral("R1"),
              const QString& userId = Demo01)
    {
        // The order is fixed: OpenDB needs the user for the folder and the key, and the room for
        // the file name.
        store.SetUserID(userId);
        store.SetRoomID(roomId);
        store.OpenDB();
    }
    void Fill(qint64 from, qint64 to)
    {
        // One transaction around all rows, so they reach the file together and without a commit
        // for each.
        Store.BeginTrans();
        for (qint64 cid = from; cid <= to; ++cid)
            ASSERT_TRUE(Store.InsertMessage(Message(cid)));
        Store.CommitTrans();
    }
    // A connection of its own on the room's file, for looking past the store.
    std::unique_ptr<TSqlStore> Raw(const QString& userId = Demo01)
    {
        auto raw = std::make_unique<TSqlStore>();
        // Must use the key of the user who owns the file; the default fits the fixture's store.
        raw->Open(Store.DBFile(), StorePageKey(userId));
        return raw;
    }
    // Opens a new connection for each call, so it counts what is committed at that moment. A
    // result of -1 means the query gave no row, which sets it apart from a count of 0.
    qint64 Count(const char* sql)
    {
        const auto raw = Raw();
        TSqlStatement& statement = raw->Statement(sql);
        return statement.Step() ? statement.Int64(0) : -1;
    }

    // Declared above Store, so the data root outlives the open file.
    DataRootGuard Root;
    TChatHandler Store;
};

} // namespace

TEST(ChatStoreFileName, KeepsCaseAndStaysInsideTheChatFolder)
{
    // The list holds near twins that must not meet in one file: ids that differ only in case, and
    // one that looks like another's escaped form.
    const QString hostile[] = {
        QStringLiteral("{AB-cd}/x:y"),
        QStringLiteral("ABcd/x:y"),
        QStringLiteral("abcd%2fx%3ay"),
        QStringLiteral("AbC"),
        QStringLiteral("abc"),
        QStringLiteral("../../../etc/passwd"),
        QStringLiteral("/absolute"),
        QStringLiteral(".."),
        QStringLiteral("."),
        QString(),
        QStringLiteral("a\\b*c?d\"e<f>g|h"),
        QStringLiteral("line\nbreak\ttab"),
        QStringLiteral("nul") + QChar(0) + QStringLiteral("byte"),
        QStringLiteral("키라 대화방"),
        QStringLiteral("~tilde.dot%percent"),
        QString(400, u'/'),
        QString(400, u'/') + u'x',
        QString(300, QChar(0xD55C)),
    };
    // A set drops equal names, so its size is below the number of ids as soon as two of them map
    // to the same name.
    std::set<QString> names;
    for (const QString& id : hostile) {
        const QString name = ChatStoreFileName(id);
        EXPECT_TRUE(name.startsWith(u"chat_") && name.endsWith(u".adb")) << name.toStdString();
        EXPECT_FALSE(name.contains(u'/') || name.contains(QChar(0))) << name.toStdString();
        // Room for the "-wal", "-journal" and ".enciphering" files beside it.
        EXPECT_LE(name.toUtf8().size(), 200) << name.toStdString();
        names.insert(name);
    }
    // The two ids of 400 slashes, one with an x added, are too long to be escaped in full at three
    // characters a slash. Their shortened names must still differ.
    EXPECT_EQ(names.size(), std::size(hostile)) << "two room ids share a file";
    // Shows the escaping on one id: braces, slash and colon become % and two upper-case hex
    // digits, while letters keep their case and the hyphen stays.
    EXPECT_EQ(ChatStoreFileName(QStringLiteral("{AB-cd}/x:y")),
              QStringLiteral("chat_%7BAB-cd%7D%2Fx%3Ay.adb"));

    // The ids that read as paths, on disk.
    const QString paths[] = {hostile[0], hostile[5], hostile[6],  hostile[7],
                             hostile[8], hostile[9], hostile[12], hostile[15]};
    DataRootGuard root;
    for (const QString& id : paths) {
        TChatHandler store;
        store.SetUserID(Demo01);
        store.SetRoomID(id);
        store.OpenDB();
        // Storing a row makes sure a real file is written for the id, not just a name computed.
        ASSERT_TRUE(store.InsertMessage(Message(1, id)));
    }
    // ChatDataFolder ends with a separator and absolutePath does not; cleanPath makes the two
    // comparable.
    const QString chatFolder = QDir::cleanPath(ChatDataFolder(Demo01));
    int stores = 0;
    // Searches the whole data root, hidden files included, because a store in the wrong folder or
    // with a leading dot would otherwise go unseen.
    QDirIterator files(root.Path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        if (file.fileName().endsWith(u".adb")) {
            EXPECT_EQ(file.absolutePath(), chatFolder) << file.filePath().toStdString();
            ++stores;
        }
    }
    // The count also fails if two ids shared a file or if a store was written outside the data
    // root.
    EXPECT_EQ(stores, static_cast<int>(std::size(paths)));
}

TEST(StorePageKey, IsKeptPerUserAndDiffersBetweenUsers)
{
    const QByteArray first = StorePageKey(QStringLiteral("alice"));
    EXPECT_EQ(first.size(), 32);
    // Compares addresses, not contents: the second call has to return the very key kept from the
    // first one.
    EXPECT_EQ(&StorePageKey(QStringLiteral("alice")), &StorePageKey(QStringLiteral("alice")));
    EXPECT_NE(StorePageKey(QStringLiteral("bob")), first);
    // Asking for bob's key in between must not have changed alice's.
    EXPECT_EQ(StorePageKey(QStringLiteral("alice")), first);
}

TEST_F(ChatStore, UnreadCountCountsRecipientsWhoHaveNotReadTheMessage)
{
    // The numbers fit this reckoning: members who joined by the cid and have read less, minus one
    // for the sender, and never below 0. At cid 7 the listed S (read to 3) and A (read to 5) make
    // 2, minus 1 is 1. At cid 10 B joins them, which gives 2.
    const struct
    {
        bool senderListed;
        qint64 cid;
        qint32 unread;
    } cases[] = {
        {true, 7, 1},  // A read up to 5, B up to 9
        {true, 5, 0},  // both read it
        {false, 7, 0}, // an unlisted sender still lowers the count by one
        {true, 10, 2}, // nobody read it
        {true, 1, 0},  //
        {true, 0, 0},  // before anyone joined
    };
    for (const auto& c : cases) {
        Store.ClearUnreadData();
        // S starts at cid 3, so for cid 1 this sender has not joined yet.
        if (c.senderListed)
            Store.InsertReadData(TJsonObject(R"({"userId":"S","start_cid":"3","last_read_cid":"3"})"));
        Store.InsertReadData(TJsonObject(R"({"userId":"A","start_cid":"1","last_read_cid":"5"})"));
        // The numbers come without quotes here and with quotes for A; both forms have to be
        // understood.
        Store.InsertReadData(TJsonObject(R"({"userId":"B","start_cid":1,"last_read_cid":9})"));
        // Loaded after the inserts, so the count works with this round's marks and not with those
        // of the round before.
        Store.LoadUnreadData();
        EXPECT_EQ(Store.UnreadCount(c.cid, QStringLiteral("S")), c.unread)
            << "listed " << c.senderListed << " cid " << c.cid;
    }
}

TEST_F(ChatStore, ADuplicateCidOrChatIdIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(Store.InsertMessage(Message(5, QStringLiteral("first"))));
    // One clash at a time: this record shares only the cid with the stored row, the next one only
    // the chat id. Each of them has to be enough for a refusal.
    TChatData sameCid = Message(5, QStringLiteral("second"));
    sameCid.ChatID = QStringLiteral("other");
    TChatData sameChatId = Message(6, QStringLiteral("third"));
    sameChatId.ChatID = QStringLiteral("chat5");
    EXPECT_FALSE(Store.InsertMessage(sameCid));
    EXPECT_FALSE(Store.InsertMessage(sameChatId));
    EXPECT_FALSE(Store.InsertMessage(Message(5)));
    // A list answer carries the CID as text or as a number.
    Store.InsertMessage(ListMessage(R"({"cId":"5","chatId":"x","message":"fourth"})"));
    Store.InsertMessage(ListMessage(R"({"cId":5,"chatId":"y","message":"fifth"})"));

    EXPECT_EQ(Store.MessageCount(), 1);
    Store.SelectMessage(QStringLiteral("5"));
    // The first row keeps its text and its chat id, so a clash neither replaces nor updates it.
    EXPECT_EQ(Store.Value(u"MESSAGE"), u"first");
    // The lower-case name finds the column too, so Value does not depend on case.
    EXPECT_EQ(Store.Value(u"chat_id"), u"chat5");
}

TEST_F(ChatStore, AListAnswerMessageFillsItsColumns)
{
    // The cid is 2 to the power of 53 plus 1, which a double cannot hold. If it passed through one
    // on the way, it would come back ending in 992.
    Store.InsertMessage(ListMessage(
        R"({"cId":9007199254740993,"chatId":"c1","ownerId":"kim","chatType":"4","messageType":55,)"
        R"("message":"주식 \"상한가\"","title":"t","attachment":"{\"a\":1}","reg_date":"20261216153000",)"
        R"("staffMsg":"1","senderName":"김","message_more":1})"));
    Store.InsertMessage(
        ListMessage(R"({"cId":"12","chatId":"c2","chatType":"x","txtType":1,"message":null})"));

    Store.SelectMessage(QStringLiteral("9007199254740993"));
    ASSERT_FALSE(Store.Eof());
    // The columns after MESSAGE_MORE have no key in the answer and show the defaults: 0 for the
    // numbers and an empty SAVE_FILE.
    const std::pair<const char16_t*, const char*> columns[] = {
        {u"CID", "9007199254740993"},
        {u"CHAT_ID", "c1"},
        {u"OWNER_ID", "kim"},
        {u"CHAT_TYPE", "4"},
        {u"MESSAGE_TYPE", "55"},
        {u"MESSAGE", "주식 \"상한가\""},
        {u"TITLE", "t"},
        {u"ATTACHMENT", "{\"a\":1}"},
        {u"REG_DATE", "20261216153000"},
        {u"STAFFMSG", "1"},
        {u"SENDERNAME", "김"},
        {u"MESSAGE_MORE", "1"},
        {u"TXT_TYPE", "0"},
        {u"RECALL_YN", "0"},
        {u"SAVE_FILE", ""},
    };
    for (const auto& [column, text] : columns)
        EXPECT_EQ(Store.Value(column), QString::fromUtf8(text)) << QString::fromUtf16(column).toStdString();
    Store.Next();
    EXPECT_TRUE(Store.Eof());

    Store.SelectMessage(QStringLiteral("12"));
    // The chat type "x" is no number and is stored as 0.
    EXPECT_EQ(Store.ValueAsInt(u"CHAT_TYPE"), 0);
    EXPECT_EQ(Store.ValueAsInt(u"TXT_TYPE"), 1);
    // A JSON null is stored as the four letters, not as an empty text.
    EXPECT_EQ(Store.Value(u"MESSAGE"), u"null");
}

TEST_F(ChatStore, PagesGoByCidWithTheirFilters)
{
    // Every fourth row is an action row, every fifth a staff message.
    Store.BeginTrans();
    for (qint64 cid = 1; cid <= 100; ++cid)
        Store.InsertMessage(Message(cid, QString(), cid % 4 == 0 ? 4 : 0, cid % 5 == 0 ? 1 : 0));
    Store.CommitTrans();
    // Works out the expected page independently of the SQL: it walks down from the cid under
    // `below`, at most 100, to `atLeast` and keeps up to `limit` matching cids. For below 60 and
    // chat rows that is 59, 58, 57, 55 and so on.
    const auto newest = [](qint64 below, qint64 atLeast, int limit, auto keep) {
        QList<qint64> cids;
        for (qint64 cid = std::min<qint64>(below - 1, 100); cid >= atLeast && cids.size() < limit; --cid) {
            if (keep(cid))
                cids.append(cid);
        }
        return cids;
    };
    const auto any = [](qint64) { return true; };
    const auto chat = [](qint64 cid) { return cid % 4 != 0; };
    // Staff pages leave out action rows, so cid 20 is in neither list. Of the 20 staff messages 15
    // remain, fewer than a page of 30.
    const auto staff = [](qint64 cid) { return cid % 4 != 0 && cid % 5 == 0; };
    // The Last forms return the same rows as the newest page but oldest first, so the model's list
    // is turned round for them.
    const auto reversed = [](QList<qint64> cids) {
        std::reverse(cids.begin(), cids.end());
        return cids;
    };
    enum TForm
    {
        Last,
        Last2,
        Prev,
        Prev2
    };
    // For the Prev forms cid is an upper end that is left out and limitCid a lower end that is
    // included: 50 and 45 give 49 to 45. With -1 for both, the newest 30 rows come back; a limit
    // without an upper cid gives nothing.
    const struct
    {
        const char* name;
        TForm form;
        bool staffOnly;
        qint64 cid;
        qint64 limitCid;
        QList<qint64> expected;
    } cases[] = {
        {"last page, oldest first", Last, false, 0, 0, Range(71, 100)},
        {"newest page, newest first", Prev, false, -1, -1, Range(100, 71, -1)},
        {"page below 71", Prev, false, 71, -1, Range(70, 41, -1)},
        {"short last page", Prev, false, 20, -1, Range(19, 1, -1)},
        {"below the first row", Prev, false, 1, -1, {}},
        {"range 45 to 49", Prev, false, 50, 45, Range(49, 45, -1)},
        {"range without an upper cid", Prev, false, -1, 45, {}},
        {"chat rows, last page", Last2, false, 0, 0, reversed(newest(101, 1, 30, chat))},
        {"chat rows, newest page", Prev2, false, -1, -1, newest(101, 1, 30, chat)},
        {"chat rows below 60", Prev2, false, 60, -1, newest(60, 1, 30, chat)},
        {"staff rows, last page", Last, true, 0, 0, reversed(newest(101, 1, 30, staff))},
        {"staff rows, newest page", Prev, true, -1, -1, newest(101, 1, 30, staff)},
        {"staff rows in a range", Prev2, true, 90, 20, newest(90, 20, 100, staff)},
        {"staff rows, Last2", Last2, true, 0, 0, reversed(newest(101, 1, 30, staff))},
    };
    for (const auto& c : cases) {
        // The store keeps this switch between selects, so it is set for every case and not only
        // for the staff ones.
        Store.SetIsOnlyStaffMsg(c.staffOnly);
        switch (c.form) {
        case Last:
            Store.SelectMessageLast();
            break;
        case Last2:
            Store.SelectMessageLast2();
            break;
        case Prev:
            Store.SelectMessagePrev(c.cid, c.limitCid);
            break;
        case Prev2:
            Store.SelectMessagePrev2(c.cid, c.limitCid);
            break;
        }
        EXPECT_EQ(PageCids(Store), c.expected) << c.name;
    }
    // Checks the model itself against a plain range, so a mistake in it is not simply shared by
    // the expectations.
    EXPECT_EQ(newest(101, 1, 30, any), Range(100, 71, -1));
}

TEST_F(ChatStore, SearchTakesTheWordLiterally)
{
    const char* const texts[] = {"100% sure",   "100 percent", "a_b",    "axb",
                                 "back\\slash", "NEWS 뉴스",   "50%_off"};
    // The cids start at 1, so "100% sure" is chat1 and "50%_off" is chat7. Only the first text is
    // a staff message.
    for (int i = 0; i < static_cast<int>(std::size(texts)); ++i)
        Store.InsertMessage(Message(i + 1, QString::fromUtf8(texts[i]), 0, i == 0 ? 1 : 0));
    // As SQL wildcards "%" and "_" would hit all seven texts, and "a_b" would also find "axb".
    // Hits come newest first, and "news" finds "NEWS", so case is ignored.
    const struct
    {
        const char* word;
        bool staffOnly;
        QStringList chatIds;
    } cases[] = {
        {"%", false, {"chat7", "chat1"}}, {"_", false, {"chat7", "chat3"}},
        {"a_b", false, {"chat3"}},        {"%_", false, {"chat7"}},
        {"\\", false, {"chat5"}},         {"뉴스", false, {"chat6"}},
        {"news", false, {"chat6"}},       {"100", false, {"chat2", "chat1"}},
        {"100", true, {"chat1"}},         {"zzz", false, {}},
    };
    for (const auto& c : cases) {
        Store.SetIsOnlyStaffMsg(c.staffOnly);
        TVqStringList hits;
        // An entry from an earlier search has to be gone afterwards; if it stayed, its key would
        // turn up in the comparison.
        hits.Add(QStringLiteral("left over"));
        Store.SearchMessage(QString::fromUtf8(c.word), hits);
        QStringList keys;
        for (int i = 0; i < hits.Count(); ++i)
            keys.append(hits.GetData(i)->Key());
        EXPECT_EQ(keys, c.chatIds) << c.word;
        for (int i = 0; i < hits.Count(); ++i)
            EXPECT_EQ(QStringLiteral("chat") + hits.GetData(i)->GetValues(u"CID"), hits.GetData(i)->Key());
    }
}

TEST_F(ChatStore, RecallAndBlindLeavePlaceholdersAndARecallWithoutThemDeletes)
{
    for (qint64 cid = 1; cid <= 3; ++cid) {
        TChatData image = Message(cid);
        // The rows start as type 2, so a type of 0 below shows that the placeholder was turned
        // into plain text.
        image.MessageType = TMessageType(2);
        Store.InsertMessage(image);
    }
    Store.RecallMessage(QStringLiteral("chat1"), true);
    Store.RecallMessage(QStringLiteral("chat2"), false);
    Store.BlindMessage(QStringLiteral("chat3"));
    // Ids the room does not have: the calls must neither fail nor add a row.
    Store.RecallMessage(QStringLiteral("unknown"), true);
    Store.BlindMessage(QStringLiteral("unknown"));

    EXPECT_FALSE(Store.ExistChat(QStringLiteral("chat2")));
    // A recall changes only the message and sets RECALL_YN, leaving title and attachment. Blinding
    // also replaces the title and empties the attachment, with RECALL_YN still 0.
    const struct
    {
        const char* cid;
        const char* title;
        const char* message;
        const char* attachment;
        const char* recall;
    } rows[] = {
        {"1", "title 1", "삭제된 메시지입니다.", "{\"file\":1}", "1"},
        {"3", "이 메시지는 블라인드 처리되었습니다.", "이 메시지는 블라인드 처리되었습니다.", "", "0"},
    };
    for (const auto& row : rows) {
        Store.SelectMessage(QString::fromLatin1(row.cid));
        ASSERT_FALSE(Store.Eof()) << row.cid;
        EXPECT_EQ(Store.Value(u"MESSAGE_TYPE"), u"0");
        EXPECT_EQ(Store.Value(u"TITLE"), QString::fromUtf8(row.title));
        EXPECT_EQ(Store.Value(u"MESSAGE"), QString::fromUtf8(row.message));
        EXPECT_EQ(Store.Value(u"ATTACHMENT"), QString::fromUtf8(row.attachment));
        EXPECT_EQ(Store.Value(u"RECALL_YN"), QString::fromLatin1(row.recall));
    }
    EXPECT_EQ(Store.MessageType(QStringLiteral("chat1")), u"0");
    // chat2 is deleted and still reads "0", so this answer does not tell whether the message
    // exists. ExistChat does.
    EXPECT_EQ(Store.MessageType(QStringLiteral("chat2")), u"0");
}

TEST_F(ChatStore, ClearingDeletesMessagesUpToTheCidAndLeavesTheOtherTables)
{
    // -1 clears all messages, and a cid clears up to and including it: 50 of 60 leaves 51 to 60.
    const struct
    {
        const char* name;
        void (*clear)(TChatHandler&);
        QList<qint64> left;
    } cases[] = {
        {"all", [](TChatHandler& store) { store.RoomClear(-1); }, {}},
        {"up to 50", [](TChatHandler& store) { store.RoomClear(50); }, Range(51, 60)},
        {"wipe", [](TChatHandler& store) { store.RoomClearWipe(); }, {}},
    };
    for (const auto& c : cases) {
        // Each round starts from a new file, so rows left by the round before cannot distort the
        // counts.
        Store.DeleteDB();
        Open(Store);
        Fill(1, 60);
        Store.InsertReadData(TJsonObject(R"({"userId":"A","start_cid":"1","last_read_cid":"5"})"));
        Store.SaveMember(TJsonObject(R"({"userId":"A","userName":"에이"})"));
        Store.SaveInfo(QStringLiteral("LAST_CID"), QStringLiteral("60"));
        Store.InsertNotice(TJsonObject(R"({"cId":"3","chatId":"n3","message":"공지"})"));

        c.clear(Store);

        // Reads everything from cid 0 up to 999, newest first, which covers all 60 rows.
        Store.SelectMessagePrev(1000, 0);
        EXPECT_EQ(PageCids(Store), c.left.isEmpty() ? QList<qint64>() : Range(60, 51, -1)) << c.name;
        if (!c.left.isEmpty()) {
            Store.SelectMessage(QStringLiteral("51"));
            EXPECT_EQ(Store.Value(u"MESSAGE"), u"message 51") << c.name;
        }
        // Counted over another connection, so the other tables are checked as they stand in the
        // file.
        EXPECT_EQ(Count("SELECT count(*) FROM CHATREAD"), 1) << c.name;
        EXPECT_EQ(Count("SELECT count(*) FROM CHATUSER"), 1) << c.name;
        EXPECT_EQ(Count("SELECT count(*) FROM NOTICEDATA"), 1) << c.name;
        EXPECT_EQ(Store.GetInfo(QStringLiteral("LAST_CID")), u"60") << c.name;
    }
}

TEST_F(ChatStore, AWipeOverwritesEveryTextOfTheRowsUpToTheCid)
{
    Fill(1, 4);
    // chat2 gets a saved path because Message() fills none, so the wipe has something to overwrite
    // in this column.
    Store.SetSaveFile(QStringLiteral("chat2"), QStringLiteral("/home/me/file.pdf"));
    // The rows up to cid 2 stay in the table with their texts overwritten, which is why the loop
    // below still finds them.
    Store.RoomDataWipe(2);
    Store.SelectMessagePrev(-1, -1);
    for (; !Store.Eof(); Store.Next()) {
        const bool wiped = Store.ValueAsInt(u"CID") <= 2;
        // The comparison with wiped works both ways: rows 1 and 2 must hold the zeros and rows 3
        // and 4 must not.
        EXPECT_EQ(Store.Value(u"OWNER_ID") == QString(50, u'0'), wiped);
        EXPECT_EQ(Store.Value(u"SAVE_FILE") == QString(255, u'0'), wiped);
        // The filler has a fixed length for each column, whatever stood there: "message 1" becomes
        // 4000 zeros.
        EXPECT_EQ(Store.Value(u"MESSAGE") == QString(4000, u'0'), wiped);
        EXPECT_EQ(Store.Value(u"MESSAGE_LONG") == QString(8000, u'0'), wiped);
    }
}

TEST_F(ChatStore, ATransactionThatMeetsAnErrorIsRolledBackWhole)
{
    // The trigger makes one chosen insert fail with a real SQL error. ABORT undoes only that
    // statement and leaves the transaction open, so the rollback of the rest has to be the store's
    // doing.
    Raw()->Exec("CREATE TRIGGER refuse BEFORE INSERT ON CHATDATA WHEN NEW.CID = 666 "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    Store.BeginTrans();
    EXPECT_TRUE(Store.InsertMessage(Message(1)));
    Store.BeginTrans(); // nested: only the outermost commit counts
    EXPECT_TRUE(Store.InsertMessage(Message(2)));
    Store.CommitTrans();
    EXPECT_FALSE(Store.InsertMessage(Message(666)));
    // An insert after the error still returns true, although the whole batch is dropped at the
    // commit. Inside a transaction true is not yet a promise that the row is kept.
    EXPECT_TRUE(Store.InsertMessage(Message(3)));
    Store.CommitTrans();
    EXPECT_EQ(Store.MessageCount(), 0);

    // The next batch is on its own again.
    Store.BeginTrans();
    // The error must not stick to the store: a new transaction starts without it.
    EXPECT_TRUE(Store.InsertMessage(Message(4)));
    Store.CommitTrans();
    EXPECT_EQ(Store.MessageCount(), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM CHATDATA"), 1);
}

TEST_F(ChatStore, MemberSyncKeepsTheListedMembersAndTheirNames)
{
    Store.SaveMember(TJsonObject(R"({"userId":"demo01","userName":"나"})"));
    Store.SaveMember(TJsonObject(R"({"userId":"gone","userName":"떠난 사람"})"));
    // kim starts as staff, and the sync below sends this member without a staff value.
    Store.SaveMember(TJsonObject(R"({"userId":"kim","userName":"김","staff":"1"})"));

    Store.BeginTrans();
    // The order matters: the flags are reset, each saved member is marked again, and then those
    // left unmarked are deleted. "gone" is not in the new list and falls out. One transaction
    // keeps a half-done list from being seen.
    Store.ResetMemberFlags();
    Store.SaveMember(TJsonObject(R"({"userId":"demo01","userName":"나"})"));
    // The name is empty here but there is a subject, which is then what GetUserName returns.
    Store.SaveMember(TJsonObject(R"({"userId":"kim","userName":"","profile_subject":"김 대리"})"));
    Store.SaveMember(TJsonObject(R"({"userId":"Bae","userName":"배"})"));
    Store.DeleteStaleMembers();
    Store.LoadUserData();
    Store.CommitTrans();

    QStringList ids;
    for (int i = 0; i < Store.UserList().Count(); ++i)
        ids.append(Store.UserList().GetData(i)->Key());
    // The members were saved as demo01, kim, Bae and come back sorted by id.
    EXPECT_EQ(ids, QStringList({"Bae", "demo01", "kim"}));
    EXPECT_EQ(Store.GetUserName(QStringLiteral("kim")), u"김 대리");
    EXPECT_EQ(Store.UserList().GetValues(QStringLiteral("kim"), u"STAFF"), u"1")
        << "a member without staff keeps it";
    EXPECT_EQ(Store.GetUserName(QStringLiteral("gone")), QString());

    Store.SaveMemberStaff(TJsonObject(R"({"staffUserId":"kim","staff":"0"})"));
    Store.SaveMemberStaff(TJsonObject(R"({"staffUserId":"Bae"})"));
    // Checked before and after LoadUserData: the change has to reach the list in memory at once
    // and the table as well.
    EXPECT_EQ(Store.UserList().GetValues(QStringLiteral("kim"), u"STAFF"), u"0");
    Store.LoadUserData();
    EXPECT_EQ(Store.UserList().GetValues(QStringLiteral("kim"), u"STAFF"), u"0");

    TVqStringList others;
    Store.GetMsgUserList(others);
    // Three members are stored, but the user's own entry is left out of this list.
    EXPECT_EQ(others.Count(), 2);
    EXPECT_EQ(others.GetValues(QStringLiteral("Bae"), u"username"), u"배");
    EXPECT_EQ(others.GetItem(Demo01), nullptr);

    Store.InsertReadData(TJsonObject(R"({"userId":"kim","start_cid":"1","last_read_cid":"1"})"));
    Store.LoadUnreadData();
    // Removes the member from both lists in memory and from both tables, without a reload.
    Store.DeleteUser(QStringLiteral("kim"));
    EXPECT_EQ(Store.UserList().GetItem(QStringLiteral("kim")), nullptr);
    EXPECT_EQ(Store.ReadList().GetItem(QStringLiteral("kim")), nullptr);
    EXPECT_EQ(Count("SELECT count(*) FROM CHATREAD"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM CHATUSER"), 2);
}

TEST_F(ChatStore, RoomInfoAndTheLastCids)
{
    EXPECT_EQ(Store.GetInfo(QStringLiteral("bgcolor")), QString());
    Store.SaveInfo(QStringLiteral("bgcolor"), QStringLiteral("16777215"));
    // Saving a key again replaces its value, so an INFO key has one row.
    Store.SaveInfo(QStringLiteral("bgcolor"), QStringLiteral("0"));
    EXPECT_EQ(Store.GetInfo(QStringLiteral("bgcolor")), u"0");

    Store.SaveInfo(QStringLiteral("LAST_CID"), QStringLiteral("500"));
    // Three answers to compare: GetLastCID2 gives the saved LAST_CID, GetLastCID gives 0 until a
    // message is stored and the saved value after that, and GetDBLastCID gives the highest stored
    // cid, here 0 and then 9.
    EXPECT_EQ(Store.GetLastCID2(), 500);
    EXPECT_EQ(Store.GetLastCID(), 0) << "no message is stored";
    EXPECT_EQ(Store.GetDBLastCID(), 0);
    Fill(7, 9);
    EXPECT_EQ(Store.GetLastCID(), 500);
    EXPECT_EQ(Store.GetDBLastCID(), 9);
    // The last cid follows every write: a pushed message, a message that is
    // already stored, one deleted, and the room cleared.
    ASSERT_TRUE(Store.InsertMessage(Message(12)));
    EXPECT_EQ(Store.GetDBLastCID(), 12);
    EXPECT_FALSE(Store.InsertMessage(Message(12)));
    EXPECT_EQ(Store.GetDBLastCID(), 12);
    Store.DeleteMessage(Message(12).ChatID);
    // With 12 deleted the answer falls back to 9, so it is not just the highest cid ever seen.
    EXPECT_EQ(Store.GetDBLastCID(), 9);
    Store.RoomClear(8);
    // Clearing up to 8 takes 7 and 8 and leaves 9 as the highest.
    EXPECT_EQ(Store.GetDBLastCID(), 9);
    Store.RoomClear(-1);
    EXPECT_EQ(Store.GetDBLastCID(), 0);
    Store.SaveInfo(QStringLiteral("LAST_CID"), QStringLiteral("x"));
    // A saved value that is no number reads as 0.
    EXPECT_EQ(Store.GetLastCID2(), 0);
}

TEST_F(ChatStore, LongTextsAndSavedFiles)
{
    Fill(1, 2);
    // The message type decides which long text is kept: type 0 stores the message, type 21 the
    // attachment. The other field is ignored, as the empty results below show.
    Store.SaveLongText(
        TJsonObject(R"({"chatId":"chat1","messageType":"0","message":"긴 본문","attachment":"a"})"));
    Store.SaveLongText(
        TJsonObject(R"({"chatId":"chat2","messageType":"21","message":"m","attachment":"긴 첨부"})"));
    Store.SetSaveSiteInfo(QStringLiteral("chat1"), QStringLiteral("{\"url\":1}"));
    Store.SetSaveStockInfo(QStringLiteral("chat1"), QStringLiteral("삼성전자|NULL"));
    EXPECT_EQ(Store.MessageLongText(QStringLiteral("chat1")), u"긴 본문");
    EXPECT_EQ(Store.AttachmentLongText(QStringLiteral("chat1")), QString());
    EXPECT_EQ(Store.MessageLongText(QStringLiteral("chat2")), QString());
    EXPECT_EQ(Store.AttachmentLongText(QStringLiteral("chat2")), u"긴 첨부");
    // An unknown chat id gives an empty text, the same as a message without a long text.
    EXPECT_EQ(Store.MessageLongText(QStringLiteral("none")), QString());
    Store.SelectMessage(QStringLiteral("1"));
    EXPECT_EQ(Store.Value(u"SITE_INFO"), u"{\"url\":1}");
    EXPECT_EQ(Store.Value(u"STOCK_INFO"), u"삼성전자|NULL");
}

// A background commit's `ended` runs once, with the rows stored: from the
// event loop, or sooner from FinishCommit when a caller cannot wait for it.
TEST_F(ChatStore, ABackgroundCommitEndsOnce)
{
    QStringList ended;
    const auto commit = [&](qint64 cid) {
        Store.BeginTrans();
        ASSERT_TRUE(Store.InsertMessage(Message(cid)));
        // Notes the cid, the result and the row count seen by another connection, so "2 1 2" means
        // message 2 was committed and both rows were in the file when the callback ran.
        Store.CommitTransInBackground([&ended, cid, this](bool committed) {
            ended << QStringLiteral("%1 %2 %3")
                         .arg(cid)
                         .arg(committed)
                         .arg(Count("SELECT count(*) FROM CHATDATA"));
        });
    };
    commit(1);
    ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }));
    commit(2);
    Store.FinishCommit();
    // Gives a second, late call of the same callback time to arrive; it would add a third entry.
    RunEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(ended, (QStringList{"1 1 1", "2 1 2"}));
}

// The stock texts found while laying rows out wait for the next transaction,
// a quiet moment or the close; meanwhile the store reads them as written.
TEST_F(ChatStore, StockTextsAreWrittenWithTheNextTransaction)
{
    Fill(1, 3);
    // Reads over its own connection and so shows what is in the file, not what the store still
    // holds back. "(none)" sets a row that is not there apart from an empty text.
    const auto stored = [this](qint64 cid) {
        const auto raw = Raw();
        TSqlStatement& row = raw->Statement("SELECT STOCK_INFO FROM CHATDATA WHERE CID = ?1");
        return row.Bind(1, cid).Step() ? row.Text(0) : QStringLiteral("(none)");
    };
    Store.SetSaveStockInfo(QStringLiteral("chat1"), QStringLiteral("삼성전자"));
    // Nothing is in the file yet, while the select below already returns the new text from the
    // store.
    EXPECT_EQ(stored(1), QString());
    Store.SelectMessage(QStringLiteral("1"));
    EXPECT_EQ(Store.Value(u"stock_info"), u"삼성전자");

    Store.BeginTrans();
    // An unrelated message is enough: the waiting text goes along with whatever transaction comes
    // next.
    ASSERT_TRUE(Store.InsertMessage(Message(4)));
    Store.CommitTrans();
    EXPECT_EQ(stored(1), u"삼성전자");

    Store.SetSaveStockInfo(QStringLiteral("chat2"), QStringLiteral("NULL"));
    // No further transaction follows, so closing has to write the waiting text.
    Store.Close();
    EXPECT_EQ(stored(2), u"NULL");
}

TEST_F(ChatStore, ImageInfoCountsImageRowsInCidOrder)
{
    for (qint64 cid = 1; cid <= 10; ++cid) {
        TChatData record = Message(cid);
        record.MessageType = TMessageType(cid % 2 == 0 ? 2 : 0); // images at 2, 4, 6, 8, 10
        // cid 10 is an image too, but in an action row, which the count leaves out. The total is
        // therefore 4, not 5.
        record.ChatType = TChatType(cid == 10 ? 4 : 0);
        Store.InsertMessage(record);
    }
    Store.SelectImageInfo(QStringLiteral("6"), 0);
    EXPECT_EQ(Store.Value(u"cid"), u"6");
    EXPECT_EQ(Store.Value(u"chat_id"), u"chat6");
    // Rows are counted from 1 in cid order: 2, 4, 6 makes cid 6 the third.
    EXPECT_EQ(Store.ValueAsInt(u"rownum"), 3);
    EXPECT_EQ(Store.ValueAsInt(u"total"), 4);

    // The viewer steps from the image it shows, row r, to rows r - 1 and r + 1.
    const QList<qint64> images{2, 4, 6, 8};
    for (qsizetype row = 0; row < images.size(); ++row) {
        const QString cid = QString::number(images[row]);
        for (const int step : {-1, 1}) {
            const qsizetype next = row + step;
            Store.SelectImageInfo(cid, step);
            // Stepping off either end, before cid 2 or after cid 8, gives no row instead of
            // staying or wrapping round.
            if (next < 0 || next >= images.size()) {
                EXPECT_TRUE(Store.Eof()) << cid.toStdString() << " " << step;
                continue;
            }
            EXPECT_EQ(Store.ValueAsInt(u"cid"), images[next]) << cid.toStdString() << " " << step;
            EXPECT_EQ(Store.Value(u"attachment"), QStringLiteral("{\"file\":%1}").arg(images[next]));
        }
    }
}

TEST_F(ChatStore, NoticesAreKeptOncePerCid)
{
    Store.InsertNotice(
        TJsonObject(R"({"cId":"3","chatId":"n3","ownerId":"kim","message":"공지 3","ownerName":"김"})"));
    Store.InsertNotice(TJsonObject(R"({"cId":8,"chatId":"n8","message":"공지 8"})"));
    // cid 3 is taken, so this notice is ignored although its chat id is new; the text of the first
    // one is still there below.
    Store.InsertNotice(TJsonObject(R"({"cId":3,"chatId":"n3b","message":"again"})"));
    Store.SelectChatNotice(QString());
    // A null id selects all notices, newest first.
    EXPECT_EQ(PageCids(Store), QList<qint64>({8, 3}));
    Store.SelectChatNotice(QStringLiteral("n3"));
    EXPECT_EQ(Store.Value(u"OWNER_NAME"), u"김");
    EXPECT_EQ(Store.Value(u"MESSAGE"), u"공지 3");
    Store.DeleteNotice(QStringLiteral("n3"));
    Store.SelectChatNotice(QString());
    EXPECT_EQ(PageCids(Store), QList<qint64>({8}));
}

TEST_F(ChatStore, TheCursorReadsTheCurrentRowOnly)
{
    Fill(1, 2);
    Store.SelectMessageLast();
    EXPECT_EQ(Store.Value(u"cid"), u"1");
    // An unknown column gives an empty text or 0 and no error, so a misspelt name goes unnoticed.
    EXPECT_EQ(Store.Value(u"NO_SUCH_COLUMN"), QString());
    EXPECT_EQ(Store.ValueAsInt(u"NO_SUCH_COLUMN"), 0);
    EXPECT_EQ(Store.ValueAsInt(u"MESSAGE"), 0) << "text that is no number";
    // A write through the other statements leaves the open page alone.
    Store.SetSaveStockInfo(QStringLiteral("chat1"), QStringLiteral("NULL"));
    EXPECT_TRUE(Store.Next());
    EXPECT_EQ(Store.Value(u"cid"), u"2");
    // Next also returns true for the step past the last row and false only once the cursor is
    // already at the end. A loop has to test Eof, as PageCids does, or it would handle one row too
    // many.
    EXPECT_TRUE(Store.Next());
    EXPECT_TRUE(Store.Eof());
    EXPECT_FALSE(Store.Next());
    EXPECT_EQ(Store.Value(u"cid"), QString());
}

namespace {

// Stands in for the room registry, with a room list and an init state the test sets directly.
class TFakeRoomCache : public TChatRoomCache
{
public:
    // Returns null for a room that is not in the list, which the store has to tell apart from a
    // room whose entry lacks a key.
    const TVqStringItem* RoomEntry(const QString& roomId) const override { return Rooms.GetItem(roomId); }
    bool IsInit() const override { return Init; }
    const TChatViewServices& ChatViews() const override { return Services; }

    TVqStringList Rooms;
    bool Init = false;
    TFakeChatViews Views;
    // Built from Views and therefore declared after it, because members are initialised in order
    // of declaration.
    TChatViewServices Services = Views.Services();
};

} // namespace

TEST(ChatStoreFlags, ComeFromTheRoomCacheFirst)
{
    TFakeRoomCache cache;
    TChatHandler store;
    store.SetRoomID(QStringLiteral("R1"));
    store.SetUseNoti(2);
    store.SetUseAction(1);
    EXPECT_EQ(store.UseNoti(), 2) << "without a registry";

    // From here the answer goes through stages: 0 until the room list is there, the store's own 2
    // while the room is not in it, 1 when the room is listed without the key, and otherwise the
    // listed value.
    store.SetRoomCache(&cache);
    EXPECT_EQ(store.UseNoti(), 0) << "the room list has not arrived";
    cache.Init = true;
    EXPECT_EQ(store.UseNoti(), 2) << "not a cached room";
    cache.Rooms.Add(QStringLiteral("R1")).SetValues(QStringLiteral("useAction"), QStringLiteral("0"));
    EXPECT_EQ(store.UseNoti(), 1) << "key missing";
    // The listed "0" wins over the 1 set on the store itself.
    EXPECT_EQ(store.UseAction(), 0);
}

TEST_F(ChatStore, DeleteDBRemovesTheFileAndItsWal)
{
    Fill(1, 3);
    const QString file = Store.DBFile();
    // Makes sure there is a -wal to remove; otherwise finding none after DeleteDB would prove
    // nothing.
    EXPECT_TRUE(QFile::exists(file + QStringLiteral("-wal")));
    Store.DeleteDB();
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(QFile::exists(file + QString::fromLatin1(suffix))) << suffix;
    Open(Store);
    // Also shows that no row came back from a log left beside the file.
    EXPECT_EQ(Store.MessageCount(), 0);
}

namespace {

// A store as an older program version left it: no SITE_INFO, no FLAG, no
// notices, and the last rows still in its -wal.
void WriteOlderStore(const QString& file, const QByteArray& key)
{
    const QString scratch = file + QStringLiteral(".scratch");
    TSqlStore old;
    old.Open(scratch, key);
    old.Exec("PRAGMA journal_mode = WAL");
    // Stops SQLite from moving later commits into the main file by itself, so the message rows
    // stay in the -wal.
    old.Exec("PRAGMA wal_autocheckpoint = 0");
    old.Exec("CREATE TABLE CHATDATA (CID INTEGER, CHAT_ID TEXT UNIQUE, OWNER_ID TEXT, CHAT_TYPE INTEGER, "
             "MESSAGE_TYPE INTEGER, STAFFMSG INTEGER, SENDERNAME TEXT, TITLE TEXT, MESSAGE TEXT, "
             "MESSAGE_LONG TEXT, "
             "ATTACHMENT TEXT, ATTACHMENT_LONG TEXT, REG_DATE TEXT, SAVE_FILE TEXT, STOCK_INFO TEXT, "
             "MESSAGE_MORE INTEGER, TXT_TYPE INTEGER DEFAULT 0, RECALL_YN INTEGER DEFAULT 0, PRIMARY KEY "
             "(CID DESC))");
    old.Exec(
        "CREATE TABLE CHATREAD (USERID TEXT, START_CID INTEGER, START_CHAT_ID TEXT, LAST_READ_CID INTEGER, "
        "LAST_READ_CHAT_ID TEXT, PRIMARY KEY (USERID DESC))");
    old.Exec("CREATE TABLE CHATUSER (USERID TEXT, USERNAME TEXT, PROFILE_SUBJECT TEXT, STAFF INTEGER, "
             "DELETED INTEGER DEFAULT 0, PRIMARY KEY (USERID DESC))");
    old.Exec("CREATE TABLE INFO (INFO_KEY TEXT, INFO_VALUE TEXT, PRIMARY KEY (INFO_KEY DESC))");
    old.Exec("PRAGMA user_version = 7");
    old.Exec("INSERT INTO CHATUSER (USERID, USERNAME) VALUES ('kim', '김')");
    // Moves the tables and the member kim into the main file and empties the log. Only the
    // messages inserted after this are in the -wal.
    old.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    old.Exec("INSERT INTO CHATDATA (CID, CHAT_ID, MESSAGE) VALUES (1, 'c1', '하나'), (2, 'c2', '둘')");
    // Copied while open: the rows above are only in the -wal.
    for (const char* suffix : {"", "-wal"})
        QFile::copy(scratch + QString::fromLatin1(suffix), file + QString::fromLatin1(suffix));
    // Closing the last connection writes the log back and removes it, so the copies have to be
    // made before this. The -shm is not copied, since SQLite rebuilds it from the -wal.
    old.Close();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(scratch + QString::fromLatin1(suffix));
}

QStringList Columns(TSqlStore& store, const char* table)
{
    QStringList columns;
    TSqlStatement& info = store.Statement(QByteArray("PRAGMA table_info(") + table + ")");
    while (info.Step())
        columns.append(info.Text(info.ColumnIndex(u"name")));
    return columns;
}

} // namespace

TEST_F(ChatStore, AnOlderFileGainsExactlyTheMissingColumnsAndAPlainOneIsEnciphered)
{
    // Removes the file the fixture has just opened, so the older one can take its place under the
    // same name.
    Store.DeleteDB();
    const QString file = Store.DBFile();
    for (const bool plain : {true, false}) {
        WriteOlderStore(file, plain ? QByteArray() : StorePageKey(Demo01));
        // Checks the starting point: both variants must really differ in whether the file is
        // plain.
        ASSERT_EQ(IsPlainStoreFile(file), plain);
        // What a process killed halfway through enciphering leaves.
        QFile leftover(file + QStringLiteral(".enciphering"));
        if (plain) {
            ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
            leftover.write("half a copy");
            leftover.close();
        }

        // Opening does all the work here: it enciphers a plain file and adds the columns, the
        // notice table and its index.
        Open(Store);

        EXPECT_FALSE(IsPlainStoreFile(file));
        // Both messages were only in the -wal, so they show that the log is carried over and not
        // just the main file.
        EXPECT_EQ(Store.MessageCount(), 2) << plain;
        Store.SelectMessageLast();
        EXPECT_EQ(Store.Value(u"MESSAGE"), u"하나");
        Store.LoadUserData();
        EXPECT_EQ(Store.GetUserName(QStringLiteral("kim")), u"김");
        Store.Close();

        auto raw = Raw();
        QStringList expected = {"CID",          "CHAT_ID",         "OWNER_ID",  "CHAT_TYPE", "MESSAGE_TYPE",
                                "STAFFMSG",     "SENDERNAME",      "TITLE",     "MESSAGE",   "MESSAGE_LONG",
                                "ATTACHMENT",   "ATTACHMENT_LONG", "REG_DATE",  "SAVE_FILE", "STOCK_INFO",
                                "MESSAGE_MORE", "TXT_TYPE",        "RECALL_YN", "SITE_INFO"};
        // Added columns go to the end of a table, so SITE_INFO comes last and FLAG comes last in
        // CHATUSER.
        EXPECT_EQ(Columns(*raw, "CHATDATA"), expected);
        EXPECT_EQ(Columns(*raw, "CHATUSER"),
                  QStringList({"USERID", "USERNAME", "PROFILE_SUBJECT", "STAFF", "DELETED", "FLAG"}));
        EXPECT_FALSE(Columns(*raw, "NOTICEDATA").isEmpty());
        TSqlStatement& version = raw->Statement("PRAGMA user_version");
        ASSERT_TRUE(version.Step());
        // The older file already had version 7, so this number does not tell whether the columns
        // are there.
        EXPECT_EQ(version.Int64(0), 7);
        TSqlStatement& index =
            raw->Statement("SELECT count(*) FROM sqlite_master WHERE name = 'IX_REG_DATE_CHATNOTICE'");
        ASSERT_TRUE(index.Step());
        EXPECT_EQ(index.Int64(0), 1);
        // Closed before DeleteDB below, so that no other connection still holds the file when it
        // is removed.
        raw->Close();

        EXPECT_FALSE(QFile::exists(file + QStringLiteral(".enciphering"))) << plain;
        EXPECT_THROW(TSqlStore().Open(file, QByteArray()), ESqlStoreError)
            << "no longer readable without the key";
        Store.DeleteDB();
    }
}

TEST_F(ChatStore, AStoreTheKeyDoesNotOpenGivesAClearErrorAndNoCrash)
{
    Fill(1, 3);
    // Closing folds the log into the main file, so copying that one file takes all rows along.
    Store.Close();
    const QString file = Store.DBFile();
    const QString other = QStringLiteral("demo02");
    // demo02 has not opened a store in this data root, so the folder has to be made before the
    // copy.
    QDir().mkpath(ChatDataFolder(other));
    ASSERT_TRUE(QFile::copy(file, ChatDataFolder(other) + Store.DBName()));

    TChatHandler stranger;
    // Caught by hand and not with EXPECT_THROW, because the error's code and text are checked too.
    try {
        Open(stranger, Store.RoomID(), other);
        FAIL() << "opened with another user's key";
    } catch (const ESqlStoreError& error) {
        EXPECT_EQ(error.Code(), SQLITE_NOTADB);
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(u"store key")) << error.what();
    }
    EXPECT_FALSE(stranger.IsOpen());
    // On a store that did not open, writes and transactions do nothing and do not throw, whereas a
    // select throws. The cursor then stands at the end and gives empty values.
    EXPECT_FALSE(stranger.InsertMessage(Message(9)));
    stranger.SaveInfo(QStringLiteral("k"), QStringLiteral("v"));
    stranger.RoomClear(-1);
    stranger.BeginTrans();
    stranger.CommitTrans();
    EXPECT_THROW(stranger.SelectMessageLast(), ESqlStoreError);
    EXPECT_TRUE(stranger.Eof());
    EXPECT_EQ(stranger.Value(u"CID"), QString());

    Open(Store);
    EXPECT_EQ(Store.MessageCount(), 3) << "the owner's store is untouched";
}

namespace {

// The test relies on this size: whole batches are committed, so a valid count is a multiple of
// 300.
constexpr int KillBatch = 300;

// The child's side: batches of large rows (they spill out of the page cache
// into the WAL before their commit). Says "m" in the middle of the second batch.
[[noreturn]] void WriteUntilKilled(int signalFd, bool stopInTheMiddle)
{
    // The child is a copy of the test process. It must leave through _exit on every path, or it
    // would go on into the test runner and run the parent's destructors, the data root's among
    // them.
    try {
        TChatHandler store;
        store.SetUserID(Demo01);
        store.SetRoomID(QStringLiteral("R1"));
        store.OpenDB();
        const QString text(8000, u'가');
        for (qint64 batch = 0; batch < 1000; ++batch) {
            store.BeginTrans();
            for (qint64 row = 0; row < KillBatch; ++row) {
                // The cids run on across batches from 1, so the second batch starts at 301.
                store.InsertMessage(Message(batch * KillBatch + row + 1, text));
                // Reached once, at cid 451, with the first batch committed and 151 rows of the
                // second one written but not committed.
                if (batch == 1 && row == KillBatch / 2) {
                    (void)::write(signalFd, "m", 1);
                    // The loop goes back to sleep if a signal wakes the child, so the batch stays
                    // open until the kill. In the other variant the child writes on and the kill
                    // lands at some later point.
                    while (stopInTheMiddle)
                        ::pause();
                }
            }
            store.CommitTrans();
        }
    } catch (...) {
        ::_exit(2);
    }
    ::_exit(0);
}

} // namespace

TEST(ChatStoreCrash, AWriterKilledInTheMiddleOfABatchLeavesAStoreThatOpens)
{
    for (const bool stopInTheMiddle : {true, false}) {
        DataRootGuard root;
        StorePageKey(Demo01); // derived once here, not in each child
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(pipeFds[0]);
            // Does not return, so the lines below run in the parent only.
            WriteUntilKilled(pipeFds[1], stopInTheMiddle);
        }
        ::close(pipeFds[1]);
        char said = 0;
        // Blocks until the child is in its second batch. The parent has closed its own write end,
        // so if the child ends early the read returns 0 and does not wait for ever.
        const ssize_t got = ::read(pipeFds[0], &said, 1);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipeFds[0]);
        ASSERT_EQ(got, 1) << "the writer ended early";
        // The child must have died from the kill. A normal exit would mean it finished or met an
        // error first.
        ASSERT_TRUE(WIFSIGNALED(status));

        TChatHandler store;
        store.SetUserID(Demo01);
        store.SetRoomID(QStringLiteral("R1"));
        // A store that was closed in order leaves no log, so this shows the writer really was cut
        // off.
        ASSERT_TRUE(QFile::exists(store.DBFile() + QStringLiteral("-wal")));
        ASSERT_NO_THROW(store.OpenDB()) << stopInTheMiddle;
        const qint64 count = store.MessageCount();
        EXPECT_GE(count, KillBatch) << "the first batch was committed";
        // Each committed batch adds 300 rows, so any remainder would be part of an unfinished one.
        EXPECT_EQ(count % KillBatch, 0) << "a batch is stored whole or not at all";
        if (stopInTheMiddle) {
            // Here the child stood still in the second batch, so exactly the first is left: 300,
            // not 451.
            EXPECT_EQ(count, KillBatch);
        }
        // The recovered store must also take new rows, not just open. The next free cid is the
        // count plus 1, since the cids have no gaps.
        EXPECT_TRUE(store.InsertMessage(Message(count + 1)));
        store.Close();

        TSqlStore raw;
        raw.Open(store.DBFile(), StorePageKey(Demo01));
        // SQLite walks the whole file for this and answers with the single row "ok" when it finds
        // nothing wrong.
        TSqlStatement& check = raw.Statement("PRAGMA integrity_check");
        ASSERT_TRUE(check.Step());
        EXPECT_EQ(check.Text(0), u"ok");
    }
}
