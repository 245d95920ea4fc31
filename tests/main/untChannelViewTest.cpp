/*
 * Checks the channel view in both directions: page messages turn into hook calls, and the app's
 * lists reach the page through the bridge. The fixture's hooks write what they are asked into
 * Journal, so a test compares plain text. Some tests hand messages straight to the view, while the
 * page tests load HTML from a small local server into a real web engine view. Since that view
 * works asynchronously, those tests wait on the journal, a load signal or a script result before
 * they compare.
 */
#include "untChannelView.h"
#include "DataRootGuard.h"
#include "EventWait.h"
#include "TestPackets.h"
#include "TestPictures.h"
#include "TestText.h"
#include "ZOLPacketCodes.h"
#include "untChannelBridge.h"
#include "untChatRoomHandler.h"
#include "untMainHandler.h"
#include "untVqJSON.h"
#include "untZOLPacket.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

// A view whose hooks write what they are asked to do into one journal.
class ChannelView : public testing::Test
{
protected:
    // Fills the hooks before any test body runs, so whatever the view asks for ends up in Journal
    // in call order.
    ChannelView()
    {
        TChannelViewHooks& hooks = View.Hooks();
        hooks.UserId = [] { return QStringLiteral("me"); };
        hooks.SendCommand = [this](qint32 ptg, qint32 ptc, const QByteArray& params) {
            // Both codes are written in hexadecimal without a prefix, followed by the parameters
            // as sent, for example "send 40000 40041 {...}".
            Journal.push_back(QStringLiteral("send %1 %2 ").arg(ptg, 0, 16).arg(ptc, 0, 16) +
                              QString::fromUtf8(params));
        };
        hooks.OpenRoom = [this](const QString& roomId) { Journal.push_back(Q("room ") + roomId); };
        hooks.OpenStockInfo = [this](const QString& code) { Journal.push_back(Q("stock ") + code); };
        hooks.CreateChannel = [this] { Journal.push_back(Q("create")); };
    }

    TChannelView View;
    std::vector<QString> Journal;
};

using ChannelPage = ChannelView;

// Turns the engine's callback into a return value by waiting until the script has answered.
// Without an answer it gives an invalid QVariant, which reads as false or as an empty string.
QVariant Evaluate(QWebEngineView& view, const QString& script)
{
    std::optional<QVariant> result;
    view.page()->runJavaScript(script, [&result](const QVariant& value) { result = value; });
    WaitUntil([&result] { return result.has_value(); });
    return result.value_or(QVariant());
}

// The path starts from this source file, so the source tree has to be there at run time. A file
// that cannot be opened gives an empty array, which the caller asserts against.
QByteArray ChannelPageFile()
{
    QFile file(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
               QStringLiteral("/../../data/testserver/www/chnl_list/channel.html"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers every request on 127.0.0.1 with one HTML page, as the API server does.
class PageServer
{
public:
    explicit PageServer(QByteArray page) : FPage(std::move(page))
    {
        // No port is given, so the system picks a free one. Two servers therefore have different
        // ports, and to a browser that means different origins.
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            // One signal may find several connections waiting, so the queue is emptied each time.
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Peeking leaves the bytes in the buffer. A request that arrives in pieces is
                    // looked at whole on the next signal, and the answer waits for the blank line
                    // that ends the headers.
                    if (!socket->peek(socket->bytesAvailable()).contains("\r\n\r\n"))
                        return;
                    // The length is that of the byte array, so Korean text counts in UTF-8 bytes
                    // as HTTP requires.
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                        "Content-Length: " +
                        QByteArray::number(FPage.size()) + "\r\n\r\n" + FPage);
                    // The socket closes after the pending bytes are written, so the page is not
                    // cut off.
                    socket->disconnectFromHost();
                });
                // Deleted later and not at once, because the socket is still emitting the signal.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl Url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort()) + path);
    }

private:
    QByteArray FPage;
    QTcpServer FServer;
};

} // namespace

