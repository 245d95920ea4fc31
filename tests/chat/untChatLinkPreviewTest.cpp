/*
 * Exercises link previews of chat rows, first through the plain functions that judge addresses,
 * build requests and unwrap in-app links, then through whole fetches from servers on the loopback.
 * The fixture stores one message and hooks the row context, so adding a row with a link starts a
 * fetch whose final signal fills End. A test waits for End, then compares the row's site info with
 * what the store holds for that message. Since End keeps its last value, it has to be reset before
 * a second fetch in the same test.
 */
#include "untChatLinkPreview.h"

#include "DataRootGuard.h"
#include "EndlessHttpServer.h"
#include "EventWait.h"
#include "HttpStub.h"
#include "TestPictures.h"
#include "TrustedServerSuite.h"
#include "VqHTTP.h"
#include "untChatHandler.h"
#include "untChatItemPainter.h"
#include "untChatItemTestKit.h"

#include <QHostAddress>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace chat_item_test;

namespace {

const QString InAppPrefix = QStringLiteral("naversearchapp://inappbrowser?url=");
// The description expected when a page supplies none that the fetch could read.
const QString NoDescription = QStringLiteral("여기를 눌러 링크를 확인하세요.");

// Options shared by the tests. The loopback servers can be reached only with allowLocal true, so
// the fixture passes true and the test of refused addresses turns it off again.
TLinkPreviewOptions TestOptions(bool allowLocal)
{
    TLinkPreviewOptions options;
    options.UncappedSite = QStringLiteral("youtube.com");
    options.InAppBrowserPrefix = InAppPrefix;
    options.AllowLocalAddress = allowLocal;
    return options;
}

// Plain HTTP on 127.0.0.1 for redirects (the test server's answers carry no
// Location): /one leads to /page, /two to /one; it notes each path asked for.
class TRedirectServer : public QTcpServer
{
public:
    TRedirectServer()
    {
        // Without a port argument the system picks a free one, which Url() reads back through
        // serverPort().
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // drained until it gives null. The socket is also the context of the inner connection,
            // which ends the handler together with the socket.
            while (QTcpSocket* socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(*socket); });
        });
    }

    QString Url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

    QStringList Paths;

private:
    // Expects a GET whose request line is in the bytes just read. For "GET /one HTTP/1.1" the path
    // starts at 4 and the next space is at 8, so mid(4, 4) gives "/one".
    void answer(QTcpSocket& socket)
    {
        const QByteArray head = socket.readAll();
        const QByteArray path = head.mid(4, head.indexOf(' ', 4) - 4);
        Paths.append(QString::fromLatin1(path));
        // An empty location selects the 200 answer, so a path other than the two redirects gets
        // the page titled "arrived". The locations are relative, and the client has to resolve
        // them against the address it asked for.
        const QByteArray location = path == "/two" ? "/one" : path == "/one" ? "/page" : "";
        const QByteArray body = "<title>arrived</title>";
        socket.write(location.isEmpty()
                         ? "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body
                         : "HTTP/1.1 302 Found\r\nLocation: " + location +
                               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // Closes gracefully: Qt sends the bytes still waiting to be written before it drops the
        // connection, as the Connection: close header announces.
        socket.disconnectFromHost();
    }
};

} // namespace

TEST(ChatLinkPreview, ForbiddenAddresses)
{
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},
        {"127.8.9.1", true},
        {"::1", true},
        {"0.0.0.0", true},
        {"::", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"192.168.1.1", true},
        {"169.254.169.254", true},
        {"fc00::1", true},
        {"fd12:3456::1", true},
        {"fe80::1", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:10.0.0.1", true},
        {"100.64.0.1", true},
        {"100.127.255.254", true},
        {"198.18.0.1", true},
        {"198.19.255.255", true},
        {"224.0.0.251", true},
        {"239.255.255.250", true},
        {"255.255.255.255", true},
        {"ff02::1", true},
        {"ff0e::101", true},
        {"::ffff:100.64.0.1", true},
        {"100.128.0.1", false},
        {"100.63.255.255", false},
        {"198.20.0.1", false},
        {"223.255.255.255", false},
        {"172.32.0.1", false},
        {"11.0.0.1", false},
        {"8.8.8.8", false},
        {"93.184.216.34", false},
        {"2001:4860:4860::8888", false},
    };
    for (const auto& [address, forbidden] : cases)
        EXPECT_EQ(IsForbiddenPreviewAddress(QHostAddress(QString::fromLatin1(address))), forbidden)
            << address;
}

