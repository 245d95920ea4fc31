/*
 * Erases the program's local data and deletes notes at sign-out. WipeFolder and removeEntry call
 * each other to empty a tree from the inside out, and WipeFile overwrites a file twice before
 * removing it; each wipe first checks that its path lies inside the data root. WipeLocalData
 * closes the note store and the photo cache before wiping their files. At sign-out two settings
 * decide between keeping the notes, deleting them and asking in a dialog, which can change those
 * settings.
 */
#include "untLocalDataWipe.h"

#include "VqButton.h"
#include "VqUtils.h"
#include "untPhotoControl.h"
#include "untProgramServices.h"
#include "untProperties.h"
#include "untVqLogger.h"

#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace {

QString canonicalRoot()
{
    const QString root = QFileInfo(GetDataRoot()).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist; the cleaned path then serves
    // for the comparison.
    return root.isEmpty() ? QDir::cleanPath(GetDataRoot()) : root;
}

// The path as it lies on disk, links of its parent folders resolved but not the
// entry itself, so a link inside the root is judged by where it stands.
QString locationOf(const QString& path)
{
    // cleanPath folds ".." first, so "/d/root/a/../../x" is judged as "/d/x". It also drops a
    // trailing slash, which would leave fileName() empty.
    const QFileInfo info(QDir::cleanPath(path));
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    return parent.isEmpty() ? QString() : parent + u'/' + info.fileName();
}

void removeEntry(const QFileInfo& entry)
{
    // This test must come before isDir, which is also true for a link to a folder.
    if (entry.isSymLink()) {
        QFile::remove(entry.absoluteFilePath()); // the link, never what it points at
        return;
    }
    if (entry.isDir()) {
        WipeFolder(entry.absoluteFilePath());
        return;
    }
    // A read-only file could not be opened for overwriting.
    QFile::setPermissions(entry.absoluteFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    WipeFile(entry.absoluteFilePath());
}

QFileInfoList entriesOf(const QString& folder)
{
    // An entry missing from this list would stay behind and make rmdir fail. The dot entries must
    // be left out, or the recursion would climb to the parent.
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::NoSort);
}

bool refuses(const QString& folder)
{
    if (folder.isEmpty() || QFileInfo(folder).isSymLink() || !IsInsideDataRoot(folder)) {
        Logger().e(QStringLiteral("wipe refused outside the data folder: %1").arg(folder));
        return true;
    }
    return false;
}

} // namespace

bool IsInsideDataRoot(const QString& path)
{
    const QString root = canonicalRoot();
    const QString location = locationOf(path);
    // The added slash keeps "/d/root2" from passing as part of "/d/root". The root itself does not
    // count as inside.
    return !location.isEmpty() && location != root && location.startsWith(root + u'/');
}

void OverwriteFile(const QString& file)
{
    QFile target(file);
    // ReadWrite does not truncate, so the writes land on the old bytes. It would create a missing
    // file, hence the exists test.
    if (!target.exists() || !target.open(QIODevice::ReadWrite))
        return;
    const QByteArray block(WipeBlockSize, WipeFillByte);
    // A file of 2500 bytes gets blocks of 1024, 1024 and 452, so its size does not grow.
    for (qint64 left = target.size(); left > 0; left -= WipeBlockSize)
        target.write(block.constData(), std::min(left, WipeBlockSize));
    target.flush();
}

void WipeFile(const QString& file)
{
    const QFileInfo info(file);
    // A missing file is passed over silently, so callers may name files that exist only at times.
    if (!info.exists() || info.isSymLink() || !IsInsideDataRoot(file))
        return;
    OverwriteFile(file);
    OverwriteFile(file);
    QFile::remove(file);
}

void WipeFolder(const QString& folder)
{
    if (refuses(folder))
        return;
    for (const QFileInfo& entry : entriesOf(folder))
        removeEntry(entry);
    // rmdir removes only an empty folder; if an entry could not be removed, the folder stays.
    QDir().rmdir(folder);
}

bool WipeSubfolders(const QString& folder)
{
    if (refuses(folder))
        return false;
    for (const QFileInfo& entry : entriesOf(folder)) {
        if (entry.isDir() || entry.isSymLink())
            removeEntry(entry);
    }
    return QDir().rmdir(folder);
}

