/*
 * Fetches the file of a chat message over HTTP and saves it to disk. The two save methods settle a
 * target path and pass it to DownloadChatFile, which sets up the request and shows the panel;
 * progress signals then move the bar, and the end signal hides the panel, tells the user and
 * records the path. The panel's hidden flag doubles as the busy flag, so showing or hiding it
 * elsewhere would change which saves are accepted. DownloadChatFile does not test that flag
 * itself; its callers do.
 */
#include "untChatDownload.h"

#include "ShellKnownPath.h"
#include "VqHTTP.h"
#include "VqUtils.h"
#include "untAddressConfig.h"
#include "untChatFileNames.h"
#include "untChatHandler.h"
#include "untChatRoomState.h"
#include "untMessageDialogs.h"
#include "untProductInfo.h"
#include "untToast.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const QString BusyText = QStringLiteral("파일을 다운로드 중입니다.\r\n\r\n완료 후 다시 시도해 주세요.");
const QString NotFoundText = QStringLiteral(
    "파일을 다운로드할 수 없습니다.\r\n파일을 서버에서 찾을 수 없거나, 유효기간이 종료되었습니다.");
const QString FailedText = QStringLiteral("파일을 다운로드할 수 없습니다.");
const QString DoneText = QStringLiteral("파일을 다운로드하였습니다.");

QString askSavePath(QWidget& view, const QString& proposedName, const QString& defaultExt)
{
    QFileDialog dialog(&view);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("All Files (*.*)"));
    // Added when the user types a name without an extension.
    dialog.setDefaultSuffix(defaultExt);
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString DefaultSaveFolder()
{
    QString documents = TShellKnownPath::GetFolderPath(TKnownFolder::Documents);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return documents + u'/' + ProductName() + QStringLiteral(" 받은 파일");
}

QString SafeSaveName(const QString& orgFile)
{
    if (IsPlainFileName(orgFile))
        return orgFile;
    // The later of the two separators wins: in a/b\c.txt they stand at 1 and 3, so the part from 4
    // on, c.txt, is kept. With neither, both searches give -1 and the whole name goes on to be
    // cleaned.
    const qsizetype cut = std::max(orgFile.lastIndexOf(u'/'), orgFile.lastIndexOf(u'\\'));
    const QString lastPart = DisplayFileName(orgFile.mid(cut + 1));
    return IsPlainFileName(lastPart) ? lastPart : QStringLiteral("받은 파일");
}

// The view is the parent and so deletes this object with its other children, which keeps the FView
// reference valid for as long as the object lives.
TChatDownload::TChatDownload(TChatRoomState& state, QWidget& view)
    : QObject(&view), FState(state), FView(view), pnlDownProgress(new QFrame(&view)),
      lblDownProgress(new QLabel(QStringLiteral("파일을 다운로드 중입니다."), pnlDownProgress)),
      ProgressBarDownload(new QProgressBar(pnlDownProgress)), HttpDownloader(new TVqHTTP(this))
{
    pnlDownProgress->setObjectName(QStringLiteral("pnlDownProgress"));
    pnlDownProgress->setFixedSize(250, 80);
    pnlDownProgress->setAutoFillBackground(true);
    pnlDownProgress->setFrameShape(QFrame::Box);
    // Hidden explicitly, because IsDownloading reads this flag and must start out false.
    pnlDownProgress->hide();
    lblDownProgress->setAlignment(Qt::AlignCenter);
    ProgressBarDownload->setRange(0, 100);
    ProgressBarDownload->setTextVisible(false);
    auto* layout = new QVBoxLayout(pnlDownProgress);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(lblDownProgress);
    layout->addWidget(ProgressBarDownload);

    FHooks.Toast = [this](const QString& text, int ms) { Toast::MakeText(text, &FView, ms); };
    FHooks.ChooseSavePath = [this](const QString& proposedName, const QString& defaultExt) {
        return askSavePath(FView, proposedName, defaultExt);
    };

    connect(HttpDownloader, &TVqHTTP::OnProgress, this, &TChatDownload::DownloadProgress);
    connect(HttpDownloader, &TVqHTTP::OnEnd, this, &TChatDownload::HttpDownloaderEnd);
    FView.installEventFilter(this);
}

TChatDownload::~TChatDownload()
{
    FView.removeEventFilter(this);
}

QWidget& TChatDownload::Panel() const
{
    return *pnlDownProgress;
}

bool TChatDownload::IsDownloading() const
{
    // isVisible() would also turn false when the view itself is hidden, and a second save could
    // then start during a running download. isHidden() reports just the panel's own state.
    return !pnlDownProgress->isHidden();
}

// The dialog has no owner: it may come while the view is going away.
bool TChatDownload::refuseWhileBusy() const
{
    if (!IsDownloading())
        return false;
    // The caller must stop when this returns true; the user has been told by then.
    ShowMessageDialog(BusyText);
    return true;
}

