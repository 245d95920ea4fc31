/*
 * Exercises the shared helper functions: lookups, text and HTML conversion, settings of pinned and
 * open rooms, window placement, quote formatting, pictures and the JSON pushed to the channel and
 * timeline views. Most tests walk a table of inputs and expected results and stream the input into
 * the failure message, so a failing row can be identified. Fixtures build on each other: one
 * writes a small stock master below a temporary data root, and another adds hand-made room entries
 * to it. Several helpers read process-wide state such as the main form, the chat frame, the form
 * list and the user settings. Tests that change that state put it back before they end, because
 * later tests run in the same process.
 */
#include "untSharedRoutines.h"
#include "ChatRoomFakes.h"
#include "ChatViewFakes.h"
#include "DataRootGuard.h"
#include "VqButton.h"
#include "ZOLPacketCodes.h"
#include "untChatRoomHandler.h"
#include "untChatView.h"
#include "untJJogJIClass.h"
#include "untMainHandler.h"
#include "untMasterManager.h"
#include "untProperties.h"
#include "untSharedWindowRoutines.h"
#include "untZOLPacket.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScreen>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Decodes UTF-8, so the tables can hold Korean text as plain const char* and still compare it as
// QString.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// A stock master of a few names and a coin below a temporary data root.
class MasterFixture : public testing::Test
{
protected:
    // Both files have to be on disk before the master is constructed, since no test asks it to
    // load them later. Each line holds a code, a tab and a name.
    MasterFixture()
    {
        QDir().mkpath(Root.Path() + QStringLiteral("/mst"));
        write(TStockMasterManager::StockFilePath(), "005930\t삼성전자\n035420\tNAVER\n");
        write(TStockMasterManager::CoinFilePath(), "KRW-BTC\t비트코인\n");
        Master = std::make_unique<TStockMasterManager>();
    }

    // Returns void because ASSERT_TRUE needs a void function. A failed open leaves only this
    // function, so the constructor carries on without the file. The content is flushed when the
    // QFile goes out of scope, before the master is made.
    static void write(const QString& path, const char* content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Expects href and text to be escaped already. The two-argument arg() fills both places in one
    // pass, so a percent sign in the address is not taken for a place marker.
    static QString Link(const char* href, const char* text)
    {
        return QStringLiteral(R"(<a href="%1" target="_blank">%2</a>)").arg(U(href), U(text));
    }

    // Declared before Master, so the temporary root is set up first and outlives the master that
    // was read from it.
    DataRootGuard Root;
    std::unique_ptr<TStockMasterManager> Master;
};

} // namespace

TEST(SharedLookups, SnsIdsAndTheirProviders)
{
    struct TCase
    {
        const char* Id;
        bool Sns;
        const char* Provider;
        const char* Caption; // null: the id itself
    };
    // The three answers are independent. "ab#naver" is no SNS id yet still names the provider
    // naver, while "kim#other" is an SNS id whose tag is not known, so it gets the default
    // provider "qirra" and its own id as caption.
    const std::vector<TCase> cases{
        {"abc#naver", true, "naver", "네이버 계정 로그인"},
        {"1234567#google", true, "google", "구글 계정 로그인"},
        {"kim#kakao", true, "kakao", "카카오 계정 로그인"},
        {"lee#facebook", true, "facebook", "페이스북 계정 로그인"},
        {"park#apple", true, "apple", "애플 계정 로그인"},
        // Two characters before the "#" are not enough; a "##" id is the system's own.
        {"ab#naver", false, "naver", "네이버 계정 로그인"},
        {"##talk#google", false, "google", "구글 계정 로그인"},
        {"kim", false, "qirra", nullptr},
        {"", false, "qirra", nullptr},
        {"kim#other", true, "qirra", nullptr},
        // The providers are tested in order.
        {"kim#google#naver", true, "google", "구글 계정 로그인"},
    };
    for (const TCase& c : cases) {
        const QString id = U(c.Id);
        EXPECT_EQ(IsSNSUserID(id), c.Sns) << c.Id;
        EXPECT_EQ(GetLoginProvider(id), U(c.Provider)) << c.Id;
        EXPECT_EQ(GetLoginProviderCaption(id), c.Caption ? U(c.Caption) : id) << c.Id;
    }
}

TEST(SharedLookups, DirectoryLookupsFallBackToTheGivenValues)
{
    // "lee" has a record with empty fields and "nobody" has no record, which keeps the two kinds
    // of missing name apart.
    const QMap<QString, QMap<QString, QString>> users{
        {QStringLiteral("kim"), {{"alias", U("민준")}, {"username", U("김민준")}, {"email_crtfc", "1"}}},
        {QStringLiteral("lee"), {{"alias", ""}, {"username", ""}, {"email_crtfc", "0"}}},
    };
    // Stands in for the real directory: nullopt means an unknown user, while a known user without
    // the asked field yields an empty string.
    const TUserDirectory directory = [&users](const QString& userId,
                                              std::string_view name) -> std::optional<QString> {
        if (!users.contains(userId))
            return std::nullopt;
        // A string_view need not end in a zero byte, so its size is passed along.
        return users[userId].value(QString::fromLatin1(name.data(), qsizetype(name.size())));
    };
    const QString kim = QStringLiteral("kim");
    const QString lee = QStringLiteral("lee");
    const QString nobody = QStringLiteral("nobody");

    // Only the value "1" counts as certified here; "0" and an unknown user both give false.
    EXPECT_TRUE(IsUserEmailCertified(kim, directory));
    EXPECT_FALSE(IsUserEmailCertified(lee, directory));
    EXPECT_FALSE(IsUserEmailCertified(nobody, directory));

    // An empty alias is treated like a missing one, so both lee and nobody get the name passed in.
    EXPECT_EQ(GetUserDisplayName(kim, U("보낸이"), directory), U("민준"));
    EXPECT_EQ(GetUserDisplayName(lee, U("보낸이"), directory), U("보낸이"));
    EXPECT_EQ(GetUserDisplayName(nobody, U("보낸이"), directory), U("보낸이"));
    // In rooms of these types the passed name wins even though kim has an alias; the types in the
    // next loop use the alias.
    for (qint32 type : {2, 3, 7})
        EXPECT_EQ(GetRoomUserDisplayName(type, kim, U("보낸이"), directory), U("보낸이")) << type;
    for (qint32 type : {0, 1, 5, 8})
        EXPECT_EQ(GetRoomUserDisplayName(type, kim, U("보낸이"), directory), U("민준")) << type;

    // A known user's name stands even when empty; only an unknown user gets the default.
    EXPECT_EQ(GetUserNameOrDefault(kim, U("기본"), directory), U("김민준"));
    // Unlike GetUserDisplayName, the empty name of a known user is returned as it is.
    EXPECT_EQ(GetUserNameOrDefault(lee, U("기본"), directory), QString());
    EXPECT_EQ(GetUserNameOrDefault(nobody, U("기본"), directory), U("기본"));
}

