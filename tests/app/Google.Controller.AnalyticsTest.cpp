/*
 * Runs the analytics controller against a small HTTP collector on the loopback interface and
 * checks what arrives on the wire. Each test hands the controller the collector's address, queues
 * events with Event2 and spins the event loop until the expected number of requests has been
 * recorded. The collector records a request before it decides whether to answer, so a test can
 * hold the answers back and watch how the sender behaves meanwhile. Two further tests need no
 * collector: one reads the analytics settings, the other checks the text built from an os-release
 * file and a kernel release.
 */
#include "DataRootGuard.h"
#include "EventWait.h"
#include "Google.Controller.Analytics.h"
#include "untHttpRequestHead.h"
#include "untProperties.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// One request as it arrived. A header field that was not sent is kept as an empty array, so an
// absent field and an empty one look the same here.
struct TCollectedHit
{
    QByteArray Method;
    QByteArray Target;
    QByteArray ContentType;
    QByteArray UserAgent;
    QByteArray Body;
};

// A collector on 127.0.0.1: one request per connection, answered 204 and closed.
// While held, requests are kept unanswered until released.
class TCollectStub
{
public:
    TCollectStub()
    {
        // No port is given, so the system picks a free one and Host() reads it back; parallel test
        // runs do not collide.
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this] {
            // One newConnection signal can stand for several waiting connections, so the loop
            // takes them until none is left.
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                socket->setParent(&FServer);
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { Receive(*socket); });
            }
        });
    }

    QString Host() const { return QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort()); }
    const std::vector<TCollectedHit>& Hits() const { return FHits; }

    void Hold() { FHold = true; }
    void Release()
    {
        // Cleared before the answers go out, so requests that arrive after the release are
        // answered at once. The held list is emptied in the same step as it is read, and a second
        // Release() answers nobody twice.
        FHold = false;
        for (QTcpSocket* socket : std::exchange(FHeld, {}))
            Answer(*socket);
    }

private:
    void Receive(QTcpSocket& socket)
    {
        // A request can arrive in several pieces, so the bytes are gathered per connection. Until
        // a whole request stands at the front of the buffer, Receive returns and waits for the
        // next readyRead.
        QByteArray& buffer = FBuffers[&socket];
        buffer += socket.readAll();
        const std::optional<THttpRequestBytes> request = HttpRequestAtFront(buffer);
        if (!request)
            return;
        const TCollectedHit hit{request->Head.Method, request->Head.Target,
                                FindHttpField(request->Head.Fields, "content-type").value_or(QByteArray()),
                                FindHttpField(request->Head.Fields, "user-agent").value_or(QByteArray()),
                                request->Body};
        // Recorded before the hold is looked at: a held request already counts in Hits(), which
        // the ordering test relies on.
        FHits.push_back(hit);
        if (FHold)
            FHeld.push_back(&socket);
        else
            Answer(socket);
    }

    static void Answer(QTcpSocket& socket)
    {
        socket.write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket.flush(); // now, not at the next event loop turn: the controller's end may be next
        socket.disconnectFromHost();
    }

    // Parent of the accepted sockets, which therefore live until the stub goes.
    QTcpServer FServer;
    // Keyed by address, which works because no socket is freed, and no address reused, while the
    // server stands.
    QHash<QTcpSocket*, QByteArray> FBuffers;
    std::vector<TCollectedHit> FHits;
    std::vector<QTcpSocket*> FHeld;
    bool FHold = false;
};

constexpr char MeasurementId[] = "G-AB12CD34EF";
constexpr char ApiSecret[] = "aBcDeFgHiJkLmNoPqRsTuV";

class GoogleAnalytics : public testing::Test
{
protected:
    QString Url() const { return Stub.Host() + QLatin1String(TControllerGoogleAnalytics::CollectPath); }
    bool WaitForHits(size_t count)
    {
        // Waits for at least this many; a test that must rule out extra hits checks the size
        // itself.
        return WaitUntil([&] { return Stub.Hits().size() >= count; });
    }

    // A fixture member, so it outlives the controllers that the test bodies create and that still
    // talk to it.
    TCollectStub Stub;
};

QByteArray EventName(const QByteArray& body)
{
    // The 8 is the length of the searched text, so start lands on the first character of the
    // value: for "name":"on" the result is on. The body must contain a name member, as a failed
    // search is not reported.
    const qsizetype start = body.indexOf("\"name\":\"") + 8;
    return body.mid(start, body.indexOf('"', start) - start);
}

} // namespace

TEST_F(GoogleAnalytics, SendsNothingWhileTheMeasurementIdOrTheApiSecretIsEmpty)
{
    // Each row lacks at least one of the two values. The last two rows show that a value made only
    // of blanks counts as empty.
    const struct
    {
        const char* id;
        const char* secret;
    } cases[] = {{"", ""}, {"", ApiSecret}, {MeasurementId, ""}, {"   ", ApiSecret}, {MeasurementId, " "}};
    TControllerGoogleAnalytics controller(QString(), QString(), QString(), Url());
    for (const auto& c : cases) {
        controller.SetGooglePropertyID(QString::fromLatin1(c.id));
        controller.SetGoogleApiSecret(QString::fromLatin1(c.secret));
        // False tells the caller that the event was not taken.
        EXPECT_FALSE(controller.Event2(QStringLiteral("off"), QStringLiteral("m"), {}, {}))
            << c.id << c.secret;
    }
    // One worker sends in order: a hit queued above would arrive before this one.
    controller.SetGooglePropertyID(QString::fromLatin1(MeasurementId));
    controller.SetGoogleApiSecret(QString::fromLatin1(ApiSecret));
    ASSERT_TRUE(controller.Event2(QStringLiteral("on"), QStringLiteral("m"), {}, {}));
    ASSERT_TRUE(WaitForHits(1));
    EXPECT_EQ(EventName(Stub.Hits().front().Body), "on");
}

