/*
 * Checks which characters of a chat text are marked as link, link tag, mention, keyword or stock
 * name, and which marks give way to others. A test fills TChatMarkSources, TChatTextMarks::Of
 * turns it and the text into flags per character, and underline shows one mark as a row of carets
 * to compare. Stock names come from the matcher or from a stored StockInfo string, which a first
 * search produces and a later one reads back.
 */
#include "untChatTextMarks.h"
#include "VqList.h"
#include "untMasterManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// "^" under every position that carries the mark, blanks elsewhere, trailing blanks dropped.
QString underline(const TChatTextMarks& marks, quint8 mark)
{
    QString line;
    for (const quint8 flags : marks.Flags)
        line += flags & mark ? u'^' : u' ';
    // A line without the mark shrinks to an empty string, which is what the table expects for it.
    while (line.endsWith(u' '))
        line.chop(1);
    return line;
}

// Sample master of three stocks, where 삼성 is a prefix of 삼성전자, so that longest-first matching
// shows. It keeps both lists beside the matcher built from them, so they live equally long.
struct TStockMaster
{
    TStockMaster()
    {
        for (const auto& [name, code] :
             {std::pair{"삼성전자", "005930"}, {"삼성", "000830"}, {"카카오", "035720"}}) {
            names.Add(QString::fromUtf8(name)).SetValue(QStringLiteral("code"), QString::fromUtf8(code));
            codes.Add(QString::fromUtf8(code)).SetValue(QStringLiteral("name"), QString::fromUtf8(name));
        }
        Matcher.Build(names, codes);
    }
    TVqStringList names;
    TVqStringList codes;
    TStockMatcher Matcher;
};

} // namespace

TEST(ChatTextMarks, EachMarkWithItsPrecedence)
{
    // Static, so the lambdas below can use it without a capture, and it is built just once.
    static const TStockMaster master;
    TVqStringList linkTags;
    linkTags.Add(QStringLiteral("#이벤트"));
    linkTags.Add(QStringLiteral(" 공백"));
    // Setup changes a fresh TChatMarkSources; the five strings after it are the expected rows of
    // carets, one per mark.
    struct TCase
    {
        const char* Name;
        QString Text;
        std::function<void(TChatMarkSources&)> Setup;
        QString URL;
        QString Link;
        QString UserTag;
        QString Keyword;
        QString Stock;
    };
    const auto none = [](TChatMarkSources&) {};
    const auto mention = [](QStringList names) {
        return [names](TChatMarkSources& sources) { sources.UserTags = names; };
    };
    // Links beat mentions, and mentions beat stock names, but a keyword shares its characters with
    // a mention: @삼성맨 gets four carets as a mention and two, from position 1, for the keyword 삼성.
    // Read as a pattern, a+b would mark aab instead of the literal a+b.
    const std::vector<TCase> cases{
        {"a link", QStringLiteral("go www.a.kr now"), none, "   ^^^^^^^^", "", "", "", ""},
        {"a member's link in a channel room", QStringLiteral("go www.a.kr"),
         [](TChatMarkSources& sources) { sources.Links = false; }, "", "", "", "", ""},
        {"a mention", QStringLiteral("hi @Kim!"), mention({QStringLiteral("@Kim")}), "", "", "   ^^^^", "",
         ""},
        {"no mention inside a longer name", QStringLiteral("hi @Kimberly"), mention({QStringLiteral("@Kim")}),
         "", "", "", "", ""},
        {"no mention inside a link", QStringLiteral("https://x.kr/@Kim"), mention({QStringLiteral("@Kim")}),
         "^^^^^^^^^^^^^^^^^", "", "", "", ""},
        {"a keyword inside a mention is both", QStringLiteral("@삼성맨 안녕"),
         [](TChatMarkSources& sources) {
             sources.UserTags = {QStringLiteral("@삼성맨")};
             sources.Keywords = {QStringLiteral("삼성")};
         },
         "", "", "^^^^", " ^^", ""},
        {"a keyword is a literal, not a pattern", QStringLiteral("a+b aab"),
         [](TChatMarkSources& sources) { sources.Keywords = {QStringLiteral("a+b")}; }, "", "", "", "^^^",
         ""},
        {"link tags, and a tag starting with a blank marks nothing", QStringLiteral("#이벤트 참여 공백"),
         [&linkTags](TChatMarkSources& sources) { sources.LinkTags = &linkTags; }, "", "^^^^", "", "", ""},
        {"stock names from the master, the longest first", QStringLiteral("삼성전자와 카카오"),
         [](TChatMarkSources& sources) { sources.Stocks = &master.Matcher; }, "", "", "", "", "^^^^  ^^^"},
        {"no stock mark inside a mention", QStringLiteral("@카카오 봐"),
         [](TChatMarkSources& sources) {
             sources.Stocks = &master.Matcher;
             sources.UserTags = {QStringLiteral("@카카오")};
         },
         "", "", "^^^^", "", ""},
        {"stored stock texts are used instead of the master", QStringLiteral("삼성전자 카카오"),
         [](TChatMarkSources& sources) { sources.StockInfo = QStringLiteral("카카오"); }, "", "", "", "",
         "     ^^^"},
        {"a stored NULL means none", QStringLiteral("삼성전자"),
         [](TChatMarkSources& sources) {
             // NULL is what a search without a hit leaves in StockInfo, so the matcher set next to
             // it must not add marks.
             sources.StockInfo = QStringLiteral("NULL");
             sources.Stocks = &master.Matcher;
         },
         "", "", "", "", ""},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TChatMarkSources sources;
        test.Setup(sources);
        const TChatTextMarks marks = TChatTextMarks::Of(test.Text, sources);
        EXPECT_EQ(underline(marks, ChatMarkURL), test.URL);
        EXPECT_EQ(underline(marks, ChatMarkLink), test.Link);
        EXPECT_EQ(underline(marks, ChatMarkUserTag), test.UserTag);
        EXPECT_EQ(underline(marks, ChatMarkKeyword), test.Keyword);
        EXPECT_EQ(underline(marks, ChatMarkStock), test.Stock);
    }
}