TEST(ChatLinkPreview, RequestOfALink)
{
    struct TCase
    {
        const char* Link;
        const char* URL;
        const char* Query;
        bool UseSSL;
        qint32 Cap;
    };
    constexpr qint32 Capped = TLinkPreviewRequest::MaxSize;
    constexpr qint32 Uncapped = TLinkPreviewRequest::UncappedMaxSize;
    const TCase cases[] = {
        {"www.example.com/a?b=1&c=2", "http://www.example.com/a", "b=1&c=2", false, Capped},
        {"HTTPS://Example.com/x", "HTTPS://Example.com/x", "", true, Capped},
        {"http://example.com", "http://example.com", "", false, Capped},
        {"https://a.example/p?x=1?y", "https://a.example/p", "x=1?y", true, Capped},
        {"https://www.YouTube.com/watch?v=1", "https://www.YouTube.com/watch", "v=1", true, Uncapped},
        {"youtube.com/shorts", "http://youtube.com/shorts", "", false, Uncapped},
        // The site counts only as the host or what lies under it.
        {"http://evil.example/x?youtube.com", "http://evil.example/x", "youtube.com", false, Capped},
        {"http://evil.example/youtube.com/x", "http://evil.example/youtube.com/x", "", false, Capped},
        {"https://youtube.com.evil.example/", "https://youtube.com.evil.example/", "", true, Capped},
        {"https://notyoutube.com/", "https://notyoutube.com/", "", true, Capped},
        {"http://youtube.com@evil.example/", "http://youtube.com@evil.example/", "", false, Capped},
    };
    for (const TCase& c : cases) {
        const TLinkPreviewRequest request =
            BuildPreviewRequest(QString::fromLatin1(c.Link), TestOptions(false));
        EXPECT_EQ(request.URL, QString::fromLatin1(c.URL)) << c.Link;
        EXPECT_EQ(request.Query, QString::fromLatin1(c.Query)) << c.Link;
        EXPECT_EQ(request.UseSSL, c.UseSSL) << c.Link;
        EXPECT_EQ(request.Cap, c.Cap) << c.Link;
    }
}

// The inner address runs from the prefix to the first plain ampersand and is percent-decoded
// afterwards. In the first case %26 therefore survives as the & before p=2, while &version=10 is
// cut off. A link without that closing ampersand, with another prefix or with nothing between the
// two gives an empty string.
TEST(ChatLinkPreview, InnerAddressOfAnInAppLink)
{
    const std::pair<QString, QString> cases[] = {
        {InAppPrefix + "https%3A%2F%2Fnews.example%2Fa%3Fid%3D1%26p%3D2&version=10",
         QStringLiteral("https://news.example/a?id=1&p=2")},
        {InAppPrefix + "https%3A%2F%2Fnews.example%2Fa", QString()},
        {QStringLiteral("intent://x?url=https%3A%2F%2Fa.example&v=1"), QString()},
        {InAppPrefix + "&version=10", QString()},
    };
    for (const auto& [link, target] : cases)
        EXPECT_EQ(InAppBrowserTarget(link, InAppPrefix), target) << link.toStdString();
}

