/*
 * Unpacks small test packages into a temporary program folder and compares the folder's listing
 * and file contents with what should be there. The parameterised tests run once for zip and once
 * for 7z, the parameter serving as the package's file extension. Refusal tests list the folder
 * before and after, since a refused package must leave no trace even when good entries come before
 * the bad one. A separate test covers streamed zips, which the fixture does not write.
 */
#include "UpdaterTestKit.h"
#include "untPackageUnpacker.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns paths relative to the folder, sorted because QDirIterator promises no order. Symbolic
// links are listed but not entered, as FollowSymlinks is not set, so a link to the outside folder
// adds one name and none of its contents.
QStringList filesBelow(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(folder).relativeFilePath(it.next()));
    found.sort();
    return found;
}

// A program folder beside a folder that must stay untouched.
class PackageUnpacker : public testing::TestWithParam<QString>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(Root.path()).mkpath(QStringLiteral("program/plugin")));
        ASSERT_TRUE(QDir(Root.path()).mkpath(QStringLiteral("outside")));
        ASSERT_TRUE(WriteWholeFile(Program() + "/plugin/old.so", "old"));
    }
    QString Program() const { return Root.filePath(QStringLiteral("program")); }
    QString Outside() const { return Root.filePath(QStringLiteral("outside")); }
    QString Package() const { return Root.filePath(QStringLiteral("patch.") + GetParam()); }

    QTemporaryDir Root;
};

TEST_P(PackageUnpacker, PutsEveryEntryInPlaceReplacingOldFiles)
{
    ASSERT_TRUE(WriteTestPackage(Package(), {{"plugin/", {}, TTestEntry::Folder},
                                             {"plugin/old.so", "new"},
                                             {"Updater_New", "#!/bin/sh\n", TTestEntry::File, true},
                                             {"resource/한글 이름.dat", "data"},
                                             {"empty/", {}, TTestEntry::Folder}}));
    QList<int> percents;
    QString reason;
    ASSERT_TRUE(UnpackPackage(
        Package(), Program(), [&](int percent) { percents.append(percent); }, &reason))
        << reason.toStdString();

    // The order is that of QStringList::sort, which compares case-sensitively, so Updater_New
    // comes before the lower-case names. The resource folder has no entry of its own in the
    // package and must be created for its file.
    EXPECT_EQ(filesBelow(Program()), QStringList({"Updater_New", "empty", "plugin", "plugin/old.so",
                                                  "resource", "resource/한글 이름.dat"}));
    EXPECT_EQ(ReadWholeFile(Program() + "/plugin/old.so"), "new");
    EXPECT_EQ(ReadWholeFile(Program() + "/resource/한글 이름.dat"), "data");
    EXPECT_TRUE(QFileInfo(Program() + "/Updater_New").isExecutable());
    EXPECT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.last(), 100);
}

struct TRefusedCase
{
    const char* Name;
    TTestEntry Entry;
    // False for an entry that the zip test package cannot hold; the zip run skips that case and
    // the 7z run still checks it.
    bool ZipCarriesIt = true;
};

const TRefusedCase RefusedCases[] = {
    {"Traversal", {"plugin/../../outside/evil", "x"}},
    {"Parent", {"../outside/evil", "x"}},
    {"Absolute", {"/tmp/qirra-evil", "x"}},
    {"SymLink", {"plugin/link", "../../outside", TTestEntry::SymLink}},
    {"Device", {"plugin/null", {}, TTestEntry::Device}, false},
    // A link already in the program folder is not followed out of it, whether
    // it stands for a folder on the way or for the file's own place.
    {"ThroughLinkInFolder", {"escape/evil", "x"}},
    {"OverLinkInFolder", {"plugin/away", "x"}},
};

TEST_P(PackageUnpacker, RefusesEntriesThatWouldLeaveTheFolderAndChangesNothing)
{
    // Both links must exist before the listing is taken in the loop, so that they count as part of
    // the unchanged state.
    ASSERT_TRUE(QFile::link(Outside(), Program() + "/escape"));
    ASSERT_TRUE(QFile::link(Outside(), Program() + "/plugin/away"));
    for (const TRefusedCase& test : RefusedCases) {
        SCOPED_TRACE(test.Name);
        if (GetParam() == u"zip" && !test.ZipCarriesIt)
            continue;
        // The bad entry sits between two good ones. An unpacker that writes as it reads would
        // leave plugin/first behind, and the listing comparison below would catch it.
        ASSERT_TRUE(
            WriteTestPackage(Package(), {{"plugin/first", "first"}, test.Entry, {"plugin/last", "last"}}));
        const QStringList before = filesBelow(Program());
        QString reason;
        EXPECT_FALSE(UnpackPackage(Package(), Program(), nullptr, &reason));
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(filesBelow(Program()), before) << reason.toStdString();
        EXPECT_TRUE(filesBelow(Outside()).isEmpty());
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/qirra-evil")));
    }
}

TEST_P(PackageUnpacker, RefusesWhatIsNoPackage)
{
    // Three kinds of non-package: an empty file, one that starts with the zip signature but has no
    // valid structure after it, and plain filler.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("PK\x03\x04 broken"), QByteArray(5000, 'x')}) {
        ASSERT_TRUE(WriteWholeFile(Package(), bytes));
        QString reason;
        EXPECT_FALSE(UnpackPackage(Package(), Program(), nullptr, &reason));
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(filesBelow(Program()), QStringList({"plugin", "plugin/old.so"}));
    }
}

TEST(PackageUnpackerStream, WritesEntriesWhoseSizeFollowsTheirData)
{
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("program"));
    const QString package = root.filePath(QStringLiteral("patch.zip"));
    ASSERT_TRUE(QDir().mkpath(program));
    // Big enough to arrive in several blocks.
    const QByteArray big = QByteArray("0123456789abcdef").repeated(64 * 1024);
    // The second file is 16 * 65536 bytes, 1 MiB, and its folder has no entry, so the unpacker has
    // to create plugin itself.
    ASSERT_TRUE(WriteStreamedZip(package, {{"a.txt", "hello"}, {"plugin/big.so", big}}));
    QString reason;
    ASSERT_TRUE(UnpackPackage(package, program, nullptr, &reason)) << reason.toStdString();
    EXPECT_EQ(ReadWholeFile(program + "/a.txt"), "hello");
    EXPECT_EQ(ReadWholeFile(program + "/plugin/big.so"), big);
}

// The parameter also becomes the test name suffix, so a new kind has to consist of letters, digits
// or underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Kinds, PackageUnpacker, testing::Values(QStringLiteral("zip"), QStringLiteral("7z")),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