TEST(SharedLookups, TheCoreDirectoryKnowsNobodyWithoutACoreObject)
{
    // The main handler is global, so one left over from another test would make the next check
    // meaningless.
    ASSERT_EQ(MainHandler(), nullptr);
    EXPECT_EQ(CoreUserDirectory()(QStringLiteral("kim"), "alias"), std::nullopt);
    TMainHandler handler(std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY)));
    // Now a handler exists but its messenger is not connected, and the lookup still ends in the
    // default.
    EXPECT_EQ(GetUserNameOrDefault(QStringLiteral("kim"), U("기본"), CoreUserDirectory()), U("기본"));
    // Asking must not create the core object.
    EXPECT_FALSE(handler.Messenger().Connected());
}

TEST(SharedLookups, InTileModeTheEmbeddedViewOfTheRoomStandsForTheMainWindow)
{
    QWidget main;
    main.show();
    SetMainForm(&main);
    QApplication::setActiveWindow(&main);
    // Activation depends on the window system, so the test stops here if the main window did not
    // become active; the checks below rely on it.
    ASSERT_EQ(QApplication::activeWindow(), &main);
    TFakeTileArea tile;
    tile.TileMode = true;
    TFakeChatFrame frame(QStringLiteral("r-1"));
    SetChatFrame(&frame);

    // The frame is chosen only when tile mode is on and the frame shows the asked room. Room r-2
    // fails the second condition, and switching tile mode off fails the first.
    EXPECT_EQ(GetRoomActiveWindow(QStringLiteral("r-1"), tile), &frame);
    EXPECT_EQ(GetRoomActiveWindow(QStringLiteral("r-2"), tile), &main);
    tile.TileMode = false;
    EXPECT_EQ(GetRoomActiveWindow(QStringLiteral("r-1"), tile), &main);

    // Both globals point at objects on this stack frame, so they are cleared before those objects
    // are destroyed.
    SetChatFrame(nullptr);
    SetMainForm(nullptr);
}

TEST(SharedLookups, SmallTextRules)
{
    // The value comes back fully percent-decoded: "a%2Bb%3D" becomes "a+b=", and multi-byte
    // sequences become Korean letters. A missing parameter and an unparsable address both give an
    // empty string.
    const std::vector<std::pair<const char*, const char*>> queries{
        {"https://h.example/reset?userid=kim&token=a%2Bb%3D&mode=only_reset_pw", "a+b="},
        {"https://h.example/reset?token=%ED%82%A4%EB%9D%BC", "키라"},
        {"https://h.example/reset?userid=kim", ""},
        {"", ""},
        {"://[broken", ""},
    };
    for (const auto& [url, token] : queries)
        EXPECT_EQ(GetUrlQueryValue(U(url), QStringLiteral("token")), U(token)) << url;

    // The trace number is trimmed. If it is blank or absent, or the text is not a JSON object, the
    // first argument is returned instead.
    const std::vector<std::pair<const char*, const char*>> traces{
        {R"({"trace_no":"  T-17 "})", "T-17"},
        {R"({"trace_no":""})", "chat-1"},
        {R"({"trace_no":"   "})", "chat-1"},
        {R"({"other":1})", "chat-1"},
        {"not json", "chat-1"},
        {"[1,2]", "chat-1"},
        {"", "chat-1"},
    };
    for (const auto& [json, expected] : traces)
        EXPECT_EQ(GetTraceNo(QStringLiteral("chat-1"), U(json)), U(expected)) << json;

    // The empty string passes, so a caller that needs at least one character has to test for that
    // itself.
    for (const char* text : {"", "abc", "a1b2c3", "0123456789"})
        EXPECT_TRUE(IsLowerAlnum(U(text))) << text;
    // Only ASCII counts: Hangul and the full-width letters of the last entry are refused along
    // with capitals and signs.
    for (const char* text : {"Abc", "ab#naver", "a b", "a_b", "가나", "ａｂ"})
        EXPECT_FALSE(IsLowerAlnum(U(text))) << text;

    // Kind 1 is a picture, 2 a video and 0 anything else, judged by the last suffix without regard
    // to case. Only the part after the last slash or backslash counts, so "dir.jpg/readme" has no
    // suffix.
    const std::vector<std::pair<const char*, int>> files{
        {"photo.JPG", 1}, {"a.b.png", 1}, {".gif", 1},   {"clip.mkv", 2},       {"movie.MPEG", 2},
        {"a.ts", 2},      {"a.txt", 0},   {"readme", 0}, {"dir.jpg/readme", 0}, {"dir.jpg\\readme", 0},
        {"", 0},
    };
    for (const auto& [file, kind] : files)
        EXPECT_EQ(GetMediaFileKind(U(file)), kind) << file;

    const QStringList codes{"ALL", "PER", "ORG", "SPL", "STO"};
    for (int tab = 0; tab < codes.size(); ++tab)
        EXPECT_EQ(GetChannelTypeCode(tab, QStringLiteral("keep")), codes.at(tab));
    // An index past either end returns the second argument unchanged.
    EXPECT_EQ(GetChannelTypeCode(5, QStringLiteral("keep")), QStringLiteral("keep"));
    EXPECT_EQ(GetChannelTypeCode(-1, QStringLiteral("keep")), QStringLiteral("keep"));

    // The split is at the first ")", which belongs to neither part: "a)b)c" gives "a" and "b)c".
    // Without one, the whole text lands in the second part and the first stays empty.
    const std::vector<std::tuple<const char*, const char*, const char*>> splits{
        {"(02)1234-5678", "(02", "1234-5678"},
        {"010-1234-5678", "", "010-1234-5678"},
        {"a)b)c", "a", "b)c"},
        {")", "", ""},
    };
    for (const auto& [text, before, after] : splits)
        EXPECT_EQ(SplitAtCloseParen(U(text)), std::make_pair(U(before), U(after))) << text;
}

