#include "untTestServerOptions.h"

#include "VqUtils.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

bool readPort(const QCommandLineParser& parser, const QString& name, quint16& port, QString& error)
{
    if (!parser.isSet(name))
        return true;
    const std::optional<qint32> value = TryStrToInt(parser.value(name));
    if (!value || *value < 0 || *value > 65535) {
        error = QStringLiteral("--%1 needs a port number from 0 to 65535").arg(name);
        return false;
    }
    port = static_cast<quint16>(*value);
    return true;
}

} // namespace

std::optional<TTestServerOptions> ParseTestServerOptions(const QStringList& arguments, QString& error)
{
    QCommandLineParser parser;
    parser.addOptions({
        {QStringLiteral("data"), QStringLiteral("Seed file (JSON)."), QStringLiteral("FILE")},
        {QStringLiteral("cert-dir"), QStringLiteral("Folder of the test CA and server certificate."),
         QStringLiteral("DIR")},
        {QStringLiteral("host"), QStringLiteral("Loopback address to listen on."), QStringLiteral("ADDRESS")},
        {QStringLiteral("port"), QStringLiteral("Address service port (0: free)."), QStringLiteral("N")},
        {QStringLiteral("imsp-port"), QStringLiteral("Messaging server port (0: free)."),
         QStringLiteral("N")},
        {QStringLiteral("http-port"), QStringLiteral("API and file server port (0: free)."),
         QStringLiteral("N")},
        {QStringLiteral("www"), QStringLiteral("Folder of static files (default: www beside the data file)."),
         QStringLiteral("DIR")},
    });
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    TTestServerOptions options;
    options.DataFile = parser.value(QStringLiteral("data"));
    options.CertDir = parser.value(QStringLiteral("cert-dir"));
    if (options.DataFile.isEmpty() || options.CertDir.isEmpty()) {
        error = QStringLiteral("--data and --cert-dir are needed");
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("host"))) {
        options.Host = QHostAddress(parser.value(QStringLiteral("host")));
        if (!options.Host.isLoopback()) {
            error = QStringLiteral("--host must be a loopback address");
            return std::nullopt;
        }
    }
    if (!readPort(parser, QStringLiteral("port"), options.AddressPort, error) ||
        !readPort(parser, QStringLiteral("imsp-port"), options.ImspPort, error) ||
        !readPort(parser, QStringLiteral("http-port"), options.HttpPort, error))
        return std::nullopt;
    if (parser.isSet(QStringLiteral("www"))) {
        options.WwwDir = parser.value(QStringLiteral("www"));
        if (!QFileInfo(options.WwwDir).isDir()) {
            error = QStringLiteral("--www must be a folder");
            return std::nullopt;
        }
    } else {
        const QString beside = QFileInfo(options.DataFile).dir().filePath(QStringLiteral("www"));
        if (QFileInfo(beside).isDir())
            options.WwwDir = beside;
    }
    return options;
}

QString EndpointText(const QHostAddress& host, quint16 port)
{
    const QString address = host.protocol() == QAbstractSocket::IPv6Protocol
                                ? QStringLiteral("[%1]").arg(host.toString())
                                : host.toString();
    return QStringLiteral("%1:%2").arg(address).arg(port);
}
