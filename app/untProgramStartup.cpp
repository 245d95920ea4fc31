/*
 * Handles what surrounds the main window at start and exit: one running instance per user,
 * termination signals, desktop registration and updater files. A process takes its path from
 * InstanceSocketPath and calls Claim; when that returns false, PassToRunningInstance sends its
 * request to the process that answered. There, Accept and Read split the stream into
 * length-prefixed messages, HandleMessage answers or queues them, and ActOnRequests emits the
 * queued ones later from the event loop. TExitSignals turns SIGTERM and SIGINT into an ordinary Qt
 * signal.
 */
#include "untProgramStartup.h"

#include "VqUtils.h"
#include "ZOLCore.h"
#include "untIniFile.h"
#include "untVqLogger.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <dlfcn.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int ConnectTimeoutMs = 1000;
// The largest length Read accepts. A hand-over record takes 12 + TextUnits * 2 bytes, so it fits
// with four to spare; a plug-in request of 4104 bytes has to fit as well.
constexpr quint32 MaxMessageBytes = 16 + HandOverWire::TextUnits * 2;

// Puts the message's length in front as four big-endian bytes, the form Read expects. The
// four-byte bring-to-front message becomes eight bytes, the first four holding 4.
QByteArray framed(const QByteArray& message)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint32(message.size());
    bytes += message;
    return bytes;
}

QString desktopEntryText(const QString& name, const QString& exec, const QString& extra)
{
    // One arg() call with all three values fills them in a single pass, so a percent code inside a
    // value, such as %u in the command, is left alone.
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n%3").arg(name, exec, extra);
}

bool writeTextFile(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the real one in commit(), so a failure
    // leaves the earlier file whole. A failed write also makes commit() return false.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

// Desktop entries quote a program path with double quotes; these characters
// must be escaped inside them.
QString quotedExec(const QString& path)
{
    // The backslash must be replaced first; done later, it would double the backslashes added for
    // the other characters. A path a"b becomes "a\"b" with its outer quotes.
    QString escaped = path;
    for (const QString& special :
         {QStringLiteral("\\"), QStringLiteral("\""), QStringLiteral("`"), QStringLiteral("$")})
        escaped.replace(special, u'\\' + special);
    return u'"' + escaped + u'"';
}

// The socket's folder, made when missing, must be this user's own real folder
// of mode 0700, so nobody else can place, replace or reach the socket.
bool inPrivateFolder(const QString& socketPath)
{
    if (socketPath.isEmpty())
        return false;
    // The result of mkdir is not needed: the folder usually exists already, and the check below
    // decides either way. Only the last folder of the path is made.
    const QByteArray folder = QFile::encodeName(QFileInfo(socketPath).absolutePath());
    ::mkdir(folder.constData(), 0700);
    // lstat does not follow a symbolic link, so a link to a suitable folder fails the directory
    // test. The mask 07777 also covers the set-id and sticky bits, which must be off.
    struct stat info = {};
    return ::lstat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 07777) == 0700;
}

// The write end of TExitSignals' socket pair, for the signal handler.
volatile sig_atomic_t exitSignalWriteEnd = -1;
// What was installed before TExitSignals, put back by its destructor.
struct sigaction previousTermAction;
struct sigaction previousIntAction;

void onExitSignal(int)
{
    // The handler can interrupt code that is about to read errno, so the value is restored after
    // write. Only async-signal-safe calls are allowed in here.
    const int savedErrno = errno;
    const char byte = 1;
    // A full pair already holds a request, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(exitSignalWriteEnd, &byte, 1);
    errno = savedErrno;
}

QString autostartPath(const QString& name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

} // namespace

QByteArray HandOverWire::EncodeBringToFront()
{
    QByteArray message;
    QDataStream(&message, QIODevice::WriteOnly) << BringToFront;
    return message;
}

QByteArray HandOverWire::EncodeHandOver(const THandOverRecord& record)
{
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    // Type, kind and a zero take 12 bytes; the text follows in a fixed number of units, padded
    // with zeros. DecodeHandOver refuses a record whose third number is not zero.
    out << HandOver << qint32(record.Kind) << qint32(0);
    const QString text = record.Text.left(MaxTextLength);
    for (int i = 0; i < TextUnits; ++i)
        out << quint16(i < text.size() ? text.at(i).unicode() : 0);
    return message;
}

