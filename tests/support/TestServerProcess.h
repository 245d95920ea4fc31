#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// qirra-testserver as a child process on 127.0.0.1 with the demo data and its own
// certificate folder. Killed when the object goes.
class TestServerProcess
{
public:
    // On the demo community, or on the given seed data file.
    TestServerProcess();
    explicit TestServerProcess(QString dataFile);
    ~TestServerProcess();

    // Added to the command line of the next Start, such as {"--relay-limit", "0"}.
    void SetExtraArguments(QStringList arguments) { FExtraArguments = std::move(arguments); }
    // Starts the server (on the given ports, 0 for free ones) and waits for READY.
    bool Start(quint16 addressPort = 0, quint16 imspPort = 0);
    void Kill();

    quint16 AddressPort() const { return FAddressPort; }
    quint16 ImspPort() const { return FImspPort; }
    // The HTTPS API and file server.
    quint16 HttpPort() const { return FHttpPort; }
    // The file-transfer relay, plain TCP.
    quint16 RelayPort() const { return FRelayPort; }
    const QString& CaFile() const { return FCaFile; }
    // "127.0.0.1:port:ssl", the server list of the address service.
    std::string ServerList() const;

private:
    QString FDataFile;
    QStringList FExtraArguments;
    QTemporaryDir FCertDir;
    QProcess FProcess;
    quint16 FAddressPort = 0;
    quint16 FImspPort = 0;
    quint16 FHttpPort = 0;
    quint16 FRelayPort = 0;
    QString FCaFile;
};