TEST(ChatTextMarks, StockTextsAreKeptForTheStoreAndTiedToTheirMatch)
{
    static const TStockMaster master;
    TChatMarkSources sources;
    sources.Stocks = &master.Matcher;
    const QString text = QStringLiteral("카카오 삼성전자 카카오");
    const TChatTextMarks marks = TChatTextMarks::Of(text, sources);
    EXPECT_TRUE(marks.StockFound);
    EXPECT_EQ(marks.StockInfo, QStringLiteral("카카오|삼성전자|카카오"));
    // Tags index the entries of StockInfo, and a repeated name keeps its own entry: the second
    // 카카오, at position 9, has tag 2. The blank between two names gets -1.
    EXPECT_EQ(marks.StockTags[0], 0);
    EXPECT_EQ(marks.StockTags[4], 1);
    EXPECT_EQ(marks.StockTags[9], 2);
    EXPECT_EQ(marks.StockTags[3], -1);
    // Searched once: what was stored finds the same.
    sources.StockInfo = marks.StockInfo;
    // Without a matcher, equal stock flags can come only from the stored string.
    sources.Stocks = nullptr;
    EXPECT_EQ(TChatTextMarks::Of(text, sources).Flags, marks.Flags);

    EXPECT_EQ(TChatTextMarks::Of(QStringLiteral("없음"),
                                 TChatMarkSources{true, nullptr, {}, {}, {}, &master.Matcher})
                  .StockInfo,
              QStringLiteral("NULL"));
}

TEST(ChatTextMarks, DelimitedTextsAndPatternsSurviveOddNames)
{
    const QStringList texts{QStringLiteral("a b"), QStringLiteral("x\"y"), QStringLiteral("p|q"),
                            QStringLiteral("plain")};
    // An entry with a blank, quote or bar is quoted and its inner quotes are doubled, so splitting
    // gives back the same four texts.
    EXPECT_EQ(JoinDelimited(texts), QStringLiteral("\"a b\"|\"x\"\"y\"|\"p|q\"|plain"));
    EXPECT_EQ(SplitDelimited(JoinDelimited(texts)), texts);
    // Special characters stay literal and over-long names are left out.
    const QRegularExpression stocks(ChatStockInfoPattern(QStringLiteral("(주)|a.b")));
    EXPECT_TRUE(stocks.match(QStringLiteral("(주)")).hasMatch());
    // The text holds what unescaped names would match: (주) as a group finds 주, and a.b finds axb.
    EXPECT_FALSE(stocks.match(QStringLiteral("axb 주")).hasMatch());
    // The only name is one character over the limit, so the pattern comes out empty; used as an
    // expression, an empty pattern would match everywhere.
    EXPECT_TRUE(ChatUserTagPattern({QString(MaxMarkPieceLength + 1, u'가')}).isEmpty());
    // An entry without tagNm is skipped, and broken JSON gives no names.
    EXPECT_EQ(
        ChatUserTagNames(QStringLiteral(R"({"userTag":[{"userId":"u1","tagNm":"@민준"},{"userId":"u2"}]})")),
        QStringList{QStringLiteral("@민준")});
    EXPECT_TRUE(ChatUserTagNames(QStringLiteral(R"({"userTag": broken)")).isEmpty());
}
