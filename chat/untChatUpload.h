#pragma once

#include "untChatSendBody.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class TChatComposer;
class TChatRoomState;
class TVqHTTP;

// At most this many files go in one selection or drop.
constexpr int MaxUploadFiles = 20;
// The size limit of a kind when the server names none.
constexpr qint64 DefaultUploadLimit = 104857600;

// The server settings an upload is checked against, read anew for every selection.
struct TUploadSettings
{
    // "use_file_mode" "1": every kind of file; else pictures only.
    bool AllFiles = false;
    // "file_excp_ext": searched as plain text for ".ext".
    QString ExcludedExtensions;
    qint64 MaxImageSize = DefaultUploadLimit;
    qint64 MaxVideoSize = DefaultUploadLimit;
    qint64 MaxFileSize = DefaultUploadLimit;
};

// The settings from the server's named values (empty when it sent none).
TUploadSettings UploadSettingsOf(const std::function<QString(const QString& name)>& serverConfig);
// The file dialog's filter: pairs of a description and its ";"-joined patterns, all "|"-separated.
QString UploadFilter(bool allFiles);
// The same filter as a file dialog takes it: "description (patterns);;…".
QString DialogFilter(const QString& filter);
// The pictures-only test: the lower-cased extension holds "jpg", "jpeg", "png" or "gif".
bool IsPictureOnlyName(const QString& path);
// Empty when the file may go; else what the user is told (a refused extension,
// or the size message of its kind with the limit).
QString CheckUploadFile(const QString& path, const TUploadSettings& settings);
// The file's kind counts as a picture (GetMediaFileKind 1).
bool IsUploadPicture(const QString& path);

// The file server's answer to one upload; every member read as text.
struct TUploadAnswer
{
    QString Type;
    QString OrgFile;
    QString SaveFile;
    QString ThumbFile;
    QString ThumbWidth;
    QString ThumbHeight;
    QString EndDate;
    QString FileSize;
};

// The answer when it is a JSON object with "result" exactly "success".
std::optional<TUploadAnswer> UploadAnswerOf(const QByteArray& utf8);

// The attachment texts of the three file messages.
QString PictureAttachment(const TUploadAnswer& answer);
QString FileAttachment(const TUploadAnswer& answer);
// The first picture's fields, then "contents" with one entry per picture.
QString BundleAttachment(const QList<TUploadAnswer>& pictures);

// A single picture or a bundle ("2", "(사진)"), or another file ("3", "(파일)" + its name).
TChatMessage PictureMessage(const QString& userId, const QString& chatId, const QString& userName,
                            const QString& attachment);
TChatMessage FileMessage(const QString& userId, const QString& chatId, const QString& userName,
                         const TUploadAnswer& answer);

// What the upload needs of its host and of the program; an empty hook does nothing.
struct TChatUploadHooks
{
    // A short notice over the view (the embedded view: over the main window).
    std::function<void(const QString& text, int ms)> Toast;
    // The file dialog with the filter; empty when the user cancelled. By
    // default a dialog over the panel's parent that takes several files.
    std::function<QStringList(const QString& filter)> ChooseFiles;
    // The owner of the check dialogs: the chat window, or the main window for the embedded view.
    std::function<QWidget*()> DialogOwner;
    // Empties the input box while a first file waits for its room.
    std::function<void()> ClearInput;
};

// A chat view's file uploads: the attach button and dropped files, the checks
// a selection must pass, the photo bundle question, the queue with its
// progress panel, the upload to the file server one file at a time, and the
// chat message that announces each file (or one bundle of photos). The
// message goes out through the composer, or waits in its send buffer while
// the conversation has no room. Main thread only; the request runs on the
// uploader's worker.
class TChatUpload : public QObject
{
    Q_OBJECT

public:
    // The panel is a hidden child of panelParent, kept centred in it.
    TChatUpload(TChatRoomState& state, TChatComposer& composer, QWidget* panelParent);
    ~TChatUpload() override;
    TChatUpload(const TChatUpload&) = delete;
    TChatUpload& operator=(const TChatUpload&) = delete;

    TChatUploadHooks& Hooks() { return FHooks; }

    // The attach button: the file dialog, then the checks and the queue.
    void AttachFiles();
    // Files dropped onto the view: only existing regular files are taken.
    void DropFiles(const QStringList& paths);
    // Uploads the file (a finished capture or edited picture), or the next
    // queued one when fileName is empty. A file handed over while an upload
    // runs waits behind the queue.
    void FileUpload(const QString& fileName);
    // The panel's "취소": the running request is abandoned without an answer,
    // the queue and the bundle are dropped. Files already announced stay.
    void CancelUpload();
    // The view's teardown.
    void HideUploadProgress();

    // Files wait in the queue or the panel shows.
    bool IsFileUploading() const;
    // The local file of a file message this view sent; empty for any other chat id.
    QString UploadedFile(const QString& chatId) const;
    // The chat id of the last successful upload's message.
    const QString& LastChatId() const { return FLastChatId; }
    // The room of the running upload (the embedded view announces into it).
    const QString& FileRoomID() const { return FFileRoomID; }
    const QStringList& Queue() const { return FQueue; }

    QFrame* Panel() const { return FPanel; }
    QLabel* FileLabel() const { return FFileLabel; }
    QProgressBar* FileBar() const { return FFileBar; }
    QProgressBar* TotalBar() const { return FTotalBar; }
    QPushButton* CancelButton() const { return FCancelButton; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One picture of the bundle being collected.
    struct TBundleEntry
    {
        // Its place in the sorted queue.
        int Position = 0;
        QString LocalFile;
        bool Uploaded = false;
        TUploadAnswer Answer;
    };

    bool TakeFiles(const QStringList& paths);
    void CheckUploadFiles();
    void CancelFileUpload();
    void UploadProgress(qint64 done, qint64 total);
    void HttpUploaderEnd(bool success);
    void Announce(const TUploadAnswer& answer);
    void BundleAnswered(int entry, const std::optional<TUploadAnswer>& answer);
    void SendBundle();
    void Send(const TChatMessage& message, const QString& method);
    QString AnnounceRoomID() const;
    int BundleEntryAt(int position) const;
    void SetFileLabel(const QString& text);
    void ShowPanel();
    void Toast(const QString& text) const;
    QWidget* DialogOwner() const;
    TUploadSettings Settings() const;

    TChatRoomState& FState;
    TChatComposer& FComposer;
    TChatUploadHooks FHooks;
    TVqHTTP* FUploader = nullptr;

    QStringList FQueue;
    QList<TBundleEntry> FBundle;
    // Chat id of each file message sent, and its local file.
    QHash<QString, QString> FUploaded;
    QString FLastChatId;
    QString FFileRoomID;
    // The running upload's file and its place in the sorted queue (-1: handed over).
    QString FCurrentFile;
    int FCurrentPosition = -1;
    // Places taken off the queue since the last check.
    int FTaken = 0;
    bool FRunning = false;
    QElapsedTimer FProgressClock;

    QWidget* FPanelParent = nullptr;
    QFrame* FPanel = nullptr;
    QLabel* FFileLabel = nullptr;
    QProgressBar* FFileBar = nullptr;
    QProgressBar* FTotalBar = nullptr;
    QPushButton* FCancelButton = nullptr;
};