TEST(SharedLookups, EveryKeywordIsLiteralSoOneCannotSpoilTheOthers)
{
    QStringList keywords;
    // Holds the list by reference, so each call uses whatever keywords were assigned last.
    const auto check = [&keywords](const std::vector<std::pair<const char*, bool>>& texts) {
        for (const auto& [text, expected] : texts)
            EXPECT_EQ(TextHasKeyword(U(text), keywords), expected) << text;
    };

    keywords = {QStringLiteral("("), U("삼성"), QStringLiteral("a.b"), QStringLiteral("\"Quote\""),
                QStringLiteral("c++")};
    // Matching ignores case and the quotes around a keyword. "(주)" matches through the lone "(",
    // which would be a syntax error as a raw pattern, and "axb" shows that the dot of "a.b" stands
    // for itself.
    check({{"삼성전자 상승", true},
           {"(주)", true},
           {"A.B", true},
           {"axb", false},
           {"quote me", true},
           {"about C++", true},
           {"cc", false},
           {"", false}});
    // Each keyword is stripped of quotes and escaped before the parts are joined with "|". The
    // expected value calls escape() for the Korean word, so it does not depend on how Qt treats
    // such letters.
    EXPECT_EQ(GetKeywordPattern(keywords), QStringLiteral("\\(|") + QRegularExpression::escape(U("삼성")) +
                                               QStringLiteral("|a\\.b|Quote|c\\+\\+"));

    // An empty keyword, or one of quotes only, would match every text.
    keywords = {QString(), QStringLiteral("\"\"")};
    check({{"anything", false}, {"", false}});
    // With both keywords dropped nothing is left to join, and since an empty regular expression
    // matches everything, TextHasKeyword has to answer false for an empty pattern.
    EXPECT_TRUE(GetKeywordPattern(keywords).isEmpty());

    keywords.clear();
    check({{"anything", false}});
}

TEST(SharedHtml, PlainTextOfHtml)
{
    struct TCase
    {
        const char* Html;
        const char* Text;
        const char* Lines;
    };
    // The two results differ only between paragraphs, where the Lines form has CR LF. A BR tag
    // adds no break in either form, entities are decoded, tags vanish without leaving a space, and
    // blanks at the ends are trimmed.
    const std::vector<TCase> cases{
        {"<p>a</p><p>b</p>", "ab", "a\r\nb"},
        // Paragraphs before the first text add no line; CR LF pairs in the source are dropped.
        {"<p> </p><p>first</p>\r\n<p>second</p>", "firstsecond", "first\r\nsecond"},
        {"<P STYLE=\"text-align: left;\"><SPAN>one\r\n<BR>two</SPAN></P>", "onetwo", "onetwo"},
        {"<div>x &lt;b&gt; &amp; y</div>", "x <b> & y", "x <b> & y"},
        {"<p>pic<img src=\"a.png\">ture</p>", "picture", "picture"},
        {"  <html><body><p>  a  </p></body></html>  ", "a", "a"},
        {"", "", ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(HtmlToPlainText(U(c.Html)), U(c.Text)) << c.Html;
        EXPECT_EQ(HtmlToPlainTextLines(U(c.Html)), U(c.Lines)) << c.Html;
    }
}

TEST(SharedHtml, LineBreaksColoursAttachments)
{
    // CR LF counts as one break, and a lone CR or LF as one each. The pair LF CR near the end is
    // therefore two breaks.
    EXPECT_EQ(LineBreaksToBr(QStringLiteral("a\r\nb\rc\nd\n\re")),
              QStringLiteral("a<br>b<br>c<br>d<br><br>e"));

    // The result has red in the lowest byte, so FF, 80, 00 becomes 0x000080FF. The "#" is
    // optional, but exactly six hex digits must follow, otherwise the result is 0. "#+12345" is
    // listed because a number parser could accept the sign.
    const std::vector<std::pair<const char*, quint32>> colours{
        {"#FF8000", 0x000080FF},
        {"FF8000", 0x000080FF},
        {"#0000ff", 0x00FF0000},
        {"#FFF", 0},
        {"#GG0000", 0},
        {"#+12345", 0},
        {"", 0},
        {"#FF80001", 0},
    };
    for (const auto& [text, colour] : colours)
        EXPECT_EQ(HtmlColorToColor(U(text)), colour) << text;

    // The first content entry of type 1 supplies the name, with its folder, and later ones are
    // ignored. The type may be a string or a number. A content that is no array, or text that does
    // not parse, gives an empty name.
    const std::vector<std::pair<const char*, const char*>> attachments{
        {R"({"content":[{"type":"0","data":"x"},{"type":"1","imgName":"2024/05/a.jpg"},)"
         R"({"type":"1","imgName":"b.jpg"}]})",
         "2024/05/a.jpg"},
        {R"({"content":[{"type":1,"imgName":"n.png"}]})", "n.png"},
        {R"({"content":[{"type":"0"}]})", ""},
        {R"({"content":{"type":"1","imgName":"x"}})", ""},
        {R"({"file":[]})", ""},
        {"[1]", ""},
        {"broken", ""},
    };
    for (const auto& [json, name] : attachments)
        EXPECT_EQ(GetAttachmentImageName(U(json)), U(name)) << json;
}

TEST_F(MasterFixture, MarkLinksAndStocksKeepsThePiecesInOrder)
{
    // The expected links come from StockLink itself, so these tests check where a link is placed
    // and not how its markup looks.
    const QString samsung = StockLink(U("삼성전자"), QStringLiteral("005930"));
    const std::vector<std::pair<const char*, QString>> cases{
        // "http://" goes in front of a "www" address in its href only.
        {"see www.example.com now", "see " + Link("http://www.example.com", "www.example.com") + " now"},
        {"WWW.Example.com", Link("http://WWW.Example.com", "WWW.Example.com")},
        {"a http://x.example/1 b https://y.example/2 c",
         "a " + Link("http://x.example/1", "http://x.example/1") + " b " +
             Link("https://y.example/2", "https://y.example/2") + " c"},
        {"삼성전자 up\r\nNAVER",
         samsung + " up<br>" + StockLink(QStringLiteral("NAVER"), QStringLiteral("035420"))},
        // A name inside an address stays part of the address.
        {"https://q.example/삼성전자 삼성전자",
         Link("https://q.example/삼성전자", "https://q.example/삼성전자") + " " + samsung},
        {"", ""},
    };
    // The whole result is wrapped in one div, even for empty text.
    for (const auto& [text, body] : cases)
        EXPECT_EQ(MarkLinksAndStocks(U(text), *Master), "<div>" + body + "</div>") << text;
}

TEST_F(MasterFixture, MarkLinksAndStocksLetsNoTextOrAddressOutOfItsPlace)
{
    // Text is escaped piece by piece, so the markup typed by a user appears as text while the
    // stock name between the tags still becomes a link. A single quote stays as it is, because the
    // href is enclosed in double quotes.
    const std::vector<std::pair<const char*, QString>> cases{
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"<b onmouseover=\"x()\">삼성전자</b>", "&lt;b onmouseover=&quot;x()&quot;&gt;" +
                                                    StockLink(U("삼성전자"), QStringLiteral("005930")) +
                                                    "&lt;/b&gt;"},
        // A quote cannot close the href; the address ends before a tag.
        {"http://x.example/\"onmouseover=\"alert(1)",
         Link("http://x.example/&quot;onmouseover=&quot;alert(1)",
              "http://x.example/&quot;onmouseover=&quot;alert(1)")},
        {"http://x.example/<img src=x onerror=alert(1)>",
         Link("http://x.example/", "http://x.example/") + "&lt;img src=x onerror=alert(1)&gt;"},
        {"www.x.example/'a'&b", Link("http://www.x.example/'a'&amp;b", "www.x.example/'a'&amp;b")},
        // Only web addresses become links.
        {"javascript:alert(1)", "javascript:alert(1)"},
        {"ftp://files.example/a", "ftp://files.example/a"},
        {"data:text/html,<b>", "data:text/html,&lt;b&gt;"},
    };
    for (const auto& [text, body] : cases)
        EXPECT_EQ(MarkLinksAndStocks(U(text), *Master), "<div>" + body + "</div>") << text;
}

