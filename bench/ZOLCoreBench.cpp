// Chat messages per second from SendCommand through TLS to the test server and
// back as new-message pushes, beside two raw TLS sockets sending the same frames:
// one to a server that echoes them (no server work at all), one through the same
// test server (the same server work, so the difference is ZOLCore's own).
// Every server runs as a process of its own.
#include "EventWait.h"
#include "TestServerProcess.h"
#include "untMessenger.h"
#include "untTestCertificates.h"
#include "untVqLogger.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

namespace {

constexpr int Messages = 10000;
// The parent passes this switch to a second copy of itself, and main compares against it.
const char EchoServerSwitch[] = "--tls-echo-server";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A client sends from its event loop: between bursts the socket is flushed and
// answers are read, so client and server work side by side as in the program.
constexpr int Burst = 100;
// Index 0 counts as a burst boundary too, so 10,000 messages make 100 passes through the event
// loop, the first before anything is sent. processEvents handles what is pending and returns
// without waiting for more.
void yieldEvery(int index)
{
    if (index % Burst == 0)
        QCoreApplication::processEvents();
}

// Both places marked %2 take the index: run 3, index 42 gives the chatId "bench-3-42" and a text
// ending in 42. The run number keeps ids distinct between the iterations of one benchmark call.
std::string chatParams(int run, int index)
{
    return QStringLiteral(
               R"({"roomId":"r-1001","chatId":"bench-%1-%2","userId":"demo01","userName":"김데모",)"
               R"("chatType":"0","messageType":"0","message":"삼성전자 종가 확인 %2"})")
        .arg(run)
        .arg(index)
        .toStdString();
}

// Builds the complete frame for the two raw benchmarks. The view points into a temporary, which
// lives until the end of the return statement and so outlasts MakePacket's reading of it.
QByteArray chatFrame(int run, int index)
{
    return TZOLProtocol::MakePacket(PTG_IMS_CHAT, PTC_IMS_CHAT_SEND_MSG,
                                    QByteArrayView(TMessengerCommand::WrapParams(chatParams(run, index))));
}

// This program re-run with EchoServerSwitch: a TLS server that echoes every byte.
int runEchoServer(const QString& certDir)
{
    const TTestCertificateFiles files = EnsureTestCertificates(certDir);
    QSslServer server;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(readFile(files.ServerCertificate)));
    tls.setPrivateKey(QSslKey(readFile(files.ServerKey), QSsl::Ec));
    server.setSslConfiguration(tls);
    // The signal comes once a connection is queued, so each emission takes one socket from the
    // server.
    QObject::connect(&server, &QSslServer::pendingConnectionAvailable, [&server] {
        QTcpSocket* peer = server.nextPendingConnection();
        // The socket is also the context of the connection, so the handler disappears together
        // with it.
        QObject::connect(peer, &QTcpSocket::readyRead, [peer] { peer->write(peer->readAll()); });
    });
    // Port 0 lets the system pick a free port, so runs do not collide; the parent learns the
    // number from the line printed next.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    // Qt::endl also flushes. Without that the line could stay in the buffer and the parent would
    // give up after its ten seconds.
    QTextStream(stdout) << "READY " << server.serverPort() << Qt::endl;
    return QCoreApplication::exec();
}

void BM_RawTlsEcho(benchmark::State& state)
{
    QTemporaryDir certDir;
    QProcess echo;
    echo.start(QCoreApplication::applicationFilePath(),
               {QString::fromLatin1(EchoServerSwitch), certDir.path()});
    if (!echo.waitForReadyRead(10000)) {
        state.SkipWithError("echo server did not start");
        return;
    }
    // The line "READY 40123" is split at the space, and the part after it, without the line end,
    // becomes port 40123.
    const quint16 port = QString::fromUtf8(echo.readLine()).section(u' ', 1).trimmed().toUShort();
    QSslSocket client;
    // The child creates its certificates in this folder before it prints READY, so ca.pem can be
    // read by now.
    client.setSslConfiguration(
        TMessengerSocket::TlsConfiguration(certDir.path() + QStringLiteral("/ca.pem")));
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    if (!WaitUntil([&client] { return client.isEncrypted(); })) {
        state.SkipWithError("no TLS connection");
        return;
    }
    qint64 echoed = 0;
    // Bytes are counted instead of frames, because a stream socket may deliver parts of a frame or
    // several at once.
    QObject::connect(&client, &QSslSocket::readyRead, &client, [&] { echoed += client.readAll().size(); });
    int run = 0;
    for (auto _ : state) {
        // The previous iteration waited for its whole echo, so the count can start again from
        // zero.
        echoed = 0;
        qint64 sent = 0;
        for (int i = 0; i < Messages; ++i) {
            yieldEvery(i);
            sent += client.write(chatFrame(run, i));
        }
        // The iteration ends when every byte written has come back, which makes it a measure of
        // the round trip and not of queueing writes.
        if (!WaitUntil([&] { return echoed >= sent; }, std::chrono::seconds(60)))
            state.SkipWithError("echo incomplete");
        ++run;
    }
    state.SetItemsProcessed(state.iterations() * Messages);
    // The echo server runs its event loop without an end of its own, so it is killed and then
    // waited for.
    echo.kill();
    echo.waitForFinished();
}