void TChatDownload::SaveChatFile(const QString& serverFile, const QString& orgFile, const QString& chatId)
{
    if (refuseWhileBusy())
        return;
    const QString folder = DefaultSaveFolder();
    const QString target = folder + u'/' + SafeSaveName(orgFile);
    const QFileInfo existing(target);
    // A dangling link counts as taken too: writing would follow it.
    if (!MakePrivateFolder(folder) || existing.exists() || existing.isSymLink()) {
        // A folder that cannot be made or a name already taken is not an error: the user chooses
        // the place instead, and nothing is overwritten unasked.
        SaveChatFileAs(serverFile, orgFile, chatId);
        return;
    }
    DownloadChatFile(HTTPEncode(serverFile), target, chatId);
}

void TChatDownload::SaveChatFileAs(const QString& serverFile, const QString& orgFile, const QString& chatId)
{
    if (refuseWhileBusy() || !FHooks.ChooseSavePath)
        return;
    const QString name = SafeSaveName(orgFile);
    // The default extension is the part after the last dot: report.pdf gives pdf, and a name
    // without a dot gives an empty one.
    const QString path = FHooks.ChooseSavePath(name, QFileInfo(name).suffix());
    if (path.isEmpty())
        return;
    DownloadChatFile(HTTPEncode(serverFile), path, chatId);
}

void TChatDownload::DownloadChatFile(const QString& encodedServerFile, const QString& path,
                                     const QString& chatId)
{
    HttpDownloader->BufferClear();
    HttpDownloader->SetMethod(QStringLiteral("GET"));
    HttpDownloader->SetAutoHTTPEncode(true);
    // The request runs without blocking; its outcome arrives through the OnProgress and OnEnd
    // signals connected in the constructor.
    HttpDownloader->SetBlockMode(false);
    HttpDownloader->SetDownFileMode(true);
    HttpDownloader->SetDownFileName(path);
    HttpDownloader->SetURL(AddressConfig().FileDownloadUrl() +
                           QStringLiteral("?type=1&savefile=&serverfile=") + encodedServerFile);
    HttpDownloader->RequestHTTPData();
    // The message id stays with the downloader as its tag, and HttpDownloaderEnd reads it back to
    // know which message the file belongs to.
    HttpDownloader->SetTagStr(chatId);

    ProgressBarDownload->setValue(0);
    // An invalid timer lets the first progress report paint at once instead of waiting out the
    // interval.
    FLastProgressPaint.invalidate();
    CenterPanel();
    pnlDownProgress->show();
    pnlDownProgress->raise();
}

void TChatDownload::CenterPanel()
{
    const QRect client = FView.contentsRect();
    // In a client area of 400 by 600 at (0, 0) the 250 by 80 panel goes to (75, 260). A narrower
    // view gives a negative offset, so the panel overhangs both sides equally.
    pnlDownProgress->move(client.left() + (client.width() - pnlDownProgress->width()) / 2,
                          client.top() + (client.height() - pnlDownProgress->height()) / 2);
}

bool TChatDownload::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &FView && event->type() == QEvent::Resize)
        CenterPanel();
    // The event is passed on, so the view still handles its own resize.
    return QObject::eventFilter(watched, event);
}

void TChatDownload::DownloadProgress(qint64 done, qint64 total)
{
    // Without a known total there is no percentage, and zero would be divided by; the bar stays
    // where it is.
    if (total <= 0)
        return;
    // Rounded to the nearest whole: 1500 of 4000 bytes is 37.5 and shows as 38.
    const int percent = int(std::lround(double(done) * 100.0 / double(total)));
    if (percent == ProgressBarDownload->value())
        return;
    // A fast body brings thousands of blocks a second; the bar needs a few.
    constexpr qint64 interval = 1000 / ProgressPaintsPerSecond;
    // The interval is 1000 / 30 = 33 ms. A skipped value is no loss, since a later report carries
    // a newer one, and 100 is let through so the bar can finish.
    if (percent < 100 && FLastProgressPaint.isValid() && FLastProgressPaint.elapsed() < interval)
        return;
    FLastProgressPaint.start();
    ProgressBarDownload->setValue(percent);
}

void TChatDownload::HttpDownloaderEnd(bool success)
{
    // Hiding comes first on both outcomes, so the next save is no longer refused as busy.
    pnlDownProgress->hide();
    if (!success) {
        if (FHooks.Toast)
            FHooks.Toast(HttpDownloader->StatusCode() == u"404" ? NotFoundText : FailedText, 2000);
        return;
    }
    if (FHooks.Toast)
        FHooks.Toast(DoneText, 1000);
    const QString chatId = HttpDownloader->TagStr();
    const QString path = HttpDownloader->DownFileName();
    // Without a message id the file stays saved, but no message can be given its path.
    if (chatId.isEmpty())
        return;
    // The store is written before the hook runs, so a view that reacts to the hook finds the path
    // already recorded.
    if (TChatHandler* store = FState.ChatHandler())
        store->SetSaveFile(chatId, path);
    if (FHooks.SavedFile)
        FHooks.SavedFile(chatId, path);
}
