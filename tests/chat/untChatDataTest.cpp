/*
 * Checks how a chat message is filled from its two sources, the JSON text of a packet and a row of
 * the room's store, and how a stored link preview is written and read back. Packet tests need
 * nothing but text and cover odd input: wrong types, missing members, numbers out of range. Store
 * tests first write a row, then select it and build the message from the row the store stands on.
 * The member name test goes one step further and adds the message to a list, where names are
 * looked up and the shown text is made.
 */
#include "untChatData.h"

#include "DataRootGuard.h"
#include "untChatHandler.h"
#include "untChatItemTestKit.h"
#include "untChatSiteInfo.h"
#include "untVqJSON.h"

#include <gtest/gtest.h>

namespace {

using namespace chat_item_test;

TChatData fromText(const char* json)
{
    return TChatData::FromMessageText(QString::fromUtf8(json));
}

// The state expected whenever nothing could be read. The kind is -1 and not 0, because 0 is a real
// kind, the one a recalled message gets.
void expectEmpty(const TChatData& data)
{
    EXPECT_TRUE(data.RoomId.isEmpty());
    EXPECT_EQ(data.cId, 0);
    EXPECT_TRUE(data.ChatID.isEmpty());
    EXPECT_TRUE(data.SenderId.isEmpty());
    EXPECT_TRUE(data.MessageType.isEmpty());
    EXPECT_EQ(data.MessageKind(), -1);
    EXPECT_TRUE(data.MessageText.isEmpty());
    EXPECT_TRUE(data.Attachment().isEmpty());
    EXPECT_EQ(data.MessageMore, 0);
    EXPECT_FALSE(data.IsHtml);
    EXPECT_FALSE(data.IsRecall);
    EXPECT_EQ(data.ChatHandler, nullptr);
    EXPECT_EQ(data.ChatForm, nullptr);
}

TEST(ChatData, FillsEveryFieldOfANewMessagePacket)
{
    // The members mix types on purpose: chatType is a number and ends as the text "0", while
    // messageType is text and also reads as the number 2. The attachment is a string holding
    // escaped JSON, and its unescaped content is kept.
    const TChatData data = fromText(R"({"roomId":"R1","cId":1234567890123,"chatId":"C9","senderId":"demo02",
        "senderName":"둘","chatType":0,"messageType":"2","message":"안녕","title":"제목",
        "attachment":"{\"thumb_width\":360}","regDate":"2024-05-02 15:05:09","message_more":1,
        "txtType":1,"staffMsg":"1"})");
    EXPECT_EQ(data.RoomId, QStringLiteral("R1"));
    // Thirteen digits do not fit in 32 bits, so a narrower field or conversion on the way would
    // change the id.
    EXPECT_EQ(data.cId, 1234567890123);
    EXPECT_EQ(data.ChatID, QStringLiteral("C9"));
    EXPECT_EQ(data.SenderId, QStringLiteral("demo02"));
    EXPECT_EQ(data.SenderName, QStringLiteral("둘"));
    EXPECT_EQ(data.ChatType, QStringLiteral("0"));
    EXPECT_EQ(data.MessageType, QStringLiteral("2"));
    EXPECT_EQ(data.MessageKind(), 2);
    EXPECT_EQ(data.MessageText, QStringLiteral("안녕"));
    EXPECT_EQ(data.Title, QStringLiteral("제목"));
    EXPECT_EQ(data.Attachment(), QStringLiteral("{\"thumb_width\":360}"));
    EXPECT_EQ(data.ChatDate, QStringLiteral("2024-05-02 15:05:09"));
    EXPECT_EQ(data.DateKey(), QStringLiteral("2024-05-02"));
    EXPECT_EQ(data.MessageMore, 1);
    EXPECT_TRUE(data.IsHtml);
    EXPECT_EQ(data.IsStaffMsg, QStringLiteral("1"));
    // The packet carries none of these, so they keep their empty defaults.
    EXPECT_TRUE(data.SiteInfo.isEmpty());
    EXPECT_TRUE(data.StockInfo.isEmpty());
    EXPECT_TRUE(data.SaveFile.isEmpty());
    EXPECT_EQ(data.UnreadCount, 0);
}

TEST(ChatData, MissingMembersGiveClearDefaults)
{
    expectEmpty(fromText("{}"));
}

