/*
 * Checks the permission bits of what the program creates or opens: settings, databases, logs,
 * downloads and folders. The fixture deliberately sets a permissive umask and widens the data
 * root, so owner-only modes can come only from the code under test. One test starts with nothing
 * in place, the other with files and folders that are already too open, and both compare the modes
 * found on disk afterwards.
 */
#include "VqHTTP.h"
#include "VqUtils.h"
#include "untIniFile.h"
#include "untSqlStore.h"
#include "untVqLogger.h"

#include "DataRootGuard.h"
#include "EventWait.h"
#include "HttpStub.h"
#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

// Everything the program makes below the data root is its user's alone
// (folders 0700, files 0600) even under a umask that lets others read.

namespace {

// lstat reports on a link itself and not on its target. A missing path gives -1, which matches no
// expected mode, so an absent file fails the check as well. The mask keeps the set-id and sticky
// bits, which therefore have to be clear.
int modeOf(const QString& path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

class PrivateFiles : public testing::Test
{
protected:
    // Members are built in declaration order, so Root exists before the umask changes and can be
    // widened here. The old mask is kept because umask holds for the whole process and would
    // otherwise leak into other tests.
    PrivateFiles() : FOldMask(::umask(022)) { chmod(Root.Path(), 0755); }
    ~PrivateFiles() override { ::umask(FOldMask); }

    // Stops the test's setup from passing unnoticed when a mode could not be set. The assertion
    // leaves only this helper, so the test itself goes on, marked as failed.
    static void chmod(const QString& path, mode_t mode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << qPrintable(path);
    }

    // Paths are relative to the data root, and the empty one is the root itself.
    void expectModes(const std::initializer_list<std::pair<const char*, int>>& modes) const
    {
        for (const auto& [path, mode] : modes) {
            const int actual = modeOf(Root.Path() + QString::fromUtf8(path));
            EXPECT_EQ(actual, mode) << path << " is " << std::oct << actual;
        }
    }

    DataRootGuard Root;

private:
    mode_t FOldMask;
};

bool download(const QString& url, const QString& target)
{
    TVqHTTP http;
    http.SetMethod(QStringLiteral("GET"));
    http.SetURL(url);
    http.SetDownFileName(target);
    // Stays empty until the request ends, which keeps a timeout apart from a reported failure;
    // both return false.
    std::optional<bool> ended;
    QObject::connect(&http, &TVqHTTP::OnEnd, [&ended](bool success) { ended = success; });
    http.RequestHTTPData();
    return WaitUntil([&ended] { return ended.has_value(); }) && *ended;
}

} // namespace

TEST_F(PrivateFiles, NewFilesAndFoldersAreOwnerOnly)
{
    const QString udata = Root.Path() + QStringLiteral("/udata");
    ASSERT_TRUE(TIniFile(udata + QStringLiteral("/config.ini"))
                    .WriteString(QStringLiteral("Main"), QStringLiteral("Password"), QStringLiteral("kept")));
    ASSERT_TRUE(MakePrivateFolder(Root.Path() + QStringLiteral("/temp/a/b")));
    HttpStub stub;
    stub.SetReply({200, "picture"});
    // The download's temporary file becomes the target, so the target shows its mode.
    ASSERT_TRUE(download(stub.Url(QStringLiteral("/p.png")), Root.Path() + QStringLiteral("/temp/p.png")));
    // The chat store's owner makes its folder with the umask; the store narrows it.
    QDir().mkpath(udata + QStringLiteral("/U1/chatdata"));
    TSqlStore store;
    store.Open(udata + QStringLiteral("/U1/chatdata/chat.adb"), QByteArray());
    // In this mode SQLite keeps -wal and -shm files beside the database, and creating the table
    // makes sure they are in use. They normally vanish when the last connection closes, so the
    // store has to stay open until the modes are compared.
    store.Exec("PRAGMA journal_mode = WAL");
    store.Exec("CREATE TABLE T (X)");
    TVqLogger log;
    log.SetDir(Root.Path() + QStringLiteral("/logs"));
    log.e(QStringLiteral("a line"));
    const QString logFile = log.FileNameFor(QDateTime::currentDateTime());
    EXPECT_EQ(modeOf(logFile), 0600);
    EXPECT_EQ(modeOf(QFileInfo(logFile).path()), 0700);
    expectModes({
        {"", 0700},
        {"/udata", 0700},
        {"/udata/config.ini", 0600},
        {"/temp", 0700},
        {"/temp/a/b", 0700},
        {"/temp/p.png", 0600},
        {"/udata/U1", 0700},
        {"/udata/U1/chatdata", 0700},
        {"/udata/U1/chatdata/chat.adb", 0600},
        {"/udata/U1/chatdata/chat.adb-wal", 0600},
        {"/udata/U1/chatdata/chat.adb-shm", 0600},
    });
}

TEST_F(PrivateFiles, ExistingFilesAndFoldersAreNarrowedOnOpen)
{
    WriteTestFile(Root.Path() + QStringLiteral("/udata/config.ini"), "[Main]\nPassword=kept\n");
    WriteTestFile(Root.Path() + QStringLiteral("/udata/photo.db"), QByteArray()); // an empty store
    // The modes are set explicitly after writing, so the starting point is too open whatever the
    // helper or the umask produced.
    chmod(Root.Path() + QStringLiteral("/udata"), 0755);
    chmod(Root.Path() + QStringLiteral("/udata/config.ini"), 0644);
    chmod(Root.Path() + QStringLiteral("/udata/photo.db"), 0644);
    QTemporaryDir outside;
    chmod(outside.path(), 0755);

    ASSERT_TRUE(TIniFile(Root.Path() + QStringLiteral("/udata/config.ini"))
                    .WriteString(QStringLiteral("Main"), QStringLiteral("AutoLogin"), QStringLiteral("1")));
    TSqlStore store;
    store.Open(Root.Path() + QStringLiteral("/udata/photo.db"), QByteArray());
    TVqLogger log;
    log.SetDir(Root.Path() + QStringLiteral("/logs"));
    const QString logFile = log.FileNameFor(QDateTime::currentDateTime());
    // The log file is made beforehand with mode 0644, so the next log call has to narrow an
    // existing file and not just create a new one correctly.
    WriteTestFile(logFile, "an older line\n");
    chmod(logFile, 0644);
    log.e(QStringLiteral("a line"));
    EXPECT_EQ(modeOf(logFile), 0600);
    // The parent lies outside the data root with mode 0755, so this one call shows both rules: the
    // new folder becomes 0700 and the parent stays unchanged.
    ASSERT_TRUE(MakePrivateFolder(outside.filePath(QStringLiteral("new"))));
    expectModes({
        {"/udata", 0700},
        {"/udata/config.ini", 0600},
        {"/udata/photo.db", 0600},
    });
    // Outside the data root only what is made is private; an existing folder is left as it is.
    EXPECT_EQ(modeOf(outside.path()), 0755);
    EXPECT_EQ(modeOf(outside.filePath(QStringLiteral("new"))), 0700);
}
