/*
 * Tests the server's command line by calling its parser directly, then the built executable as a
 * child process. The parser tests walk tables of argument lists, each row with its expected
 * verdict, and parseWith puts the required options in front where they are not the subject. The
 * program tests go by what a caller of the executable sees: the READY line on standard output,
 * which gives the ports and the CA file, and the exit code.
 */
#include "TestImspClient.h"
#include "ZOLPacketCodes.h"
#include "untTestServerOptions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

namespace {

QString programPath()
{
    // Relative to the test executable and not to the working directory, so the tests can be run
    // from anywhere, but the two build folders must keep their places to each other.
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("../tools/testserver/qirra-testserver"));
}

// The options after the two every start needs.
std::optional<TTestServerOptions> parseWith(const QStringList& arguments, QString& error)
{
    // The first item stands for the program's name, as in argv. Nothing here opens seed.json or
    // certs, so neither has to exist.
    const QStringList needed = {QStringLiteral("qirra-testserver"), QStringLiteral("--data"),
                                QStringLiteral("seed.json"), QStringLiteral("--cert-dir"),
                                QStringLiteral("certs")};
    return ParseTestServerOptions(needed + arguments, error);
}

// The host must be a loopback address written as a number: the name localhost is refused too.
// Ports run from 0 to 65535, so 65536 and -1 are the nearest values outside.
TEST(TestServerOptions, TakesLoopbackHostsAndPortNumbersOnly)
{
    const struct
    {
        QStringList Arguments;
        bool Taken;
    } cases[] = {
        {{}, true},
        {{QStringLiteral("--host"), QStringLiteral("127.0.0.1")}, true},
        {{QStringLiteral("--host"), QStringLiteral("::1")}, true},
        {{QStringLiteral("--host"), QStringLiteral("0.0.0.0")}, false},
        {{QStringLiteral("--host"), QStringLiteral("192.168.0.10")}, false},
        {{QStringLiteral("--host"), QStringLiteral("localhost")}, false},
        {{QStringLiteral("--port"), QStringLiteral("8102"), QStringLiteral("--imsp-port"),
          QStringLiteral("0")},
         true},
        {{QStringLiteral("--port"), QStringLiteral("65536")}, false},
        {{QStringLiteral("--imsp-port"), QStringLiteral("-1")}, false},
    };
    for (const auto& item : cases) {
        QString error;
        const auto options = parseWith(item.Arguments, error);
        EXPECT_EQ(options.has_value(), item.Taken) << item.Arguments.join(u' ').toStdString();
        // A refusal has to come with a message, and an accepted line must leave the message empty.
        EXPECT_EQ(error.isEmpty(), item.Taken);
    }
    // One of the two required options is not enough: here --cert-dir is left out.
    QString error;
    EXPECT_FALSE(ParseTestServerOptions(
        {QStringLiteral("qirra-testserver"), QStringLiteral("--data"), QStringLiteral("seed.json")}, error));
    // An IPv6 address needs brackets, or its own colons would run into the one before the port.
    EXPECT_EQ(EndpointText(QHostAddress(QStringLiteral("::1")), 8102), u"[::1]:8102");
}

// A limit of 0 is a value of its own and must not fall back to the default. The limit is also
// given once as --relay-limit=5, to cover the form with an equals sign.
TEST(TestServerOptions, RelayPortAndLimitAreNumbersInRange)
{
    const struct
    {
        QStringList Arguments;
        bool Taken;
        quint16 Port;
        int Limit;
    } cases[] = {
        {{}, true, 0, TestRelayDefaultLimit},
        {{QStringLiteral("--relay-port"), QStringLiteral("8200"), QStringLiteral("--relay-limit"),
          QStringLiteral("0")},
         true,
         8200,
         0},
        {{QStringLiteral("--relay-limit=5")}, true, 0, 5},
        {{QStringLiteral("--relay-port"), QStringLiteral("65536")}, false, 0, 0},
        {{QStringLiteral("--relay-limit"), QStringLiteral("-1")}, false, 0, 0},
        {{QStringLiteral("--relay-limit"), QStringLiteral("many")}, false, 0, 0},
    };
    for (const auto& item : cases) {
        QString error;
        const auto options = parseWith(item.Arguments, error);
        const std::string name = item.Arguments.join(u' ').toStdString();
        ASSERT_EQ(options.has_value(), item.Taken) << name;
        // Refused rows have no options to compare; the zeros in their last two columns are never
        // read.
        if (options) {
            EXPECT_EQ(options->RelayPort, item.Port) << name;
            EXPECT_EQ(options->RelayLimit, item.Limit) << name;
        }
    }
}