std::optional<THandOverRecord> HandOverWire::DecodeHandOver(const QByteArray& message)
{
    QDataStream in(message);
    quint32 type = 0;
    in >> type;
    // Only the exact record size passes, so the reads below cannot run past the end.
    if (type != HandOver || message.size() != 12 + TextUnits * 2)
        return std::nullopt;
    qint32 kind = 0;
    qint32 zero = 0;
    in >> kind >> zero;
    if ((kind != hkArgument && kind != hkStockCode) || zero != 0)
        return std::nullopt;
    QString text;
    for (int i = 0; i < TextUnits; ++i) {
        quint16 unit = 0;
        in >> unit;
        // The first zero ends the text; the padding after it is not looked at.
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    if (text.size() > MaxTextLength)
        return std::nullopt;
    return THandOverRecord{kind, text};
}

bool HasMultiSwitch(const QStringList& arguments)
{
    // The first argument is the program's path and is skipped. "-multi" and "/MULTI" match, but
    // "--multi" does not, because only one leading character is removed.
    for (const QString& argument : arguments.mid(1)) {
        if ((argument.startsWith(u'-') || argument.startsWith(u'/')) &&
            argument.mid(1).compare(QStringLiteral("MULTI"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString GetJoinLinkParam(const QString& text)
{
    if (!text.contains(QStringLiteral("merrow://join")))
        return {};
    const qsizetype at = text.indexOf(QStringLiteral("?l="));
    return at < 0 ? QString() : text.mid(at + 3);
}

// With XDG_RUNTIME_DIR at /run/user/1000 the path is /run/user/1000/qirra/instance. When neither
// candidate is private the result is empty, which Claim takes as running without the check and
// PassToRunningInstance as a failure.
QString InstanceSocketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The temporary folder is shared: another user may have made this name first.
    const QString preferred =
        (runtime.isEmpty() ? QDir::tempPath() + QStringLiteral("/qirra-") + QString::number(::geteuid())
                           : runtime + QStringLiteral("/qirra")) +
        QStringLiteral("/instance");
    if (inPrivateFolder(preferred))
        return preferred;
    const QString fallback = GetDataRoot() + QStringLiteral("/run/instance");
    Logger().e(QStringLiteral("single instance: %1 is not a private folder of this user")
                   .arg(QFileInfo(preferred).absolutePath()));
    if (MakePrivateFolder(QFileInfo(fallback).absolutePath()) && inPrivateFolder(fallback))
        return fallback;
    Logger().e(QStringLiteral("single instance: neither is %1").arg(QFileInfo(fallback).absolutePath()));
    return QString();
}

TSingleInstance::TSingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), FSocketPath(std::move(socketPath))
{
}

TSingleInstance::~TSingleInstance()
{
    if (FServer)
        FServer->close();
}

// False means another instance answered and this process should hand over to it. True means go on,
// even where no server could be set up, so a socket problem does not keep the program from
// starting.
bool TSingleInstance::Claim()
{
    if (!inPrivateFolder(FSocketPath)) {
        Logger().e(QStringLiteral("single instance: no private folder for the socket \"%1\"; running "
                                  "without the single-instance check")
                       .arg(FSocketPath));
        return true;
    }
    // The probe has to come before removeServer: removing the socket file of a live instance would
    // make it unreachable.
    QLocalSocket probe;
    probe.connectToServer(FSocketPath);
    if (probe.waitForConnected(ConnectTimeoutMs))
        return false;
    // Nobody answers: a socket file left by a crashed instance is ours to replace.
    QLocalServer::removeServer(FSocketPath);
    FServer = new QLocalServer(this);
    // The access option has to be set before listen, which creates the socket.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(FSocketPath)) {
        Logger().e(QStringLiteral("single instance: %1").arg(FServer->errorString()));
        return true;
    }
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
    return true;
}

bool TSingleInstance::PassToRunningInstance(const QString& socketPath,
                                            const std::optional<THandOverRecord>& record)
{
    if (!inPrivateFolder(socketPath))
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return false;
    // Bring-to-front goes first, and the receiver's queue keeps this order, so the window is asked
    // to the front before the record is handled.
    socket.write(framed(HandOverWire::EncodeBringToFront()));
    if (record)
        socket.write(framed(HandOverWire::EncodeHandOver(*record)));
    socket.flush();
    // waitForBytesWritten returns false when flush has already sent everything, so an empty write
    // buffer also counts as success. True says the bytes left this process, not that the other one
    // acted on them.
    const bool written = socket.waitForBytesWritten(ConnectTimeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(ConnectTimeoutMs);
    return written;
}

void TSingleInstance::Accept()
{
    // One newConnection signal can stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* peer = FServer->nextPendingConnection()) {
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { Read(peer); });
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        // Data may have arrived before readyRead was connected, and that signal would then be
        // missed.
        if (peer->bytesAvailable() > 0)
            Read(peer);
    }
}

void TSingleInstance::Read(QLocalSocket* peer)
{
    // The pointer turns null if the socket is deleted during the loop, which the loop condition
    // checks before each use.
    const QPointer<QLocalSocket> alive(peer);
    const std::size_t requestsBefore = FRequests.size();
    const auto drop = [peer](const QString& what) {
        Logger().e(QStringLiteral("single instance: %1; the connection was dropped").arg(what));
        peer->abort();
    };
    // Whole messages only; a part stays in the socket's buffer for the next call.
    while (alive && peer->bytesAvailable() >= 4) {
        quint32 length = 0;
        // The length is only peeked at, so an incomplete message is still there from its first
        // byte at the next call. With a length of 4 and six bytes available nothing is taken until
        // eight are there.
        QDataStream(peer->peek(4)) >> length;
        // Checked before waiting for the body, so an oversized length does not keep the connection
        // collecting data.
        if (length > MaxMessageBytes) {
            drop(QStringLiteral("a message of %1 bytes was refused").arg(length));
            break;
        }
        if (peer->bytesAvailable() < qint64(4) + length)
            break;
        peer->skip(4);
        if (!HandleMessage(*peer, peer->read(length))) {
            drop(QStringLiteral("a malformed message was refused"));
            break;
        }
    }
    // Messages accepted before a malformed one are still acted on. The queued call lets Read
    // return first, since a request may run an event loop of its own.
    if (FRequests.size() > requestsBefore)
        QMetaObject::invokeMethod(this, &TSingleInstance::ActOnRequests, Qt::QueuedConnection);
}

// The plug-in hand-shake is answered at once on its connection; the rest waits
// for ActOnRequests.
bool TSingleInstance::HandleMessage(QLocalSocket& peer, const QByteArray& message)
{
    QDataStream in(message);
    quint32 type = 0;
    in >> type;
    if (type == HandOverWire::BringToFront && message.size() == 4) {
        FRequests.push_back([this] { Q_EMIT BringToFrontRequested(); });
        return true;
    }
    if (type == PluginWire::HandShake) {
        const std::optional<TPluginHandShakeRequest> request = PluginWire::DecodeHandShake(message);
        // A hand-shake is also refused, and the connection dropped, while no answer function is
        // set.
        if (!request || !FPluginAnswer)
            return false;
        peer.write(framed(PluginWire::EncodeReply(FPluginAnswer(*request))));
        return true;
    }
    // Unknown types end here as well, because DecodeHandOver accepts nothing but its own type.
    const std::optional<THandOverRecord> record = HandOverWire::DecodeHandOver(message);
    if (!record)
        return false;
    FRequests.push_back([this, record = *record] { Q_EMIT HandOverReceived(record); });
    return true;
}

// A request that asks a question runs an event loop; requests read meanwhile
// wait until it is answered.
void TSingleInstance::ActOnRequests()
{
    // Reached when a request's event loop delivers another queued call. Returning leaves the new
    // entries to the outer loop, which takes them in order.
    if (FActing)
        return;
    FActing = true;
    while (!FRequests.empty()) {
        // Taken off the queue before it runs, since Read may append to the queue during the call.
        const std::function<void()> request = std::move(FRequests.front());
        FRequests.pop_front();
        request();
    }
    FActing = false;
}

TExitSignals::TExitSignals(QObject* parent) : QObject(parent)
{
    // Non-blocking ends keep the signal handler from stalling on a full pair and let the loop in
    // Receive stop once it is empty. On failure the signals keep their earlier handling.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, FPair) != 0) {
        Logger().e(QStringLiteral("exit signals: no socket pair (%1)").arg(qt_error_string(errno)));
        return;
    }
    // Set before the handlers are installed, so the first signal already has a descriptor to write
    // to.
    exitSignalWriteEnd = FPair[0];
    FNotifier = new QSocketNotifier(FPair[1], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TExitSignals::Receive);
    struct sigaction action = {};
    action.sa_handler = onExitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTermAction);
    ::sigaction(SIGINT, &action, &previousIntAction);
}

