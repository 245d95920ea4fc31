/*
 * Writes small stock and coin files, lets the master manager load them and checks its lists by
 * name and by code, its regular expression pages and its text matcher. The manager reads the files
 * when it is constructed, so a test writes them first and creates Master afterwards. A second
 * fixture adds an HTTPS server and follows the download from request to reloaded lists.
 */
#include "untMasterManager.h"
#include "DataRootGuard.h"
#include "EventWait.h"
#include "TestFiles.h"
#include "TestServerProcess.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

namespace {

QByteArray NumberedNames(int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += QStringLiteral("%1\t종목%2\n").arg(100000 + i).arg(i, 4, 10, QLatin1Char('0')).toUtf8();
    return lines;
}

class StockMaster : public testing::Test
{
protected:
    void WriteMasters(const QByteArray& stocks, const QByteArray& coins)
    {
        WriteTestFile(TStockMasterManager::StockFilePath(), stocks);
        WriteTestFile(TStockMasterManager::CoinFilePath(), coins);
    }

    // Looks the name up in the list keyed by name, and nameOf below does the reverse in the list
    // keyed by code. Both need Master to exist, and an unknown key gives an empty string.
    QString code(const char* name) const
    {
        return Master->StockList().GetValues(QString::fromUtf8(name), u"code");
    }
    QString nameOf(const char* stockCode) const
    {
        return Master->StockCodeList().GetValues(QString::fromUtf8(stockCode), u"name");
    }

    // Starts from the first page and collects until none is left. RegPatterns moves on by itself,
    // so each call yields the next page and the loop ends.
    QStringList pages()
    {
        QStringList all;
        Master->RegReset();
        while (Master->RegHasNext())
            all.append(Master->RegPatterns());
        return all;
    }

    // Declared before Master, so the manager is destroyed while its data root is still there.
    DataRootGuard Root;
    std::unique_ptr<TStockMasterManager> Master;
};

} // namespace

TEST(StockCodeLine, SplitsAtTheTabAndTrims)
{
    // Only the text between the first and second tab is the name, so "여분" is dropped. A line
    // without a tab is all code, and a carriage return goes with the other outer blanks.
    const struct
    {
        const char* line;
        const char* code;
        const char* name;
    } cases[] = {
        {"000001\t가나다", "000001", "가나다"},
        {"  000001 \t  가나다 \r", "000001", "가나다"},
        {"000001", "000001", ""},
        {"\t가나다", "", "가나다"},
        {"KRW-BTC\t비트코인\t여분", "KRW-BTC", "비트코인"},
    };
    for (const auto& c : cases) {
        const TSTKCODE_STRUC entry = ParseStockCodeLine(QString::fromUtf8(c.line));
        EXPECT_EQ(entry.Sjong_code, QString::fromUtf8(c.code)) << c.line;
        EXPECT_EQ(entry.Sjong_kname, QString::fromUtf8(c.name)) << c.line;
    }
}

TEST_F(StockMaster, LoadsBothMastersAndAStockKeepsANameACoinShares)
{
    // The text starts with a UTF-8 byte order mark, which must not become part of the first code.
    // The blank after \xBF is needed: without it the digits would be read as part of the hex
    // escape.
    WriteMasters("\xEF\xBB\xBF 000001 \t 가나다 \r\n\n   \n005930\t삼성전자\n035420\tNAVER\n"
                 "123456\n\t이름만\n", // half lines would match everywhere: skipped
                 "KRW-BTC\t비트코인\nKRW-GND\t가나다\n");
    Master = std::make_unique<TStockMasterManager>();

    // Four names but five codes: 가나다 belongs to both a stock and a coin, and the list by name
    // keeps only the stock, while the list by code keeps both.
    EXPECT_EQ(Master->Count(), 4);
    EXPECT_EQ(code("가나다"), "000001");
    EXPECT_EQ(Master->StockList().GetValues(QStringLiteral("가나다"), u"market"), "STOCK");
    EXPECT_EQ(code("naver"), "035420"); // names are looked up case-insensitively
    EXPECT_EQ(code("비트코인"), "KRW-BTC");
    EXPECT_EQ(Master->StockList().GetValues(QStringLiteral("비트코인"), u"market"), "COIN");
    EXPECT_EQ(code("이름만"), "");

    EXPECT_EQ(nameOf("000001"), "가나다");
    EXPECT_EQ(nameOf("KRW-GND"), "가나다");
    EXPECT_EQ(Master->StockCodeList().GetValues(QStringLiteral("KRW-GND"), u"market"), "COIN");
    EXPECT_EQ(nameOf("krw-btc"), ""); // codes are case-sensitive
    EXPECT_EQ(Master->StockCodeList().Count(), 5);
}