// The bounds are shown on different options: 0 is refused for the handshake, while the relay's
// idle time takes 3600000, one hour, and refuses 3600001. The first row checks that each option
// left out keeps its own default.
TEST(TestServerOptions, TimeOutsAreMillisecondsInRange)
{
    using std::chrono::milliseconds;
    const struct
    {
        QStringList Arguments;
        bool Taken;
        milliseconds Handshake;
        milliseconds Request;
        milliseconds RelayIdle;
    } cases[] = {
        {{}, true, TestServerHandshakeTimeout, TestHttpRequestTimeout, TestRelayDefaultIdleTimeout},
        {{QStringLiteral("--handshake-timeout=250"), QStringLiteral("--request-timeout=300"),
          QStringLiteral("--relay-idle-timeout=3600000")},
         true,
         milliseconds(250),
         milliseconds(300),
         milliseconds(3600000)},
        {{QStringLiteral("--handshake-timeout"), QStringLiteral("0")}, false, {}, {}, {}},
        {{QStringLiteral("--request-timeout"), QStringLiteral("soon")}, false, {}, {}, {}},
        {{QStringLiteral("--relay-idle-timeout"), QStringLiteral("3600001")}, false, {}, {}, {}},
    };
    for (const auto& item : cases) {
        QString error;
        const auto options = parseWith(item.Arguments, error);
        const std::string name = item.Arguments.join(u' ').toStdString();
        ASSERT_EQ(options.has_value(), item.Taken) << name;
        EXPECT_EQ(error.isEmpty(), item.Taken) << name;
        if (options) {
            EXPECT_EQ(options->HandshakeTimeout, item.Handshake) << name;
            EXPECT_EQ(options->RequestTimeout, item.Request) << name;
            EXPECT_EQ(options->RelayIdleTimeout, item.RelayIdle) << name;
        }
    }
}

// The value is two counts joined by a comma, and the second may be 0. A single count, a negative
// one, a missing --cert-dir and a line with neither --data nor --generate are refused.
TEST(TestServerOptions, GenerateTakesTwoCountsInPlaceOfOrBesideTheData)
{
    const QString certs = QStringLiteral("--cert-dir=certs");
    const struct
    {
        QStringList Arguments;
        bool Taken;
    } cases[] = {
        {{QStringLiteral("--generate"), QStringLiteral("5000,2000"), certs}, true},
        {{QStringLiteral("--data"), QStringLiteral("seed.json"), QStringLiteral("--generate=10,0"), certs},
         true},
        {{QStringLiteral("--generate"), QStringLiteral("5000"), certs}, false},
        {{QStringLiteral("--generate"), QStringLiteral("-1,5"), certs}, false},
        {{QStringLiteral("--generate"), QStringLiteral("5000,2000")}, false},
        {{certs}, false},
    };
    for (const auto& item : cases) {
        QString error;
        // Calls the parser itself, since parseWith would add --data and hide the rows that go
        // without it.
        const auto options =
            ParseTestServerOptions(QStringList{QStringLiteral("qirra-testserver")} + item.Arguments, error);
        EXPECT_EQ(options.has_value(), item.Taken) << item.Arguments.join(u' ').toStdString();
        // Every accepted row carries --generate, so the community must be set exactly where the
        // line is accepted.
        EXPECT_EQ(options && options->Community.has_value(), item.Taken)
            << item.Arguments.join(u' ').toStdString();
    }
    QString error;
    const auto help =
        ParseTestServerOptions({QStringLiteral("qirra-testserver"), QStringLiteral("--help")}, error);
    // Asking for help succeeds without the options a start needs.
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->HelpText.contains(QStringLiteral("--generate <USERS,ROOMS>")));
}

