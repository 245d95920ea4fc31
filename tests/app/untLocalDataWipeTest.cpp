/*
 * Checks how local data is removed from disk: overwriting a file, wiping folders, the full wipe,
 * and deleting notes at sign-out. The fixture points QIRRA_HOME at a data folder inside a
 * temporary one and restores the old value afterwards. A test creates files there, runs a wipe and
 * looks at what is left, while a fake windows object records the calls made to it.
 */
#include "untLocalDataWipe.h"
#include "ProgramServiceFakes.h"
#include "untPhotoControl.h"
#include "untProperties.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class LocalDataWipe : public testing::Test
{
protected:
    LocalDataWipe() : FOldHome(qgetenv("QIRRA_HOME"))
    {
        qputenv("QIRRA_HOME", Root.filePath(QStringLiteral("data")).toUtf8());
        QDir().mkpath(Data());
    }
    ~LocalDataWipe() override { qputenv("QIRRA_HOME", FOldHome); }

    QString Data() const { return Root.filePath(QStringLiteral("data")); }
    // Creates missing folders, writes size bytes of x and returns the full path. The file goes
    // below the data folder unless a base is given.
    QString Write(const QString& relative, qint64 size, const QString& base = QString())
    {
        const QString path = (base.isEmpty() ? Data() : base) + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return path;
    }
    // A file that is missing or cannot be opened reads as empty, so only a comparison with
    // non-empty content shows that it is still there.
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Files below the data folder this process still holds open after they were deleted.
    QStringList OpenDeletedFiles() const
    {
        QStringList files;
        // The entries under /proc/self/fd name resolved paths, so the prefix must be resolved too,
        // or a temporary folder reached through a link would never match.
        const QString data = QFileInfo(Data()).canonicalFilePath();
        std::error_code error;
        // With the error code, a missing /proc/self/fd gives an empty loop instead of an
        // exception.
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
            const QString target =
                QString::fromStdString(std::filesystem::read_symlink(fd.path(), error).string());
            // Linux adds this suffix to the target of an open file that has been deleted.
            if (target.startsWith(data) && target.endsWith(QStringLiteral(" (deleted)")))
                files.append(target);
        }
        return files;
    }

    QTemporaryDir Root;

private:
    QByteArray FOldHome;
};

} // namespace

TEST_F(LocalDataWipe, OverwritesWithZeroDigitsInBlocksUpToTheLength)
{
    // A block size such as 1024 does not divide 2,500, so the last block is a short one; the file
    // must keep its exact length.
    const QString file = Write(QStringLiteral("temp/a.bin"), 2500);
    OverwriteFile(file);
    EXPECT_EQ(Read(file), QByteArray(2500, '0'));
    const QString readOnly = Write(QStringLiteral("udata/U1/chat.db"), 10);
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    WipeFolder(Data() + QStringLiteral("/udata/U1"));
    EXPECT_FALSE(QFile::exists(readOnly));
    EXPECT_FALSE(QDir(Data() + QStringLiteral("/udata/U1")).exists());
}

TEST_F(LocalDataWipe, RefusesEverythingOutsideTheDataFolder)
{
    const QString outside = Write(QStringLiteral("keep.txt"), 5, Root.filePath(QStringLiteral("elsewhere")));
    const QString outsideFolder = QFileInfo(outside).absolutePath();
    WipeFolder(outsideFolder);
    WipeFolder(Data()); // the data folder itself is never wiped whole
    WipeFolder(QString());
    // As text this path starts with the data folder, yet it leads out of it, so comparing prefixes
    // alone would let it through.
    WipeFolder(Data() + QStringLiteral("/../elsewhere"));
    EXPECT_EQ(Read(outside), QByteArray(5, 'x'));
    EXPECT_TRUE(QDir(Data()).exists());

    // A link inside the data folder pointing outside: the link goes, the target stays.
    QDir().mkpath(Data() + QStringLiteral("/udata/U2"));
    // One link to a folder and one to a file, since following the first could delete outside files
    // and writing through the second could overwrite one.
    ASSERT_TRUE(QFile::link(outsideFolder, Data() + QStringLiteral("/udata/U2/link")));
    ASSERT_TRUE(QFile::link(outside, Data() + QStringLiteral("/udata/U2/file-link")));
    WipeFolder(Data() + QStringLiteral("/udata/U2/link")); // called on the link itself: refused
    WipeSubfolders(Data() + QStringLiteral("/udata"));
    EXPECT_FALSE(QFileInfo::exists(Data() + QStringLiteral("/udata/U2")));
    EXPECT_EQ(Read(outside), QByteArray(5, 'x'));
}