TEST_F(MasterFixture, MarkStockNamesLinksNamesOfHtmlOutsideAddresses)
{
    // The input here is already HTML: its tags are kept, nothing is escaped and no div is added.
    EXPECT_EQ(MarkStockNames(U("<p>삼성전자 and 비트코인</p>"), *Master),
              "<p>" + StockLink(U("삼성전자"), QStringLiteral("005930")) + " and " +
                  StockLink(U("비트코인"), QStringLiteral("KRW-BTC")) + "</p>");
    // NAVER is in the master but belongs to the address, so it stays plain. The address itself is
    // not made a link here, unlike in MarkLinksAndStocks.
    EXPECT_EQ(MarkStockNames(U("<p>https://q.example/NAVER </p>"), *Master),
              U("<p>https://q.example/NAVER </p>"));
    EXPECT_EQ(MarkStockNames(U("<p>nothing here</p>"), *Master), U("<p>nothing here</p>"));
}

namespace {

// A signed-in user with a settings file of its own, a room registry and chat
// windows the openers make.
class SharedRooms : public testing::Test
{
protected:
    // A fresh UUID as user id gives each test its own settings. The SendCommand hook drops its
    // arguments, so nothing the registry sends goes anywhere. The room list packet then makes r-1
    // and r-2 the known rooms.
    SharedRooms()
    {
        Properties().SetUserID(QUuid::createUuid().toString(QUuid::WithoutBraces));
        Rooms.SetUserID(QStringLiteral("me"));
        Rooms.Hooks().SendCommand = [](qint32, qint32, const QByteArray&) {};
        Rooms.BindChatViews(Views.Services());
        Rooms.OnPacket(PacketOf(PTC_IMS_CHATROOM_ROOM_LIST,
                                QStringLiteral(R"({"count":2,"params":[{"roomId":"r-1","room_type":"0"},)"
                                               R"({"roomId":"r-2","room_type":"1"}]})")));
    }
    // The order matters: windows close while the registry and the fake views still exist, and the
    // settings folder is removed while the user id that leads to it is still set. Only then is the
    // id cleared.
    ~SharedRooms() override
    {
        ZOLFormList().CloseAllForm();
        Rooms.Clear();
        QDir(QFileInfo(Properties().UserConfig().ConfigFile()).absolutePath()).removeRecursively();
        Properties().SetUserID(QString());
    }

    // Returns the section's entries as "name=value" lines.
    static QStringList Section(const char* name)
    {
        return Properties().UserConfig().ReadSectionValues(QString::fromLatin1(name));
    }

    DataRootGuard Root;
    // Rooms is bound to services of Views and is declared after it, so the registry is destroyed
    // first.
    TFakeChatViews Views;
    TChatRoomHandler Rooms;
};

} // namespace

TEST_F(SharedRooms, PinsAreWrittenWithTheirTimeAndRemoved)
{
    // Taken before the call in the same fixed-width format, where comparing strings is the same as
    // comparing times.
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    const QString stamp = SetRoomAnchor(QStringLiteral("r-1"), true);
    SetRoomAnchor(QStringLiteral("r-2"), true);
    // Four digits of year, two each for month, day, hour, minute and second, and three for
    // milliseconds make 17.
    EXPECT_EQ(stamp.size(), 17);
    EXPECT_GE(stamp, before);

    TStringListEx anchors = GetRoomAnchors();
    EXPECT_EQ(anchors.Count(), 2);
    EXPECT_EQ(anchors.Values(u"r-1"), stamp);

    // Removing a pin returns an empty stamp and must leave the pin of r-2 alone.
    EXPECT_TRUE(SetRoomAnchor(QStringLiteral("r-1"), false).isEmpty());
    anchors = GetRoomAnchors();
    EXPECT_EQ(anchors.Count(), 1);
    EXPECT_EQ(anchors.IndexOfName(u"r-1"), -1);
}

