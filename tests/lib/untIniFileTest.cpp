/*
 * Checks TIniFile against a real file in a temporary folder. Some tests put raw bytes on disk and
 * read them through the getters; others write through the object and compare the bytes left on
 * disk. The fixture gives each test its own folder and one TIniFile bound to a path inside it, so
 * a test starts with neither the file nor its sub folder.
 */
#include "untIniFile.h"

#include "LogFolder.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class IniFile : public testing::Test
{
protected:
    void write(const QByteArray& text) { WriteTestFile(ini.FileName(), text); }
    QByteArray contents() const { return ReadTestFile(ini.FileName()); }

    QTemporaryDir dir;
    // Takes its path from dir, so it must stay declared after it.
    TIniFile ini{dir.path() + "/sub/config.ini"};
};

} // namespace

TEST_F(IniFile, ReadsWithProfileRules)
{
    // The file is put here without going through TIniFile, so the folder is made by hand first.
    QDir().mkpath(dir.path() + "/sub");
    write("\xEF\xBB\xBF; comment\r\n[Main]\r\n  Key = value with spaces  \r\nkey=second\r\nEmpty=\r\n"
          "Quoted=\"  kept  "
          "\"\r\nflag=-1\r\nword=True\r\nbad=x1\r\n[main]\r\nOther=ignored\r\n[한글]\r\n이름=값\r\n");
    // Names match whatever their case, and the first of two equal keys wins: KEY gives "value with
    // spaces", not "second". The later [main] is not merged into [Main], so Other falls to the
    // default, while Empty exists and gives "" instead.
    struct Case
    {
        const char* section;
        const char* key;
        QString expected;
    } cases[] = {
        {"MAIN", "KEY", "value with spaces"}, {"main", "empty", ""},           {"Main", "Quoted", "  kept  "},
        {"Main", "Other", "<default>"},       {"Missing", "Key", "<default>"}, {"한글", "이름", "값"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), "<default>"),
                  c.expected)
            << c.section << "/" << c.key;
    EXPECT_TRUE(ini.ReadBool("Main", "flag", false));
    EXPECT_TRUE(ini.ReadBool("Main", "word", false));
    // x1 is no boolean, so the default comes back; asking with both defaults tells that apart from
    // a fixed answer.
    EXPECT_TRUE(ini.ReadBool("Main", "bad", true));
    EXPECT_FALSE(ini.ReadBool("Main", "bad", false));
    EXPECT_EQ(ini.ReadInteger("Main", "flag", 0), -1);
    EXPECT_EQ(ini.ReadInteger("Main", "bad", 7), 7);
    // Keys come once each, in file order and in their first spelling.
    EXPECT_EQ(ini.ReadSection("Main"), QStringList({"Key", "Empty", "Quoted", "flag", "word", "bad"}));
    EXPECT_EQ(ini.ReadSections(), QStringList({"Main", QString::fromUtf8("한글")}));
}

TEST_F(IniFile, WritesInPlaceAndKeepsTheRest)
{
    EXPECT_TRUE(ini.WriteString("A", "one", "1"));
    EXPECT_TRUE(ini.WriteString("B", "two", "2"));
    // Matches one=1 despite the case and replaces that line where it stands, new spelling
    // included.
    EXPECT_TRUE(ini.WriteString("a", "ONE", "uno"));
    EXPECT_TRUE(ini.WriteString("A", "three", ""));
    EXPECT_TRUE(ini.WriteBool("B", "flag", true));
    EXPECT_EQ(contents(), "[A]\nONE=uno\nthree=\n\n[B]\ntwo=2\nflag=1\n");
    EXPECT_TRUE(ini.ValueExists("A", "three"));
    EXPECT_EQ(ini.ReadString("A", "three", "<default>"), "");

    EXPECT_TRUE(ini.DeleteKey("A", "one"));
    EXPECT_TRUE(ini.EraseSection("b"));
    EXPECT_EQ(contents(), "[A]\nthree=\n\n");
    EXPECT_FALSE(ini.SectionExists("B"));
}

TEST_F(IniFile, SeesChangesMadeByAnotherObject)
{
    const TIniFile other(ini.FileName());
    EXPECT_EQ(ini.ReadString("S", "k", "none"), "none");
    other.WriteString("S", "k", "v");
    // The first read found nothing; this one must not be answered from what was seen then.
    EXPECT_EQ(ini.ReadString("S", "k", "none"), "v");
}

// What is read back is what was written, or the write was refused and logged:
// no part of a value ever becomes a section or key of its own.
TEST_F(IniFile, ValuesReadBackAsWrittenOrAreRefused)
{
    const LogFolder log;
    const struct
    {
        const char* name;
        QString value;
        bool refused;
    } cases[] = {
        {"plain", "user01", false},
        {"quotes at both ends", "\"quoted\"", false},
        {"single quotes at both ends", "'x'", false},
        {"one quote", "\"open", false},
        {"leading and trailing blanks", "  padded\t ", false},
        {"only a blank", " ", false},
        {"= and ; inside", "a=b; c ;d", false},
        {"CR", "a\rb", true},
        {"LF", "a\nb", true},
        {"CR LF", "a\r\nb", true},
        {"injection", "id\n[STORE]\nPassword=stolen", true},
    };
    int refusals = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A known value beforehand shows that a refused write leaves the old one in place.
        ASSERT_TRUE(ini.WriteString("USER", "Id", "before"));
        EXPECT_EQ(ini.WriteString("USER", "Id", c.value), !c.refused);
        const QString expected = c.refused ? QStringLiteral("before") : c.value;
        EXPECT_EQ(ini.ReadString("USER", "Id", "<none>"), expected);
        EXPECT_EQ(ini.ReadSectionValues("USER"), QStringList{"Id=" + expected});
        EXPECT_EQ(ini.ReadSections(), QStringList{"USER"});
        refusals += c.refused;
    }
    EXPECT_FALSE(ini.WriteString("USER]\n[STORE", "Password", "x"));
    EXPECT_FALSE(ini.WriteString("USER", "Id\nPassword", "x"));
    EXPECT_EQ(ini.ReadSections(), QStringList{"USER"});
    // Four values are refused in the table, and two more writes for a line break in the section or
    // key name.
    EXPECT_EQ(log.Text().count("was refused"), refusals + 2);
}
