/*
 * Turns the command line into a TTestServerOptions, or into a null result with the reason in
 * error. The work runs in stages, and the first failure ends it: Qt splits the arguments, a help
 * request returns at once, then the required options, the host, the numbers and the static folder
 * are checked in that order. Numeric options that are absent keep the defaults of the struct,
 * because the helpers write a field only once its value has passed. EndpointText goes the other
 * way and makes text from a host and port.
 */
#include "untTestServerOptions.h"

#include "VqUtils.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

constexpr qint32 RelayLimitMax = 100000;
// One hour. The error text quotes this constant too, so the check and the message stay in step.
constexpr qint32 TimeoutMaxMs = 3600000;

// An absent option counts as success and leaves port as the caller set it; a refused value leaves
// it alone too.
bool readPort(const QCommandLineParser& parser, const QString& name, quint16& port, QString& error)
{
    if (!parser.isSet(name))
        return true;
    // Read as 32 bits and checked before the cast: narrowed straight away, 65536 would become 0
    // and quietly ask for a free port.
    const std::optional<qint32> value = TryStrToInt(parser.value(name));
    if (!value || *value < 0 || *value > 65535) {
        error = QStringLiteral("--%1 needs a port number from 0 to 65535").arg(name);
        return false;
    }
    port = static_cast<quint16>(*value);
    return true;
}

bool readTimeout(const QCommandLineParser& parser, const QString& name, std::chrono::milliseconds& timeout,
                 QString& error)
{
    if (!parser.isSet(name))
        return true;
    const std::optional<qint32> value = TryStrToInt(parser.value(name));
    // Unlike a port, 0 is refused here; 1 and 3600000 are the outermost values that pass.
    if (!value || *value < 1 || *value > TimeoutMaxMs) {
        error = QStringLiteral("--%1 needs milliseconds from 1 to %2").arg(name).arg(TimeoutMaxMs);
        return false;
    }
    timeout = std::chrono::milliseconds(*value);
    return true;
}

// Quotes the constants the struct starts from, so the help can't drift from the real defaults;
// five seconds reads "(default 5000)".
QString defaultText(std::chrono::milliseconds timeout)
{
    return QStringLiteral("(default %1)").arg(timeout.count());
}

} // namespace