TEST_F(SharedRooms, OpenWindowsAreSavedAndTheKnownOnesReopenInWindows)
{
    // The windows are not kept in variables: the helpers find the open ones by themselves, and
    // CloseAllForm closes them.
    new TFakeChatWindow(QStringLiteral("r-2"));
    new TFakeChatWindow(QString(), QStringLiteral("temp-1")); // no room yet
    new TFakeChatWindow(QStringLiteral("r-9"));
    EXPECT_EQ(GetOpenChatRoomIds(), (QStringList{"r-2", "r-9"}));

    // A leftover entry with a high number shows that saving replaces the whole section and numbers
    // it from 0 again.
    Properties().UserConfig().SetValue(QStringLiteral("AUTO_OPEN_ROOM"), QStringLiteral("7"),
                                       QStringLiteral("old"));
    SaveAutoOpenRooms();
    EXPECT_EQ(Section(Settings::AutoOpenRoomSection), (QStringList{"0=r-2", "1=r-9"}));

    ZOLFormList().CloseAllForm();
    // Entry 2 follows the saved 0=r-2 and 1=r-9, so the section now lists r-2, r-9 and r-1.
    Properties().UserConfig().SetValue(QStringLiteral("AUTO_OPEN_ROOM"), QStringLiteral("2"),
                                       QStringLiteral("r-1"));
    OpenAutoOpenRooms();
    // r-9 is no room of this user any more.
    EXPECT_EQ(Views.Factory.Made, (QStringList{"window r-2", "window r-1"}));
}

TEST(SharedWindows, ChatWindowBoundsCascadeAndTile)
{
    struct TCase
    {
        const char* Name;
        QRect Monitor;
        TArrangeMode Mode;
        QList<QPoint> Corners;
    };
    // Cascade steps 60 right and 30 down. On a height of 560 the fourth window would end at 90 +
    // 500 = 590, so it returns to the top, 20 right of the third: 120 + 20 = 140. On a width of
    // 500 it would end at 180 + 350 = 530, so the cascade restarts in the corner. Tile fits two
    // columns and two rows into 800 by 1100; its second pass starts at (50, 50), but the row after
    // that begins at the left edge again, at (0, 550).
    const std::vector<TCase> cases{
        {"cascade moves right when the bottom is reached",
         QRect(0, 0, 1000, 560),
         TArrangeMode::Cascade,
         {{0, 0}, {60, 30}, {120, 60}, {140, 0}, {200, 30}, {260, 60}, {280, 0}}},
        {"cascade starts over at the right edge",
         QRect(0, 0, 500, 600),
         TArrangeMode::Cascade,
         {{0, 0}, {60, 30}, {120, 60}, {0, 0}}},
        {"cascade on a second monitor",
         QRect(1920, 100, 1000, 560),
         TArrangeMode::Cascade,
         {{1920, 100}, {1980, 130}, {2040, 160}, {2060, 100}}},
        {"tile fills rows, then starts again offset",
         QRect(0, 0, 800, 1100),
         TArrangeMode::Tile,
         {{0, 0}, {350, 0}, {0, 500}, {350, 500}, {50, 50}, {400, 50}, {0, 550}}},
        {"tile on a second monitor",
         QRect(-800, 0, 800, 1100),
         TArrangeMode::Tile,
         {{-800, 0}, {-450, 0}, {-800, 500}}},
    };
    for (const TCase& c : cases) {
        // The number of windows asked for is the number of expected corners, so a longer list
        // tests a longer run.
        const QList<QRect> bounds = ChatWindowBounds(c.Monitor, c.Corners.size(), c.Mode);
        QList<QPoint> corners;
        for (const QRect& rect : bounds) {
            EXPECT_EQ(rect.size(), QSize(350, 500)) << c.Name;
            corners.append(rect.topLeft());
        }
        EXPECT_EQ(corners, c.Corners) << c.Name;
    }
}

TEST(SharedWindows, ArrangeRestoresAndPlacesEveryChatWindow)
{
    auto* first = new TFakeChatWindow(QStringLiteral("r-1"));
    auto* second = new TFakeChatWindow(QStringLiteral("r-2"));
    // Minimised on purpose: arranging has to restore it before the new geometry can show.
    second->showMinimized();
    ArrangeChatWindows(first, TArrangeMode::Tile);
    // Places are worked out on the full geometry of the screen of the window passed in, and are
    // handed out in the order the windows were made.
    const QList<QRect> bounds = ChatWindowBounds(first->screen()->geometry(), 2, TArrangeMode::Tile);
    EXPECT_EQ(first->geometry(), bounds.at(0));
    EXPECT_EQ(second->geometry(), bounds.at(1));
    EXPECT_FALSE(second->isMinimized());
    // The form list is shared by the process, so windows left open would turn up in later tests.
    ZOLFormList().CloseAllForm();
}

TEST(SharedWindows, UnderlineAndButtonPictures)
{
    QWidget underline;
    SetEditUnderline(&underline, true);
    EXPECT_EQ(underline.height(), 2);
    EXPECT_EQ(underline.palette().color(QPalette::Window), QColor(0x64, 0x74, 0xD6));
    SetEditUnderline(&underline, false);
    EXPECT_EQ(underline.height(), 1);
    EXPECT_EQ(underline.palette().color(QPalette::Window), QColor(0xDD, 0xDD, 0xDD));

    const auto picture = [](QRgb colour) {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    };
    TVqButton source;
    // Each state gets its own colour, so a picture copied to the wrong state would not compare
    // equal.
    source.SetPicture(picture(0xFF0000FF));
    source.SetPictureDisable(picture(0xFF00FF00));
    source.SetPictureDown(picture(0xFFFF0000));
    TVqButton target;
    // The source has no picture for this state, so the copy has to clear it on the target; keeping
    // the old one would mix two sets.
    target.SetPictureOver(picture(0xFFFFFFFF));
    CopyButtonPictures(target, source);
    EXPECT_EQ(target.Picture(), source.Picture());
    EXPECT_EQ(target.PictureDisable(), source.PictureDisable());
    EXPECT_EQ(target.PictureDown(), source.PictureDown());
    EXPECT_TRUE(target.PictureOver().isNull());
}