// The name ends up with the later code 000002, yet both codes stay known in the list by code.
TEST_F(StockMaster, ALaterStockLineUpdatesItsNameInsteadOfDoublingIt)
{
    WriteMasters("000001\t가나다\n000002\t가나다\n", "");
    Master = std::make_unique<TStockMasterManager>();
    EXPECT_EQ(Master->Count(), 1);
    EXPECT_EQ(code("가나다"), "000002");
    EXPECT_EQ(Master->StockCodeList().Count(), 2);
}

// The order matters to the patterns: an alternation takes the first branch that fits, so with 삼성
// in front 삼성전자 would never be matched whole.
TEST_F(StockMaster, NamesAreSortedDescendingSoALongerNameComesBeforeItsPrefix)
{
    WriteMasters("000830\t삼성\n005930\t삼성전자\n005935\t삼성전자우\n035720\t카카오\n", "");
    Master = std::make_unique<TStockMasterManager>();
    QStringList keys;
    for (int i = 0; i < Master->Count(); ++i)
        keys.append(Master->StockList().GetData(i)->Key());
    EXPECT_EQ(keys, (QStringList{"카카오", "삼성전자우", "삼성전자", "삼성"}));
}

// The coin file is present and valid here, but without the stock file it is not used either.
TEST_F(StockMaster, WithoutTheStockFileNothingLoads)
{
    WriteTestFile(TStockMasterManager::CoinFilePath(), "KRW-BTC\t비트코인\n");
    Master = std::make_unique<TStockMasterManager>();
    EXPECT_EQ(Master->Count(), 0);
    EXPECT_EQ(Master->StockCodeList().Count(), 0);
    EXPECT_FALSE(Master->RegHasNext());
    EXPECT_TRUE(Master->Matcher().FindAll(u"비트코인").isEmpty());
}

TEST_F(StockMaster, PagesCoverTheNamesInStepsOf250)
{
    const struct
    {
        int names;
        QList<int> pageSizes;
    } cases[] = {{600, {250, 250, 100}}, {1, {1}}, {250, {250}}};
    for (const auto& c : cases) {
        WriteMasters(NumberedNames(c.names), "");
        Master = std::make_unique<TStockMasterManager>();
        const QStringList all = pages();
        // Asserted because the loop indexes pageSizes by page number.
        ASSERT_EQ(all.size(), c.pageSizes.size()) << c.names;
        for (int i = 0; i < all.size(); ++i) {
            // "(names)|(codes)": each group holds the page's entries.
            EXPECT_EQ(all[i].count(u'|'), 2 * (c.pageSizes[i] - 1) + 1) << c.names << " page " << i;
            const QRegularExpression pattern(all[i]);
            EXPECT_TRUE(pattern.isValid());
            // Descending order: the page starts with the highest number left.
            const int first = c.names - 1 - 250 * i;
            EXPECT_TRUE(
                pattern.match(QStringLiteral("종목%1").arg(first, 4, 10, QLatin1Char('0'))).hasMatch());
        }
        EXPECT_FALSE(Master->RegHasNext());
    }
}

TEST_F(StockMaster, CodesBeyondTheNamesStillGetAPage)
{
    // 250 names, 251 codes: the coin shares a stock's name.
    WriteMasters(NumberedNames(250), "KRW-XYZ\t종목0000\n");
    Master = std::make_unique<TStockMasterManager>();
    const QStringList all = pages();
    ASSERT_EQ(all.size(), 2);
    // The names are used up after the first page, so the second has one group only, without an
    // empty group or a bar for names.
    EXPECT_EQ(all[1], "(KRW\\-XYZ)");
}

TEST_F(StockMaster, PatternPagesEscapeEveryMetacharacter)
{
    // Names that would break the pattern or change its meaning if put in unescaped: "(" is invalid
    // alone, "a.b" would fit "axb", and "x|y" would fit a lone "x". The last two expectations test
    // exactly those.
    const QStringList names{"(", ")", "A+B", "C++", "a.b", "[x", "*별*", "$1", "x|y", "\\Q", "S&P"};
    QByteArray lines;
    for (int i = 0; i < names.size(); ++i)
        lines += QStringLiteral("%1\t%2\n").arg(200000 + i).arg(names[i]).toUtf8();
    WriteMasters(lines, "");
    Master = std::make_unique<TStockMasterManager>();
    const QStringList all = pages();
    ASSERT_EQ(all.size(), 1);
    const QRegularExpression pattern(all[0], QRegularExpression::CaseInsensitiveOption);
    ASSERT_TRUE(pattern.isValid()) << pattern.errorString().toStdString();
    for (const QString& name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        // The whole name has to be captured, not just a part that happens to match.
        EXPECT_EQ(match.captured(), name) << name.toStdString();
    }
    EXPECT_FALSE(pattern.match(QStringLiteral("axb")).hasMatch());
    EXPECT_FALSE(pattern.match(QStringLiteral("x")).hasMatch());
}