std::optional<TTestServerOptions> ParseTestServerOptions(const QStringList& arguments, QString& error)
{
    QCommandLineParser parser;
    // The third string of an entry makes the option take a value; without it the option would be a
    // bare flag.
    parser.addOptions({
        {QStringLiteral("data"), QStringLiteral("Seed file (JSON)."), QStringLiteral("FILE")},
        {QStringLiteral("generate"),
         QStringLiteral(
             "Adds a generated community for benchmarks, the same at every start: the account "
             "bench (password bench1234!) with USERS buddies bu00001... (same password) in 50 "
             "groups and ROOMS rooms of mixed kinds with recent messages. Each count 0 to 100000."),
         QStringLiteral("USERS,ROOMS")},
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
        {QStringLiteral("relay-port"), QStringLiteral("File-transfer relay port, plain TCP (0: free)."),
         QStringLiteral("N")},
        {QStringLiteral("relay-limit"),
         QStringLiteral("Live relay sessions; a register past them is refused (default %1, 0 refuses all).")
             .arg(TestRelayDefaultLimit),
         QStringLiteral("N")},
        {QStringLiteral("handshake-timeout"),
         QStringLiteral("Milliseconds a client may take over its TLS handshake %1.")
             .arg(defaultText(TestServerHandshakeTimeout)),
         QStringLiteral("MS")},
        {QStringLiteral("request-timeout"),
         QStringLiteral("Milliseconds an HTTPS request may take to arrive whole %1.")
             .arg(defaultText(TestHttpRequestTimeout)),
         QStringLiteral("MS")},
        {QStringLiteral("relay-idle-timeout"),
         QStringLiteral("Milliseconds a relay connection not yet joined may send nothing %1.")
             .arg(defaultText(TestRelayDefaultIdleTimeout)),
         QStringLiteral("MS")},
    });
    parser.addHelpOption();
    parser.setApplicationDescription(
        QStringLiteral("The address service, messaging server, HTTPS API and file server and file-transfer "
                       "relay on a loopback address for tests, benchmarks and trials. Prints one READY line "
                       "once it listens."));
    // parse() only reports a failure, where process() would print it and end the program. It also
    // leaves the help options to be handled by hand below.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    TTestServerOptions options;
    // Comes before the required options are checked, so --help works alone. The result then has no
    // CertDir, so a caller must look at HelpText first.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        options.HelpText = parser.helpText();
        return options;
    }
    // value() is empty for an absent option, so a missing and an empty --data or --cert-dir meet
    // the same check below.
    options.DataFile = parser.value(QStringLiteral("data"));
    options.CertDir = parser.value(QStringLiteral("cert-dir"));
    if (parser.isSet(QStringLiteral("generate"))) {
        options.Community = ParseCommunitySize(parser.value(QStringLiteral("generate")));
        // Without this check a malformed size given along with --data would be dropped silently,
        // since the data file alone satisfies the next test.
        if (!options.Community) {
            error = QStringLiteral("--generate needs USERS,ROOMS, each from 0 to 100000");
            return std::nullopt;
        }
    }
    if ((options.DataFile.isEmpty() && !options.Community) || options.CertDir.isEmpty()) {
        error = QStringLiteral("--data or --generate, and --cert-dir, are needed");
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("host"))) {
        options.Host = QHostAddress(parser.value(QStringLiteral("host")));
        // Text that is no numeric address, such as a host name, gives a null address, which fails
        // this test as well.
        if (!options.Host.isLoopback()) {
            error = QStringLiteral("--host must be a loopback address");
            return std::nullopt;
        }
    }
    // The || chain stops at the first bad option, so error keeps that option's reason.
    if (!readPort(parser, QStringLiteral("port"), options.AddressPort, error) ||
        !readPort(parser, QStringLiteral("imsp-port"), options.ImspPort, error) ||
        !readPort(parser, QStringLiteral("http-port"), options.HttpPort, error) ||
        !readPort(parser, QStringLiteral("relay-port"), options.RelayPort, error) ||
        !readTimeout(parser, QStringLiteral("handshake-timeout"), options.HandshakeTimeout, error) ||
        !readTimeout(parser, QStringLiteral("request-timeout"), options.RequestTimeout, error) ||
        !readTimeout(parser, QStringLiteral("relay-idle-timeout"), options.RelayIdleTimeout, error))
        return std::nullopt;
    if (parser.isSet(QStringLiteral("relay-limit"))) {
        const std::optional<qint32> limit = TryStrToInt(parser.value(QStringLiteral("relay-limit")));
        // A limit of 0 is valid, so unreadable text has to be told apart from it by the empty
        // optional.
        if (!limit || *limit < 0 || *limit > RelayLimitMax) {
            error = QStringLiteral("--relay-limit needs a count from 0 to %1").arg(RelayLimitMax);
            return std::nullopt;
        }
        options.RelayLimit = *limit;
    }
    if (parser.isSet(QStringLiteral("www"))) {
        options.WwwDir = parser.value(QStringLiteral("www"));
        if (!QFileInfo(options.WwwDir).isDir()) {
            error = QStringLiteral("--www must be a folder");
            return std::nullopt;
        }
    } else if (!options.DataFile.isEmpty()) {
        const QString beside = QFileInfo(options.DataFile).dir().filePath(QStringLiteral("www"));
        if (QFileInfo(beside).isDir())
            options.WwwDir = beside;
    }
    return options;
}

QString EndpointText(const QHostAddress& host, quint16 port)
{
    // Brackets keep the port apart from the address: ::1 with port 8080 gives [::1]:8080, while
    // ::1:8080 would itself read as an IPv6 address.
    const QString address = host.protocol() == QAbstractSocket::IPv6Protocol
                                ? QStringLiteral("[%1]").arg(host.toString())
                                : host.toString();
    return QStringLiteral("%1:%2").arg(address).arg(port);
}
