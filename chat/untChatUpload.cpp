/*
 * Uploads chosen or dropped files one at a time and announces them as chat messages. AttachFiles()
 * and DropFiles() hand paths to TakeFiles(), which fills FQueue; CheckUploadFiles() then tests
 * each file, may mark the pictures as one bundle, and starts FileUpload(). The end of a request
 * arrives in HttpUploaderEnd(), which sends the message through the composer or records it in
 * FBundle and then starts the next file. FQueue, FRunning and the panel's visibility together tell
 * whether an upload is under way, and new selections are refused until it is over.
 */
#include "untChatUpload.h"

#include "VqHTTP.h"
#include "VqUtils.h"
#include "untAddressConfig.h"
#include "untChatRoomHandler.h"
#include "untChatRoomState.h"
#include "untChatSendComposer.h"
#include "untMessageDialogs.h"
#include "untTextAndHtml.h"
#include "untUsageEvents.h"
#include "untVqJSON.h"
#include "untWindowOpeners.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

constexpr int PanelWidth = 250;
constexpr int PanelHeight = 140;
constexpr int ToastMs = 1000;
// The bar is repainted at most this often while the body goes out (ms).
constexpr qint64 ProgressInterval = 33;

const QString UploadFailed = QStringLiteral("파일 업로드에 실패하였습니다.");

// The extension with its dot, lower-cased; empty without one.
QString DotExtension(const QString& path)
{
    // Only the part after the last dot counts: "Photo.JPG" gives ".jpg" and "a.tar.gz" gives
    // ".gz".
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QString() : u'.' + suffix.toLower();
}

TVqJson PictureFields(const TUploadAnswer& answer)
{
    // These members are shared by the single picture and the bundle; each caller adds its own to
    // the returned object.
    TVqJson fields;
    fields.Put("org_file", answer.OrgFile)
        .Put("save_file", answer.SaveFile)
        .Put("thumb_file", answer.ThumbFile)
        .Put("thumb_width", answer.ThumbWidth)
        .Put("thumb_height", answer.ThumbHeight)
        .Put("end_date", answer.EndDate)
        .Put("file_size", answer.FileSize);
    return fields;
}

TChatMessage MessageOf(const QString& userId, const QString& chatId, const QString& userName,
                       const QString& messageType, const QString& text, const QString& attachment)
{
    TChatMessage message;
    message.UserID = userId;
    message.ChatID = chatId;
    message.UserName = userName;
    message.Title = text;
    message.MessageType = messageType;
    message.Message = text;
    message.Attachment = attachment;
    return message;
}

} // namespace

TUploadSettings UploadSettingsOf(const std::function<QString(const QString& name)>& serverConfig)
{
    // Without a hook each setting reads as empty, which means pictures only, no excluded
    // extensions and the default limits.
    const auto value = [&serverConfig](const char* name) {
        return serverConfig ? serverConfig(QString::fromLatin1(name)) : QString();
    };
    TUploadSettings settings;
    settings.AllFiles = value("use_file_mode") == u"1";
    settings.ExcludedExtensions = value("file_excp_ext");
    // A missing or non-numeric size falls back to DefaultUploadLimit, and blanks around the number
    // do no harm.
    settings.MaxImageSize = StrToInt64Def(value("max_img_size").trimmed(), DefaultUploadLimit);
    settings.MaxVideoSize = StrToInt64Def(value("max_video_size").trimmed(), DefaultUploadLimit);
    settings.MaxFileSize = StrToInt64Def(value("max_file_size").trimmed(), DefaultUploadLimit);
    return settings;
}

