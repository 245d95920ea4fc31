/*
 * Answers the notice codes from one book that is loaded at registration and shared by the three
 * handlers. Loading sorts the notices by falling "cId"; listing, marking and counting then go by
 * the user's set of read chat ids, so a mark made by one request shows in the next list and count.
 * The marks are kept in memory only. A handler first asks OwnUser for the user and does nothing
 * more when it gets none.
 */
#include "untTestNoticeHandlers.h"

#include "ZOLPacketCodes.h"
#include "untTestConnection.h"
#include "untTestContext.h"
#include "untTestHandlerTable.h"
#include "untTestServerOptions.h"
#include "untVqLogger.h"
#include "untZOLPacket.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int DefaultPageSize = 10;

struct TTestNotice
{
    qint64 CId = 0;
    QString ChatId;
    const TJsonValue* Element = nullptr; // in the book's reader
};

// The notices, newest first, and what each user has read.
struct TNoticeBook
{
    // Owns the parsed tree that the Element pointers of Notices lead into, so it must live as long
    // as they do.
    std::unique_ptr<TVqJSONParser> Reader;
    std::vector<TTestNotice> Notices;
    int PageSize = DefaultPageSize;
    QHash<QString, QSet<QString>> Read;

    // Keeps the order of Notices. The pointers lead into that vector, which must not change while
    // they are in use.
    std::vector<const TTestNotice*> UnreadOf(const QString& userId) const
    {
        std::vector<const TTestNotice*> unread;
        // value() gives an empty set for a user without marks and adds no entry.
        const QSet<QString> read = Read.value(userId);
        for (const TTestNotice& notice : Notices) {
            if (!read.contains(notice.ChatId))
                unread.push_back(&notice);
        }
        return unread;
    }
    bool Has(const QString& chatId) const
    {
        return std::any_of(Notices.cbegin(), Notices.cend(),
                           [&chatId](const TTestNotice& notice) { return notice.ChatId == chatId; });
    }
};

QString TalkRoomOf(const QString& userId)
{
    return QStringLiteral("##talk_") + userId;
}

// The result is never null: a missing file quietly gives an empty book, a file without the array
// gives one too but is logged.
std::shared_ptr<TNoticeBook> LoadBook(const QString& fileName)
{
    auto book = std::make_shared<TNoticeBook>();
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return book;
    book->Reader = ParseJsonText(file.readAll());
    const TJsonValue* tree = book->Reader->JSON();
    const TJsonValue* notices = tree ? JsonFindMember(*tree, "notices") : nullptr;
    if (!notices || !notices->IsArray()) {
        Logger().e(QStringLiteral("notices: no \"notices\" array in ") + fileName);
        return book;
    }
    // A size of 0 or less becomes 1, since an empty page would leave the client no "cId" to go on
    // from.
    book->PageSize = std::max(1, book->Reader->GetInt("pageSize", DefaultPageSize));
    // Taken by reference, because the address of the element in the tree is stored. A "cId" that
    // is no number becomes 0.
    for (const TJsonValue& element : notices->GetArray())
        book->Notices.push_back(
            {JsonObjectValue(&element, "cId").toLongLong(), JsonObjectValue(&element, "chatId"), &element});
    // noticeList fills its page with the first matches, so it relies on this order. Notices with
    // equal "cId" come in no fixed order.
    std::sort(book->Notices.begin(), book->Notices.end(),
              [](const TTestNotice& left, const TTestNotice& right) { return left.CId > right.CId; });
    return book;
}

// notices.json beside the seed file the server was started with.
QString NoticeFileOfTheSeed()
{
    QString error;
    // The command line is parsed again here, so the QCoreApplication must exist before the
    // handlers are registered.
    const std::optional<TTestServerOptions> options =
        ParseTestServerOptions(QCoreApplication::arguments(), error);
    if (!options || options->DataFile.isEmpty())
        return QString();
    return QFileInfo(options->DataFile).dir().filePath(QStringLiteral("notices.json"));
}