// Rows of a chat list whose links are fetched from the loopback test server; the
// message is in the room's store, which keeps what the fetch stores.
class ChatLinkPreviewFetch : public TrustedServerSuite<ChatItemRow>
{
protected:
    // The user and room are set before the database is opened, and the message goes in after that.
    // Its ChatID "c1" and room "R1" match what Message() builds, so what a fetch saves for a row
    // lands on this record.
    void SetUp() override
    {
        Store.SetUserID(QStringLiteral("me"));
        Store.SetRoomID(QStringLiteral("R1"));
        Store.OpenDB();
        TChatData record;
        record.cId = 1;
        record.ChatID = QStringLiteral("c1");
        record.SenderId = QStringLiteral("other");
        record.MessageType = TMessageType(0);
        record.MessageText = QStringLiteral("link");
        record.ChatDate = QStringLiteral("2024-05-02 15:05:09");
        ASSERT_TRUE(Store.InsertMessage(record));
        // Runs when a row with a link asks for its site info. Ended is connected before Start so
        // that an end reported during Start is not missed. The fetch is not deleted here; while it
        // runs it can be found as a child of the list.
        Context.FetchSiteInfo = [this](TCBChatItem& row, const QString& link) {
            auto* fetch = new TChatLinkPreview(row, Options);
            QObject::connect(fetch, &TChatLinkPreview::Ended, [this](TLinkPreviewEnd how) { End = how; });
            fetch->Start(link);
        };
    }

    static QString Url(const QString& path)
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(Server->HttpPort()).arg(path);
    }

    // The row of a message with the link, once its fetch has ended.
    TCBChatItem& Fetch(const QString& link)
    {
        // The link follows ordinary words, so the row has to find it within the text. End must be
        // empty at this point, or the wait below is satisfied by the previous fetch.
        TChatData data = Message("0", false, QStringLiteral("보세요 ") + link);
        TCBChatItem& row = Add(data, &Store);
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(WaitUntil([this] { return End.has_value(); })) << link.toStdString();
        return row;
    }

    // Reads the site info back from the store rather than from the row. The store holds a single
    // message, so the last one is the fixture's own; the result is empty as long as nothing was
    // saved.
    QString Stored()
    {
        Store.SelectMessageLast();
        return TChatData::FromStoreRow(Store, QStringLiteral("R1")).SiteInfo;
    }

    // Declared before Store, so it is set up before the store exists and is still in place while
    // the store is destroyed.
    DataRootGuard Root;
    TChatHandler Store;
    // Handed to a fetch when the fetch is constructed, so a test that changes a value has to do so
    // before adding the row.
    TLinkPreviewOptions Options = TestOptions(true);
    // How the latest fetch ended; empty while none has ended since the last reset.
    std::optional<TLinkPreviewEnd> End;
};

TEST_F(ChatLinkPreviewFetch, PageWithOpenGraphIsShownLaidOutAndStored)
{
    TCBChatItem& row = Fetch(Url(QStringLiteral("/preview/utf8.html")));
    ASSERT_EQ(End, TLinkPreviewEnd::Shown);
    const TChatSiteInfo& info = row.SiteInfo();
    EXPECT_TRUE(info.IsSite);
    EXPECT_EQ(info.Title, QStringLiteral("삼성전자 & 반도체 전망"));
    EXPECT_EQ(info.Description, QStringLiteral("오늘의 시황을 정리했습니다 — 요약"));
    EXPECT_EQ(info.ImageURL, Url(QStringLiteral("/images/card.png")));
    // The shown URL is the bare host, without scheme, port or path.
    EXPECT_EQ(info.URL, QStringLiteral("127.0.0.1"));
    // A card with a picture is 180 high, one without is 80; the picture takes the upper 100.
    EXPECT_EQ(row.Rects(ChatRegion::Preview).height(), 180);
    EXPECT_EQ(Stored(), info.GetSiteInfoJson());
}

