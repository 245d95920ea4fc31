/*
 * Checks how stock and coin names and codes in a message become links, and how a row is copied
 * into a message record. The fixture writes small master files, builds a manager on them and gives
 * it to the marker under test. Each table row goes through one marking method, Replace for text
 * whose HTML is kept or MarkPlainText for text that must be escaped, and then both the returned
 * text and the recorded hits are compared.
 */
#include "untJJogJIClass.h"
#include "DataRootGuard.h"
#include "untMasterManager.h"
#include "untTypes.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Builds the stock link a case expects, which must match the marker's output character for
// character. The text goes in as given, so a case with special characters passes it already
// escaped. Both values are filled in by one arg call, so a percent sign in one is not taken for a
// placeholder.
QString L(const char* text, const char* code)
{
    return QStringLiteral(R"(<a class="stock "href="http://stock.qirra.example?%1" target="_blank">%2</a>)")
        .arg(QLatin1String(code), QString::fromUtf8(text));
}

QString W(const char* href, const char* text)
{
    return QStringLiteral(R"(<a href="%1" target="_blank">%2</a>)")
        .arg(QString::fromUtf8(href), QString::fromUtf8(text));
}

struct TMarkCase
{
    const char* name;
    const char* input;
    QString expected;
    QStringList hits; // "position:text=code", by descending position
};

// Korean names with shared prefixes, names that overlap, names full of
// regular-expression and HTML characters, and coins.
class TextMarker : public testing::Test
{
protected:
    static std::unique_ptr<TStockMasterManager> makeMaster(const DataRootGuard& root)
    {
        QDir().mkpath(root.Path() + "/mst");
        // One entry a line: code, tab, name. 삼성 begins 삼성전자, which begins 삼성전자우, and 가나다 ends with
        // the character that starts 다라마; the longest-name and overlap cases depend on these rows.
        write(TStockMasterManager::StockFilePath(), "000830\t삼성\n005930\t삼성전자\n005935\t삼성전자우\n"
                                                    "035420\tNAVER\n100001\t가나다\n100002\t다라마\n"
                                                    "100003\t(\n100004\tC++\n100005\tS&P\n100006\ta.b\n"
                                                    "100007\t<b>\n100008\t\"인용\"\n");
        write(TStockMasterManager::CoinFilePath(), "KRW-BTC\t비트코인\n");
        return std::make_unique<TStockMasterManager>();
    }

    // Returns void because ASSERT_TRUE works only in such functions; a failed open leaves this
    // helper, not the test. The file closes on return, so its content is on disk before the
    // manager is built.
    static void write(const QString& path, const char* content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Writes each match as text such as 5:다라마=100002, in the order of the marker's list. Nothing
    // is sorted here, so the cases also check that the last position comes first.
    QStringList hits() const
    {
        QStringList all;
        for (const TMatchData& match : Marker.List())
            all.append(
                QStringLiteral("%1:%2=%3").arg(match.FMatchIndex).arg(match.FMatchText, match.FStockCode));
        return all;
    }

    // Takes the marking method as a member pointer, so one loop serves both. The hits are read
    // straight after each call, as the next call replaces them.
    void check(const std::vector<TMarkCase>& cases, QString (TMatchList::*mark)(const QString&))
    {
        for (const TMarkCase& c : cases) {
            EXPECT_EQ((Marker.*mark)(QString::fromUtf8(c.input)), c.expected) << c.name;
            EXPECT_EQ(hits(), c.hits) << c.name;
        }
    }

    // The order of these three members matters: the guard must exist before makeMaster writes its
    // files, and the manager before the marker that refers to it.
    DataRootGuard Root;
    std::unique_ptr<TStockMasterManager> Master = makeMaster(Root);
    TMatchList Marker{*Master};
};

} // namespace

TEST_F(TextMarker, StockLinkHasTheSystemsForm)
{
    EXPECT_EQ(StockLink(QStringLiteral("삼성전자"), QStringLiteral("005930")),
              R"(<a class="stock "href="http://stock.qirra.example?005930" target="_blank">삼성전자</a>)");
    // The text is escaped as HTML and the code is percent-encoded, so the quote becomes %22 and
    // cannot end the address attribute.
    EXPECT_EQ(
        StockLink(QStringLiteral("<x>"), QStringLiteral("a\"b c")),
        R"(<a class="stock "href="http://stock.qirra.example?a%22b%20c" target="_blank">&lt;x&gt;</a>)");
}

TEST_F(TextMarker, ReplaceLinksNamesAndCodesOutsideAddresses)
{
    // Positions count from 1 in the input, not in the result: the address with its name takes 17
    // characters, then a space, 와 and a space, so the second 삼성전자 is at 21. A name that starts
    // inside a hit or directly at its end is not marked: 가나다 covers 1 to 3, so 다라마 is dropped at 3
    // and at 4 and marked at 5.
    check(
        {
            {"no names", "오늘 날씨 맑음 123", "오늘 날씨 맑음 123", {}},
            {"name", "삼성전자 매수", L("삼성전자", "005930") + " 매수", {"1:삼성전자=005930"}},
            {"longest name wins",
             "삼성전자우 좋다",
             L("삼성전자우", "005935") + " 좋다",
             {"1:삼성전자우=005935"}},
            {"code", "005930 샀다", L("005930", "005930") + " 샀다", {"1:005930=005930"}},
            {"unknown number", "123456 샀다", "123456 샀다", {}},
            {"case ignored",
             "naver 와 krw-btc",
             L("naver", "035420") + " 와 " + L("krw-btc", "KRW-BTC"),
             {"9:krw-btc=KRW-BTC", "1:naver=035420"}},
            {"inside an address",
             "https://x.kr/삼성전자 와 삼성전자",
             "https://x.kr/삼성전자 와 " + L("삼성전자", "005930"),
             {"21:삼성전자=005930"}},
            {"address ends at a tag", "<p>www.naver.com</p>", "<p>www.naver.com</p>", {}},
            {"one starts inside the other",
             "가나다라마",
             L("가나다", "100001") + "라마",
             {"1:가나다=100001"}},
            {"one right after the other",
             "가나다다라마",
             L("가나다", "100001") + "다라마",
             {"1:가나다=100001"}},
            {"one character apart",
             "가나다 다라마",
             L("가나다", "100001") + " " + L("다라마", "100002"),
             {"5:다라마=100002", "1:가나다=100001"}},
            {"html stays as it was", "<i>삼성</i>", "<i>" + L("삼성", "000830") + "</i>", {"4:삼성=000830"}},
        },
        &TMatchList::Replace);
}

TEST_F(TextMarker, NamesFullOfSpecialCharactersMatchLiterally)
{
    // A name needs no space around it, as the parenthesis inside a(b is a hit at 2. The hit keeps
    // the characters of the input, while the link shows them escaped.
    check(
        {
            {"parenthesis", "a(b", "a" + L("(", "100003") + "b", {"2:(=100003"}},
            {"plus", "C++ 강좌", L("C++", "100004") + " 강좌", {"1:C++=100004"}},
            {"dot is no wildcard", "axb", "axb", {}},
            {"dot", "a.b", L("a.b", "100006"), {"1:a.b=100006"}},
            {"ampersand escaped in the link", "S&P 지수", L("S&amp;P", "100005") + " 지수", {"1:S&P=100005"}},
            {"quotes escaped in the link",
             "\"인용\"",
             L("&quot;인용&quot;", "100008"),
             {"1:\"인용\"=100008"}},
        },
        &TMatchList::Replace);
}

TEST_F(TextMarker, PlainTextBecomesEscapedHtmlWithWebLinksOnly)
{
    // Positions still refer to the input before escaping: the script markup takes 18 characters
    // and a space follows, so 삼성전자 is at 20 although the escaped text in front of it is longer.
    // Names inside an address are left out of the hits, even for ftp, which gets no link.
    check(
        {
            {"markup is text",
             "<script>x</script> 삼성전자",
             "&lt;script&gt;x&lt;/script&gt; " + L("삼성전자", "005930"),
             {"20:삼성전자=005930"}},
            {"a name of markup", "<b>", L("&lt;b&gt;", "100007"), {"1:<b>=100007"}},
            {"https link and a name",
             "https://x.kr/?a=1&b=\"2\" 삼성전자",
             W("https://x.kr/?a=1&amp;b=&quot;2&quot;", "https://x.kr/?a=1&amp;b=&quot;2&quot;") + " " +
                 L("삼성전자", "005930"),
             {"25:삼성전자=005930"}},
            {"www gets http", "www.naver.com 보기", W("http://www.naver.com", "www.naver.com") + " 보기", {}},
            {"address at the end",
             "보기 http://x.kr/삼성전자",
             "보기 " + W("http://x.kr/삼성전자", "http://x.kr/삼성전자"),
             {}},
            {"ftp stays text", "ftp://x.kr/삼성전자 끝", "ftp://x.kr/삼성전자 끝", {}},
            {"no scheme but the web",
             "javascript:alert(1)",
             "javascript:alert" + L("(", "100003") + "1)",
             {"17:(=100003"}},
            {"address before a tag", "http://x.kr<img>", W("http://x.kr", "http://x.kr") + "&lt;img&gt;", {}},
            {"line breaks are kept",
             "가나다\n다라마",
             L("가나다", "100001") + "\n" + L("다라마", "100002"),
             {"5:다라마=100002", "1:가나다=100001"}},
        },
        &TMatchList::MarkPlainText);
}

TEST_F(TextMarker, MarkingAgainReplacesTheHits)
{
    Marker.Replace(QStringLiteral("삼성전자 NAVER"));
    // Two hits must be there first, or the empty list after the second call would prove nothing.
    EXPECT_EQ(Marker.List().size(), 2u);
    Marker.Replace(QStringLiteral("없음"));
    EXPECT_TRUE(Marker.List().empty());
}

TEST(MsgRecord, AssignCopiesTheRowAndKeepsTheRest)
{
    TItemJJogJi row;
    row.SetCId(42);
    row.SetChatID(QStringLiteral("c1"));
    row.SetSenderId(QStringLiteral("demo01"));
    row.SetChatType(QStringLiteral("3"));
    row.SetMessageType(QStringLiteral("x"));
    row.SetMessageText(QStringLiteral("본문"));
    row.SetSenderName(QStringLiteral("김하나"));
    row.SetTitle(QStringLiteral("제목"));
    row.SetAttachment(QStringLiteral("{}"));
    row.SetRegDate(QStringLiteral("2024-01-02 03:04:05"));
    row.SetMessageMore(1);

    TMsgRecord record;
    // These values tell kept fields from reset ones: Assign leaves the room, the long text, the
    // read flag and the receivers alone, but sets StaffMsg from 7 and Txt_Type from 9 back to 0.
    record.Room_ID = QStringLiteral("r1");
    record.Message_Long = QStringLiteral("긴 본문");
    record.StaffMsg = 7;
    record.Txt_Type = 9;
    record.IsReaded = true;
    record.RecvUserIds = QStringLiteral("demo02");
    record.RecvUserNms = QStringLiteral("이둘");
    record.Assign(row);

    EXPECT_EQ(record.cID, 42);
    EXPECT_EQ(record.Chat_ID, "c1");
    EXPECT_EQ(record.Owner_ID, "demo01");
    EXPECT_EQ(record.Chat_Type, 3);
    EXPECT_EQ(record.Message_Type, 0); // not a number
    EXPECT_EQ(record.Message_Text, "본문");
    EXPECT_EQ(record.SenderName, "김하나");
    EXPECT_EQ(record.Title, "제목");
    EXPECT_EQ(record.Attachment, "{}");
    EXPECT_EQ(record.Reg_Date, "2024-01-02 03:04:05");
    EXPECT_EQ(record.Message_More, 1);
    EXPECT_EQ(record.StaffMsg, 0);
    EXPECT_EQ(record.Txt_Type, 0);
    EXPECT_EQ(record.Room_ID, "r1");
    EXPECT_EQ(record.Message_Long, "긴 본문");
    EXPECT_TRUE(record.IsReaded);
    EXPECT_EQ(record.RecvUserIds, "demo02");
    EXPECT_EQ(record.RecvUserNms, "이둘");
}
