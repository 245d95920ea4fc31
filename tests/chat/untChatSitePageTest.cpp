/*
 * Pins down how raw page bytes become text and how values are picked out of the markup. Decoding
 * takes the charset from the header or the markup; GetMetaContent and GetHtmlTagText read single
 * values from decoded text, and SiteRootURL cuts an address down to scheme, host and port. The
 * tests share only a row type and constant bytes, so rows can be added in any order.
 */
#include "untChatSitePage.h"
#include "TestText.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Key holds the property name with its quotes for GetMetaContent, but the bare tag name for
// GetHtmlTagText.
struct TTextCase
{
    const char* Page;
    const char* Key;
    const char* Expected;
};

// "한글 똠" in CP949: 똠 lies outside EUC-KR, only in its CP949 extension.
const QByteArray HangulCp949("\xC7\xD1\xB1\xDB \x8C\x63");

} // namespace

// Only valid entities are decoded: &#39; becomes an apostrophe, while &bogus; and &#0; stay as
// typed. A missing closing quote ends the value before the >, and an unquoted value gives nothing.
TEST(ChatSitePage, MetaContentIsTheQuotedValueAfterTheKey)
{
    const TTextCase cases[] = {
        {R"(<meta property="og:title" content="Hello">)", R"("og:title")", "Hello"},
        {R"(<META PROPERTY="OG:TITLE" CONTENT="MiXed Case">)", R"("og:title")", "MiXed Case"},
        {R"(<meta property="og:title" content="A &amp; B &#39;x&#x27; &lt;b&gt;">)", R"("og:title")",
         "A & B 'x' <b>"},
        {R"(<meta property="og:title" content="&bogus; &#xZZ; & &#0; 5&">)", R"("og:title")",
         "&bogus; &#xZZ; & &#0; 5&"},
        {R"(<meta property="og:title" content="abc>)", R"("og:title")", "abc"},
        {R"(<meta property="og:title" content=abc>)", R"("og:title")", ""},
        {R"(<meta property="og:description" content="d">)", R"("og:title")", ""},
        // The quoted key does not match a longer property name.
        {R"(<meta property="og:image:width" content="100"><meta property="og:image" content="/a.png">)",
         R"("og:image")", "/a.png"},
        {R"(<meta property="og:title" content="한글 &middot; 제목">)", R"("og:title")", "한글 · 제목"},
        {"", R"("og:title")", ""},
    };
    for (const TTextCase& c : cases)
        EXPECT_EQ(GetMetaContent(Q(c.Page), Q(c.Key)), Q(c.Expected)) << c.Page;
}

// The closing tag must follow the opening one. Names match whole and without case, so title finds
// TITLE but not titlex.
TEST(ChatSitePage, TagTextNeedsBothTags)
{
    const TTextCase cases[] = {
        {"<html><TITLE>Page &amp; Co</title></html>", "title", "Page & Co"},
        {"<title>한글 제목</title>", "TITLE", "한글 제목"},
        {"<title>no end", "title", ""},
        {"</title>end first<title>", "title", ""},
        {"<title></title>", "title", ""},
        {"<titlex>x</titlex>", "title", ""},
    };
    for (const TTextCase& c : cases)
        EXPECT_EQ(GetHtmlTagText(Q(c.Page), Q(c.Key)), Q(c.Expected)) << c.Page;
}

// MS949 is folded into euc-kr and iso-8859-1 into utf-8; an empty result means no charset was
// found. The search is textual, so the assignment inside a script counts too.
TEST(ChatSitePage, CharsetOfTheMarkup)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"(<meta charset="UTF-8">)", "utf-8"},
        {"<meta charset='euc-kr' />", "euc-kr"},
        {"<META Charset = EUC-KR>", "euc-kr"},
        {R"(<meta http-equiv="Content-Type" content="text/html; charset=euc-kr">)", "euc-kr"},
        {R"(<meta http-equiv="content-type" content="text/html; charset=MS949">)", "euc-kr"},
        {R"(<meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1">)", "utf-8"},
        {R"(<script>var x = "charset=utf-8";</script>)", "utf-8"},
        {"charset=utf-8 at the very start", ""},
        {"<html><head></head></html>", ""},
        {"<meta charset", ""},
        {"", ""},
    };
    for (const auto& [page, expected] : cases)
        EXPECT_EQ(DetectHtmlCharset(Q(page)), Q(expected)) << page;
}