TEST_F(ChatLinkPreviewFetch, PagesWithoutSomePropertiesFallBack)
{
    struct TCase
    {
        QString Path;
        QString Title;
        QString Description;
    };
    // The Korean titles come out right only if the page's own charset is honoured, and the two
    // euckr paths both have to arrive at readable text. The syllable 똠 lies outside the basic
    // EUC-KR set and needs the wider CP949 table.
    const TCase cases[] = {
        {QStringLiteral("/preview/plain.html"), QStringLiteral("오픈 그래프 없는 쪽 <2>"), NoDescription},
        {QStringLiteral("/preview/euckr-header"), QStringLiteral("코스피 마감 시황"),
         QStringLiteral("외국인 순매수 전환, 똠방각하")},
        {QStringLiteral("/preview/euckr-meta"), QStringLiteral("코스닥 급등주"), NoDescription},
        // The description lies beyond the size cap.
        {QStringLiteral("/preview/big"), QStringLiteral("큰 쪽"), NoDescription},
    };
    for (const TCase& c : cases) {
        // Reset before the next row is added, since Fetch would otherwise return with the previous
        // case's result.
        End.reset();
        List.Items().Clear();
        TCBChatItem& row = Fetch(Url(c.Path));
        EXPECT_EQ(End, TLinkPreviewEnd::Shown) << c.Path.toStdString();
        EXPECT_EQ(row.SiteInfo().Title, c.Title) << c.Path.toStdString();
        EXPECT_EQ(row.SiteInfo().Description, c.Description) << c.Path.toStdString();
        EXPECT_TRUE(row.SiteInfo().ImageURL.isEmpty()) << c.Path.toStdString();
        EXPECT_EQ(row.Rects(ChatRegion::Preview).height(), 80) << c.Path.toStdString();
    }
}

// The title belongs to the inner page, while SiteURL keeps the link that stood in the message.
TEST_F(ChatLinkPreviewFetch, InAppLinkLeadsToTheInnerPage)
{
    TCBChatItem& row = Fetch(Url(QStringLiteral("/preview/inapp")));
    ASSERT_EQ(End, TLinkPreviewEnd::Shown);
    EXPECT_EQ(row.SiteInfo().Title, QStringLiteral("삼성전자 & 반도체 전망"));
    EXPECT_EQ(row.SiteInfo().SiteURL, Url(QStringLiteral("/preview/inapp")));
}

// A page that is gone settles the matter, so the row's site info is saved with IsSite false. A
// busy server or a failed connection says nothing about the page, and the store stays empty.
TEST_F(ChatLinkPreviewFetch, OnlyADefinitiveAnswerIsStored)
{
    const std::pair<QString, TLinkPreviewEnd> cases[] = {
        {Url(QStringLiteral("/preview/gone")), TLinkPreviewEnd::NoPreview},
        {Url(QStringLiteral("/preview/busy")), TLinkPreviewEnd::Failed},
        // Nothing listens on port 1.
        {QStringLiteral("https://127.0.0.1:1/x"), TLinkPreviewEnd::Failed},
    };
    for (const auto& [link, end] : cases) {
        End.reset();
        List.Items().Clear();
        // All cases share message c1, so the JSON saved by the first would otherwise be read back
        // in the later ones.
        Store.SetSaveSiteInfo(QStringLiteral("c1"), QString());
        TCBChatItem& row = Fetch(link);
        EXPECT_EQ(End, end) << link.toStdString();
        EXPECT_FALSE(row.SiteInfo().IsSite) << link.toStdString();
        const bool stored = end == TLinkPreviewEnd::NoPreview;
        EXPECT_EQ(Stored(), stored ? row.SiteInfo().GetSiteInfoJson() : QString()) << link.toStdString();
    }
}

// The first links point at the running test server, which would answer if they were let through,
// so Refused has to come from the address check. "localhost" can be judged only once it is
// resolved, and the ftp link is refused for its scheme although its address is public.
TEST_F(ChatLinkPreviewFetch, LocalAndOtherSchemeAddressesAreRefused)
{
    Options.AllowLocalAddress = false;
    const QString port = QString::number(Server->HttpPort());
    const QString links[] = {
        Url(QStringLiteral("/preview/utf8.html")),
        QStringLiteral("https://localhost:") + port + QStringLiteral("/preview/utf8.html"),
        QStringLiteral("http://[::1]:") + port + QStringLiteral("/"),
        QStringLiteral("http://10.0.0.1/"),
        QStringLiteral("http://192.168.0.1/"),
        QStringLiteral("http://169.254.169.254/latest/meta-data"),
        QStringLiteral("ftp://8.8.8.8/x"),
    };
    for (const QString& link : links) {
        End.reset();
        List.Items().Clear();
        // The text "x" holds no link, so adding the row starts no fetch through the hook and End
        // reports the one built here.
        auto* fetch = new TChatLinkPreview(Add(Message("0", false, QStringLiteral("x"))), Options);
        QObject::connect(fetch, &TChatLinkPreview::Ended, [this](TLinkPreviewEnd how) { End = how; });
        fetch->Start(link);
        ASSERT_TRUE(WaitUntil([this] { return End.has_value(); })) << link.toStdString();
        EXPECT_EQ(End, TLinkPreviewEnd::Refused) << link.toStdString();
    }
    EXPECT_TRUE(Stored().isEmpty());
}