TEST(SharedQuotes, CoinsBySizeStocksAsIntegers)
{
    struct TCase
    {
        const char* Code;
        const char* Number;
        const char* Price;
        const char* Value;
    };
    // A coin price below 1 in size keeps four decimals, 12.5 keeps two, and those in the thousands
    // are rounded: 1234.567 becomes "1,235". A coin value keeps two decimals unless it is whole,
    // giving "1,234.57" but "1,234". Stock numbers must be plain integers, so "70000.7" does not
    // parse and shows "0", as does any other unreadable text.
    const std::vector<TCase> cases{
        {"KRW-BTC", "0.5", "0.5000", "0.50"},
        {"KRW-BTC", "12.5", "12.50", "12.50"},
        {"KRW-BTC", "1500", "1,500", "1,500"},
        {"KRW-BTC", "1234.0", "1,234", "1,234"},
        {"KRW-BTC", "1234.567", "1,235", "1,234.57"},
        {"KRW-ETH", "-0.25", "-0.2500", "-0.25"},
        {"KRW-BTC", "abc", "0", "0"},
        {"005930", "70000", "70,000", "70,000"},
        {"005930", "70000.7", "0", "0"},
        {"005930", "", "0", "0"},
        // Trading values pass the 32-bit range.
        {"005930", "5000000000", "5,000,000,000", "5,000,000,000"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(FormatQuotePrice(U(c.Code), U(c.Number)), U(c.Price)) << c.Code << " " << c.Number;
        EXPECT_EQ(FormatQuoteValue(U(c.Code), U(c.Number)), U(c.Value)) << c.Code << " " << c.Number;
    }
}

namespace {

// Red on the left and blue on the right, so the pixels of a crop tell which part of the picture
// was taken. A zero size gives a null image, and the loops do not run.
QImage halves(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = size.width() / 2; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    }
    return image;
}

} // namespace

TEST(SharedPictures, CropAndFit)
{
    // The side of the square is the shorter side of the picture, and a null picture stays null.
    const std::vector<std::pair<QSize, QSize>> crops{
        {{40, 20}, {20, 20}}, {{20, 40}, {20, 20}}, {{30, 30}, {30, 30}}, {{0, 0}, {0, 0}}};
    for (const auto& [size, square] : crops)
        EXPECT_EQ(CropBitmapToSquare(halves(size)).size(), square) << size.width() << "x" << size.height();
    // The centre square of a red-blue picture keeps both halves.
    const QImage square = CropBitmapToSquare(halves({40, 20}));
    // The crop keeps columns 10 to 29 of 40, and blue starts at 20, so both colours remain. A crop
    // from the left edge would be red throughout.
    EXPECT_EQ(square.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(square.pixel(19, 0), qRgb(0, 0, 255));

    struct TFit
    {
        QSize Control;
        QSize Picture;
        QSize Fitted;
    };
    // The picture is scaled by the larger of the two ratios, so it covers the control and may
    // extend past it. For a 200x100 control and a 50x100 picture the ratios are 4 and 1, which
    // gives 200x400.
    const std::vector<TFit> fits{
        {{200, 100}, {100, 100}, {200, 200}},
        {{100, 200}, {100, 100}, {200, 200}},
        {{200, 100}, {400, 100}, {400, 100}},
        {{200, 100}, {50, 100}, {200, 400}},
    };
    for (const TFit& c : fits) {
        TImageCustom image;
        image.resize(c.Control);
        image.SetPicture(halves(c.Picture));
        FitImageToControl(image);
        EXPECT_EQ(image.Picture().size(), c.Fitted);
        // Centring makes the part that does not fit hang over equally on both sides.
        EXPECT_TRUE(image.Center());
    }
}

TEST(SharedPictures, LoadSquareImageTakesJpegAndPngByTheirFirstBytes)
{
    QTemporaryDir folder;
    // The format is passed explicitly, so the suffix of the file can disagree with its content.
    const auto save = [&folder](const char* name, const char* format) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        halves({60, 30}).save(path, format);
        return path;
    };
    QWidget parent;
    parent.resize(200, 100);
    // "photo.dat" holds a JPEG and "photo.jpg" a PNG, so a choice by suffix would fail for both.
    for (const QString& file : {save("photo.dat", "JPG"), save("photo.jpg", "PNG")}) {
        TImageCustom image(&parent);
        image.setGeometry(0, 10, 50, 50);
        ASSERT_TRUE(LoadSquareImage(image, QSize(45, 45), file, true)) << file.toStdString();
        EXPECT_EQ(image.Picture().size(), QSize(45, 45));
        // The last argument centres the control across its parent: (200 - 50) / 2 = 75. Its top
        // stays at 10.
        EXPECT_EQ(image.pos(), QPoint(75, 10));
    }
    TImageCustom image;
    // Qt wrote this BMP itself, so it is a valid picture, yet it is refused as neither JPEG nor
    // PNG. A refused or missing file must leave the control without a picture.
    EXPECT_FALSE(LoadSquareImage(image, QSize(45, 45), save("photo.bmp", "BMP"), false));
    EXPECT_FALSE(LoadSquareImage(image, QSize(45, 45), folder.filePath("missing.png"), false));
    EXPECT_TRUE(image.Picture().isNull());
}

TEST(SharedPictures, ReplaceBitmapColorKeepsAlphaAndRefusesOtherDepths)
{
    // The formats take four and three bytes per pixel, so a fixed step of four would miss pixels
    // of the last one.
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_RGB888}) {
        QImage bitmap(3, 1, format);
        bitmap.setPixel(0, 0, qRgba(10, 20, 30, 255));
        bitmap.setPixel(1, 0, qRgb(1, 2, 3));
        bitmap.setPixel(2, 0, qRgba(10, 20, 30, 255));
        ReplaceBitmapColor(bitmap, qRgb(10, 20, 30), qRgb(255, 255, 255));
        EXPECT_EQ(bitmap.pixel(0, 0), qRgb(255, 255, 255)) << format;
        EXPECT_EQ(bitmap.pixel(1, 0), qRgb(1, 2, 3)) << format;
        // The matching pixel at the end of the row shows that the loop reaches the last column.
        EXPECT_EQ(bitmap.pixel(2, 0), qRgb(255, 255, 255)) << format;
    }
    QImage translucent(1, 1, QImage::Format_ARGB32);
    // The colour to replace has alpha 255 and this pixel 128, so the comparison must ignore alpha,
    // and the pixel must keep its own.
    translucent.setPixel(0, 0, qRgba(10, 20, 30, 128));
    ReplaceBitmapColor(translucent, qRgb(10, 20, 30), qRgb(40, 50, 60));
    EXPECT_EQ(translucent.pixel(0, 0), qRgba(40, 50, 60, 128));

    // These formats do not store one byte for each colour part, so they are refused with an
    // exception.
    for (QImage::Format format : {QImage::Format_Indexed8, QImage::Format_RGB16}) {
        QImage bitmap(2, 2, format);
        EXPECT_THROW(ReplaceBitmapColor(bitmap, 0, 0), std::invalid_argument) << format;
    }
}

