/*
 * Points XDG_CONFIG_HOME at a temporary user-dirs.dirs and checks that folder lookups return the
 * paths named there, with $HOME expanded and UTF-8 decoded, and nothing for an unknown folder.
 */
#include "ShellKnownPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The desktop's user-dirs.dirs names the folders; a Korean desktop names them in Korean.
TEST(ShellKnownPath, FoldersAreTheOnesTheDesktopNames)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/\xEB\x8B\xA4\xEC\x9A\xB4\xEB\xA1\x9C\xEB\x93\x9C\"\n"
               "XDG_DOCUMENTS_DIR=\"$HOME/docs\"\n");
    dirs.close();
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    // These are EXPECT checks so that a failure still reaches the lines restoring the environment,
    // which later tests in the process share.
    EXPECT_EQ(TShellKnownPath::GetFolderPath(TKnownFolder::Downloads),
              QDir::homePath() + QStringLiteral("/다운로드"));
    EXPECT_EQ(TShellKnownPath::GetFolderPath(TKnownFolder::Documents),
              QDir::homePath() + QStringLiteral("/docs"));
    EXPECT_TRUE(TShellKnownPath::GetFolderPath(static_cast<TKnownFolder>(99)).isEmpty());

    // A null value means the variable was unset, which differs from set but empty.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

} // namespace