QString UploadFilter(bool allFiles)
{
    // Both results are name and pattern pairs separated by "|". DialogFilter() converts them
    // before Qt's file dialog sees them.
    if (allFiles)
        return QStringLiteral(
            "이미지 파일|*.jpg;*.gif;*.bmp;*.png|동영상 파일|*.mp4;*.m4v;*.avi;*.asf;*.wmv;*.mkv;*.ts;*.mpg;"
            "*.mpeg;*.mov;*.flv;*.ogv|음성 파일|*.mp3;*.wav;*.flac;*.tta;*.tak;*.aac;*.wma;*.ogg;*.m4a|문서 "
            "파일|*.doc;*.docx;*.hwp;*.txt;*.rtf;*.xml;*.pdf;*.wks;*.wps;*.xps;*.md;*.odf;*.odt;*.ods;*.odp;"
            "*.csv;*.tsv;*.xls;*.xlsx;*.ppt;*.pptx;*.pages;*.key;*.numbers;*.show;*.ce|압축 "
            "파일|*.zip;*,gz;*.bz2;*.rar;*.7z;*.lzh;*.alz");
    return QStringLiteral(
        "이미지 파일|*.jpg;*.jpeg;*.png;*.gif|JPEG Image File (*.jpg)|*.jpg;*.jpeg|Portable "
        "Network Graphics (*.png)|*.png|GIF Image (*.gif)|*.gif");
}

QString DialogFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    // Each step takes a name and its patterns, so "A|*.jpg;*.gif" becomes "A (*.jpg *.gif)". A
    // last name without patterns is left out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        entries.append(QStringLiteral("%1 (%2)").arg(parts[i], patterns));
    }
    return entries.join(QStringLiteral(";;"));
}

bool IsPictureOnlyName(const QString& path)
{
    static const QStringList pictureNames{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                          QStringLiteral("png"), QStringLiteral("gif")};
    const QString extension = DotExtension(path);
    return std::any_of(pictureNames.cbegin(), pictureNames.cend(),
                       [&extension](const QString& name) { return extension.contains(name); });
}

bool IsUploadPicture(const QString& path)
{
    return GetMediaFileKind(path) == 1;
}

QString CheckUploadFile(const QString& path, const TUploadSettings& settings)
{
    const QString extension = DotExtension(path);
    // The isEmpty() test is needed because contains() finds an empty string in any text, which
    // would refuse each file without an extension.
    if (!extension.isEmpty() && settings.ExcludedExtensions.contains(extension))
        return QStringLiteral("전송할 수 없는 형식의 파일입니다.");
    const int kind = GetMediaFileKind(extension);
    // Kind 1 is held to the picture limit and kind 2 to the video limit; any other kind, including
    // an unknown extension, uses the file limit.
    const qint64 limit = kind == 1   ? settings.MaxImageSize
                         : kind == 2 ? settings.MaxVideoSize
                                     : settings.MaxFileSize;
    // A file of exactly the limit still passes. An empty result means the file may be sent;
    // otherwise the result is the text to show the user.
    if (GetFileSize64(path) <= limit)
        return {};
    const QString message =
        kind == 1 ? QStringLiteral("이미지 사이즈가 너무 커서 전송할 수 없습니다.\r\n(최대 %1)")
        : kind == 2 ? QStringLiteral("동영상 사이즈가 너무 커서 전송할 수 없습니다.\r\n(최대 %1)")
                    : QStringLiteral("파일 사이즈가 너무 커서 전송할 수 없습니다.\r\n(최대 %1)");
    return message.arg(FormatByteSize(limit));
}

std::optional<TUploadAnswer> UploadAnswerOf(const QByteArray& utf8)
{
    const auto reader = ParseJsonText(utf8);
    // An answer that is not JSON, or whose "result" is anything but "success", gives no value, and
    // HttpUploaderEnd() handles it like a failed request.
    if (!reader->HasTree() || reader->GetString("result") != u"success")
        return std::nullopt;
    TUploadAnswer answer;
    answer.Type = reader->GetString("type");
    answer.OrgFile = reader->GetString("org_file");
    answer.SaveFile = reader->GetString("save_file");
    answer.ThumbFile = reader->GetString("thumb_file");
    answer.ThumbWidth = reader->GetString("thumb_width");
    answer.ThumbHeight = reader->GetString("thumb_height");
    answer.EndDate = reader->GetString("end_date");
    answer.FileSize = reader->GetString("file_size");
    return answer;
}

QString PictureAttachment(const TUploadAnswer& answer)
{
    return PictureFields(answer).Put("cuser_type", QString()).Put("crisk_type", QString()).ToString();
}

QString FileAttachment(const TUploadAnswer& answer)
{
    TVqJson attachment;
    attachment.Put("org_file", answer.OrgFile)
        .Put("save_file", answer.SaveFile)
        .Put("end_date", answer.EndDate)
        .Put("file_size", answer.FileSize)
        .Put("cuser_type", QString())
        .Put("crisk_type", QString());
    return attachment.ToString();
}