// Each message stands alone, with the journal cleared between them. An unknown event, a missing
// event, an empty stock code, broken JSON, an array, bare text and an empty message must all leave
// the journal empty.
TEST_F(ChannelView, PageMessagesActAsTheirEventSays)
{
    // What a list request without fields becomes: type ALL and page "0" are filled in. Parameters
    // are compared as text, so their order counts, and a numeric page 1 is expected to be sent as
    // "1".
    const QString search = Q(R"(send 40000 40041 {"userId":"me","chnl_type":"ALL","pagingNo":"0"})");
    const struct
    {
        const char* Message;
        std::vector<QString> Expected;
    } cases[] = {
        {R"({"event":"open_room","data":"c-1"})", {Q("room c-1")}},
        {R"({"event":"open_stock_info","data":"005930"})", {Q("stock 005930")}},
        {R"({"event":"open_stock_info","data":""})", {}},
        {R"({"event":"req_chnl_list"})", {search}},
        {R"({"event":"chnl_list","chnl_type":"PER","pagingNo":"2"})",
         {Q(R"(send 40000 40041 {"userId":"me","chnl_type":"PER","pagingNo":"2"})")}},
        {R"({"event":"req_timeline_list","chnl_type":"STO","pagingNo":1})",
         {Q(R"(send 40000 40042 {"userId":"me","chnl_type":"STO","pagingNo":"1"})")}},
        {R"({"event":"create_channel"})", {Q("create")}},
        {R"({"event":"open_chat","data":"c-1"})", {}},
        {R"({"data":"c-1"})", {}},
        {R"({"event":"open_room","data":"c-1")", {}},
        {R"(["open_room","c-1"])", {}},
        {"open_room", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        Journal.clear();
        View.HandleChannelWebMessage(Q(c.Message));
        EXPECT_EQ(Journal, c.Expected) << c.Message;
    }
}

// Starts on the user's own tab, so the switch caused by the page's request can be seen. The single
// journal entry at the end shows that changing the tab does not send the search a second time.
TEST_F(ChannelView, PageSearchChoosesTheSearchTab)
{
    View.Tab(TChannelView::TabMine)->click();
    ASSERT_EQ(View.SelectedTab(), TChannelView::TabMine);
    EXPECT_TRUE(Journal.empty()) << "the own list comes from the room registry, not the server";
    EXPECT_EQ(View.CurrentChannelType(), QString());

    View.HandleChannelWebMessage(Q(R"({"event":"req_chnl_list"})"));
    EXPECT_EQ(View.SelectedTab(), TChannelView::TabSearch);
    EXPECT_TRUE(View.Tab(TChannelView::TabSearch)->isChecked());
    EXPECT_FALSE(View.Tab(TChannelView::TabMine)->isChecked());
    EXPECT_EQ(View.CurrentChannelType(), Q("ALL"));
    EXPECT_EQ(Journal.size(), 1u);
}

TEST_F(ChannelView, TabsAreSpacedEvenlyAndOnlyTheSelectedOneIsDarkAndUnderlined)
{
    EXPECT_EQ(View.objectName(), Q("pnlMainChannel"));
    // Three tabs with four equal gaps: at width 360 the gaps are 42 and the tabs 64, as 3*64 +
    // 4*42 = 360. At 301 the gap is 27.25 and the exact positions are 27.25, 118.5 and 209.75,
    // expected as 27, 118 and 210. The fraction is carried along, since whole gaps of 27 would put
    // the last tab at 209.
    const struct
    {
        int Width;
        int Search, Subscribed, Mine;
    } cases[] = {
        {360, 42, 148, 254},
        {300, 27, 118, 209},
        {301, 27, 118, 210},
    };
    for (const auto& c : cases) {
        View.resize(c.Width, 300);
        RenderWidget(View);
        for (const auto& [tag, left] :
             {std::pair{TChannelView::TabSearch, c.Search},
              std::pair{TChannelView::TabSubscribed, c.Subscribed}, std::pair{TChannelView::TabMine, c.Mine}})
            EXPECT_EQ(View.Tab(tag)->geometry(),
                      QRect(left, 0, TChannelView::TabWidth, TChannelView::FilterBarHeight))
                << c.Width << " tab " << tag;
    }
    EXPECT_EQ(View.Tab(TChannelView::TabSearch)->text(), Q("검색"));
    EXPECT_EQ(View.Tab(TChannelView::TabSubscribed)->text(), Q("내 구독"));
    EXPECT_EQ(View.Tab(TChannelView::TabMine)->text(), Q("내 채널"));

    View.Tab(TChannelView::TabSubscribed)->click();
    const QImage picture = RenderWidget(View);
    SaveTestPicture(picture, QStringLiteral("main-channel-tabs"));
    const auto count = [&picture](const QRect& area, QRgb colour) {
        int found = 0;
        // The bottom and right of a QRect are inclusive, hence <= here and the + 1 where the
        // underline starts. The mask drops alpha, so the pixel compares with a plain RGB constant.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                found += (picture.pixel(x, y) & 0xFFFFFF) == colour;
        return found;
    };
    for (int tag : {TChannelView::TabSearch, TChannelView::TabSubscribed, TChannelView::TabMine}) {
        const QRect area = View.Tab(tag)->geometry();
        const QRect underline(area.left(), area.bottom() - TChannelView::UnderlineHeight + 1, area.width(),
                              TChannelView::UnderlineHeight);
        if (tag == TChannelView::TabSubscribed) {
            // Every pixel of the underline has the selected colour, and the larger count over the
            // whole tab shows that the caption has it too.
            EXPECT_EQ(count(underline, TChannelView::SelectedTextColor),
                      underline.width() * underline.height());
            EXPECT_GT(count(area, TChannelView::SelectedTextColor), underline.width() * underline.height());
            EXPECT_EQ(count(area, TChannelView::TextColor), 0);
        } else {
            EXPECT_EQ(count(area, TChannelView::SelectedTextColor), 0) << tag;
            EXPECT_GT(count(area, TChannelView::TextColor), 0) << tag;
        }
    }
}

// The main window's hooks as it fills them: the app builds the lists, the view hands them to its page.
TEST_F(ChannelView, ListsOfTheAppReachThePageAsData)
{
    // Set up before the handler, so it is also the last of these locals to go.
    DataRootGuard root;
    TMainHandler handler(std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY)));
    TMainWindowHooks& hooks = handler.MainWindowHooks();
    hooks.CurrentChannelType = [this] { return View.CurrentChannelType(); };
    hooks.PushChannelList = [this](const QByteArray& json) { View.PushChannelList(json); };
    hooks.PushTimelineMessage = [this](const QByteArray& json) { View.PushTimelineMessage(json); };
    TChatRoomHandler rooms;
    rooms.SetUserID(Q("me"));
    // One room belongs to the signed-in user and one to somebody else, so the own and the
    // subscribed tab must each show a different room.
    rooms.OnPacket(PacketOf(PTC_IMS_CHATROOM_ROOM_LIST,
                            Q(R"({"count":2,"params":[)"
                              R"({"roomId":"c-1","room_type":"2","ownerId":"me","chnl_type":"PER"},)"
                              R"({"roomId":"c-2","room_type":"3","ownerId":"kim","chnl_type":"ORG"}]})")));
    std::vector<QString> shown; // mode and room ids of every list the page got
    // Listens where the page would, so no web engine is needed to see which lists are handed over.
    QObject::connect(View.Bridge(), &TChannelBridge::setList, [&shown](const QJsonObject& list) {
        QString text = list.value(Q("mode")).toString();
        for (const QJsonValue& room : list.value(Q("list")).toArray())
            text += u' ' + room.toObject().value(Q("roomId")).toString();
        shown.push_back(text);
    });
    int timeline = 0;
    QObject::connect(View.Bridge(), &TChannelBridge::addTimelineMessage, [&timeline] { ++timeline; });

    // The first two tabs are answered from the known rooms at once. The search tab adds no list by
    // itself; its list comes with the packet below.
    View.Tab(TChannelView::TabMine)->click();
    View.Tab(TChannelView::TabSubscribed)->click();
    View.Tab(TChannelView::TabSearch)->click();
    const char* answer = R"({"result":"success","chnl_type":"%1","count":1,"pagingNo":"0",)"
                         R"("params":[{"room_type":"2","roomId":"c-9"}]})";
    // The search tab stands on ALL, so this answer for STO is out of date and must be dropped; the
    // one for ALL is passed on.
    handler.Dispatch(PacketOf(PTC_IMS_CHATROOM_CHANNEL_LIST, Q(answer).arg(Q("STO"))));
    handler.Dispatch(PacketOf(PTC_IMS_CHATROOM_CHANNEL_LIST, Q(answer).arg(Q("ALL"))));
    EXPECT_EQ(shown, (std::vector<QString>{Q("owner c-1"), Q("my c-2"), Q("chnl_list c-9")}));

    hooks.PushTimelineMessage(R"({"roomId":"c-2"})");
    // Text that is no JSON must not reach the page, so the number of lists stays at three.
    View.PushChannelList("not json");
    EXPECT_EQ(timeline, 1);
    EXPECT_EQ(shown.size(), 3u);
}