// Without --www, a www folder next to the data file is used if there is one, and otherwise the
// path stays empty. A folder given by --www wins but has to exist: the last row is refused
// although its data folder has a www of its own.
TEST(TestServerOptions, StaticFolderIsGivenOrBesideTheData)
{
    QTemporaryDir withWww;
    QTemporaryDir withoutWww;
    ASSERT_TRUE(withWww.isValid() && withoutWww.isValid());
    ASSERT_TRUE(QDir(withWww.path()).mkdir(QStringLiteral("www")));
    const QString besideData = QDir(withWww.path()).filePath(QStringLiteral("www"));
    const struct
    {
        QString DataFolder;
        QStringList Arguments;
        bool Taken;
        QString WwwDir;
    } cases[] = {
        {withWww.path(), {}, true, besideData},
        {withoutWww.path(), {}, true, QString()},
        {withoutWww.path(), {QStringLiteral("--www"), besideData}, true, besideData},
        {withWww.path(),
         {QStringLiteral("--www"), withoutWww.filePath(QStringLiteral("none"))},
         false,
         QString()},
    };
    for (const auto& item : cases) {
        // seed.json is not created in either folder, so the parser can go by its path alone.
        const QStringList arguments =
            QStringList{QStringLiteral("qirra-testserver"), QStringLiteral("--data"),
                        QDir(item.DataFolder).filePath(QStringLiteral("seed.json")),
                        QStringLiteral("--cert-dir"), QStringLiteral("certs")} +
            item.Arguments;
        QString error;
        const auto options = ParseTestServerOptions(arguments, error);
        ASSERT_EQ(options.has_value(), item.Taken) << arguments.join(u' ').toStdString();
        if (options) {
            EXPECT_EQ(options->WwwDir, item.WwwDir) << arguments.join(u' ').toStdString();
        }
    }
}

// Goes through one whole run: start, READY line, a client on the address port, a request on the
// HTTPS port, and an orderly end.
TEST(TestServerProgram, PrintsReadyServesAndEndsOnSigterm)
{
    ASSERT_TRUE(QFileInfo::exists(programPath())) << programPath().toStdString();
    QTemporaryDir certs;
    ASSERT_TRUE(certs.isValid());
    QProcess process;
    process.start(programPath(),
                  {QStringLiteral("--data"), SourceTreePath(QStringLiteral("data/testserver/demo.json")),
                   QStringLiteral("--cert-dir"), certs.path()});
    // Ends with a whole line, or when the child exits or stays silent too long; the line is then
    // incomplete and the match below fails with its text.
    while (!process.canReadLine() && process.waitForReadyRead()) {
    }
    const QString line = QString::fromUtf8(process.readLine()).trimmed();
    // The CA path may contain spaces here: .+ takes as much as it can and then gives back the part
    // from " relay=" on. The relay port is matched but not captured.
    const QRegularExpressionMatch ready =
        QRegularExpression(
            QStringLiteral(
                R"(^READY address=127\.0\.0\.1:(\d+) imsp=127\.0\.0\.1:(\d+) http=127\.0\.0\.1:(\d+) ca=(.+) relay=127\.0\.0\.1:\d+$)"))
            .match(line);
    ASSERT_TRUE(ready.hasMatch()) << line.toStdString();
    // The path has to be absolute and inside the folder given by --cert-dir.
    EXPECT_EQ(ready.captured(4), QDir(certs.path()).absoluteFilePath(QStringLiteral("ca.pem")));

    // Trusting just this CA makes the handshake prove that the server's certificate was issued by
    // it.
    TTestImspClient client(QSslCertificate::fromPath(ready.captured(4)).value(0));
    ASSERT_TRUE(client.Connect(ready.captured(1).toUShort()));
    const auto hello = client.Take(PTC_IMS_SYSTEM_INFO);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->GetJsonParamValues("server"), u"VqS");

    // The HTTPS side answers an unknown route with 404 under the same CA.
    QSslSocket http;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({QSslCertificate::fromPath(ready.captured(4)).value(0)});
    http.setSslConfiguration(tls);
    http.connectToHostEncrypted(QStringLiteral("127.0.0.1"), ready.captured(3).toUShort());
    ASSERT_TRUE(http.waitForEncrypted());
    http.write("GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    // Reads on until the blank line after the head, since the answer may come in pieces.
    while (!answer.contains("\r\n\r\n") && http.waitForReadyRead())
        answer += http.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 404")) << answer.toStdString();

    // On Unix this sends SIGTERM. A process that does not handle the signal is ended by it and
    // reported as CrashExit, so NormalExit with code 0 shows that the program shut itself down.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

// The refusal must come before READY: standard output stays empty and the exit code is 2. A server
// that went on to listen would not finish, and the wait would fail.
TEST(TestServerProgram, RefusesAHostThatIsNotLoopback)
{
    QProcess process;
    process.start(programPath(),
                  {QStringLiteral("--data"), QStringLiteral("seed.json"), QStringLiteral("--cert-dir"),
                   QStringLiteral("certs"), QStringLiteral("--host"), QStringLiteral("10.1.2.3")});
    ASSERT_TRUE(process.waitForFinished());
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
}

} // namespace
