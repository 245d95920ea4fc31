/*
 * Exercises free helper functions for text, paths, file inspection and processes, mostly as tables
 * of input and expected output. Much of the weight lies on bad input: some helpers answer with a
 * default, zero or empty text, others throw or return an errno code, and callers depend on which.
 * Tests that need real files use a fixture with a temporary folder. Effects of other processes
 * arrive later, so those are polled with WaitUntil.
 */
#include "VqUtils.h"

#include "EventWait.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <limits>
#include <stdexcept>

namespace {

// GoogleTest does not allow TEST and TEST_F in one suite, so the file-based tests need a suite
// name of their own.
class VqUtilsFiles : public TTestFolder
{
};

} // namespace

TEST(VqUtils, DecimalTextToIntegers)
{
    EXPECT_EQ(TryStrToInt(u" 12"), 12);
    EXPECT_EQ(TryStrToInt(u"+5"), 5);
    EXPECT_EQ(TryStrToInt(u"-2147483648"), INT32_MIN);
    EXPECT_EQ(TryStrToInt64(u"9000000000"), 9000000000LL);
    // A leading blank is accepted above, a trailing one is not. 2147483648 is one past the 32-bit
    // maximum, and the last entry has digits outside ASCII.
    for (const char16_t* bad : {u"", u"+", u"+-5", u"12 ", u"2147483648", u"0x10", u"١٢"})
        EXPECT_FALSE(TryStrToInt(bad).has_value());
    EXPECT_EQ(StrToIntDef(u"x", 7), 7);
}