TEST(ChatData, TextThatIsNoObjectGivesAnEmptyMessage)
{
    // Valid JSON of the wrong shape, such as an array, a number or null, has to end like broken
    // text: an empty message and no exception.
    for (const char* text : {"", "not json", "[1,2,3]", "\"text\"", "42", "{\"roomId\":", "null"})
        expectEmpty(fromText(text));
    // Two thousand nested arrays, none of them closed, test the depth a parser can take: the
    // answer must be an empty message, not an exhausted stack.
    expectEmpty(TChatData::FromMessageText(QString(2000, u'[')));
}

TEST(ChatData, NumbersAreReadByTheProtocolsIntegerRule)
{
    // Numbers written as text and text written as numbers are both accepted: "77" gives the id 77,
    // and 21 gives the type "21".
    const TChatData texts = fromText(R"({"cId":"77","message_more":"1","txtType":"1","messageType":21})");
    EXPECT_EQ(texts.cId, 77);
    EXPECT_EQ(texts.MessageMore, 1);
    EXPECT_TRUE(texts.IsHtml);
    EXPECT_EQ(texts.MessageType, QStringLiteral("21"));
    // message_more appears twice, and the result 0 shows that the first one, the unreadable "x",
    // decides and not the later 99. A txtType of 2 is not HTML, since only 1 is expected to switch
    // it on, and "1.5" is no whole number and gives kind -1.
    const TChatData junk = fromText(
        R"({"cId":"abc","message_more":"x","txtType":2,"messageType":"1.5","senderId":7,"message_more":99})");
    EXPECT_EQ(junk.cId, 0);
    EXPECT_EQ(junk.MessageMore, 0);
    EXPECT_FALSE(junk.IsHtml);
    EXPECT_EQ(junk.MessageKind(), -1);
    EXPECT_EQ(junk.SenderId, QStringLiteral("7"));
    // 1e400 exceeds the largest double and 99999999999 exceeds 32 bits. Both fields must come out
    // as 0, neither cut to their low bits nor held at the maximum.
    const TChatData huge = fromText(R"({"cId":1e400,"message_more":99999999999})");
    EXPECT_EQ(huge.cId, 0);
    EXPECT_EQ(huge.MessageMore, 0);
}

TEST(ChatData, NullsAndObjectsWhereTextsBelong)
{
    // An object is treated differently by field: as a message it gives an empty text, as an
    // attachment it is kept as compact JSON with its quotes escaped again. Null gives an empty
    // text in both title and attachment.
    const TChatData data = fromText(
        R"({"title":null,"message":{"a":1},"attachment":{"thumb_width":360,"img":"a\"b"},"regDate":null})");
    EXPECT_TRUE(data.Title.isEmpty());
    EXPECT_TRUE(data.MessageText.isEmpty());
    EXPECT_TRUE(data.ChatDate.isEmpty());
    EXPECT_EQ(data.Attachment(), QStringLiteral("{\"thumb_width\":360,\"img\":\"a\\\"b\"}"));
    EXPECT_TRUE(fromText(R"({"attachment":null})").Attachment().isEmpty());
}

TEST(ChatData, OtherSpellingsOfTheListAnswer)
{
    // The sender, date and HTML flag arrive here under names other than those of a new message
    // packet, and must fill the same fields.
    const TChatData data = fromText(R"({"ownerId":"kim","reg_date":"2024-01-01 00:00:00","txt_type":1})");
    EXPECT_EQ(data.SenderId, QStringLiteral("kim"));
    EXPECT_EQ(data.ChatDate, QStringLiteral("2024-01-01 00:00:00"));
    EXPECT_TRUE(data.IsHtml);
}

TEST(ChatData, MessageKindReadsDecimalText)
{
    // A leading blank and a sign are accepted, exponents and hexadecimal are not. 9999999999 is
    // above 2147483647, the largest 32-bit int, so it gives -1 like any unreadable text.
    const std::pair<const char*, int> cases[] = {{"0", 0},    {"55", 55},   {" 12", 12},
                                                 {"-3", -3},  {"", -1},     {"abc", -1},
                                                 {"1e2", -1}, {"0x10", -1}, {"9999999999", -1}};
    for (const auto& [text, kind] : cases) {
        TChatData data;
        data.MessageType = QString::fromUtf8(text);
        EXPECT_EQ(data.MessageKind(), kind) << text;
    }
}