TEST_F(ChatLinkPreviewFetch, AnswerForARowThatIsGoneTouchesNothing)
{
    TChatData data =
        Message("0", false, QStringLiteral("보세요 ") + Url(QStringLiteral("/preview/utf8.html")));
    // The fetch starts inside Add, and the row is deleted before events run again. The answer
    // therefore arrives for a row that no longer exists, and the fetch has to notice this before
    // touching the row or the store.
    List.Items().DeleteItem(&Add(data, &Store));
    ASSERT_TRUE(WaitUntil([this] { return End.has_value(); }));
    EXPECT_EQ(End, TLinkPreviewEnd::RowGone);
    EXPECT_TRUE(Stored().isEmpty());
}

// The fetch begins for the original message, and the row receives the withdrawn one before events
// run. When the answer comes, the fetch must look at the message the row holds now, not the one it
// started from.
TEST_F(ChatLinkPreviewFetch, BlindedOrRecalledMeanwhileShowsAndStoresNothing)
{
    for (const bool recalled : {false, true}) {
        SCOPED_TRACE(recalled ? "recalled" : "blinded");
        End.reset();
        TChatData data =
            Message("0", false, QStringLiteral("보세요 ") + Url(QStringLiteral("/preview/utf8.html")));
        TCBChatItem& row = Add(data, &Store);
        // The view shows the row's message withdrawn as a new message.
        row.SetChatData(std::make_shared<const TChatData>(recalled ? data.Recalled() : data.Blinded()),
                        &Store);
        ASSERT_TRUE(WaitUntil([this] { return End.has_value(); }));
        EXPECT_EQ(End, TLinkPreviewEnd::Withdrawn);
        EXPECT_FALSE(row.SiteInfo().IsSite);
        EXPECT_TRUE(Stored().isEmpty());
    }
}

// "/one" leads to "/page" in one step and is shown. "/two" leads to "/one", whose answer is a
// second redirect, so the fetch ends as Refused and "/page" is not asked for.
TEST_F(ChatLinkPreviewFetch, OneRedirectIsFollowedASecondIsNot)
{
    TRedirectServer redirects;
    TCBChatItem& row = Fetch(redirects.Url("/one"));
    EXPECT_EQ(End, TLinkPreviewEnd::Shown);
    EXPECT_EQ(row.SiteInfo().Title, QStringLiteral("arrived"));
    EXPECT_EQ(redirects.Paths, (QStringList{"/one", "/page"}));

    End.reset();
    redirects.Paths.clear();
    List.Items().Clear();
    TCBChatItem& chained = Fetch(redirects.Url("/two"));
    EXPECT_EQ(End, TLinkPreviewEnd::Refused);
    EXPECT_FALSE(chained.SiteInfo().IsSite);
    // The redirect server runs in this thread's event loop. Turning the loop a little longer gives
    // a request sent in spite of the refusal the chance to show up in Paths.
    RunEventsFor(std::chrono::milliseconds(200));
    EXPECT_EQ(redirects.Paths, (QStringList{"/two", "/one"}));
}