QString BundleAttachment(const QList<TUploadAnswer>& pictures)
{
    // The first picture also supplies the top-level members, so its data appears there and again
    // as the first entry of "contents".
    TVqJson attachment = pictures.isEmpty() ? TVqJson() : PictureFields(pictures.first());
    TVqJsonArray contents;
    for (const TUploadAnswer& picture : pictures) {
        TVqJson content;
        content.Put("org_file", picture.OrgFile)
            .Put("thumb_height", picture.ThumbHeight)
            .Put("thumb_width", picture.ThumbWidth)
            .Put("thumb_file", picture.ThumbFile)
            .Put("save_file", picture.SaveFile);
        contents.Add(content);
    }
    // Both counters describe the pictures that arrived, not those chosen: with three chosen and
    // one failed, "count" and "uploaded" are 2.
    const qint32 count = static_cast<qint32>(pictures.size());
    attachment.Put("contents", contents)
        .Put("type", QStringLiteral("multi"))
        .Put("count", count)
        .Put("uploaded", count)
        .Put("cuser_type", QString())
        .Put("crisk_type", QString());
    return attachment.ToString();
}

TChatMessage PictureMessage(const QString& userId, const QString& chatId, const QString& userName,
                            const QString& attachment)
{
    return MessageOf(userId, chatId, userName, QStringLiteral("2"), QStringLiteral("(사진)"), attachment);
}

TChatMessage FileMessage(const QString& userId, const QString& chatId, const QString& userName,
                         const TUploadAnswer& answer)
{
    // The file's name follows the label directly, as in "(파일)report.pdf".
    return MessageOf(userId, chatId, userName, QStringLiteral("3"), QStringLiteral("(파일)") + answer.OrgFile,
                     FileAttachment(answer));
}

// ---- the upload ----

TChatUpload::TChatUpload(TChatRoomState& state, TChatComposer& composer, QWidget* panelParent)
    : FState(state), FComposer(composer), FUploader(new TVqHTTP(this)), FPanelParent(panelParent)
{
    connect(FUploader, &TVqHTTP::OnProgress, this, &TChatUpload::UploadProgress);
    connect(FUploader, &TVqHTTP::OnEnd, this, &TChatUpload::HttpUploaderEnd);

    // The panel belongs to the parent widget, which deletes it along with its labels, bars and
    // button.
    FPanel = new QFrame(panelParent);
    FPanel->setObjectName(QStringLiteral("pnlProgress"));
    FPanel->setFrameShape(QFrame::Box);
    FPanel->setAutoFillBackground(true);
    FPanel->setFixedSize(PanelWidth, PanelHeight);
    auto* caption = new QLabel(QStringLiteral("파일을 서버에 올리는 중 입니다."), FPanel);
    caption->setGeometry(10, 10, 230, 20);
    FFileLabel = new QLabel(FPanel);
    FFileLabel->setObjectName(QStringLiteral("lblFileUpload"));
    FFileLabel->setGeometry(10, 34, 230, 20);
    FFileBar = new QProgressBar(FPanel);
    FFileBar->setObjectName(QStringLiteral("ProgressBarUpload"));
    FFileBar->setGeometry(10, 60, 230, 18);
    FFileBar->setRange(0, 100);
    FTotalBar = new QProgressBar(FPanel);
    FTotalBar->setObjectName(QStringLiteral("ProgressBarUploadTotal"));
    FTotalBar->setGeometry(10, 84, 230, 18);
    // The bar shows counts instead of a percentage, for instance "2/5" while the second of five
    // files goes out.
    FTotalBar->setFormat(QStringLiteral("%v/%m"));
    FCancelButton = new QPushButton(QStringLiteral("취소"), FPanel);
    FCancelButton->setObjectName(QStringLiteral("btnFileUploadCancel"));
    FCancelButton->setGeometry(85, 108, 80, 24);
    connect(FCancelButton, &QPushButton::clicked, this, &TChatUpload::CancelUpload);
    FPanel->hide();
    // The filter lets eventFilter() keep the panel centred while the parent changes its size.
    if (panelParent)
        panelParent->installEventFilter(this);
    // This is the default file chooser. The host can replace it through the hooks, and a
    // replacement receives the unconverted "|" filter.
    FHooks.ChooseFiles = [panelParent](const QString& filter) {
        return QFileDialog::getOpenFileNames(panelParent, QString(), QString(), DialogFilter(filter));
    };
}