// The longest of three names with a common start wins at position 0. Names and codes are found in
// any letter case, but the hit carries the code as the master file spells it, so krw-btc yields
// KRW-BTC.
TEST_F(StockMaster, MatcherFindsTheLongestNameElseTheCodeAtEachPosition)
{
    WriteMasters("000830\t삼성\n005930\t삼성전자\n005935\t삼성전자우\n035420\tNAVER\n",
                 "KRW-BTC\t비트코인\n");
    Master = std::make_unique<TStockMasterManager>();
    const QString text = QStringLiteral("삼성전자우 naver krw-btc 005930");
    QStringList found;
    for (const TStockHit& hit : Master->Matcher().FindAll(text))
        found.append(
            QStringLiteral("%1:%2=%3").arg(hit.Start).arg(text.mid(hit.Start, hit.Length), hit.Code));
    EXPECT_EQ(found, (QStringList{"0:삼성전자우=005935", "6:naver=035420", "12:krw-btc=KRW-BTC",
                                  "20:005930=005930"}));
}

namespace {

// The test server's file routes under the test CA, trusted for the life of the suite.
class StockMasterDownload : public StockMaster
{
protected:
    // The default TLS configuration is process-wide, so the old one is saved before the test CA is
    // added and restored after the last test of the suite.
    static void SetUpTestSuite()
    {
        Server = std::make_unique<TestServerProcess>();
        ASSERT_TRUE(Server->Start());
        Saved = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = Saved;
        trusting.addCaCertificates(QSslCertificate::fromPath(Server->CaFile()));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    static void TearDownTestSuite()
    {
        QSslConfiguration::setDefaultConfiguration(Saved);
        Server.reset();
    }

    QString address(const char* path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(Server->HttpPort()).arg(QLatin1String(path));
    }

    // The call returns with the transfer still under way, hence the first assertion. IsDownloading
    // stays true until the coins are done too, so one wait covers both files and the reload.
    void download(const char* path)
    {
        Master->SetDownloadAddress(address(path));
        Master->DownStockMasterFile();
        ASSERT_TRUE(Master->IsDownloading());
        ASSERT_TRUE(WaitUntil([this] { return !Master->IsDownloading(); }));
    }

    static inline std::unique_ptr<TestServerProcess> Server;
    static inline QSslConfiguration Saved;
};

} // namespace

TEST_F(StockMasterDownload, FetchesStocksThenCoinsAndReloads)
{
    // The old entry serves as a marker: once it is gone, the lists have been rebuilt from the new
    // files and not merely added to.
    WriteMasters("999999\t옛종목\n", "");
    Master = std::make_unique<TStockMasterManager>();
    ASSERT_EQ(code("옛종목"), "999999");

    download("/file/api/down_proc.jsp");
    EXPECT_EQ(code("삼성전자"), "005930");
    EXPECT_EQ(code("옛종목"), "");
    EXPECT_EQ(code("카카오"), "035720"); // the coin of the same name does not take it over
    EXPECT_EQ(nameOf("KRW-KAKAO"), "카카오");
    EXPECT_EQ(nameOf("KRW-BTC"), "비트코인");
    EXPECT_TRUE(ReadTestFile(TStockMasterManager::StockFilePath()).startsWith("005930\t"));
    EXPECT_TRUE(ReadTestFile(TStockMasterManager::CoinFilePath()).startsWith("KRW-BTC\t"));
    EXPECT_TRUE(QFile::exists(TStockMasterManager::StockFilePath() + ".tmp"));
}

// The missing stock file leaves both old files and the loaded lists as they were. No temporary
// coin file exists either, which shows that the second step was never begun.
TEST_F(StockMasterDownload, AFailedStockDownloadKeepsTheFilesAndSkipsTheCoins)
{
    WriteMasters("999999\t옛종목\n", "KRW-OLD\t옛코인\n");
    Master = std::make_unique<TStockMasterManager>();

    download("/file/api/missing.jsp");
    EXPECT_EQ(ReadTestFile(TStockMasterManager::StockFilePath()), "999999\t옛종목\n");
    EXPECT_EQ(ReadTestFile(TStockMasterManager::CoinFilePath()), "KRW-OLD\t옛코인\n");
    EXPECT_EQ(code("옛종목"), "999999");
    EXPECT_FALSE(QFile::exists(TStockMasterManager::CoinFilePath() + ".tmp"));
}

TEST_F(StockMaster, WithoutAnAddressNothingIsDownloaded)
{
    Master = std::make_unique<TStockMasterManager>();
    Master->DownStockMasterFile();
    EXPECT_FALSE(Master->IsDownloading());
    EXPECT_EQ(Master->Count(), 0);
}
