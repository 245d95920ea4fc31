/*
 * Checks TVqHTTP from the request it builds to the answer it hands back, mostly against a local
 * stub that records what arrived. A test sets up the object, starts the request and waits in the
 * event loop for OnEnd, whose flag tells success. Downloads, size limits, redirects, pinned
 * addresses and cancelling each get their own server behaviour. Where nothing may happen, the test
 * first waits for the connection to close and drains the event queue, because a check made earlier
 * would pass without proving anything.
 */
#include "VqHTTP.h"
#include "EndlessHttpServer.h"
#include "HttpStub.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Runs the request asynchronously; the value OnEnd carried, or nothing when none came.
std::optional<bool> runRequest(TVqHTTP& http)
{
    // Empty is neither true nor false, so a caller comparing with false also proves that OnEnd
    // came.
    std::optional<bool> ended;
    const QMetaObject::Connection connection =
        QObject::connect(&http, &TVqHTTP::OnEnd, [&ended](bool success) { ended = success; });
    http.RequestHTTPData();
    WaitUntil([&ended] { return ended.has_value(); });
    // The connected lambda refers to a local variable, so it must be gone before this function
    // returns; the same object may run another request later.
    QObject::disconnect(connection);
    return ended;
}

// Bytes of every value, CR LF and NUL among them.
QByteArray patternBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return bytes;
}

QString expectedVersionText()
{
    const QString version = QString::fromLatin1(QIRRA_VERSION);
    return version + " (" + version.section(u'.', 3) + ")";
}