TChatUpload::~TChatUpload()
{
    if (FPanelParent)
        FPanelParent->removeEventFilter(this);
    // The uploader is a child of this object and is deleted only after this body, in the QObject
    // destructor, so a running request is stopped here while the members still exist.
    FUploader->Stop();
}

bool TChatUpload::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FPanelParent && event->type() == QEvent::Resize)
        FPanel->move((FPanelParent->width() - PanelWidth) / 2, (FPanelParent->height() - PanelHeight) / 2);
    // The base class returns false, so the parent still handles its own resize.
    return QObject::eventFilter(watched, event);
}

bool TChatUpload::IsFileUploading() const
{
    // The three tests cover different moments: the last file has already left FQueue while its
    // request runs, and the panel may be hidden by HideUploadProgress() during an upload.
    // isHidden() is used because a shown panel inside a hidden window is not visible but still
    // counts.
    return !FQueue.isEmpty() || !FPanel->isHidden() || FRunning;
}

QString TChatUpload::UploadedFile(const QString& chatId) const
{
    // Announce() fills this for files that are not pictures; an unknown chat id gives an empty
    // path.
    return FUploaded.value(chatId);
}

void TChatUpload::AttachFiles()
{
    if (IsFileUploading()) {
        Toast(QStringLiteral("파일업로드 완료 후 진행하세요."));
        return;
    }
    const QStringList chosen =
        FHooks.ChooseFiles ? FHooks.ChooseFiles(UploadFilter(Settings().AllFiles)) : QStringList();
    // A cancelled dialog returns no paths and ends here without a message.
    if (chosen.isEmpty())
        return;
    if (TakeFiles(chosen))
        SendAnalyticsEvent(QStringLiteral("chat_func"), QStringLiteral("attach_file"), FState.RoomID());
}

void TChatUpload::DropFiles(const QStringList& paths)
{
    if (IsFileUploading()) {
        Toast(QStringLiteral("파일업로드 완료 후 진행하세요."));
        return;
    }
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Folders, links to elsewhere and anything else but a plain file stay out.
        if (!path.isEmpty() && info.isFile() && !info.isSymLink())
            files << info.absoluteFilePath();
    }
    // Entries that were filtered out are dropped silently; when nothing remains, nothing happens.
    if (!files.isEmpty())
        TakeFiles(files);
}

// The count and kind checks of a selection or drop, then the queue's own checks;
// false when the selection was refused before them.
bool TChatUpload::TakeFiles(const QStringList& paths)
{
    const bool allFiles = Settings().AllFiles;
    for (const QString& path : paths) {
        // One unsuitable file refuses the whole selection, so the paths queued before it are
        // removed too.
        if (!allFiles && !IsPictureOnlyName(path)) {
            FQueue.clear();
            ShowMessageDialog(QStringLiteral("이미지 파일만 전송가능합니다."), DialogButton(mbOK));
            return false;
        }
        FQueue << path;
    }
    // Both callers return early while an upload is under way, so FQueue was empty on entry and its
    // size is that of this selection.
    if (FQueue.size() > MaxUploadFiles) {
        FQueue.clear();
        Toast(QStringLiteral("파일은 한번에 %1개까지 전송가능합니다.").arg(MaxUploadFiles));
        return false;
    }
    // Several files need an existing room; a single file may go ahead, and Announce() then leaves
    // its message with the composer until the room exists.
    if (FQueue.size() > 1 && FState.RoomID().trimmed().isEmpty()) {
        FQueue.clear();
        Toast(QStringLiteral("멀티파일 전송은 대화 시작 후 가능합니다."));
        return false;
    }
    if (!FQueue.isEmpty())
        CheckUploadFiles();
    return true;
}