TEST_F(LocalDataWipe, WipeKeepsTheMainSettingsFileAndTakesEveryAccount)
{
    // Size 0 serves only to create the folder and get the path; the helper can write nothing but
    // x, so the real content follows.
    const QString config = Write(QStringLiteral("udata/config.ini"), 0);
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[ACCOUNT]\nUSERID=demo01\n");
    file.close();
    Write(QStringLiteral("udata/EB3D8475A5B6C632EBEC7F764699957B/chatdata/r-1001.db"), 100);
    Write(QStringLiteral("udata/profiledata.adb"), 100);
    Write(QStringLiteral("temp/advrts/a1.png"), 100);
    Write(QStringLiteral("logs/2026/2026-12-17/2026-12-17_client.txt"), 100);
    TFakeWindows notes;
    WipeLocalData(notes, nullptr);
    EXPECT_EQ(Read(config), QByteArray("[ACCOUNT]\nUSERID=demo01\n"));
    EXPECT_EQ(QDir(Data() + QStringLiteral("/udata")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("config.ini")});
    EXPECT_FALSE(QDir(Data() + QStringLiteral("/temp")).exists());
    EXPECT_FALSE(QDir(Data() + QStringLiteral("/logs")).exists());
    EXPECT_EQ(notes.Calls, QStringList{QStringLiteral("close note store")});
}

// The photo cache lets go of its store while the wipe overwrites and deletes
// it, and answers from a new, empty store after.
TEST_F(LocalDataWipe, ThePhotoCacheLetsGoOfItsStoreForTheWipeAndServesAgainAfter)
{
    TPhotoControl photos;
    photos.OpenCacheDB(true);
    const QString store = Data() + QStringLiteral("/udata/profiledata.adb");
    ASSERT_TRUE(QFile::exists(store));
    QImage photo;
    EXPECT_EQ(photos.GetUserPhoto(QStringLiteral("demo01"), photo), psDownloadWait);
    TFakeWindows notes;
    WipeLocalData(notes, &photos);

    // A deleted file that is still open would be listed here, meaning the cache had not closed its
    // store before the wipe deleted it.
    const QStringList stillOpen = OpenDeletedFiles();
    EXPECT_TRUE(stillOpen.isEmpty()) << stillOpen.join(u' ').toStdString();
    ASSERT_TRUE(QFile::exists(store));
    // Only an open store queues a download for a photo it lacks.
    EXPECT_EQ(photos.GetUserPhoto(QStringLiteral("demo02"), photo), psDownloadWait);
    // Asks for demo02 because demo01 was already requested before the wipe and would not show that
    // the new store is open.
    EXPECT_TRUE(photos.RequestList().Contains(QStringLiteral("demo02")));
}

TEST_F(LocalDataWipe, SignOutAsksBeforeDeletingNotesUntilToldNotTo)
{
    Properties().SetUserID(QStringLiteral("demo01"));
    TPropertyMsg& msg = Properties().Data.Msg;
    TFakeWindows notes;
    const auto deletions = [&notes] { return notes.Calls.count(QStringLiteral("delete notes")); };

    msg.LogoutDeleteMsg = false;
    DeleteNotesOnLogout(notes, nullptr);
    EXPECT_EQ(deletions(), 0);

    msg.LogoutDeleteMsg = true;
    msg.LogoutDeleteMsgNotCheck = false;
    // Must be queued before the call below, which waits in the dialog: the timer fires in the
    // dialog's event loop, ticks the box and confirms.
    QTimer::singleShot(0, [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<TfmLogoutMsgDlg*>(window); dialog && dialog->isVisible()) {
                dialog->DontAskAgain()->setChecked(true);
                dialog->Confirm();
            }
        }
    });
    DeleteNotesOnLogout(notes, nullptr);
    EXPECT_EQ(deletions(), 1);
    EXPECT_TRUE(msg.LogoutDeleteMsgNotCheck);
    EXPECT_TRUE(Properties().Read(Settings::LogoutDeleteMsgCheck));

    // No timer is queued this time, so a dialog would leave the test waiting.
    DeleteNotesOnLogout(notes, nullptr); // never asks again
    EXPECT_EQ(deletions(), 2);
    // Calls add up over the whole test: one reload for each of the two deletions, and none from
    // the first sign-out, where deleting was off.
    EXPECT_EQ(notes.Calls.count(QStringLiteral("reload note box")), 2);
    // The properties outlive this test, so the changed settings and the user are reset for the
    // tests that follow.
    msg.Init();
    Properties().SetUserID(QString());
}