// ChannelPage is the same fixture under a second name, which gives the tests with a page a suite
// of their own.
TEST_F(ChannelPage, PageAsksForItsListShowsItAsTextAndOpensRooms)
{
    const QByteArray page = ChannelPageFile();
    ASSERT_FALSE(page.isEmpty());
    PageServer server(page);
    View.SetPageAddress(server.Url(QStringLiteral("/chnl_list/channel.html")));
    View.resize(360, 420);
    View.show();

    // Entering creates the browser and starts the load. The request in the journal comes from the
    // page's own script, so it can only be waited for.
    View.Enter();
    ASSERT_NE(View.Browser(), nullptr);
    EXPECT_EQ(View.Browser()->objectName(), Q("WVBrowserChannel"));
    const QString search = Q(R"(send 40000 40041 {"userId":"me","chnl_type":"ALL","pagingNo":"0"})");
    ASSERT_TRUE(WaitUntil([this] { return !Journal.empty(); }));
    EXPECT_EQ(Journal, std::vector<QString>{search}) << "the page asks for its list when it is loaded";

    TVqJsonArray list;
    // The name holds a tag, quotes, a backslash and the tail of a script call. Put in as markup it
    // would create a b element, and pasted into script text it would break out of the string.
    list.Add(TVqJson()
                 .Put("roomId", Q("c-1"))
                 .Put("room_name", Q("<b>O'Neil</b> 주식\\n'); alert(1); //"))
                 .Put("owner_name", Q("김"))
                 .Put("userCount", Q("12")));
    list.Add(TVqJson().Put("roomId", Q("c-2")).Put("room_name", Q("가치투자")).Put("unread", Q("on")));
    View.PushChannelList(TVqJson().Put("list", list).Put("mode", Q("chnl_list")).ToUtf8());
    // Collects the names as text and appends the number of b elements found inside rooms, which
    // must be 0.
    const QString rows =
        Q("JSON.stringify([...document.querySelectorAll('.room .name')].map(e => e.textContent)"
          ".concat(document.querySelectorAll('.room b').length))");
    ASSERT_TRUE(
        WaitUntil([&] { return Evaluate(*View.Browser(), rows).toString().contains(Q("가치투자")); }));
    // The name has a single backslash; two are expected here because JSON.stringify escapes it.
    EXPECT_EQ(Evaluate(*View.Browser(), rows).toString(),
              Q(R"(["<b>O'Neil</b> 주식\\n'); alert(1); //","가치투자",0])"));
    // Gives the page time to paint before its picture is taken.
    RunEventsFor(std::chrono::milliseconds(300));
    SaveTestPicture(View.grab().toImage(), QStringLiteral("main-channel-page"));

    Journal.clear();
    Evaluate(*View.Browser(), Q("document.querySelectorAll('.room')[1].click()"));
    ASSERT_TRUE(WaitUntil([this] { return !Journal.empty(); }));
    EXPECT_EQ(Journal, std::vector<QString>{Q("room c-2")});

    // With the page loaded, entering must return to the search tab and send straight away, so the
    // journal is compared without waiting. Its one entry also shows that the own tab sent nothing.
    Journal.clear();
    View.Tab(TChannelView::TabMine)->click();
    View.Enter();
    EXPECT_EQ(View.SelectedTab(), TChannelView::TabSearch);
    EXPECT_EQ(Journal, std::vector<QString>{search}) << "a shown page gets the search at once";
}

TEST_F(ChannelPage, EnteringABlankViewSendsNothing)
{
    View.SetPageAddress(QUrl(Q("about:blank")));
    View.Enter();
    ASSERT_NE(View.Browser(), nullptr);
    WaitUntil([this] { return View.Browser()->url() == QUrl(Q("about:blank")); });
    View.Enter();
    // Leaves time for a late request to turn up before the journal is found empty.
    RunEventsFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(Journal.empty());
}

// The program's web channel reaches the channel page's own origin only: a page that
// goes elsewhere, by its own hand or through the history, has no transport, and it
// is back when the page returns.
TEST_F(ChannelPage, TheWebChannelStaysWithThePagesOwnOrigin)
{
    const QByteArray page = "<html><head><title>page</title></head></html>";
    PageServer own(page);
    PageServer other(page);
    View.SetPageAddress(own.Url(QStringLiteral("/chnl_list/channel.html")));
    View.Enter();
    QWebEngineView& browser = *View.Browser();
    // Empty until a load ends, then whether it succeeded; this keeps a failed load apart from one
    // still running.
    std::optional<bool> loaded;
    QObject::connect(&browser, &QWebEngineView::loadFinished, [&loaded](bool ok) { loaded = ok; });
    const auto arrive = [&](const std::function<void()>& go) {
        // Cleared before the step, so the end of an earlier load cannot be taken for this one.
        loaded.reset();
        go();
        return WaitUntil([&loaded] { return loaded.has_value(); }) && *loaded;
    };
    // Asking for the type first matters: typeof on an undeclared name gives a string, while
    // reading a property of it would throw.
    const QString transport = Q("typeof qt === 'object' && typeof qt.webChannelTransport === 'object'");

    // The step is empty because Enter has already started this load; the test just waits for its
    // end.
    ASSERT_TRUE(arrive([] {}));
    EXPECT_TRUE(Evaluate(browser, transport).toBool());
    const QUrl elsewhere = other.Url(QStringLiteral("/elsewhere"));
    // The page leaves by its own script here, not by a call on the view.
    ASSERT_TRUE(arrive([&] { Evaluate(browser, Q("location.href = '%1'").arg(elsewhere.toString())); }));
    EXPECT_EQ(browser.url(), elsewhere);
    EXPECT_FALSE(Evaluate(browser, transport).toBool());
    ASSERT_TRUE(arrive([&] { browser.setUrl(View.PageAddress()); }));
    EXPECT_EQ(browser.url(), View.PageAddress());
    EXPECT_TRUE(Evaluate(browser, transport).toBool());
    // The history is now own page, other page, own page, so one step back lands on the other
    // origin and the transport must be gone again.
    ASSERT_TRUE(arrive([&] { browser.back(); }));
    EXPECT_EQ(browser.url(), elsewhere);
    EXPECT_FALSE(Evaluate(browser, transport).toBool());
}
