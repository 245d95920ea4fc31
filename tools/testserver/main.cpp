/*
 * Turns the command line into a running set of test services and keeps them alive in one event
 * loop. The order matters: the data is complete before it is moved into the server, the
 * certificates exist before the server starts, and the READY line comes after both the server and
 * the relay have started. A bad command line ends with 2, a failure while starting with 1.
 */
#include "untTestCertificates.h"
#include "untTestCommunity.h"
#include "untTestRelay.h"
#include "untTestServer.h"
#include "untTestServerOptions.h"
#include "untTestSignals.h"
#include "untVqLogger.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

// qirra-testserver: the address service, messaging server and file-transfer
// relay on 127.0.0.1 for tests, benchmarks and trials. Prints one READY line
// once it listens.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Logger().SetLoggerName(QStringLiteral("testserver"));
    // The level is a bit mask, so this leaves only the error bit set.
    Logger().SetLogLevel(1 << etError);
    QTextStream errors(stderr);
    QString error;
    const std::optional<TTestServerOptions> options = ParseTestServerOptions(app.arguments(), error);
    if (!options) {
        errors << "qirra-testserver: " << error << Qt::endl;
        return 2;
    }
    if (!options->HelpText.isEmpty()) {
        QTextStream(stdout) << options->HelpText;
        return 0;
    }
    try {
        TTestServerData data;
        // One moment is shared by the loaded file and the generated community, so times derived
        // from it agree.
        const QDateTime now = QDateTime::currentDateTime();
        if (!options->DataFile.isEmpty())
            data.LoadFile(options->DataFile, now);
        // Comes after LoadFile() and works on the same data object, before that object is moved
        // into the server.
        if (options->Community)
            GenerateCommunity(data, *options->Community, now);
        const TTestCertificateFiles files = EnsureTestCertificates(options->CertDir);
        TTestServer server(std::move(data));
        server.SetHandshakeTimeout(options->HandshakeTimeout);
        server.HttpServer().SetRequestTimeout(options->RequestTimeout);
        if (!options->WwwDir.isEmpty())
            server.ServeStaticFiles(options->WwwDir);
        server.Start(options->Host, options->AddressPort, options->ImspPort, options->HttpPort, files);
        TTestRelay relay(options->RelayLimit);
        relay.SetIdleTimeout(options->RelayIdleTimeout);
        relay.Start(options->Host, options->RelayPort);
        // A named object, so it lives until app.exec() has returned; a temporary would be gone at
        // the end of this statement.
        const TQuitOnSignals quitOnSignals;
        // The ports are asked from the server and the relay, not taken from the options. Qt::endl
        // flushes, so a process waiting on a pipe sees the line at once.
        QTextStream(stdout) << "READY address=" << EndpointText(options->Host, server.AddressPort())
                            << " imsp=" << EndpointText(options->Host, server.ImspPort())
                            << " http=" << EndpointText(options->Host, server.HttpPort())
                            << " ca=" << files.CaCertificate
                            << " relay=" << EndpointText(options->Host, relay.Port()) << Qt::endl;
        return app.exec();
    } catch (const std::exception& failure) {
        errors << "qirra-testserver: " << failure.what() << Qt::endl;
        return 1;
    }
}