// Waits until the stub saw the client hang up, then delivers what was queued.
void settleAfterHangUp(const HttpStub& stub)
{
    // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
    ASSERT_TRUE(WaitUntil([&stub] { return stub.ClosedConnections() > 0; }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(VqHTTP, MethodAndMultiPartModeFollowEachOther)
{
    TVqHTTP http;
    http.SetMultiPartMode(true);
    // Multipart exists only for POST, so each setter adjusts the other: choosing GET switches
    // multipart off, and switching multipart on brings POST back.
    http.SetMethod("GET");
    EXPECT_FALSE(http.MultiPartMode());
    http.SetMultiPartMode(true);
    EXPECT_EQ(http.Method(), "POST");
}

TEST(VqHTTP, EmptyHeaderRemovesButEmptyParameterStays)
{
    TVqHTTP http;
    http.SetHeader("X-Test", "1");
    // Header names are compared without regard to case, so this removes the header set as X-Test.
    http.SetHeader("x-test", "");
    EXPECT_EQ(http.GetHeader("X-Test"), "");
    EXPECT_FALSE(http.MakeHeader().contains("X-Test"));

    http.SetValue("a", "1");
    http.SetValue("b", "2");
    // An emptied parameter keeps its place: a still comes before b.
    http.SetValue("a", "");
    EXPECT_EQ(http.ParamList(), "a=&b=2");

    http.SetKeepAlive(true);
    EXPECT_EQ(http.GetHeader("Connection"), "Keep-Alive");
    // The blanks around the value must not hide it from KeepAlive.
    http.SetHeader("Connection", " Keep-Alive ");
    EXPECT_TRUE(http.KeepAlive());
    http.SetKeepAlive(false);
    EXPECT_FALSE(http.MakeHeader().contains("Connection"));
}

TEST(VqHTTP, MakeHeaderWritesDefaultsAgentAndContentType)
{
    const QString version = expectedVersionText();
    struct Case
    {
        QString Agent;
        QString CharSet;
        bool MultiPart;
        QString Expected; // "%B" stands for the boundary
    } const cases[] = {
        {"", "UTF-8", false,
         "Accept-Language: ko\r\nUser-Agent: ZOL HTTP CONTROL/" + version +
             "\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"},
        {"Qirra", "EUC-KR", false,
         "Accept-Language: ko\r\nUser-Agent: Qirra/" + version +
             "\r\nContent-Type: application/x-www-form-urlencoded\r\n"},
        {"", "UTF-8", true,
         "Accept-Language: ko\r\nUser-Agent: ZOL HTTP CONTROL/" + version +
             "\r\nContent-Type: multipart/form-data; charset=UTF-8; boundary=%B\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected.toStdString());
        TVqHTTP http;
        http.SetAgent(c.Agent);
        http.SetCharSet(c.CharSet);
        http.SetMultiPartMode(c.MultiPart);
        // The boundary belongs to the object, so the expected text can only be completed once http
        // exists.
        EXPECT_EQ(http.MakeHeader(), QString(c.Expected).replace("%B", http.Boundary()));
    }
}

TEST(HTTPEncode, KeepsSafeCharactersAndEncodesTheRestAsUtf8)
{
    const struct
    {
        QString Text;
        QString Expected;
    } cases[] = {
        {"a b&c", "a+b%26c"},
        {"AZaz09!$'()*-.@_", "AZaz09!$'()*-.@_"},
        {"~/?=%+", "%7E%2F%3F%3D%25%2B"},
        {"한글", "%ED%95%9C%EA%B8%80"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HTTPEncode(c.Text), c.Expected) << c.Text.toStdString();
}

TEST(VqHTTP, GetAppendsParametersAndParameter2ToTheQuery)
{
    HttpStub stub;
    stub.SetReply({200, "ok"});
    const struct
    {
        QString Target;
        QList<QPair<QString, QString>> Params;
        QString Parameter2;
        QByteArray Expected;
    } cases[] = {
        {"/p?x=0", {{"a", "1"}, {"b", "2"}}, "", "/p?x=0&a=1&b=2"},
        {"/p", {{"a", "1"}}, "c=3", "/p?a=1&c=3"},
        {"/p", {}, "z=9", "/p?z=9"},
        {"/p?x=0", {}, "", "/p?x=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expected.toStdString());
        TVqHTTP http;
        http.SetMethod("GET");
        http.SetURL(stub.Url(c.Target));
        for (const auto& [name, value] : c.Params)
            http.AddData(name, value);
        http.SetParameter2(c.Parameter2);
        ASSERT_EQ(runRequest(http), true);
        EXPECT_EQ(http.ReturnStr(), "ok");
        EXPECT_EQ(http.Host(), "127.0.0.1");
        const HttpStubRequest& request = stub.Requests().last();
        EXPECT_EQ(request.Method, "GET");
        EXPECT_EQ(request.Target, c.Expected);
        EXPECT_EQ(request.Header("User-Agent"), "ZOL HTTP CONTROL/" + expectedVersionText().toUtf8());
        EXPECT_EQ(request.Header("Accept-Language"), "ko");
    }
}

TEST(VqHTTP, FormPostSendsParametersOrPostData)
{
    HttpStub stub;
    const struct
    {
        bool AutoHTTPEncode;
        QString PostData;
        QByteArray Expected;
    } cases[] = {
        {true, "", "v=a+b%26c&w=1"},
        {false, "", "v=a b&c&w=1"},
        {true, "raw=%41", "raw=%41"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expected.toStdString());
        // No method is set, so the POST expected below is the default.
        TVqHTTP http;
        http.SetURL(stub.Url("/form"));
        http.SetAutoHTTPEncode(c.AutoHTTPEncode);
        http.AddData("v", "a b&c");
        http.AddData("w", "1");
        http.SetPostData(c.PostData);
        ASSERT_EQ(runRequest(http), true);
        const HttpStubRequest& request = stub.Requests().last();
        EXPECT_EQ(request.Method, "POST");
        EXPECT_EQ(request.Body, c.Expected);
        EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    }
}

TEST(VqHTTP, MultipartBodyMatchesAnnouncedLength)
{
    HttpStub stub;
    QTemporaryDir dir;
    const QByteArray content = patternBytes(20000); // more than two blocks
    const struct
    {
        bool WithData;
        QString FileName;
        QByteArray SentFileName;
    } cases[] = {
        {true, "photo 1.bin", "photo 1.bin"},
        {false, "photo 1.bin", "photo 1.bin"},
        {false, "a\"b.bin", "a%22b.bin"},
        {false, "a\r\nX-Part: 1.bin", "a%0D%0AX-Part: 1.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.FileName.toStdString());
        const QString path = dir.filePath(c.FileName);
        WriteTestFile(path, content);
        TVqHTTP http;
        http.SetURL(stub.Url("/upload"));
        http.SetMultiPartMode(true);
        std::pair<qint64, qint64> lastProgress;
        QObject::connect(&http, &TVqHTTP::OnProgress, [&lastProgress](qint64 sent, qint64 total) {
            lastProgress = {sent, total};
        });
        if (c.WithData) {
            http.AddData("userid", "홍길동");
            http.AddData("memo", "x", "text/plain");
        }
        http.AddFile("file", path, "application/octet-stream");

        const QByteArray boundary = http.Boundary().toUtf8();
        // The boundary is 27 dashes and 14 hexadecimal digits. Each delimiter in the body puts two
        // more dashes in front of it, and the last one also ends with two.
        EXPECT_TRUE(QRegularExpression("^-{27}[0-9a-f]{14}$").match(http.Boundary()).hasMatch());
        QByteArray expected;
        if (c.WithData)
            expected +=
                "--" + boundary + "\r\nContent-Disposition: form-data; name=\"userid\" \r\n\r\n" +
                QString("홍길동").toUtf8() + "\r\n--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"memo\" \r\nContent-Type: text/plain\r\n\r\nx\r\n";
        expected += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                    c.SentFileName + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content +
                    "\r\n--" + boundary + "--\r\n";

        // The size is known before anything is sent and becomes Content-Length, so it must count
        // the delimiters and headers as well as the file's 20000 bytes.
        EXPECT_EQ(http.StreamSize(), expected.size());
        ASSERT_EQ(runRequest(http), true);
        const HttpStubRequest& request = stub.Requests().last();
        EXPECT_EQ(request.Header("Content-Length"), QByteArray::number(expected.size()));
        EXPECT_EQ(request.Header("Content-Type"), "multipart/form-data; charset=UTF-8; boundary=" + boundary);
        // Compared inside EXPECT_TRUE so that a failure does not print both bodies.
        EXPECT_TRUE(request.Body == expected);
        EXPECT_EQ(lastProgress, std::pair(http.StreamSize(), http.StreamSize()));
    }
}

TEST(VqHTTP, StatusOtherThan200FailsWithoutKeepingTheBody)
{
    HttpStub stub;
    // Even 202, a success in HTTP terms, counts as failure here: 200 alone succeeds.
    for (const int status : {202, 404, 500}) {
        stub.SetReply({status, "body of the error page"});
        TVqHTTP http;
        http.SetURL(stub.Url("/missing"));
        EXPECT_EQ(runRequest(http), false);
        EXPECT_FALSE(http.Success());
        EXPECT_EQ(http.StatusCode(), QString::number(status));
        EXPECT_TRUE(http.ReturnStr().isEmpty());
    }
}

TEST(VqHTTP, RedirectsAreFollowedUnlessTheCallerChecksThemItself)
{
    HttpStub stub;
    stub.SetReply("/old", {302, {}, {{"Location", "/new?x=1"}}});
    stub.SetReply("/new", {200, "new page"});
    TVqHTTP follows;
    follows.SetURL(stub.Url("/old"));
    ASSERT_EQ(runRequest(follows), true);
    EXPECT_EQ(follows.ReturnStr(), QByteArray("new page"));
    EXPECT_TRUE(follows.RedirectTarget().isEmpty());

    TVqHTTP checks;
    checks.SetFollowRedirects(false);
    checks.SetURL(stub.Url("/old"));
    EXPECT_EQ(runRequest(checks), false);
    EXPECT_EQ(checks.StatusCode(), QStringLiteral("302"));
    // The relative Location is resolved against the address that was asked for, so the caller gets
    // a complete address to check.
    EXPECT_EQ(checks.RedirectTarget(), stub.Url("/new?x=1"));
    // Two requests come from the object that follows the redirect and one from the object that
    // stops at it.
    EXPECT_EQ(stub.Requests().size(), 3);
}

TEST(VqHTTP, MaxSizeEndsSuccessfullyAfterTheBlockReachingIt)
{
    HttpStub stub;
    const QByteArray body = patternBytes(1 << 20);
    stub.SetReply({200, body});
    TVqHTTP http;
    http.SetURL(stub.Url("/big"));
    http.SetMaxSize(20480);
    ASSERT_EQ(runRequest(http), true);
    EXPECT_GE(http.ReturnStr().size(), 20480);
    // The limit is tested after a block has been taken, so the answer may exceed it by less than
    // one block of 8192. Full blocks would end at 3 * 8192 = 24576, between 20480 and 28672.
    EXPECT_LT(http.ReturnStr().size(), 20480 + 8192);
    EXPECT_TRUE(body.startsWith(http.ReturnStr()));
}

// However long an answer is or says it is, and however busy the caller's thread is
// meanwhile, what the network thread reads stays bounded; a caller that needs the
// whole answer gets a failure instead of a cut one.
TEST(VqHTTP, MaxSizeBoundsWhatIsTakenFromTheNetwork)
{
    constexpr qint64 TwoGigabytes = qint64(2) << 30;
    constexpr qint64 UnboundedRead = qint64(64) << 20;
    const struct
    {
        // A refusing caller must end with false, AnswerTooLong set and fewer than 20480 bytes
        // kept; the others succeed with a cut answer that reaches the limit.
        qint64 Announced;
        bool Refuse;
    } cases[] = {{TwoGigabytes, false}, {0, false}, {TwoGigabytes, true}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "announced " << c.Announced << ", refused " << c.Refuse);
        EndlessHttpServer server(c.Announced);
        TVqHTTP http;
        http.SetURL(server.Url(QStringLiteral("/endless")));
        http.SetMaxSize(20480);
        http.SetRefuseLongAnswer(c.Refuse);
        std::optional<bool> ended;
        QObject::connect(&http, &TVqHTTP::OnEnd, [&ended](bool success) { ended = success; });
        http.RequestHTTPData();
        // The bound reaches the network thread once the caller's thread is back in its
        // event loop after asking, as a window's is.
        QCoreApplication::processEvents();
        // The pause below has to begin with the transfer running, otherwise it might pass before
        // there is anything to read.
        ASSERT_TRUE(WaitUntil([&server] { return server.BytesSent() > 0; }));
        // The caller's thread is busy a while: only the network thread reads meanwhile.
        const QDeadlineTimer busy(std::chrono::milliseconds(500));
        // This thread handles no events here, so nothing in it takes data from the connection. The
        // loop gives up early once 64 MiB have gone out, as the test has failed by then.
        while (server.BytesSent() < UnboundedRead && !busy.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(WaitUntil([&ended] { return ended.has_value(); }));
        EXPECT_EQ(ended, !c.Refuse);
        EXPECT_EQ(http.AnswerTooLong(), c.Refuse);
        EXPECT_EQ(http.ReturnStr().size() >= 20480, !c.Refuse);
        // After the hang-up the byte count can no longer grow through further reading, so it is
        // checked last.
        ASSERT_TRUE(WaitUntil([&server] { return server.HungUp() > 0; }));
        // Kernel buffers and a late bound on a loaded machine come to megabytes; an
        // unbounded read fills the busy time.
        EXPECT_LT(server.BytesSent(), UnboundedRead);
    }
}

// The name that was asked for never resolves: only the address given is reached.
TEST(VqHTTP, ConnectAddressTakesTheConnectionTheNameStaysInTheRequest)
{
    HttpStub stub;
    stub.SetReply({200, "pinned"});
    stub.SetReply("/old", {302, {}, {{"Location", "/new"}}});
    const QString origin = QStringLiteral("http://pinned.invalid:%1").arg(stub.Port());
    TVqHTTP http;
    http.SetConnectAddress(QHostAddress(QHostAddress::LocalHost));
    http.SetURL(origin + "/page");
    ASSERT_EQ(runRequest(http), true);
    EXPECT_EQ(http.ReturnStr(), QByteArray("pinned"));
    EXPECT_EQ(http.Host(), QStringLiteral("pinned.invalid"));
    ASSERT_EQ(stub.Requests().size(), 1);
    // The Host header carries the name and port of the address asked for, not the loopback address
    // the connection went to.
    EXPECT_EQ(stub.Requests().front().Header("Host"), "pinned.invalid:" + QByteArray::number(stub.Port()));

    http.SetFollowRedirects(false);
    http.SetURL(origin + "/old");
    EXPECT_EQ(runRequest(http), false);
    // The relative redirect is likewise completed with the name, so the pinned address does not
    // leak into what the caller sees.
    EXPECT_EQ(http.RedirectTarget(), origin + "/new");
}

TEST(VqHTTP, TlsToAConnectAddressNamesTheHostInItsHello)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray hello;
    // A plain TCP server is enough, because the client's first TLS message carries the host name
    // unencrypted. The handshake is never answered. The bytes are collected since the message may
    // arrive in pieces.
    QObject::connect(&server, &QTcpServer::newConnection, [&server, &hello] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [socket, &hello] { hello += socket->readAll(); });
    });
    TVqHTTP http;
    http.SetConnectAddress(QHostAddress(QHostAddress::LocalHost));
    http.SetURL(QStringLiteral("https://pinned.example:%1/").arg(server.serverPort()));
    http.RequestHTTPData();
    EXPECT_TRUE(WaitUntil([&hello] { return hello.contains("pinned.example"); }));
    http.Stop();
}

TEST(VqHTTP, StopSuppressesOnEnd)
{
    HttpStub stub;
    stub.SetReply(HttpStubReply::Silent());
    TVqHTTP http;
    int ends = 0;
    QObject::connect(&http, &TVqHTTP::OnEnd, [&ends] { ++ends; });
    http.SetURL(stub.Url("/silent"));
    http.RequestHTTPData();
    // The request has to be with the server before Stop, so that an answer is really being waited
    // for.
    ASSERT_TRUE(WaitUntil([&stub] { return stub.Requests().size() == 1; }));
    http.Stop();
    settleAfterHangUp(stub);
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(http.Success());
}

TEST(VqHTTP, BlockModeReturnsResultBeforeEvents)
{
    HttpStub stub;
    stub.SetReply({200, "hello"});
    TVqHTTP http;
    QStringList events;
    QObject::connect(&http, &TVqHTTP::OnStart, [&events] { events.append("start"); });
    QObject::connect(&http, &TVqHTTP::OnProgress, [&events](qint64 done, qint64 total) {
        events.append(QString("%1/%2").arg(done).arg(total));
    });
    QObject::connect(&http, &TVqHTTP::OnEnd,
                     [&events](bool success) { events.append(success ? "end true" : "end false"); });
    http.SetBlockMode(true);
    http.SetURL(stub.Url("/now"));
    http.RequestHTTPData();
    // Block mode returns with the result in place, while the signals are still queued. They come
    // out in order once the event loop runs, with 5/5 for the five bytes of "hello".
    EXPECT_TRUE(http.Success());
    EXPECT_EQ(http.ReturnStr(), "hello");
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(WaitUntil([&events] { return events.size() == 3; }));
    EXPECT_EQ(events, QStringList({"start", "5/5", "end true"}));
}

TEST(VqHTTP, GetReturnCharSetReadsTheAnswersContentType)
{
    EXPECT_EQ(TVqHTTP().GetReturnCharSet(), "");
    HttpStub stub;
    const struct
    {
        QByteArray ContentType;
        QString Expected;
    } cases[] = {
        {"text/html; charset=utf-8", "utf-8"},
        {"text/plain", ""},
        {"text/html;CHARSET= EUC-KR ;x=y", "EUC-KR"},
    };
    for (const auto& c : cases) {
        stub.SetReply({200, "x", {{"Content-Type", c.ContentType}}});
        TVqHTTP http;
        http.SetURL(stub.Url("/page"));
        ASSERT_EQ(runRequest(http), true);
        EXPECT_EQ(http.GetReturnCharSet(), c.Expected) << c.ContentType.toStdString();
    }
}

TEST(VqHTTP, DownloadAppearsUnderItsNameOnlyWhenComplete)
{
    HttpStub stub;
    const QByteArray body = patternBytes(50000);
    const struct
    {
        int Status;
        QByteArray Earlier; // target content before the request; empty for none
        std::optional<QByteArray> Expected;
    } cases[] = {
        {200, "", body},
        {200, "old", body},
        {404, "", std::nullopt},
        {404, "old", QByteArray("old")},
    };
    for (const bool sync : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Status << (sync ? " synced" : " unsynced"));
            QTemporaryDir dir;
            const QString target = dir.filePath("picture.png");
            if (!c.Earlier.isEmpty())
                WriteTestFile(target, c.Earlier);
            stub.SetReply({c.Status, body});
            TVqHTTP http;
            http.SetMethod("GET");
            http.SetURL(stub.Url("/picture.png"));
            http.SetDownFileName(target);
            http.SetSyncDownFile(sync);
            EXPECT_EQ(runRequest(http), c.Status == 200);
            // The body goes to the file alone and is not kept in memory as well.
            EXPECT_TRUE(http.ReturnStr().isEmpty());
            EXPECT_EQ(QFile::exists(target), c.Expected.has_value());
            if (c.Expected) {
                EXPECT_TRUE(ReadTestFile(target) == *c.Expected);
            }
            if (c.Status == 200) {
                // With the owner's read and write bits masked out nothing may remain: no access
                // for group or others, and no execute bit.
                EXPECT_EQ(QFileInfo(target).permissions() &
                              ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                          QFile::Permissions());
            }
            // Counting hidden files too shows that no temporary file stays beside the target,
            // after success or failure.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), c.Expected ? 1 : 0);
        }
    }
}

TEST(VqHTTP, SilentServerTimesOut)
{
    HttpStub stub;
    stub.SetReply(HttpStubReply::Silent());
    TVqHTTP http;
    http.SetTimeOut(300);
    http.SetURL(stub.Url("/silent"));
    EXPECT_EQ(runRequest(http), false);
    // No answer came, so there is no status to report, and the timeout still ends the request with
    // OnEnd(false).
    EXPECT_EQ(http.StatusCode(), "");
}

TEST(VqHTTP, HttpsAddressKeepsLaterRequestsOnTls)
{
    HttpStub stub; // speaks plain HTTP only, so a TLS hello never parses as a request
    stub.SetReply({200, "plain"});
    TVqHTTP http;
    http.SetTimeOut(300);
    http.SetURL(stub.Url("/a").replace("http:", "https:"));
    EXPECT_EQ(runRequest(http), false);
    EXPECT_TRUE(http.UseSSL());
    // The address now says http, but the object stays on TLS once an https address has switched it
    // on. The stub therefore sees no request this time either.
    http.SetURL(stub.Url("/b"));
    EXPECT_EQ(runRequest(http), false);
    EXPECT_TRUE(stub.Requests().isEmpty());
}

TEST(VqHTTP, RefusesWhatItCannotSendSafelyWithoutContactingTheServer)
{
    HttpStub stub;
    QTemporaryDir dir;
    const QString localFile = dir.filePath("secret.txt");
    WriteTestFile(localFile, "local");
    const std::function<void(TVqHTTP&)> setups[] = {
        [&localFile](TVqHTTP& http) {
            http.SetMethod("GET");
            http.SetURL("file://localhost" + localFile);
        },
        [](TVqHTTP& http) { http.SetMethod("PUT"); },
        [](TVqHTTP& http) { http.SetHeader("X-Note", "a\r\nInjected: 1"); },
        [](TVqHTTP& http) {
            http.SetMultiPartMode(true);
            http.AddFile("file", "/nonexistent/photo.png", "application/octet-stream");
        },
    };
    for (const auto& setup : setups) {
        TVqHTTP http;
        http.SetURL(stub.Url("/any"));
        // Runs after the ordinary address is set, so a setup can replace it, as the file address
        // does. Each setup spoils one thing in a request that would otherwise go out.
        setup(http);
        // The refusal is still reported through OnEnd, so a caller waiting for the end is not left
        // hanging.
        EXPECT_EQ(runRequest(http), false);
        EXPECT_TRUE(http.ReturnStr().isEmpty());
    }
    EXPECT_TRUE(stub.Requests().isEmpty());
}

TEST(VqHTTP, DestroyedDuringDownloadLeavesNothingBehind)
{
    for (const bool sync : {true, false}) {
        SCOPED_TRACE(sync ? "synced" : "unsynced");
        // Each round needs its own stub: settleAfterHangUp waits for more than zero closed
        // connections, which an earlier round would already have supplied.
        HttpStub stub;
        stub.SetReply(HttpStubReply::Silent());
        QTemporaryDir dir;
        auto http = std::make_unique<TVqHTTP>();
        http->SetMethod("GET");
        http->SetURL(stub.Url("/slow.png"));
        http->SetDownFileName(dir.filePath("slow.png"));
        http->SetSyncDownFile(sync);
        http->RequestHTTPData();
        ASSERT_TRUE(WaitUntil([&stub] { return stub.Requests().size() == 1; }));
        // Destroying the object is the only cancellation here. It must close the connection and
        // remove the partial file, whether or not syncing was asked for.
        http.reset();
        settleAfterHangUp(stub);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}