void WipeLocalData(INoteWindows& notes, TPhotoControl* photos)
{
    const QString root = GetDataRoot();
    try {
        notes.CloseNoteStore();
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("WipeLocalData"), error);
    }
    WipeSubfolders(root + QStringLiteral("/udata"));
    WipeFolder(root + QStringLiteral("/temp"));
    WipeFolder(root + QStringLiteral("/logs"));
    // The database files lie directly in udata, where WipeSubfolders leaves plain files alone.
    // They are wiped only once the cache has closed them.
    if (photos)
        photos->CloseCacheDB();
    WipeFile(root + QStringLiteral("/udata/profiledata.adb"));
    // SQLite keeps pages of the database in its journal and wal files, so these companions are
    // wiped as well.
    WipeFile(root + QStringLiteral("/udata/profiledata.adb-journal"));
    WipeFile(root + QStringLiteral("/udata/profiledata.adb-wal"));
    WipeFile(root + QStringLiteral("/udata/profiledata.adb-shm"));
    if (photos)
        photos->OpenCacheDB(true);
}

void DeleteNotesOnLogout(INoteWindows& notes, QWidget* owner)
{
    try {
        TPropertyMsg& msg = Properties().Data.Msg;
        // With LogoutDeleteMsg off nothing is deleted. With it on, LogoutDeleteMsgNotCheck deletes
        // without asking; otherwise the dialog decides.
        if (!msg.LogoutDeleteMsg)
            return;
        if (msg.LogoutDeleteMsgNotCheck) {
            notes.DeleteAllNotes();
            notes.ReloadNoteBox();
            return;
        }
        // Shown modally: sign-out goes on once the dialog has closed (it frees itself).
        QPointer<TfmLogoutMsgDlg> dialog = new TfmLogoutMsgDlg(notes, owner);
        QEventLoop loop;
        // This relies on WA_DeleteOnClose: a dialog that was only hidden would leave the loop
        // running.
        QObject::connect(dialog.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->ShowOwner(owner, fdCenter);
        loop.exec();
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("DeleteNotesOnLogout"), error);
    }
}

void CloseNoteWindows(INoteWindows& notes)
{
    CloseAllRecvNoteWindows();
    notes.CloseNewNoteIcon();
}

TfmLogoutMsgDlg::TfmLogoutMsgDlg(INoteWindows& notes, QWidget* owner)
    : TZOLForm(owner, TFormBorderStyle::Dialog), FNotes(notes)
{
    setWindowTitle(QStringLiteral("확인"));
    auto* fields = new QVBoxLayout;
    fields->setContentsMargins(20, 16, 20, 16);
    auto* title = new QLabel(QStringLiteral("프로필"), ClientArea());
    title->setObjectName(QStringLiteral("lblTitle"));
    fields->addWidget(title);
    fields->addWidget(new QLabel(QStringLiteral("송/수신 쪽지를 삭제하시겠습니까?"), ClientArea()));
    fields->addWidget(new QLabel(QStringLiteral("(보호된 쪽지는 삭제되지 않습니다.)"), ClientArea()));
    chkNotAsk = new QCheckBox(QStringLiteral("다음부터 묻지 않기"), ClientArea());
    fields->addWidget(chkNotAsk);
    TVqButton* no =
        NewColorButton(ClientArea(), "btnNo", QStringLiteral("아니오"), 0xDDDDDD, QColor(0xA9, 0xA9, 0xA9));
    TVqButton* yes = NewColorButton(ClientArea(), "btnOK", QStringLiteral("확인"), 0x825846, Qt::white);
    for (TVqButton* button : {no, yes})
        button->setFixedHeight(40);
    SetFieldsAndButtons(fields, {no, yes});
    connect(no, &TVqButton::OnClick, this, &TfmLogoutMsgDlg::Decline);
    connect(yes, &TVqButton::OnClick, this, &TfmLogoutMsgDlg::Confirm);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(300, 180);
}

void TfmLogoutMsgDlg::Confirm()
{
    FNotes.DeleteAllNotes();
    FNotes.ReloadNoteBox();
    if (chkNotAsk->isChecked()) {
        Properties().WriteFlag(Settings::LogoutDeleteMsgCheck.Key, true);
        // DeleteNotesOnLogout reads this copy in memory, so it is set along with the written flag;
        // the next sign-out deletes without asking.
        Properties().Data.Msg.LogoutDeleteMsgNotCheck = true;
    }
    close();
}

void TfmLogoutMsgDlg::Decline()
{
    // Here the ticked box switches the deletion itself off, so later sign-outs keep the notes and
    // do not ask.
    if (chkNotAsk->isChecked()) {
        Properties().WriteFlag(Settings::LogoutDeleteMsg.Key, false);
        Properties().Data.Msg.LogoutDeleteMsg = false;
    }
    close();
}