namespace {

// The registry's entries of a channel owner and a subscriber's view of them.
class SharedChannels : public MasterFixture
{
protected:
    // "me" owns c-1 only. Types 2 and 3 count as channels. r-3 is a type 0 room of another owner,
    // there to show that it stays out of the lists, and c-4 has neither an unread count nor a
    // profile image.
    SharedChannels()
    {
        add("c-1", {{"room_type", "2"},
                    {"ownerId", "me"},
                    {"chnl_type", "PER"},
                    {"unread", "3"},
                    {"room_name", "내 채널"},
                    {"room_profile_image", "a b.png"}});
        add("c-2", {{"room_type", "3"}, {"ownerId", "kim"}, {"chnl_type", "ORG"}, {"unread", "0"}});
        add("r-3", {{"room_type", "0"}, {"ownerId", "kim"}, {"chnl_type", "PER"}});
        add("c-4", {{"room_type", "2"}, {"ownerId", "lee"}, {"chnl_type", "PER"}, {"room_name", "주식 방"}});
    }

    // Also writes the id as the entry's own "roomId" value, beside the key it is added under.
    void add(const char* roomId, const std::vector<std::pair<const char*, const char*>>& values)
    {
        TVqStringItem& entry = Rooms.Add(QString::fromLatin1(roomId));
        entry.SetValues(QStringLiteral("roomId"), QString::fromLatin1(roomId));
        for (const auto& [name, value] : values)
            entry.SetValues(QString::fromLatin1(name), U(value));
    }

    // Returns the ids in list order. The reader is kept in a variable because the members being
    // walked belong to its document.
    QStringList listedRooms(bool own, const char* type) const
    {
        const auto reader =
            ParseJsonText(ChannelRoomListJson(Rooms, QStringLiteral("me"), own, U(type), Address));
        QStringList ids;
        for (const TJsonValue& room : JsonFindMember(*reader->JSON(), "list")->GetArray())
            ids.append(JsonObjectValue(&room, "roomId"));
        return ids;
    }

    // The attachment is itself JSON text and travels as a string inside the body.
    static TZOLPacket message(const char* roomId, const char* type, const char* attachment = "")
    {
        TVqJson body;
        body.Put("roomId", U(roomId))
            .Put("messageType", U(type))
            .Put("senderName", U("김민준"))
            .Put("message", U("www.q.example 삼성전자"))
            .Put("regDate", QStringLiteral("2025-03-10 15:05:00"))
            .Put("txtType", QStringLiteral("0"))
            .Put("attachment", U(attachment));
        return PacketOf(PTC_IMS_CHAT_RECV_MSG, body.ToString());
    }

    const QString Address = QStringLiteral("https://files.example/down_proc.jsp");
    // A fixed clock, so the expected times of day do not depend on when the tests run.
    const QDateTime Now = QDateTime(QDate(2025, 3, 10), QTime(18, 0));
    TVqStringList Rooms;
};

} // namespace

TEST_F(SharedChannels, ChannelListsPartOwnAndSubscribedRooms)
{
    // r-3 would fit "PER" and is not owned by "me", so its absence comes from the room type alone.
    EXPECT_EQ(listedRooms(true, "ALL"), QStringList{"c-1"});
    EXPECT_EQ(listedRooms(false, "ALL"), (QStringList{"c-2", "c-4"}));
    EXPECT_EQ(listedRooms(false, "PER"), QStringList{"c-4"});
    EXPECT_EQ(listedRooms(true, "ORG"), QStringList{});

    // Compares the raw text, so the order of members and the escaped slashes count as well. Values
    // the entry lacks appear as empty strings, an unread count of 3 becomes "on", and the image "a
    // b.png" is asked for as its thumbnail with the blank encoded.
    EXPECT_EQ(
        ChannelRoomListJson(Rooms, QStringLiteral("me"), true, QStringLiteral("ALL"), Address).toStdString(),
        std::string(
            R"({"list":[{"roomId":"c-1","room_name":"내 채널","owner_name":"","userCount":"","chnl_type":"PER",)"
            R"("crtfc_at":"","userCountOpenType":"",)"
            R"("r_profile":"https:\/\/files.example\/down_proc.jsp?type=7&serverfile=thumb_a%20b.png",)"
            R"("u_profile":"https:\/\/files.example\/down_proc.jsp?type=12&userid=me&roomid=c-1","unread":"on"}],)"
            R"("mode":"owner","chnl_type":"ALL"})"));
}

