#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;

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
} // namespace HandOverWire

// The "MULTI" switch (after "-" or "/", any case) lets a further instance run.
bool HasMultiSwitch(const QStringList& arguments);
// The code after "?l=" of an invitation link ("merrow://join..."); empty otherwise.
QString GetJoinLinkParam(const QString& text);

// The per-user socket of the single-instance rule: $XDG_RUNTIME_DIR/qirra/instance
// (folder mode 0700).
QString InstanceSocketPath();

// The running instance's end: accepts second starts and reports what they ask.
class TSingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit TSingleInstance(QString socketPath = InstanceSocketPath(), QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this process is the first; false when another instance runs.
    bool Claim();

    // A second start: asks the running instance to come to the front and, with
    // an argument, hands it over. False when no instance answered.
    static bool PassToRunningInstance(const QString& socketPath,
                                      const std::optional<THandOverRecord>& record);

Q_SIGNALS:
    void BringToFrontRequested();
    void HandOverReceived(const THandOverRecord& record);

private:
    void Accept();
    void Read(QLocalSocket* peer);
    bool HandleMessage(const QByteArray& message);

    QString FSocketPath;
    QLocalServer* FServer = nullptr;
};

// The latest hand-over of a second start, kept until the main window takes it,
// so a link or stock record is not lost while no window acts on it.
void KeepHandOver(const THandOverRecord& record);
std::optional<THandOverRecord> TakeHandOver();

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