void TChatUpload::CheckUploadFiles()
{
    // The settings are read once, so all files of the selection are measured against the same
    // limits.
    const TUploadSettings settings = Settings();
    int pictures = 0;
    for (const QString& path : std::as_const(FQueue)) {
        const QString refusal = CheckUploadFile(path, settings);
        if (!refusal.isEmpty()) {
            // This empties FQueue while the loop is still over it, so the function must return
            // without touching path or the iteration again. The refusal text is a separate string
            // and stays valid.
            CancelFileUpload();
            ShowMessageDialog(refusal, DialogButton(mbOK), DialogOwner());
            return;
        }
        if (IsUploadPicture(path))
            ++pictures;
    }
    // The question comes up only for two or more pictures. FQueue is still filled while the dialog
    // is open, so IsFileUploading() turns away files dropped in the meantime.
    const bool bundle =
        pictures >= 2 &&
        ShowDialog(
            QStringLiteral("사진 묶어보내기"),
            QStringLiteral("여러장의 사진을 하나로 묶어 보낼 수 있습니다.\r\n사진을 묶어 보내시겠습니까?."),
            {}, DialogButton(mbYes) | DialogButton(mbNo), DialogOwner()) == mrYes;
    FBundle.clear();
    // FTaken restarts with the new queue, because the positions recorded below are compared with
    // it as files are taken.
    FTaken = 0;
    if (bundle) {
        // Pictures first, each group in the order the user chose.
        std::stable_partition(FQueue.begin(), FQueue.end(), IsUploadPicture);
        // Choosing a.txt, b.png and c.png gives the order b.png, c.png, a.txt, with bundle entries
        // for positions 0 and 1. Without the sort, other files would go out between the pictures
        // of a bundle.
        for (int position = 0; position < FQueue.size(); ++position) {
            if (IsUploadPicture(FQueue.at(position)))
                FBundle.append({position, QFileInfo(FQueue.at(position)).fileName(), false, {}});
        }
    }
    SetFileLabel(QString());
    FFileBar->setValue(0);
    FTotalBar->setRange(0, static_cast<int>(FQueue.size()));
    FTotalBar->setValue(0);
    ShowPanel();
    // An empty name tells FileUpload() to take the next file from the queue.
    FileUpload(QString());
}