TEST_F(SharedChannels, TimelineTakesChannelMessagesAndStockSignalsOfKnownRooms)
{
    // Turns a message that is not passed on into the word "none", so that both outcomes compare as
    // strings.
    const auto json = [this](const TZOLPacket& packet, const char* filter) {
        const std::optional<QByteArray> text =
            TimelineMessageJson(packet, Rooms, U(filter), Address, Now, *Master);
        return text ? QString::fromUtf8(*text) : QStringLiteral("none");
    };
    const QString marked = MarkLinksAndStocks(U("www.q.example 삼성전자"), *Master);
    // Type 12 carries a stock signal, whose picture is taken out of the attachment.
    const QString signal =
        json(message("c-4", "12", R"({"content":[{"type":"1","imgName":"2025/03/p 1.jpg"}]})"), "ALL");
    const auto reader = ParseJsonText(signal);
    EXPECT_EQ(reader->GetString("roomId"), QStringLiteral("c-4"));
    EXPECT_EQ(reader->GetString("room_name"), U("주식 방"));
    EXPECT_EQ(reader->GetString("owner_name"), U("김민준"));
    // c-4 has no profile image, so the address is left empty instead of pointing at a file without
    // a name.
    EXPECT_EQ(reader->GetString("r_profile"), QString());
    EXPECT_EQ(reader->GetString("unread"), QStringLiteral("off"));
    EXPECT_EQ(reader->GetString("message"), marked);
    EXPECT_EQ(reader->GetString("chat_reg_date"), U("오후 3:05"));
    EXPECT_EQ(reader->GetString("message_type"), QStringLiteral("12"));
    // The file name gets "thumb_" in front and ".png" as suffix while its folder stays. The
    // slashes are encoded too, since the path is a query value.
    EXPECT_EQ(reader->GetString("msg_image"),
              Address + QStringLiteral("?type=1&serverfile=2025%2F03%2Fthumb_p%201.png"));
    // Each type has its own extra member: type 12 has msg_image and no attachment, type 21 the
    // attachment and no msg_image.
    EXPECT_EQ(reader->JSON()->HasMember("attachment"), false);

    const auto channel = ParseJsonText(json(message("c-1", "21", R"({"content":[]})"), "PER"));
    EXPECT_EQ(channel->GetString("attachment"), QStringLiteral(R"({"content":[]})"));
    EXPECT_EQ(channel->GetString("unread"), QStringLiteral("on"));
    EXPECT_FALSE(channel->JSON()->HasMember("msg_image"));
    // A signal without an attachment is still shown, with an empty picture address.
    EXPECT_EQ(ParseJsonText(json(message("c-4", "12"), "ALL"))->GetString("msg_image"), QString());

    // Three reasons to leave a message out: a message type the timeline does not take, a room that
    // is not in the list, and a filter that differs from the channel's type, here PER against ORG.
    EXPECT_EQ(json(message("c-4", "0"), "ALL"), QStringLiteral("none"));
    EXPECT_EQ(json(message("nowhere", "21"), "ALL"), QStringLiteral("none"));
    EXPECT_EQ(json(message("c-2", "21"), "PER"), QStringLiteral("none"));
}

TEST_F(SharedChannels, TimelineDatesAreTimesOfTodayOrDays)
{
    // Today is 2025-03-10. Times of today use the 12-hour clock without seconds, so 00:07 is 12:07
    // in the morning and 12:00 is 12:00 in the afternoon. An earlier day shows its date only, even
    // one second before midnight. A "T" between date and time is accepted, and text that is no
    // date is shown unchanged.
    const std::vector<std::pair<const char*, const char*>> dates{
        {"2025-03-10 00:07:00", "오전 12:07"}, {"2025-03-10 09:30:59", "오전 9:30"},
        {"2025-03-10 12:00:00", "오후 12:00"}, {"2025-03-09 23:59:59", "2025-03-09"},
        {"2025-03-10T13:01:00", "오후 1:01"},  {"yesterday", "yesterday"},
    };
    for (const auto& [regDate, shown] : dates) {
        TVqJson body;
        body.Put("roomId", QStringLiteral("c-4"))
            .Put("messageType", QStringLiteral("21"))
            .Put("regDate", U(regDate));
        const auto text = TimelineMessageJson(PacketOf(PTC_IMS_CHAT_RECV_MSG, body.ToString()), Rooms,
                                              QStringLiteral("ALL"), Address, Now, *Master);
        // Stops before the dereference below if the message was not passed on.
        ASSERT_TRUE(text);
        EXPECT_EQ(ParseJsonText(*text)->GetString("chat_reg_date"), U(shown)) << regDate;
    }
}

TEST(SharedChannelView, PushesGoToTheMainWindowsViewsThroughItsHooks)
{
    // Made first, so the handler and the registry are created and destroyed while the temporary
    // data root is in force.
    DataRootGuard root;
    TMainHandler handler(std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY)));
    TChatRoomHandler rooms;
    rooms.SetUserID(QStringLiteral("me"));
    rooms.OnPacket(
        PacketOf(PTC_IMS_CHATROOM_ROOM_LIST,
                 QStringLiteral(R"({"count":2,"params":[)"
                                R"({"roomId":"c-1","room_type":"2","ownerId":"me","chnl_type":"PER"},)"
                                R"({"roomId":"c-2","room_type":"3","ownerId":"kim","chnl_type":"ORG",)"
                                R"("room_name":"it's"}]})")));
    QList<QByteArray> channelLists;
    QList<QByteArray> timelineMessages;
    std::optional<QString> filter;
    // The hooks take the place of a main window's views, and the push functions must reach them
    // without being given the handler.
    TMainWindowHooks& hooks = handler.MainWindowHooks();
    hooks.PushChannelList = [&](const QByteArray& json) { channelLists << json; };
    hooks.PushTimelineMessage = [&](const QByteArray& json) { timelineMessages << json; };
    // Captures the variable by reference, so assigning filter later changes what the hook reports.
    // nullopt means that no timeline is on screen.
    hooks.TimelineFilter = [&] { return filter; };

    // The arguments are tab indexes: 0 stands for ALL and 2 for ORG. The expected lists are built
    // with an empty file address.
    PushMyChannelList(0);
    PushSubscribedChannelList(2);
    const QString me = QStringLiteral("me");
    EXPECT_EQ(
        channelLists,
        (QList<QByteArray>{ChannelRoomListJson(rooms.List(), me, true, QStringLiteral("ALL"), QString()),
                           ChannelRoomListJson(rooms.List(), me, false, QStringLiteral("ORG"), QString())}));
    // A list of subscribed channels says "my", where a list of one's own says "owner".
    EXPECT_EQ(ParseJsonText(channelLists.value(1))->GetString("mode"), QStringLiteral("my"));

    const TZOLPacket post = PacketOf(PTC_IMS_CHAT_RECV_MSG,
                                     QStringLiteral(R"({"roomId":"c-2","messageType":"21","message":"a"})"));
    PushTimelineMessage(post);
    EXPECT_TRUE(timelineMessages.isEmpty()); // the timeline screen is not shown
    filter = QStringLiteral("ALL");
    PushTimelineMessage(post);
    // Exactly one, because the message pushed while the filter was unset is dropped and not kept
    // for later.
    ASSERT_EQ(timelineMessages.size(), 1);
    const auto message = ParseJsonText(timelineMessages.at(0));
    EXPECT_EQ(message->GetString("roomId"), QStringLiteral("c-2"));
    // The apostrophe of the room name has to arrive unchanged in the pushed JSON.
    EXPECT_EQ(message->GetString("room_name"), QStringLiteral("it's"));
}
