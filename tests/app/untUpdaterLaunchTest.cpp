/*
 * Starts a real child process through StartUpdater and checks the argument list it receives, in
 * order. A shell script in a temporary folder plays the Updater and writes its arguments to a
 * file, which the test waits for and then compares.
 */
#include "untUpdaterLaunch.h"
#include "EventWait.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A stand-in Updater records the arguments it was started with.
TEST(UpdaterLaunch, StartsTheUpdaterOfTheProgramFolderWithItsArguments)
{
    QTemporaryDir folder;
    const QString record = folder.filePath(QStringLiteral("arguments.txt"));
    const QString updater = folder.filePath(QStringLiteral("Updater"));
    // The script writes to a ".part" file and renames it at the end. The wait below looks only for
    // the final name, so it cannot catch a half-written list.
    WriteTestFile(
        updater,
        QStringLiteral(
            "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"%1.part\"\nmv \"%1.part\" \"%1\"\n")
            .arg(record)
            .toUtf8());
    QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString address =
        QStringLiteral("https://file.example/down_proc.jsp?type=13&serverfile=patch_152.exe");
    ASSERT_TRUE(StartUpdater(UpdaterMode::MainUp, 152, address, folder.path()));
    ASSERT_TRUE(WaitUntil([&record] { return QFile::exists(record); }));
    const QStringList expected = {QStringLiteral("MAIN_UP"), QStringLiteral("152"),
                                  QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                                  QString::number(QCoreApplication::applicationPid()), address};
    EXPECT_EQ(QString::fromUtf8(ReadTestFile(record)).split(u'\n', Qt::SkipEmptyParts), expected);
    // This folder does not exist, so there is no Updater to start and the call must return false.
    EXPECT_FALSE(StartUpdater(UpdaterMode::MainUp, 152, address, folder.filePath(QStringLiteral("none"))));
}