// The page of unread notices below the "cId" asked for (all when it is empty).
void noticeList(TNoticeBook& book, TTestContext& context, TTestConnection& connection,
                const TZOLPacket& packet)
{
    const TTestUser* user = OwnUser(context, connection, packet);
    if (!user)
        return;
    const QString cursorText = packet.GetJsonParamValues("cId");
    bool isNumber = cursorText.isEmpty();
    // Without a cursor the largest number stands in, so the comparison below lets the notices
    // through from the newest on.
    const qint64 cursor = isNumber ? std::numeric_limits<qint64>::max() : cursorText.toLongLong(&isNumber);
    if (!isNumber) {
        connection.Send(packet.PTC(), ErrorBody(QStringLiteral("bad_cid"), TVqJsonArray()));
        return;
    }
    TVqJsonArray page;
    // With a page size of 2 and unread ids 9, 7, 4 and 2, no cursor gives 9 and 7, and cursor 7
    // gives 4 and 2. As the cursor is an id and not an offset, notices read between two requests
    // do not shift the next page.
    for (const TTestNotice* notice : book.UnreadOf(user->UserId)) {
        if (notice->CId < cursor && page.Count() < book.PageSize)
            page.Add(*notice->Element);
    }
    // "count" is the size of this page; the number of all unread notices comes from noticeCount.
    TVqJson body;
    body.Put("result", QStringLiteral("success"))
        .Put("roomId", TalkRoomOf(user->UserId))
        .Put("count", page.Count())
        .Put("params", page);
    connection.Send(packet.PTC(), body.ToUtf8());
}

// One notice read when "chatId" names one, else all of them.
void noticeRead(TNoticeBook& book, TTestContext& context, TTestConnection& connection,
                const TZOLPacket& packet)
{
    const TTestUser* user = OwnUser(context, connection, packet);
    if (!user)
        return;
    const QString roomId = packet.GetJsonParamValues("roomId");
    // A user may mark only in the own room: "u1" must send "##talk_u1".
    if (roomId != TalkRoomOf(user->UserId)) {
        connection.Send(packet.PTC(), ErrorBody(QStringLiteral("not_allowed")));
        return;
    }
    TVqJson params;
    params.Put("userId", user->UserId).Put("roomId", roomId);
    const QString chatId = packet.GetJsonParamValues("chatId");
    if (chatId.isEmpty()) {
        for (const TTestNotice& notice : book.Notices)
            book.Read[user->UserId].insert(notice.ChatId);
    } else {
        // Checked before the mark is set, so an unknown id changes nothing and the set holds only
        // ids from the book.
        if (!book.Has(chatId)) {
            connection.Send(packet.PTC(), ErrorBody(QStringLiteral("no_chat")));
            return;
        }
        book.Read[user->UserId].insert(chatId);
        params.Put("chatId", chatId);
    }
    connection.Send(packet.PTC(), ResultBody(QStringLiteral("success"), params));
}

// Counts all unread notices, not limited by the page size.
void noticeCount(TNoticeBook& book, TTestContext& context, TTestConnection& connection,
                 const TZOLPacket& packet)
{
    const TTestUser* user = OwnUser(context, connection, packet);
    if (!user)
        return;
    TVqJson params;
    params.Put("unread", static_cast<qint32>(book.UnreadOf(user->UserId).size()));
    connection.Send(packet.PTC(), ResultBody(QStringLiteral("success"), params));
}

} // namespace

void RegisterNoticeHandlers(TTestHandlerTable& table)
{
    RegisterNoticeHandlers(table, NoticeFileOfTheSeed());
}

void RegisterNoticeHandlers(TTestHandlerTable& table, const QString& noticeFile)
{
    const std::shared_ptr<TNoticeBook> book = LoadBook(noticeFile);
    // Wraps a plain function as a table handler. Each wrapper holds a share of the book, which
    // therefore lives as long as one of them does. Another registration loads a new book without
    // read marks.
    const auto bound =
        [book](void (*handler)(TNoticeBook&, TTestContext&, TTestConnection&, const TZOLPacket&)) {
            return [book, handler](TTestContext& context, TTestConnection& connection,
                                   const TZOLPacket& packet) { handler(*book, context, connection, packet); };
        };
    table.Register(PTC_IMS_CHAT_ALARM_LIST, TTestAccess::SignedIn, bound(noticeList));
    table.Register(PTC_IMS_CHAT_ALARM_READ, TTestAccess::SignedIn, bound(noticeRead));
    table.Register(PTC_IMS_CHATROOM_ALARM_COUNT, TTestAccess::SignedIn, bound(noticeCount));
}