TEST_F(ChatLinkPreviewFetch, BoundRowsFetchTheirLinkOnce)
{
    TChatPaintContext paint;
    // Fetches bound this way do not report to End, so the wait below watches the row's site info
    // and the list's children instead. Waiting for the child to go as well makes sure that a fetch
    // found later is a new one.
    BindLinkPreviews(Context, paint, Options);
    TChatData data =
        Message("0", false, QStringLiteral("보세요 ") + Url(QStringLiteral("/preview/utf8.html")));
    TCBChatItem& row = Add(data, &Store);
    ASSERT_TRUE(
        WaitUntil([this, &row] { return row.SiteInfo().IsSite && !List.findChild<TChatLinkPreview*>(); }));
    EXPECT_EQ(row.SiteInfo().Title, QStringLiteral("삼성전자 & 반도체 전망"));
    EXPECT_EQ(Stored(), row.SiteInfo().GetSiteInfoJson());
    // Measuring the row afresh is what first started the fetch. Doing it again must not start
    // another, which would show up at once as a child of the list.
    row.ForceInvalidate();
    row.CalcRect();
    EXPECT_EQ(List.findChild<TChatLinkPreview*>(), nullptr);
}

// The card asks for the page's picture when it is first painted, once, and
// shows it above the texts; a picture over the size cap never shows.
TEST_F(ChatLinkPreviewFetch, TheCardShowsThePagesPictureFetchedOnce)
{
    TChatItemPainter painter;
    BindLinkPreviews(Context, painter.Context(), Options);
    int pictureFetches = 0;
    // Wraps the function that BindLinkPreviews has just set, so it has to come after that call.
    // The wrapper counts each request and passes it on, leaving the real fetch in place.
    const auto fetchPicture = painter.Context().FetchSitePicture;
    painter.Context().FetchSitePicture = [&](TCBChatItem& row) {
        ++pictureFetches;
        fetchPicture(row);
    };
    // Draws the row into an image of its own size, so positions from Rects() can be used directly
    // as pixel positions.
    const auto paint = [&painter](TCBChatItem& row) {
        QImage image(row.VWidth(), row.VHeight(), QImage::Format_ARGB32_Premultiplied);
        image.fill(qRgb(204, 206, 214));
        QPainter canvas(&image);
        painter.ChatListControlItemDraw(row, canvas);
        return image;
    };
    TChatData data =
        Message("0", false, QStringLiteral("실적 정리 ") + Url(QStringLiteral("/preview/utf8.html")));
    TCBChatItem& row = Add(data, &Store);
    ASSERT_TRUE(
        WaitUntil([this, &row] { return row.SiteInfo().IsSite && !List.findChild<TChatLinkPreview*>(); }));
    // The first painting asks for the picture and its image is dropped. The second, after the
    // picture has arrived, gives the card to inspect, and the third would raise the count if
    // painting asked again.
    paint(row);
    ASSERT_TRUE(WaitUntil([&row] { return !row.SitePicture().isNull(); }));
    const QImage card = paint(row);
    paint(row);
    EXPECT_EQ(pictureFetches, 1);
    const QRect box = row.Rects(ChatRegion::Preview);
    // The picture's red chart line stands in the top 100 pixels of the card.
    int chartPixels = 0;
    for (int y = box.top(); y < box.top() + 100; ++y)
        for (int x = box.left(); x < box.left() + box.width(); ++x) {
            const QColor pixel = card.pixelColor(x, y);
            // The comparison adds 1 or 0. A pixel of (220, 40, 40) counts, while the background
            // (204, 206, 214) passes the test for red but fails those for green and blue.
            chartPixels += pixel.red() > 200 && pixel.green() < 100 && pixel.blue() < 100;
        }
    EXPECT_GT(chartPixels, 300);
    EXPECT_FALSE(SaveTestPicture(card, QStringLiteral("chat-preview-card")).isEmpty());

    TCBChatItem& oversized = Add(data);
    oversized.SiteInfo().ImageURL = Url(QStringLiteral("/preview/huge-picture"));
    // Started by hand as a picture fetch, with the picture's address in place of the page's. Going
    // over the cap ends it as NoPreview and leaves the row without a picture.
    auto* fetch = new TChatLinkPreview(oversized, Options, TLinkPreviewKind::Picture);
    QObject::connect(fetch, &TChatLinkPreview::Ended, [this](TLinkPreviewEnd how) { End = how; });
    End.reset();
    fetch->Start(oversized.SiteInfo().ImageURL);
    ASSERT_TRUE(WaitUntil([this] { return End.has_value(); }));
    EXPECT_EQ(End, TLinkPreviewEnd::NoPreview);
    EXPECT_TRUE(oversized.SitePicture().isNull());
}