TExitSignals::~TExitSignals()
{
    // A negative descriptor means the pair was not made, so no handlers were installed and there
    // is nothing to restore.
    if (FPair[0] < 0)
        return;
    ::sigaction(SIGTERM, &previousTermAction, nullptr);
    ::sigaction(SIGINT, &previousIntAction, nullptr);
    // The order matters: the old handlers are back before the descriptor is cleared and closed, so
    // a late signal does not write to a closed one.
    exitSignalWriteEnd = -1;
    FNotifier->setEnabled(false);
    ::close(FPair[0]);
    ::close(FPair[1]);
}

void TExitSignals::Receive()
{
    char bytes[64];
    // Reads until the pair is empty, so several signals in quick succession can end in a single
    // ExitRequested.
    while (::read(FPair[1], bytes, sizeof bytes) > 0) {
    }
    Q_EMIT ExitRequested();
}

// Both run at every start; rewriting an unchanged file would cost a disk sync each time.
void WriteInstallPath()
{
    const TIniFile registry(UserRegistryFileName());
    const QString section = QStringLiteral("Software\\Qirra");
    const QString key = QStringLiteral("InstallPath");
    if (registry.ReadString(section, key, QString()) != GetExeFolder())
        registry.WriteString(section, key, GetExeFolder());
}