TEST(GoogleAnalyticsSettings, MeasurementIdAndApiSecretAreEmptyUnlessConfigured)
{
    // Set up before the settings object is made and taken down after it.
    DataRootGuard home;
    const TProperties settings;
    EXPECT_TRUE(settings.Read(Settings::AnalyticsMeasurementId).isEmpty());
    EXPECT_TRUE(settings.Read(Settings::AnalyticsApiSecret).isEmpty());
    // Written by the bare key and read back through the setting itself, so both must lead to the
    // same entry.
    settings.WriteText(Settings::AnalyticsHost.Key, QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(settings.Read(Settings::AnalyticsHost), u"http://127.0.0.1:9");
}

TEST_F(GoogleAnalytics, PostsEachEventAsMeasurementProtocolJson)
{
    TControllerGoogleAnalytics controller(QString::fromLatin1(MeasurementId), QString::fromLatin1(ApiSecret),
                                          QString(), Url());
    const QString client = controller.ClienteID();
    // 38 characters are the 36 of a UUID's text plus the two braces.
    ASSERT_TRUE(client.startsWith(u'{') && client.endsWith(u'}') && client.size() == 38)
        << client.toStdString();
    // The last column is the expected params object. An empty channel or data leaves its member
    // out, while an empty method is still written as "". The last row covers Korean text, sent as
    // plain UTF-8, and quotes, which are escaped.
    const struct
    {
        const char* userId; // set before the event; empty before sign-in
        const char* name;
        const char* method;
        const char* channel;
        const char* data;
        const char* params;
    } cases[] = {
        {"", "chat_func", "open_room", "", "", R"({"method":"open_room"})"},
        {"demo01", "chat_func", "msg_file_down", "R100", "T-77",
         R"({"method":"msg_file_down","channel":"R100","data":"T-77"})"},
        {"demo01", "stock_screen", "chat_screen", "", "005930",
         R"({"method":"chat_screen","data":"005930"})"},
        {"demo01", "chat_func", "", "R1", "", R"({"method":"","channel":"R1"})"},
        {"데모", "채팅", "\"q\"", "", "", R"({"method":"\"q\""})"},
    };
    // All events are queued before the first wait, with the user changing in between. Every hit
    // must still carry the user of its own event, so the id has to be fixed when Event2 is called
    // and not when the request is sent.
    for (const auto& c : cases) {
        controller.SetUserID(QString::fromUtf8(c.userId));
        ASSERT_TRUE(controller.Event2(QString::fromUtf8(c.name), QString::fromUtf8(c.method),
                                      QString::fromUtf8(c.channel), QString::fromUtf8(c.data)));
    }
    ASSERT_TRUE(WaitForHits(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const TCollectedHit& hit = Stub.Hits().at(i);
        EXPECT_EQ(hit.Method, "POST");
        EXPECT_EQ(hit.Target,
                  QByteArray("/mp/collect?measurement_id=") + MeasurementId + "&api_secret=" + ApiSecret);
        EXPECT_EQ(hit.ContentType, "application/json");
        EXPECT_TRUE(hit.UserAgent.startsWith("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"))
            << hit.UserAgent.data();
        // Compared byte for byte, so the order of the members counts too, and user_id is present
        // as an empty text before sign-in.
        const QByteArray expected = R"({"client_id":")" + client.toUtf8() + R"(","user_id":")" + c.userId +
                                    R"(","non_personalized_ads":false,"events":[{"name":")" + c.name +
                                    R"(","params":)" + c.params + "}]}";
        EXPECT_EQ(hit.Body, expected) << i;
    }
}

TEST_F(GoogleAnalytics, HitsGoOutOneAtATimeInTheOrderMade)
{
    TControllerGoogleAnalytics controller(QString::fromLatin1(MeasurementId), QString::fromLatin1(ApiSecret),
                                          QString(), Url());
    constexpr int Count = 20;
    // Must come before the first event, or that one could be answered and the next sent before the
    // check.
    Stub.Hold();
    for (int i = 0; i < Count; ++i)
        controller.Event2(QStringLiteral("e%1").arg(i), QStringLiteral("m"), {}, {});
    ASSERT_TRUE(WaitForHits(1));
    // The first is unanswered, so the worker has nothing else on the wire.
    RunEventsFor(std::chrono::milliseconds(150));
    EXPECT_EQ(Stub.Hits().size(), 1u);
    Stub.Release();
    ASSERT_TRUE(WaitForHits(Count));
    for (int i = 0; i < Count; ++i)
        EXPECT_EQ(EventName(Stub.Hits().at(i).Body), QStringLiteral("e%1").arg(i).toUtf8());
}

// The value may stand in double quotes, single quotes or none. The key must match from the start
// of its line, so X_PRETTY_NAME does not count, and without a PRETTY_NAME the result is empty
// instead of the kernel release alone.
TEST(SystemPlatform, IsThePrettyNameOfOsReleaseAndTheKernelRelease)
{
    const struct
    {
        const char* osRelease;
        const char* expected;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm) - 6.1.0-18-amd64"},
        {"PRETTY_NAME='Alpine Linux v3.19'\n", "Alpine Linux v3.19 - 6.1.0-18-amd64"},
        {"PRETTY_NAME=Gentoo\n", "Gentoo - 6.1.0-18-amd64"},
        {"NAME=Debian\nX_PRETTY_NAME=\"not this\"\n", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemPlatformText(c.osRelease, QStringLiteral("6.1.0-18-amd64")),
                  QString::fromUtf8(c.expected))
            << c.osRelease;
}