void TChatUpload::FileUpload(const QString& fileName)
{
    if (!fileName.isEmpty() && (FRunning || !FQueue.isEmpty())) {
        // The uploader runs one request at a time: the handed-over file waits its turn.
        FQueue << fileName;
        // The total grows with the queue, so "2/3" becomes "2/4" when a file is handed over.
        FTotalBar->setMaximum(FTotalBar->maximum() + 1);
        return;
    }
    QString path = fileName;
    if (path.isEmpty()) {
        if (FQueue.isEmpty())
            return;
        path = FQueue.takeFirst();
        // Files leave the queue in order, so this count equals the position CheckUploadFiles()
        // stored for a bundled picture.
        FCurrentPosition = FTaken++;
        FTotalBar->setValue(FTotalBar->value() + 1);
    } else {
        // A file handed over directly has no queue position, and -1 matches no bundle entry.
        FCurrentPosition = -1;
        FTotalBar->setRange(0, 1);
        FTotalBar->setValue(1);
    }
    FCurrentFile = path;
    // The file name is filled in last, so a "%1" inside it is not mistaken for a placeholder.
    SetFileLabel(QStringLiteral("(%1/%2) %3")
                     .arg(FTotalBar->value())
                     .arg(FTotalBar->maximum())
                     .arg(QFileInfo(path).fileName()));
    // The room is recorded for each file as its upload starts; AnnounceRoomID() uses it for the
    // embedded view.
    FFileRoomID = FState.RoomID();

    // One uploader serves all files, so it is cleared before this file's fields are added.
    FUploader->BufferClear();
    FUploader->SetBlockMode(false);
    FUploader->SetMultiPartMode(true);
    FUploader->SetAutoHTTPEncode(true);
    FUploader->SetCharSet(QStringLiteral("UTF-8"));
    FUploader->SetURL(AddressConfig().FileUploadUrl());
    FUploader->AddData(QStringLiteral("userid"), FState.Rooms().UserID(),
                       QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    FUploader->AddFile(QStringLiteral("file"), path, QStringLiteral("application/octet-stream"));
    // Set before the request starts: if the end were signalled during RequestHTTPData(), setting
    // it afterwards would leave it true with nothing running.
    FRunning = true;
    // An invalid clock lets the first progress report of the new file through without waiting for
    // the interval.
    FProgressClock.invalidate();
    FUploader->RequestHTTPData();

    FFileBar->setValue(0);
    ShowPanel();
    FPanel->repaint();
}

void TChatUpload::UploadProgress(qint64 done, qint64 total)
{
    // An unknown or zero total would make the division below meaningless.
    if (total <= 0)
        return;
    // Reports within 33 ms of the last drawn one are skipped, except the final one with done equal
    // to total, so the bar still reaches 100.
    if (FProgressClock.isValid() && FProgressClock.elapsed() < ProgressInterval && done < total)
        return;
    FProgressClock.start();
    // 512 of 2048 bytes gives 25; dividing as double keeps the fraction until it is rounded.
    FFileBar->setValue(
        static_cast<int>(std::lround(static_cast<double>(done) / static_cast<double>(total) * 100)));
}

void TChatUpload::HttpUploaderEnd(bool success)
{
    FRunning = false;
    const QString file = FCurrentFile;
    // This is an index into FBundle as it is now. Removing an entry shifts those after it, so it
    // is looked up again for each answer.
    const int entry = BundleEntryAt(FCurrentPosition);
    try {
        // The answer's text is read only after a successful request; a failed request and a
        // refusing answer both leave this empty.
        const std::optional<TUploadAnswer> answer =
            success ? UploadAnswerOf(FUploader->ReturnStr()) : std::optional<TUploadAnswer>();
        if (!answer) {
            // The failed picture leaves the bundle before the message box opens, so if it was the
            // last one awaited, the others go out without waiting for the user.
            if (entry >= 0)
                BundleAnswered(entry, std::nullopt);
            ShowMessageDialog(UploadFailed + QStringLiteral("\r\n(") + QFileInfo(file).fileName() + u')',
                              DialogButton(mbOK));
        } else {
            FLastChatId = NewChatId();
            // A picture joins the bundle only if the server also calls it an image and there is a
            // room to announce it in; otherwise it is announced alone.
            if (entry >= 0 && answer->Type == u"image" && !AnnounceRoomID().trimmed().isEmpty()) {
                BundleAnswered(entry, answer);
            } else {
                // A bundled picture the server did not take as one leaves the bundle.
                if (entry >= 0)
                    BundleAnswered(entry, std::nullopt);
                Announce(*answer);
            }
        }
    } catch (const std::exception&) {
        // The queue goes on whatever one answer did.
    }
    // This runs after success and failure alike, so one bad file does not hold up those behind it.
    if (FQueue.isEmpty()) {
        FPanel->hide();
    } else {
        FFileBar->setValue(0);
        FileUpload(QString());
    }
}

// One file's message: to the room, or kept until the conversation's room exists.
void TChatUpload::Announce(const TUploadAnswer& answer)
{
    const QString userId = FState.Rooms().UserID();
    // The server's type decides between picture and file message here, not the file's extension.
    const bool picture = answer.Type == u"image";
    const TChatMessage message =
        picture ? PictureMessage(userId, FLastChatId, FState.UserName(), PictureAttachment(answer))
                : FileMessage(userId, FLastChatId, FState.UserName(), answer);
    // The local path is stored before the message goes out, so UploadedFile() can already answer
    // for its chat id.
    if (!picture)
        FUploaded.insert(FLastChatId, FCurrentFile);
    if (AnnounceRoomID().trimmed().isEmpty()) {
        FState.SetTempRoomID();
        // The empty room id makes the composer keep the message and ask for a room instead of
        // sending it.
        FComposer.SendMessage(message, QString());
        if (FHooks.ClearInput)
            FHooks.ClearInput();
        return;
    }
    Send(message, picture ? QStringLiteral("image") : QStringLiteral("file"));
}

// A bundled picture's answer, or its failure (no answer): once none waits, the
// pictures that arrived go out, one alone as a single picture.
void TChatUpload::BundleAnswered(int entry, const std::optional<TUploadAnswer>& answer)
{
    if (answer) {
        FBundle[entry].Answer = *answer;
        FBundle[entry].Uploaded = true;
    } else {
        // With three pictures of which the second fails, the entries left are the first and third,
        // and they go out once the third has arrived.
        FBundle.removeAt(entry);
    }
    // all_of() is also true for an empty list, so a bundle whose pictures all failed reaches
    // SendBundle(), which then sends nothing.
    if (std::all_of(FBundle.cbegin(), FBundle.cend(), [](const TBundleEntry& item) { return item.Uploaded; }))
        SendBundle();
}

void TChatUpload::SendBundle()
{
    QList<TUploadAnswer> pictures;
    for (const TBundleEntry& item : std::as_const(FBundle))
        pictures << item.Answer;
    // The answers are already copied, and clearing the bundle first means later files find no
    // entry in it.
    FBundle.clear();
    if (pictures.isEmpty())
        return;
    // A bundle reduced to one picture uses the ordinary picture attachment, without "contents" and
    // the counters.
    const QString attachment =
        pictures.size() == 1 ? PictureAttachment(pictures.first()) : BundleAttachment(pictures);
    Send(PictureMessage(FState.Rooms().UserID(), FLastChatId, FState.UserName(), attachment),
         QStringLiteral("image"));
}

void TChatUpload::Send(const TChatMessage& message, const QString& method)
{
    // The id is read once, so the message and its usage event name the same room.
    const QString roomId = AnnounceRoomID();
    FComposer.SendMessage(message, roomId);
    SendAnalyticsEvent(QStringLiteral("chat_msg_func"), method, roomId);
}

// The embedded view announces into the room the upload started in, so a room
// switch meanwhile cannot redirect the file.
QString TChatUpload::AnnounceRoomID() const
{
    return FState.Host() == TChatHost::Frame ? FFileRoomID : FState.RoomID();
}

// The bundle entry of a queue place; -1 when the place is in no bundle.
int TChatUpload::BundleEntryAt(int position) const
{
    if (position < 0)
        return -1;
    for (int index = 0; index < FBundle.size(); ++index) {
        // The stored position is compared, not the index, because failed pictures are removed and
        // the two drift apart.
        if (FBundle.at(index).Position == position)
            return index;
    }
    return -1;
}

void TChatUpload::CancelUpload()
{
    FUploader->Stop();
    // CancelFileUpload() does not touch this flag; left true, it would make IsFileUploading()
    // refuse the next selection.
    FRunning = false;
    CancelFileUpload();
}

void TChatUpload::CancelFileUpload()
{
    FPanel->hide();
    FQueue.clear();
    // Pictures that were uploaded but still waited for the rest of their bundle are dropped here
    // without a message; files already announced stay sent.
    FBundle.clear();
}

void TChatUpload::HideUploadProgress()
{
    // Only the panel goes: the request and the queue carry on, and FileUpload() shows the panel
    // again for the next file.
    FPanel->hide();
}

void TChatUpload::SetFileLabel(const QString& text)
{
    // A text wider than the label ends in an ellipsis, and the tooltip keeps the full text.
    FFileLabel->setText(FFileLabel->fontMetrics().elidedText(text, Qt::ElideRight, FFileLabel->width()));
    FFileLabel->setToolTip(text);
}

void TChatUpload::ShowPanel()
{
    // The event filter moves the panel only when the parent is resized, so it is also placed each
    // time it is shown.
    if (FPanelParent)
        FPanel->move((FPanelParent->width() - PanelWidth) / 2, (FPanelParent->height() - PanelHeight) / 2);
    FPanel->show();
    // Raised so that sibling widgets of the chat view do not cover it.
    FPanel->raise();
}

void TChatUpload::Toast(const QString& text) const
{
    if (FHooks.Toast)
        FHooks.Toast(text, ToastMs);
}

QWidget* TChatUpload::DialogOwner() const
{
    // The host's hook takes precedence, even if it returns null; the panel's parent is used only
    // when no hook is set.
    return FHooks.DialogOwner ? FHooks.DialogOwner() : FPanelParent;
}

TUploadSettings TChatUpload::Settings() const
{
    // Read from the hook on each call, so a changed server setting applies from the next selection
    // on.
    return UploadSettingsOf(FState.Hooks().ServerConfig);
}