// A bare client: signs in on the messaging server and counts pushes by their codes.
void BM_RawTlsThroughTestServer(benchmark::State& state)
{
    TestServerProcess server;
    if (!server.Start()) {
        state.SkipWithError("test server did not start");
        return;
    }
    QSslSocket client;
    client.setSslConfiguration(TMessengerSocket::TlsConfiguration(server.CaFile()));
    TZOLFrameCutter cutter;
    int pushes = 0;
    bool signedIn = false;
    // The comparison adds 1 for a push and 0 for other frames. The sign-in flag stays set once a
    // login frame has arrived.
    const TZOLFrameCutter::TOnFrame count = [&](const TZOLFrameHeader& frame) {
        pushes += frame.PTC == PTC_IMS_CHAT_RECV_MSG;
        signedIn = signedIn || frame.PTC == PTC_IMS_LOGIN_LOGIN;
    };
    QObject::connect(&client, &QSslSocket::readyRead, &client, [&] { cutter.Feed(client.readAll(), count); });
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.ImspPort());
    if (!WaitUntil([&client] { return client.isEncrypted(); })) {
        state.SkipWithError("no TLS connection");
        return;
    }
    client.write(TZOLProtocol::MakePacket(
        PTG_IMS_LOGIN, PTC_IMS_LOGIN_LOGIN,
        QByteArrayView(R"({"params":{"userId":"demo01","userPassword":"demo1234!"}})")));
    // Connecting and signing in finish before the loop, so only chat traffic is timed.
    if (!WaitUntil([&signedIn] { return signedIn; })) {
        state.SkipWithError("no sign-in");
        return;
    }
    int run = 0;
    for (auto _ : state) {
        pushes = 0;
        for (int i = 0; i < Messages; ++i) {
            yieldEvery(i);
            client.write(chatFrame(run, i));
        }
        // Waits for pushes instead of bytes, since other frames coming from the server must not
        // count as delivered messages.
        if (!WaitUntil([&pushes] { return pushes >= Messages; }, std::chrono::seconds(60)))
            state.SkipWithError("pushes missing");
        ++run;
    }
    state.SetItemsProcessed(state.iterations() * Messages);
}

// Gathers from the messenger's callbacks the same two facts that the bare client reads from frame
// codes: signed in, and the number of pushes. OnLogin ignores its argument, so the call itself is
// the signal.
class PushCounter : public IMessengerEvents
{
public:
    void OnLogin(int32_t) override { SignedIn = true; }
    void OnEvent(IZOLData* data) override { Pushes += data->PTC() == PTC_IMS_CHAT_RECV_MSG; }
    bool SignedIn = false;
    int Pushes = 0;
};

void BM_ZOLCoreSendCommand(benchmark::State& state)
{
    TestServerProcess server;
    if (!server.Start()) {
        state.SkipWithError("test server did not start");
        return;
    }
    ZOLPtr<TMessenger> messenger = MakeZOL<TMessenger>();
    PushCounter counter;
    messenger->Advise(&counter);
    // The CA file is the one the bare client gives to TlsConfiguration. Properties and address are
    // all set before Login is called.
    messenger->SetProperties("TLS_CA_FILE", server.CaFile().toStdString());
    messenger->SetProperties("LOGIN_USERID", "demo01");
    messenger->SetProperties("LOGIN_PASSWORD", "demo1234!");
    messenger->SetServerAddress(server.ServerList());
    messenger->Login();
    if (!WaitUntil([&counter] { return counter.SignedIn; })) {
        state.SkipWithError("no sign-in");
        return;
    }
    int run = 0;
    for (auto _ : state) {
        counter.Pushes = 0;
        for (int i = 0; i < Messages; ++i) {
            yieldEvery(i);
            // Takes the bare parameters, where chatFrame wraps and packs them itself. The raw
            // benchmarks build their frames inside the timed loop as well, so that work is on both
            // sides of the comparison.
            messenger->Command()->SendCommand(PTG_IMS_CHAT, PTC_IMS_CHAT_SEND_MSG, chatParams(run, i));
        }
        if (!WaitUntil([&counter] { return counter.Pushes >= Messages; }, std::chrono::seconds(60)))
            state.SkipWithError("pushes missing");
        ++run;
    }
    state.SetItemsProcessed(state.iterations() * Messages);
    // Closed while the counter, whose address the messenger was given, still exists.
    messenger->Close();
}

} // namespace

// Wall time is used because much of the work happens in the server process. MinTime repeats each
// benchmark until it has run for at least two seconds.
BENCHMARK(BM_RawTlsEcho)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_RawTlsThroughTestServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ZOLCoreSendCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Logger().SetLogLevel(0);
    // Checked before the benchmark library sees the arguments, since the child's switch and folder
    // are not its flags. The child returns from here and never runs a benchmark.
    if (argc == 3 && QByteArray(argv[1]) == EchoServerSwitch)
        return runEchoServer(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