TEST(VqUtils, SplitByCharKeepsInnerEmptyPiecesOnly)
{
    struct Case
    {
        QString text;
        QChar delimiter;
        QStringList expected;
    };
    // A delimiter at the very end closes the last piece without opening another: "a,,b," gives
    // three pieces and "," gives one empty piece. The last two rows show that U+00E9 works as a
    // delimiter while U+AC00 leaves the text whole.
    const Case cases[] = {
        {"a,,b,", u',', {"a", "", "b"}},
        {",a", u',', {"", "a"}},
        {",", u',', {""}},
        {"", u',', {}},
        {"abc", u',', {"abc"}},
        {"aébé", u'é', {"a", "b"}},
        {"a가b", u'가', {"a가b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitByChar(c.text, c.delimiter), c.expected) << c.text.toStdString();
}

TEST(VqUtils, CommaTextQuotesItemsThatWouldSplitOrBlur)
{
    EXPECT_EQ(CommaText({}), "");
    EXPECT_EQ(CommaText({"a", "b"}), "a,b");
    // The empty last item is written without quotes, so the result simply ends in a comma. Korean
    // text needs no quotes.
    EXPECT_EQ(CommaText({"a b", "c,d", "say \"hi\"", "tab\there", ""}),
              "\"a b\",\"c,d\",\"say \"\"hi\"\"\",\"tab\there\",");
    EXPECT_EQ(CommaText({"김민준", "이서연"}), "김민준,이서연");
}

TEST(VqUtils, PathJoinNeverDoublesTheDelimiter)
{
    // The last argument picks the delimiter: false for a backslash, true for a slash. An empty
    // folder adds none, so a relative name does not turn into a path from the root.
    EXPECT_EQ(PathJoin("C:\\data\\", "a.txt", false), "C:\\data\\a.txt");
    EXPECT_EQ(PathJoin("C:\\data", "a.txt", false), "C:\\data\\a.txt");
    EXPECT_EQ(PathJoin("/tmp/", "a.txt", true), "/tmp/a.txt");
    EXPECT_EQ(PathJoin("/tmp", "a.txt", true), "/tmp/a.txt");
    EXPECT_EQ(PathJoin("", "a.txt", true), "a.txt");
}

TEST(VqUtils, ArrayItemOrEmptyOutsideTheArray)
{
    const TArrayString items{"x", "y"};
    EXPECT_EQ(ArrayItemOrEmpty(1, items), "y");
    EXPECT_TRUE(ArrayItemOrEmpty(-1, items).isEmpty());
    EXPECT_TRUE(ArrayItemOrEmpty(2, items).isEmpty());
}

TEST(VqUtils, ResolveHostAddressKeepsIPv4AndResolvesNames)
{
    // An IPv4 literal comes back unchanged, and the second argument is used only for the empty
    // host here.
    EXPECT_EQ(ResolveHostAddress("192.168.10.1", "x"), "192.168.10.1");
    EXPECT_EQ(ResolveHostAddress("localhost", "x"), "127.0.0.1");
    EXPECT_EQ(ResolveHostAddress("", "10.0.0.1"), "10.0.0.1");
}

TEST_F(VqUtilsFiles, DetectImageExtensionFromLeadingBytes)
{
    // The file name has no extension, so the content alone decides. Cut-off signatures count as
    // unknown: JPEG needs its third byte, and a lone "B" is no bitmap.
    const std::pair<QByteArray, QString> cases[] = {
        {"\xff\xd8\xff\xe0", ".jpg"},
        {"BM6", ".bmp"},
        {"GIF89a", ".gif"},
        {"\x89PNG", ".png"},
        {"\xff\xd8", ""},
        {"B", ""},
        {"", ""},
        {"<svg", ""},
    };
    for (const auto& [content, extension] : cases)
        EXPECT_EQ(DetectImageExtension(WriteFile("image", content)), extension)
            << content.toHex().constData();
    // Unknown content gives empty text, but a file that cannot be opened throws.
    EXPECT_THROW(DetectImageExtension(Folder.filePath("missing")), std::runtime_error);
}

TEST_F(VqUtilsFiles, FileVersionComesFromTheEmbeddedMarker)
{
    const QStringList ours = QStringLiteral(QIRRA_VERSION).split(u'.');
    const TFileVersionRec self = GetFileVersionInfoRec(QCoreApplication::applicationFilePath());
    // value() gives empty text past the end of the list and toUInt() turns that into 0, so a
    // version with fewer than four parts still compares correctly.
    EXPECT_EQ(self.Major, ours.value(0).toUInt());
    EXPECT_EQ(self.Minor, ours.value(1).toUInt());
    EXPECT_EQ(self.Release, ours.value(2).toUInt());
    EXPECT_EQ(self.Build, ours.value(3).toUInt());

    // Built at run time so this program holds no second marker.
    const QByteArray marker = QByteArray("QIRRA-") + "FILEVERSION=";
    // The marker may sit anywhere in the file. The zero byte ends the number, and the parts not
    // given, here the last two, read as 0.
    const TFileVersionRec partial =
        GetFileVersionInfoRec(WriteFile("a", "xx" + marker + "2.5" + '\0' + "yy"));
    EXPECT_EQ(partial.Major, 2u);
    EXPECT_EQ(partial.Minor, 5u);
    EXPECT_EQ(partial.Release, 0u);
    EXPECT_EQ(partial.Build, 0u);
    // The first marker is followed by no digits, so the search must go on to the second one.
    const TFileVersionRec later = GetFileVersionInfoRec(WriteFile("b", marker + "x" + marker + "3.4.5.6"));
    EXPECT_EQ(later.Build, 6u);
    // No marker, an empty file and a missing file all read as version zero, without an exception.
    for (const QString& path : {WriteFile("c", "no marker"), WriteFile("d", ""), Folder.filePath("missing")})
        EXPECT_EQ(GetFileVersionInfoRec(path).Major + GetFileVersionInfoRec(path).Build, 0u);
}

TEST(VqUtils, FirstLineEllipsisCutsAtLineOrLength)
{
    struct Case
    {
        QString text;
        int maxLength;
        bool ellipsis;
        QString expected;
    };
    // Outer blanks are trimmed first. The dots depend on the length of the whole text, not on a
    // lost second line: "line1\r\nline2" has 12 characters and fits in 20, so it gets none, while
    // the 19 characters of the next row exceed 10 and add dots to a complete first line. A
    // negative length keeps no text.
    const Case cases[] = {
        {"  hello world  ", 5, true, "hello..."},
        {"hello", 5, true, "hello"},
        {"abcdef", 3, false, "abc"},
        {"line1\r\nline2", 20, true, "line1"},
        {"line1\nline2 is long", 10, true, "line1..."},
        {"first\rsecond", 3, true, "fir..."},
        {"abc", -1, true, "..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstLineEllipsis(c.text, c.maxLength, c.ellipsis), c.expected) << c.text.toStdString();
}

TEST_F(VqUtilsFiles, FileSizeAndPathInfo)
{
    const QString file = WriteFile("data.bin", QByteArray(2048, 'x'));
    EXPECT_EQ(GetFileSize64(file), 2048);
    EXPECT_EQ(GetFileSize64(Folder.filePath("missing")), 0);
    // A folder reports 0, the same as a missing file, so the size cannot tell whether something
    // exists.
    EXPECT_EQ(GetFileSize64(Folder.path()), 0);

    const TFullFileInfo fileInfo = GetPathInfo(file);
    EXPECT_EQ(fileInfo.iFileName, "data.bin");
    EXPECT_FALSE(fileInfo.iDirectory);
    EXPECT_EQ(fileInfo.iFileSize, 2048);
    EXPECT_EQ(fileInfo.iStrFileSize, "2 KB");

    ASSERT_TRUE(QDir(Folder.path()).mkdir("sub"));
    // The trailing slash must be dropped before the name is taken, or the name would be empty.
    const TFullFileInfo folderInfo = GetPathInfo(Folder.filePath("sub/"));
    EXPECT_EQ(folderInfo.iFileName, "sub");
    EXPECT_TRUE(folderInfo.iDirectory);
    EXPECT_EQ(folderInfo.iFileSize, 0);
    EXPECT_TRUE(folderInfo.iStrFileSize.isEmpty());

    const TFullFileInfo missing = GetPathInfo(Folder.filePath("gone.txt"));
    EXPECT_EQ(missing.iFileName, "gone.txt");
    EXPECT_FALSE(missing.iDirectory);
    EXPECT_TRUE(missing.iStrFileSize.isEmpty());
}

TEST(VqUtils, RectTextRoundTripsAndReadsBadPartsAsZero)
{
    // "5,6,2,1" has its right edge left of its left edge and must survive as it is, without being
    // normalised.
    for (const QString text : {"1,2,3,4", "-10,0,1920,1080", "5,6,2,1", "0,0,0,0"})
        EXPECT_EQ(RectToText(TextToRect(text)), text);
    // Each part fails alone: "x" and "1.5" become 0 while their neighbours keep their values.
    // Parts after the fourth are ignored.
    const std::pair<QString, QString> cases[] = {
        {"1,x,3", "1,0,3,0"}, {"", "0,0,0,0"}, {" 7, 8 ,9,10,11", "7,8,9,10"}, {"1.5,2,3,4", "0,2,3,4"}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(RectToText(TextToRect(text)), expected) << text.toStdString();
    const QRect rect = TextToRect("10,20,110,220");
    EXPECT_EQ(rect.left(), 10);
    // The fourth number is QRect's own bottom(), which is top + height - 1, so this rectangle is
    // 201 high, not 200.
    EXPECT_EQ(rect.bottom(), 220);
}

TEST(VqUtils, DigitsOnlyKeepsAsciiDigits)
{
    // U+AC31 and U+D639 end in the bytes of "1" and "9".
    const QString text = QStringLiteral("010-가") + QChar(0xAC31) + "1234-" + QChar(0xD639) + "5678１";
    // Cutting U+AC31 down to a byte would give 0x31, an extra "1". The full-width digit at the end
    // is dropped too, although Unicode counts it as a digit.
    EXPECT_EQ(DigitsOnly(text), "01012345678");
    EXPECT_TRUE(DigitsOnly("전화번호").isEmpty());
}

TEST(VqUtils, FormatByteSizePicksTheUnit)
{
    // The next unit starts only above 1024, so 1024 stays in bytes and 1048576 is still 1024 KB.
    // 1234567 / 1048576 = 1.177 is shown as 1.18. Negative sizes stay in bytes.
    const std::pair<qint64, QString> cases[] = {
        {0, "0 Bytes"},       {1024, "1024 Bytes"},
        {1025, "1 KB"},       {1536, "1.5 KB"},
        {1048576, "1024 KB"}, {1234567, "1.18 MB"},
        {5LL << 40, "5 TB"},  {std::numeric_limits<qint64>::max(), "8 EB"},
        {-5, "-5 Bytes"},
    };
    for (const auto& [size, expected] : cases)
        EXPECT_EQ(FormatByteSize(size), expected) << size;
    EXPECT_EQ(FormatByteSizeText("1536"), "1.5 KB");
    EXPECT_EQ(FormatByteSizeText("big"), "0 Bytes");
}

TEST(VqUtils, SmallConversions)
{
    EXPECT_EQ(BoolTo01(true), "1");
    EXPECT_EQ(BoolTo01(false), "0");
    EXPECT_EQ(SwapBytes64(0x0102030405060708ULL), 0x0807060504030201ULL);
    EXPECT_TRUE(GetTempFolder().endsWith(u'/'));
    EXPECT_TRUE(QFileInfo(GetTempFolder()).isDir());
    // Plain concatenation gives the full path only because the folder ends in a slash.
    EXPECT_EQ(GetExeFolder() + QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
              QCoreApplication::applicationFilePath());
}

TEST(VqUtils, EscapeLineBreaksTurnsEachBreakIntoOneEscape)
{
    EXPECT_EQ(EscapeLineBreaks("a\r\nb\rc\nd"), "a\\nb\\nc\\nd");
    // Only \r\n in that order is one break. In \r\r\n the first \r stands alone and the rest is a
    // pair, which makes two.
    EXPECT_EQ(EscapeLineBreaks("\n\r"), "\\n\\n");
    EXPECT_EQ(EscapeLineBreaks("\r\r\n"), "\\n\\n");
    EXPECT_EQ(EscapeLineBreaks("plain"), "plain");
}

TEST_F(VqUtilsFiles, StartProcessQuotedReportsErrnoCodes)
{
    // Starts at -1 so that the 0 expected below proves the id is reset on failure.
    qint64 processId = -1;
    EXPECT_EQ(StartProcessQuoted(Folder.filePath("missing"), "", processId), ENOENT);
    EXPECT_EQ(processId, 0);
    EXPECT_EQ(StartProcessQuoted("qirra-no-such-program", "", processId), ENOENT);
    // EACCES means that the path exists but cannot be executed, as with a folder or a script
    // written as a plain file.
    EXPECT_EQ(StartProcessQuoted(Folder.path(), "", processId), EACCES);
    EXPECT_EQ(StartProcessQuoted(WriteFile("script", "#!/bin/sh\n"), "", processId), EACCES);
    EXPECT_EQ(processId, 0);
}

TEST_F(VqUtilsFiles, StartProcessQuotedPassesQuotedParameters)
{
    // The blank in the name is the point: without the quotes touch would receive two parameters
    // and this file would not appear.
    const QString target = Folder.filePath("a file");
    qint64 processId = 0;
    ASSERT_EQ(StartProcessQuoted("touch", "\"" + target + "\"", processId), 0);
    EXPECT_GT(processId, 0);
    EXPECT_TRUE(WaitUntil([&target] { return QFileInfo::exists(target); }));
}

TEST(VqUtils, ProcessExistsOnlyForLiveProcesses)
{
    EXPECT_TRUE(ProcessExists(QCoreApplication::applicationPid()));
    // 1 << 40 does not fit a 32-bit process id and would become 0 if it were cut down to one.
    for (const qint64 processId : {0LL, -1LL, 1LL << 40})
        EXPECT_FALSE(ProcessExists(processId));
    // To POSIX kill(), 0 means the caller's own process group and -1 every process it may signal,
    // so both must be refused before a signal is sent.
    EXPECT_FALSE(KillProcessTree(0));
    EXPECT_FALSE(KillProcessTree(-1));
}

TEST(VqUtils, KillProcessTreeEndsChildrenAndGrandchildren)
{
    // Each wait keeps its shell alive as a parent, so the tree is still three levels deep when it
    // is killed.
    QProcess shell;
    // shell -> subshell -> sleep; the sleep's id comes back on standard output.
    shell.start("/bin/sh", {"-c", "(sleep 30 & echo $!; wait) & wait"});
    ASSERT_TRUE(shell.waitForStarted());
    ASSERT_TRUE(shell.waitForReadyRead());
    // Reading the id also proves that the sleep has been started.
    const qint64 grandchild = shell.readLine().trimmed().toLongLong();
    ASSERT_TRUE(ProcessExists(grandchild));

    EXPECT_TRUE(KillProcessTree(shell.processId()));
    EXPECT_TRUE(shell.waitForFinished());
    // The sleep is no direct child of this program, so QProcess cannot wait for it and its end has
    // to be polled.
    EXPECT_TRUE(WaitUntil([grandchild] { return !ProcessExists(grandchild); }));
    EXPECT_FALSE(KillProcessTree(grandchild));
}
