#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

class QEvent;
class QFrame;
class QLabel;
class QProgressBar;
class QWidget;
class TChatRoomState;
class TVqHTTP;

// The folder chat files are saved into without asking: the user's Documents
// folder + "/" + the product's name + " 받은 파일". Not created here.
QString DefaultSaveFolder();

// The name a sender's "org_file" is saved under: the name itself when it is a
// plain base name; else its last part with the characters that can disguise it
// removed, when that is plain; else "받은 파일". Never leads out of a folder.
QString SafeSaveName(const QString& orgFile);

// What the download needs of its host; an empty hook does nothing (an empty
// ChooseSavePath cancels every save that asks).
struct TChatDownloadHooks
{
    // A notice over the view; by default a toast over the panel's view.
    std::function<void(const QString& text, int ms)> Toast;
    // The place to save to, asked modally; an empty result cancels. By default
    // a save dialog that proposes the name, asks before overwriting and filters
    // "All Files (*.*)".
    std::function<QString(const QString& proposedName, const QString& defaultExt)> ChooseSavePath;
    // A file was saved for the message: the view's row takes the path as its
    // SaveFile and is repainted. The store has recorded it already.
    std::function<void(const QString& chatId, const QString& path)> SavedFile;
};

// Saving the file of a chat message from the file server: into the default
// folder or to a place the user picks, one download at a time, with the view's
// download panel (pnlDownProgress) showing while it runs. The body goes to a
// private temporary file beside the target, which takes the target's name
// only after a whole 200 answer, so a failed download leaves a file it would
// have replaced untouched. The saved path is recorded in the room's store.
// Main thread only.
class TChatDownload : public QObject
{
    Q_OBJECT

public:
    // The panel is a hidden child of view, kept centred in it.
    TChatDownload(TChatRoomState& state, QWidget& view);
    ~TChatDownload() override;
    TChatDownload(const TChatDownload&) = delete;
    TChatDownload& operator=(const TChatDownload&) = delete;

    TChatDownloadHooks& Hooks() { return FHooks; }

    // The "저장" button: the default folder (made private when missing) and
    // the file's safe name; when that name is taken (or the folder cannot be
    // made) the user is asked as with SaveChatFileAs.
    void SaveChatFile(const QString& serverFile, const QString& orgFile, const QString& chatId);
    // Asks for the place (the safe name proposed, its extension the default),
    // then downloads; a cancel does nothing.
    void SaveChatFileAs(const QString& serverFile, const QString& orgFile, const QString& chatId);
    // Starts the download of the server name (already URL-encoded) to path and
    // shows the panel. Both saves refuse with a dialog while one runs.
    void DownloadChatFile(const QString& encodedServerFile, const QString& path, const QString& chatId);

    // The panel shows: a download runs.
    bool IsDownloading() const;
    // Centres the panel in the view's client area.
    void CenterPanel();

    QWidget& Panel() const;
    QProgressBar& ProgressBar() const { return *ProgressBarDownload; }
    TVqHTTP& Downloader() const { return *HttpDownloader; }

    // At most this many bar repaints a second while the body arrives.
    static constexpr int ProgressPaintsPerSecond = 30;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool refuseWhileBusy() const;
    void DownloadProgress(qint64 done, qint64 total);
    void HttpDownloaderEnd(bool success);

    TChatRoomState& FState;
    QWidget& FView;
    TChatDownloadHooks FHooks;
    QFrame* pnlDownProgress;
    QLabel* lblDownProgress;
    QProgressBar* ProgressBarDownload;
    TVqHTTP* HttpDownloader;
    QElapsedTimer FLastProgressPaint;
};
