#pragma once

#include "untPluginHandShake.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QSocketNotifier;

// Kinds of the hand-over record.
enum THandOverKind : qint32
{
    hkArgument = 0,
    hkStockCode = 1
};

struct THandOverRecord
{
    qint32 Kind = hkArgument;
    QString Text;
};

// Messages between a second start and the running instance, each as a
// 32-bit big-endian length followed by that many bytes.
namespace HandOverWire {
constexpr quint32 BringToFront = 3024;
constexpr quint32 HandOver = 8000;
constexpr int MaxTextLength = 4000;
constexpr int TextUnits = 4001;

QByteArray EncodeBringToFront();
// The text is cut to 4000 characters and sent zero-terminated and zero-padded.
QByteArray EncodeHandOver(const THandOverRecord& record);
// The record of a hand-over message (the bytes after the length); none when malformed.
std::optional<THandOverRecord> DecodeHandOver(const QByteArray& message);
} // namespace HandOverWire

// The "MULTI" switch (after "-" or "/", any case) lets a further instance run.
bool HasMultiSwitch(const QStringList& arguments);
// The code after "?l=" of an invitation link ("merrow://join..."); empty otherwise.
QString GetJoinLinkParam(const QString& text);

// The per-user socket of the single-instance rule: $XDG_RUNTIME_DIR/qirra/instance,
// without a runtime folder $TMPDIR/qirra-<uid>/instance, and when that folder is
// not this user's own <data root>/run/instance. A socket folder must be this
// user's, a real folder (no link) of mode 0700; it is made when missing. Empty
// (and logged) when no folder passes.
QString InstanceSocketPath();

// The running instance's end: accepts second starts and reports what they ask.
// What they ask is acted on after their connection was read, one request at a
// time: a request may open a question whose event loop sees the asking
// connection end and go.
class TSingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit TSingleInstance(QString socketPath = InstanceSocketPath(), QObject* parent = nullptr);
    ~TSingleInstance() override;

    const QString& SocketPath() const { return FSocketPath; }

    // True when this process is the first; false when another instance runs.
    // Without a private socket folder the program runs without the rule (logged).
    bool Claim();

    // A second start: asks the running instance to come to the front and, with
    // an argument, hands it over. False when no instance answered or the
    // socket's folder is not this user's private folder.
    static bool PassToRunningInstance(const QString& socketPath,
                                      const std::optional<THandOverRecord>& record);

    // Who answers a plug-in's hand-shake; without one it is refused.
    using TPluginHandShakeAnswer = std::function<TPluginIdentity(const TPluginHandShakeRequest&)>;
    void SetPluginHandShakeAnswer(TPluginHandShakeAnswer answer) { FPluginAnswer = std::move(answer); }

Q_SIGNALS:
    void BringToFrontRequested();
    void HandOverReceived(const THandOverRecord& record);

private:
    void Accept();
    // A malformed or oversized message drops its connection with one log line.
    void Read(QLocalSocket* peer);
    bool HandleMessage(QLocalSocket& peer, const QByteArray& message);
    void ActOnRequests();

    QString FSocketPath;
    QLocalServer* FServer = nullptr;
    TPluginHandShakeAnswer FPluginAnswer;
    // Requests read and not yet acted on, in the order they came.
    std::deque<std::function<void()>> FRequests;
    bool FActing = false;
};

// SIGTERM and SIGINT as requests to end the program: the handler only writes
// to a socket pair, whose other end is read on the thread that made this
// object, where ExitRequested follows. One object at a time; the handlers
// before it come back when it is destroyed.
class TExitSignals : public QObject
{
    Q_OBJECT

public:
    explicit TExitSignals(QObject* parent = nullptr);
    ~TExitSignals() override;

Q_SIGNALS:
    void ExitRequested();

private:
    void Receive();

    int FPair[2] = {-1, -1};
    QSocketNotifier* FNotifier = nullptr;
};

// Files and settings of installing and starting.
void WriteInstallPath();
// Records the core library beside the program for this user.
void RegisterCoreLibrary();
// "Start with the desktop" as ~/.config/autostart/<name>.desktop.
bool SetAutoRunValue(const QString& name, const QString& executablePath, const QString& parameters);
bool DeleteAutoRunValue(const QString& name);
// The "merrow" URL scheme as a desktop entry for x-scheme-handler/merrow.
bool RegisterUrlScheme();
// Updater_New, then Updater_New2, replaces Updater in the program folder.
void SwapUpdaterFiles(const QString& programFolder);
// Patch installers left in the program folder.
void DeletePatchFiles(const QString& programFolder);
