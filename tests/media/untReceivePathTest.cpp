/*
 * Checks ReceivePath against a real folder tree, because its verdict depends on links on disk as
 * well as on the text of the name. A table pairs names with the path expected below the save
 * folder, or null for a refusal; backslashes count as separators and come out as slashes.
 */
#include "untReceivePath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Receive names come from the other computer; only names that stay in the
// save folder get a path.
TEST(ReceivePath, NamesThatLeaveTheSaveFolderGetNoPath)
{
    QTemporaryDir top;
    const QString save = top.filePath(QStringLiteral("save"));
    const QString outside = top.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(save + QStringLiteral("/inner")) && QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, save + QStringLiteral("/out")));
    ASSERT_TRUE(QFile::link(save + QStringLiteral("/inner"), save + QStringLiteral("/in")));
    ASSERT_TRUE(QFile::link(top.filePath(QStringLiteral("nowhere")), save + QStringLiteral("/dangling")));
    // Here the last part of the name is itself a link, and its target does not exist yet; writing
    // to it would create x.txt outside.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/x.txt"), save + QStringLiteral("/file-link.txt")));

    struct TCase
    {
        const char* Name;
        const char* Path; // below save; null: refused
    };
    const TCase cases[] = {
        {"a.txt", "a.txt"},
        {"폴더\\하위\\b.txt", "폴더/하위/b.txt"},
        {"dir/c.txt", "dir/c.txt"},
        {".\\d.txt", "d.txt"},
        {"in\\e.txt", "in/e.txt"}, // a link that stays inside
        {"x..y.txt", "x..y.txt"},
        {"", nullptr},
        {"..\\evil.txt", nullptr},
        {"a\\..\\..\\evil.txt", nullptr},
        {"../evil.txt", nullptr},
        {"\\evil.txt", nullptr},
        {"/etc/evil", nullptr},
        {"C:\\evil.txt", nullptr},
        {"c:evil.txt", nullptr},
        {"out\\evil.txt", nullptr},
        {"dangling\\evil.txt", nullptr},
        {"file-link.txt", nullptr},
    };
    for (const TCase& c : cases) {
        const std::optional<QString> path = ReceivePath(save, QString::fromUtf8(c.Name));
        if (c.Path)
            EXPECT_EQ(path.value_or(QStringLiteral("(none)")), save + u'/' + QString::fromUtf8(c.Path))
                << c.Name;
        else
            EXPECT_FALSE(path) << c.Name << " -> " << path.value_or(QString()).toStdString();
    }
    // A null character inside a name cannot go in the table, where fromUtf8 would stop at it, so
    // this name is put together by hand.
    EXPECT_FALSE(ReceivePath(save, QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
}

} // namespace