// A hostile server gets no more read than about the cap, and no fetch outlives its
// deadline, however slowly the bytes come.
TEST_F(ChatLinkPreviewFetch, AHostileServerIsReadUpToTheCapAndNoLongerThanTheDeadline)
{
    // Widened before the shift: 2 << 30 is 2147483648, one more than a 32-bit signed integer can
    // hold.
    constexpr qint64 TwoGigabytes = qint64(2) << 30;
    EndlessHttpServer page(TwoGigabytes);
    // A page over the cap is still used for what was read up to there, unlike a picture, which is
    // worthless in part.
    Fetch(page.Url(QStringLiteral("/page")));
    EXPECT_EQ(End, TLinkPreviewEnd::Shown) << "the page is cut at the cap";

    EndlessHttpServer picture(TwoGigabytes, {}, "image/png");
    End.reset();
    auto* fetch = new TChatLinkPreview(Add(Message("0", false, QStringLiteral("x"))), Options,
                                       TLinkPreviewKind::Picture);
    QObject::connect(fetch, &TChatLinkPreview::Ended, [this](TLinkPreviewEnd how) { End = how; });
    fetch->Start(picture.Url(QStringLiteral("/picture.png")));
    ASSERT_TRUE(WaitUntil([this] { return End.has_value(); }));
    EXPECT_EQ(End, TLinkPreviewEnd::NoPreview) << "a picture announcing more than the cap is refused";
    for (const EndlessHttpServer* server : {&page, &picture}) {
        // Waits until the client has dropped the connection, so that BytesSent is compared after
        // the transfer has stopped.
        ASSERT_TRUE(WaitUntil([server] { return server->HungUp() > 0; }));
        // The cap is kept; what kernel buffers and a loaded machine add stays far
        // below an answer read to its end.
        EXPECT_LT(server->BytesSent(), 16 << 20);
    }

    EndlessHttpServer trickle(0, std::chrono::milliseconds(50));
    End.reset();
    List.Items().Clear();
    // Shortened before Fetch, because the hook passes Options on as soon as the row is added.
    Options.Deadline = 1000;
    TCBChatItem& row = Fetch(trickle.Url(QStringLiteral("/trickle")));
    EXPECT_EQ(End, TLinkPreviewEnd::Failed);
    EXPECT_FALSE(row.SiteInfo().IsSite);
    // Ending as Failed is not enough; the connection must be closed too, or the server would go on
    // sending.
    EXPECT_TRUE(WaitUntil([&trickle] { return trickle.HungUp() > 0; }));
}

// The name is looked up once: the request goes to the checked address and names the host.
TEST_F(ChatLinkPreviewFetch, TheRequestGoesToTheCheckedAddressUnderItsName)
{
    HttpStub stub;
    stub.SetReply({200, "<title>이름으로</title>", {{"Content-Type", "text/html; charset=utf-8"}}});
    // The port belongs to the authority, so the Host header has to read "localhost:" and the port,
    // even though the connection is made to a numeric address. The URL shown on the card leaves
    // the port out.
    const QString authority = QStringLiteral("localhost:%1").arg(stub.Port());
    TCBChatItem& row = Fetch(QStringLiteral("http://") + authority + QStringLiteral("/named"));
    ASSERT_EQ(End, TLinkPreviewEnd::Shown);
    EXPECT_EQ(row.SiteInfo().Title, QStringLiteral("이름으로"));
    EXPECT_EQ(row.SiteInfo().URL, QStringLiteral("localhost"));
    // Exactly one request must arrive, and this is asserted first because front() needs a list
    // that is not empty.
    ASSERT_EQ(stub.Requests().size(), 1);
    EXPECT_EQ(stub.Requests().front().Header("Host"), authority.toLatin1());
}
