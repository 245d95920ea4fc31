/*
 * Runs qirra-testserver as a child process and learns from its READY line which ports it took and
 * where its CA file is. The getters hold those values once Start has returned true, and a later
 * Kill leaves them as they were. The certificate folder belongs to the object, so a restart uses
 * the same one.
 */
#include "TestServerProcess.h"

#include <QRegularExpression>

TestServerProcess::TestServerProcess() : TestServerProcess(QStringLiteral(QIRRA_DEMO_DATA)) {}

TestServerProcess::TestServerProcess(QString dataFile) : FDataFile(std::move(dataFile))
{
    // Errors of the server show up in the test's own output, while standard output stays captured
    // for the READY line.
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

TestServerProcess::~TestServerProcess()
{
    Kill();
}

bool TestServerProcess::Start(quint16 addressPort, quint16 imspPort)
{
    FProcess.start(QStringLiteral(QIRRA_TESTSERVER),
                   QStringList{QStringLiteral("--data"), FDataFile, QStringLiteral("--cert-dir"),
                               FCertDir.path(), QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("--port"), QString::number(addressPort),
                               QStringLiteral("--imsp-port"), QString::number(imspPort)} +
                       FExtraArguments);
    if (!FProcess.waitForStarted())
        return false;
    // Waits for a whole line; a time-out or the end of the child makes Start fail.
    while (!FProcess.canReadLine()) {
        if (!FProcess.waitForReadyRead())
            return false;
    }
    static const QRegularExpression ready(QStringLiteral(
        R"(^READY address=127\.0\.0\.1:(\d+) imsp=127\.0\.0\.1:(\d+) http=127\.0\.0\.1:(\d+) ca=(\S+) )"
        R"(relay=127\.0\.0\.1:(\d+)$)"));
    const QRegularExpressionMatch match = ready.match(QString::fromUtf8(FProcess.readLine()).trimmed());
    if (!match.hasMatch())
        return false;
    FAddressPort = match.captured(1).toUShort();
    FImspPort = match.captured(2).toUShort();
    FHttpPort = match.captured(3).toUShort();
    FCaFile = match.captured(4);
    FRelayPort = match.captured(5).toUShort();
    return true;
}

void TestServerProcess::Kill()
{
    if (FProcess.state() == QProcess::NotRunning)
        return;
    FProcess.kill();
    // QProcess does not start again while its last child still runs, so a restart depends on this
    // wait.
    FProcess.waitForFinished();
}

std::string TestServerProcess::ServerList() const
{
    return "127.0.0.1:" + std::to_string(FAddressPort) + ":ssl";
}