TEST(ChatData, RecallMakesARecalledTextMessage)
{
    TChatData data = fromText(R"({"messageType":"2","message":"사진","message_more":1})");
    // Set by hand so that the recall has something to clear. Details or a preview left behind
    // would still belong to the deleted content.
    data.UseDetail = true;
    data.SiteInfo = QStringLiteral("{\"IsSite\":1}");
    data.RecallMessage();
    EXPECT_EQ(data.MessageType, QStringLiteral("0"));
    EXPECT_EQ(data.MessageText, QStringLiteral("삭제된 메시지 입니다."));
    EXPECT_EQ(data.MessageMore, 0);
    EXPECT_FALSE(data.UseDetail);
    EXPECT_TRUE(data.SiteInfo.isEmpty());
    EXPECT_TRUE(data.IsRecall);
}

TEST(ChatData, CopiesAreIndependent)
{
    TChatData data = fromText(R"({"message":"a","attachment":"{}"})");
    TChatData copy = data;
    // Both a plain field and the attachment, which has its own setter, are changed in the copy;
    // shared data would let either change show in the original.
    copy.MessageText = QStringLiteral("b");
    copy.SetAttachment(QStringLiteral("[]"));
    EXPECT_EQ(data.MessageText, QStringLiteral("a"));
    EXPECT_EQ(data.Attachment(), QStringLiteral("{}"));
}

// ---- From the room's store ----

class ChatDataFromStore : public ChatItemRow
{
protected:
    // User and room are set before the database is opened, so the store already knows whose room
    // it is opening.
    void SetUp() override
    {
        Store.SetUserID(QStringLiteral("me"));
        Store.SetRoomID(QStringLiteral("R1"));
        Store.OpenDB();
    }

    // The guard comes before the store, so it is set up first and removed only after the store is
    // destroyed.
    DataRootGuard Root;
    TChatHandler Store;
};

TEST_F(ChatDataFromStore, FillsTheFieldsOfAStoredRow)
{
    TChatRecord record;
    record.cID = 42;
    record.Chat_ID = QStringLiteral("C42");
    record.Owner_ID = QStringLiteral("kim");
    // The record holds a chat type, yet the message built from the row is expected to leave
    // ChatType empty; the numeric Message_Type and StaffMsg do come back, as text.
    record.Chat_Type = 0;
    record.Message_Type = 3;
    record.Message_Text = QStringLiteral("파일");
    record.StaffMsg = 1;
    record.SenderName = QStringLiteral("김");
    record.Title = QStringLiteral("t");
    record.Attachment = QStringLiteral("{\"save_file\":\"/a/b.txt\"}");
    record.Reg_Date = QStringLiteral("2024-05-02 15:05:09");
    record.Message_More = 1;
    record.Txt_Type = 1;
    ASSERT_TRUE(Store.InsertMessage(record));
    // The saved file, link preview and stock text are written by chat id in calls of their own,
    // after the insert. "NULL" is an ordinary text here and must come back as those four letters.
    Store.SetSaveFile(QStringLiteral("C42"), QStringLiteral("/home/me/b.txt"));
    Store.SetSaveSiteInfo(QStringLiteral("C42"), QStringLiteral("{\"IsSite\":0}"));
    Store.SetSaveStockInfo(QStringLiteral("C42"), QStringLiteral("NULL"));
    // FromStoreRow reads the row the store stands on, so a select has to come first; with a single
    // row, the last message is C42.
    Store.SelectMessageLast();
    ASSERT_FALSE(Store.Eof());

    const TChatData data = TChatData::FromStoreRow(Store, QStringLiteral("R1"));
    EXPECT_EQ(data.RoomId, QStringLiteral("R1"));
    EXPECT_EQ(data.cId, 42);
    EXPECT_EQ(data.ChatID, QStringLiteral("C42"));
    EXPECT_EQ(data.SenderId, QStringLiteral("kim"));
    EXPECT_EQ(data.SenderName, QStringLiteral("김"));
    EXPECT_TRUE(data.ChatType.isEmpty());
    EXPECT_EQ(data.MessageKind(), 3);
    EXPECT_EQ(data.MessageText, QStringLiteral("파일"));
    EXPECT_EQ(data.Attachment(), record.Attachment);
    EXPECT_EQ(data.ChatDate, record.Reg_Date);
    EXPECT_EQ(data.MessageMore, 1);
    EXPECT_TRUE(data.IsHtml);
    EXPECT_EQ(data.IsStaffMsg, QStringLiteral("1"));
    EXPECT_EQ(data.SaveFile, QStringLiteral("/home/me/b.txt"));
    EXPECT_EQ(data.SiteInfo, QStringLiteral("{\"IsSite\":0}"));
    EXPECT_EQ(data.StockInfo, QStringLiteral("NULL"));
    EXPECT_FALSE(data.IsRecall);

    Store.RecallMessage(QStringLiteral("C42"), true);
    // The recall changes the stored row, so it is selected again before a new message is built.
    // The one built earlier is a copy and keeps its own state.
    Store.SelectMessageLast();
    ASSERT_FALSE(Store.Eof());
    EXPECT_TRUE(TChatData::FromStoreRow(Store, QStringLiteral("R1")).IsRecall);
}