// A port goes only when it is the default of its own scheme: https loses 443 but keeps 80. Without
// a scheme, http is assumed.
TEST(ChatSitePage, RootOfAnAddress)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.com/a/b?c=d", "http://example.com"},
        {"http://example.com:80/", "http://example.com"},
        {"HTTPS://Example.com:443/x", "https://example.com"},
        {"https://example.com:8443/x", "https://example.com:8443"},
        {"https://example.com:80/x", "https://example.com:80"},
        {"http://user:pw@example.com:8080/", "http://user:pw@example.com:8080"},
        {"http://user@example.com/", "http://user@example.com"},
        {"http://[::1]:8080/x", "http://[::1]:8080"},
        {"ftp://files.example.com:21/", "ftp://files.example.com"},
        {"gopher://h.example:70/", "gopher://h.example:70"},
        {"example.com/path", "http://example.com"},
    };
    for (const auto& [address, root] : cases)
        EXPECT_EQ(SiteRootURL(Q(address)), Q(root)) << address;
    // Passing false drops the user name and password, which SiteRootURL keeps.
    EXPECT_EQ(BuildURIRoot(QUrl(QStringLiteral("http://user:pw@example.com:81/")), false),
              QStringLiteral("http://example.com:81"));
}

// With neither a header nor a meta tag, the Korean bytes still decode. An iso-8859-1 header must
// not win over UTF-8 markup, or each Hangul syllable would come out as three Latin characters.
TEST(ChatSitePage, PageDecodesByHeaderThenMarkup)
{
    const QByteArray utf8 = Q("<p>한글 똠</p>").toUtf8();
    // The pair 8C 63 makes the euc-kr rows pass only if that name is decoded as the wider CP949.
    const QByteArray korean = "<p>" + HangulCp949 + "</p>";
    const QByteArray koreanMeta = "<meta charset=\"euc-kr\"><p>" + HangulCp949 + "</p>";
    const QByteArray utf8Meta = "<meta charset=\"utf-8\">" + utf8;
    struct TCase
    {
        QByteArray Bytes;
        const char* Header;
        const char* Expected;
    };
    const TCase cases[] = {
        {utf8, "utf-8", "<p>한글 똠</p>"},
        {utf8, "UTF-8", "<p>한글 똠</p>"},
        {korean, "euc-kr", "<p>한글 똠</p>"},
        {korean, "EUC-KR", "<p>한글 똠</p>"},
        {korean, "ms949", "<p>한글 똠</p>"},
        {koreanMeta, "", "<meta charset=\"euc-kr\"><p>한글 똠</p>"},
        {korean, "", "<p>한글 똠</p>"},
        {utf8Meta, "", "<meta charset=\"utf-8\"><p>한글 똠</p>"},
        {utf8Meta, "iso-8859-1", "<meta charset=\"utf-8\"><p>한글 똠</p>"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(DecodeSitePage(c.Bytes, Q(c.Header)), Q(c.Expected)) << c.Header;
}

TEST(ChatSitePage, InvalidBytesNeverStopTheDecoding)
{
    EXPECT_EQ(DecodeSitePage(QByteArray("x\xC0", 2), QStringLiteral("utf-8")), Q("x\uFFFD"));
    QByteArray noise(4096, '\0');
    // Since 151 is odd, each run of 256 steps yields every byte value once, starting 7, 158, 53;
    // the 4096 bytes hold 16 such runs and are the same each time.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 151 + 7) % 256);
    EXPECT_FALSE(DecodeSitePage(noise, QStringLiteral("euc-kr")).isEmpty());
    EXPECT_FALSE(DecodeSitePage(noise, QString()).isEmpty());
}