void RegisterCoreLibrary()
{
    const QString path = GetExeFolder() + QStringLiteral("libZOLCore.so");
    // What the library's DllInstall writes; when it is there, loading the library changes nothing.
    const QString registered =
        TIniFile(UserRegistryFileName())
            .ReadString(QStringLiteral("ZOLCore.Messenger"), QStringLiteral("Library"), {});
    // Compares the full path, so a program folder that has moved is registered again.
    if (!registered.isEmpty() && registered == QFileInfo(path).absoluteFilePath())
        return;
    void* library = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    // A library that fails to load and one without DllInstall both give null and share the message
    // below.
    const auto install =
        library ? reinterpret_cast<ZOLResult (*)(bool, const char*)>(dlsym(library, "DllInstall")) : nullptr;
    if (!install) {
        Logger().e(QStringLiteral("ZOLCore registration: %1 not found").arg(path));
        return;
    }
    if (!ZOLSucceeded(install(true, "user")))
        Logger().e(QStringLiteral("ZOLCore registration failed"));
}

bool SetAutoRunValue(const QString& name, const QString& executablePath, const QString& parameters)
{
    return writeTextFile(autostartPath(name),
                         desktopEntryText(name, quotedExec(executablePath) + u' ' + parameters,
                                          QStringLiteral("X-GNOME-Autostart-enabled=true\n")));
}

bool DeleteAutoRunValue(const QString& name)
{
    const QString path = autostartPath(name);
    // An entry that does not exist counts as deleted.
    return !QFile::exists(path) || QFile::remove(path);
}

bool RegisterUrlScheme()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) +
                         QStringLiteral("/qirra-merrow.desktop");
    // The %u stands outside the quoted path; the desktop puts the opened link there, which makes
    // it the program's first argument.
    return writeTextFile(
        path, desktopEntryText(QStringLiteral("Qirra"),
                               quotedExec(GetExeFolder() + QStringLiteral("Qirra")) + QStringLiteral(" %u"),
                               QStringLiteral("NoDisplay=true\nMimeType=x-scheme-handler/merrow;\n")));
}

void SwapUpdaterFiles(const QString& programFolder)
{
    const QDir folder(programFolder);
    const QString target = folder.filePath(QStringLiteral("Updater"));
    // Both files are handled in this order, so when both exist Updater_New2 ends up as the
    // Updater.
    for (const QString& name : {QStringLiteral("Updater_New"), QStringLiteral("Updater_New2")}) {
        const QString source = folder.filePath(name);
        if (!QFile::exists(source))
            continue;
        // Copied beside the target first, so a failed copy leaves the old Updater whole.
        const QString temporary = target + QStringLiteral(".swap");
        // QFile::copy does not overwrite, so a leftover from an interrupted run would make it
        // fail.
        QFile::remove(temporary);
        if (!QFile::copy(source, temporary)) {
            Logger().e(QStringLiteral("SwapUpdaterFiles: %1 could not be copied").arg(name));
            continue;
        }
        // QFile::rename does not overwrite either, so the target has to go first. The source is
        // removed only after the rename worked, which leaves it for another try at the next start.
        QFile::remove(target);
        if (QFile::rename(temporary, target))
            QFile::remove(source);
    }
}

void DeletePatchFiles(const QString& programFolder)
{
    QDir folder(programFolder);
    // Only plain files directly in the folder match; a subfolder named patch stays.
    for (const QString& name : folder.entryList({QStringLiteral("patch*")}, QDir::Files))
        folder.remove(name);
}