TEST_F(ChatDataFromStore, MemberNamesComeFromTheStoreFirst)
{
    // The parsed document is a temporary that lives until the end of this statement, long enough
    // for SaveMember but not for a reference kept beyond it.
    Store.SaveMember(*ParseJsonText(QByteArray(R"({"userId":"u1","userName":"저장된 이름"})"))->JSON());
    Store.LoadUserData();
    TChatData data =
        Message("51", false, "",
                R"({"user":[{"userId":"u1","userName":"보낸 이름"},{"userId":"u2","userName":"둘"}]})");
    // Without a sender name in the message, the name has to be looked up by id, which the handler
    // set below makes possible.
    data.SenderName.clear();
    data.SenderId = QStringLiteral("u1");
    data.ChatHandler = &Store;
    TCBChatItem& row = Add(data);
    // The store has one name for u1 and the message another, and the stored one wins. An id found
    // in neither, u9, is returned as it is.
    EXPECT_EQ(row.GetMemberName(QStringLiteral("u1")), QStringLiteral("저장된 이름"));
    EXPECT_EQ(row.GetMemberName(QStringLiteral("u9")), QStringLiteral("u9"));
    // u1 is both sender and invited, and shows the stored name in both places; u2 is known only
    // from the message, so its name comes from there.
    EXPECT_EQ(row.ChatData()->MessageTextEx,
              QStringLiteral("저장된 이름님이 \"저장된 이름님\",둘님을 초대하였습니다"));
}

// ---- Stored link preview ----

TEST(ChatSiteInfo, WritesTheStoredPreviewInOrder)
{
    TChatSiteInfo info;
    info.ImageURL = QStringLiteral("https://a.example/i.png");
    info.Title = QStringLiteral("제목 \"따옴표\"");
    info.Description = QStringLiteral("설명");
    info.URL = QStringLiteral("a.example");
    info.IsSite = true;
    // Compares the exact text, so member order and escaping count as well: slashes are written as
    // \/ and IsSite as the number 1. A JSON reader turns \/ back into a plain slash.
    EXPECT_EQ(
        info.GetSiteInfoJson(),
        QStringLiteral("{\"ImageURL\":\"https:\\/\\/a.example\\/i.png\",\"Title\":\"제목 \\\"따옴표\\\"\","
                       "\"Description\":\"설명\",\"URL\":\"a.example\",\"IsSite\":1}"));
    // Reading the text back must undo the escaping, which the quotes inside the title put to the
    // test.
    TChatSiteInfo read;
    ASSERT_TRUE(read.ReadStored(info.GetSiteInfoJson()));
    EXPECT_TRUE(read.IsSite);
    EXPECT_EQ(read.Title, info.Title);
    EXPECT_EQ(read.URL, info.URL);
}

TEST(ChatSiteInfo, StoredPreviewThatIsNoJsonChangesNothing)
{
    TChatSiteInfo info;
    info.Title = QStringLiteral("keep");
    // Unreadable text and JSON that is no object both return false before any field is touched, so
    // the earlier title survives.
    EXPECT_FALSE(info.ReadStored(QStringLiteral("not json")));
    EXPECT_FALSE(info.ReadStored(QStringLiteral("[1]")));
    EXPECT_EQ(info.Title, QStringLiteral("keep"));
    // A successful read replaces the whole preview: the title is missing in this text and
    // therefore becomes empty, not "keep". IsSite is accepted as the text "1" as well as the
    // number.
    EXPECT_TRUE(info.ReadStored(QStringLiteral("{\"IsSite\":\"1\"}")));
    EXPECT_TRUE(info.IsSite);
    EXPECT_TRUE(info.Title.isEmpty());
}

} // namespace
