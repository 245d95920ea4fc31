/*
 * Checks the JSON reader, the builders and the writer, mostly by parsing a text and asking for
 * values, or by building a tree and comparing its text. Several tests join the two and read back
 * what was written. Reader, builders and writer share one nesting cap, JsonMaxDepth, tested on
 * each of them. The last test covers JsonObjectLength, which finds where an object ends in a
 * stream.
 */
#include "untVqJSON.h"
#include "VqUtils.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// For texts with an object at the top, since ParseJSON raises on an array.
TVqJSONParser parsed(const char* text)
{
    TVqJSONParser reader;
    reader.ParseJSON(QByteArrayView(text));
    return reader;
}

// Text of nested arrays or objects, `levels` deep: [[[]]] or {"a":{"a":{}}}.
QByteArray nested(bool objects, int levels)
{
    // levels must be at least 1: the innermost opening is added apart, as its first character
    // alone, so that the innermost object stays empty.
    const QByteArray open = objects ? R"({"a":)" : "[";
    const QByteArray close = objects ? "}" : "]";
    return open.repeated(levels - 1) + open.left(1) + close.repeated(levels);
}

} // namespace

TEST(VqJson, ValueTextRules)
{
    const TVqJSONParser reader = parsed(R"({"f":1.50,"big":1234567890123,"neg":-9007199254740993,)"
                                        R"("exp":1e3,"huge":1e20,"tiny":0.00001,"t":true,"n":null,)"
                                        R"("o":{"a":1},"arr":[1],"s":"a\"b\u0000c","k":"한글\t"})");
    // Texts come from the parsed value, not from the source: 1.50 gives 1.5 and 1e3 gives 1000.
    // The neg case has one unit more than a double can tell apart, so integers must not pass
    // through one. An object, an array and an absent name give an empty text, but null gives
    // "null".
    struct Case
    {
        const char* name;
        QString text;
    } cases[] = {
        {"f", "1.5"},
        {"big", "1234567890123"},
        {"neg", "-9007199254740993"},
        {"exp", "1000"},
        {"huge", "1E20"},
        {"tiny", "1E-5"},
        {"t", "true"},
        {"n", "null"},
        {"o", ""},
        {"arr", ""},
        {"s", QString::fromUtf8("a\"b\0c", 5)},
        {"k", QString::fromUtf8("한글\t")},
        {"absent", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reader.GetString(c.name), c.text) << c.name;
}

TEST(VqJson, FirstOfRepeatedNamesWins)
{
    const TVqJSONParser reader = parsed(R"({"a":1,"a":2})");
    EXPECT_EQ(reader.GetInt("a", 0), 1);
}

TEST(VqJson, TypedGettersFallBackToDefault)
{
    const TVqJSONParser reader = parsed(R"({"n":null,"s":"x1","f":"2.5","i":"42","d":1.5,"w":3000000000})");
    // A value that is not a whole 32-bit number yields the default rather than being rounded or
    // wrapped: 1.5 does not become 1, and 3000000000 is above 2147483647. Text that holds a
    // number, such as "42", is converted.
    struct Case
    {
        const char* name;
        qint32 expected;
    } cases[] = {{"absent", 7}, {"n", 7}, {"s", 7}, {"d", 7}, {"w", 7}, {"i", 42}};
    for (const Case& c : cases)
        EXPECT_EQ(reader.GetInt(c.name, 7), c.expected) << c.name;
    EXPECT_EQ(reader.GetInt64("w", 0), 3000000000LL);
    EXPECT_DOUBLE_EQ(reader.GetFloat("f", 0), 2.5);
    EXPECT_DOUBLE_EQ(reader.GetFloat("s", -1), -1);
    EXPECT_EQ(reader.GetJSONObject("s"), nullptr);
}

TEST(VqJson, ReaderWithoutTreeRaisesForGettersOnly)
{
    TVqJSONParser reader;
    // Malformed text does not raise here; it leaves the reader without a tree, and the value
    // getters raise later.
    reader.ParseJSON(QStringLiteral("{broken"));
    EXPECT_FALSE(reader.HasTree());
    EXPECT_EQ(reader.ErrorText(), "byte 1: Missing a name for object member.");
    EXPECT_THROW(reader.GetString("a"), EVqJsonError);
    EXPECT_THROW(reader.GetInt("a", 0), EVqJsonError);
    EXPECT_EQ(reader.GetJSONObject("a"), nullptr);
    TStringListEx list;
    // An entry left from earlier use shows that the list is emptied even when there is nothing to
    // fill it with.
    list.Add("stale=1");
    reader.SetValueToList("a", list);
    EXPECT_EQ(list.Count(), 0);
}

TEST(VqJson, TopLevelKindsOfParseAndParseJsonText)
{
    TVqJSONParser reader;
    // A good tree comes first, so the check below shows that a refused text also discards the
    // previous one.
    reader.ParseJSON(QStringLiteral("{\"a\":1}"));
    EXPECT_THROW(reader.ParseJSON(QStringLiteral("[1,2]")), EVqJsonError);
    EXPECT_FALSE(reader.HasTree());

    // Unlike ParseJSON, this takes an array at the top. On malformed text the result is still a
    // usable pointer, and its JSON() is null.
    const auto array = ParseJsonText(QStringLiteral("[1,2]"));
    ASSERT_NE(array->JSON(), nullptr);
    EXPECT_TRUE(array->JSON()->IsArray());
    EXPECT_EQ(ParseJsonText(QStringLiteral("no json"))->JSON(), nullptr);
    EXPECT_EQ(JsonTextValue(QStringLiteral("{\"x\":\"y\"}"), "x"), "y");
    EXPECT_EQ(JsonTextValue(QStringLiteral("[\"x\"]"), "x"), "");
    EXPECT_EQ(JsonObjectValue(nullptr, "x"), "");
}

TEST(VqJson, GetArrayStringSkipsElementsWithoutKey)
{
    // The search takes the first element whose code matches: "on", not "second". An element
    // without a code is passed over, and a match without a value gives an empty text.
    const TVqJSONParser reader = parsed(R"({"roomStatus":[{"value":"skip"},{"code":"text","value":"t"},)"
                                        R"({"code":"voice","value":"on"},{"code":"voice","value":"second"},)"
                                        R"({"code":"novalue"}]})");
    EXPECT_EQ(reader.GetArrayString("roomStatus", "code", u"voice", "value"), "on");
    EXPECT_EQ(reader.GetArrayString("roomStatus", "code", u"novalue", "value"), "");
    EXPECT_EQ(reader.GetArrayString("roomStatus", "code", u"none", "value"), "");
    EXPECT_EQ(reader.GetArrayString("absent", "code", u"voice", "value"), "");
}

TEST(VqJson, SetValueToListKeepsLastValueAndDropsEmpty)
{
    const TVqJSONParser reader = parsed(R"({"params":{"x":"1","y":"","x":"3","n":5},"s":"text"})");
    TStringListEx list;
    reader.SetValueToList("params", list);
    // The second x replaces the first value in its place, the empty y is left out, and the number
    // 5 becomes text.
    EXPECT_EQ(list.Lines(), QStringList({"x=3", "n=5"}));
    reader.SetValueToList("s", list);
    EXPECT_EQ(list.Count(), 0);
}

TEST(VqJson, BuilderKeepsOrderAndRepeats)
{
    TVqJson json;
    // Put appends without looking for an equal name. Since the reader takes the first of repeated
    // names, a second Put does not change what it sees.
    json.Put("k", QStringLiteral("a/b")).Put("k", 5);
    EXPECT_EQ(json.ToString(), R"({"k":"a\/b","k":5})");

    TVqJson inner;
    inner.Put("n", -1);
    TVqJsonArray array;
    array.Add(QStringLiteral("x")).Add(2).Add(inner);
    TVqJson outer;
    // inner goes into the array and again into outer, so Add and Put must leave their argument
    // intact.
    outer.Put("o", inner).Put("a", array).Put("t", TJsonValue(true));
    EXPECT_EQ(outer.ToString(), R"({"o":{"n":-1},"a":["x",2,{"n":-1}],"t":true})");
    outer.Clear();
    EXPECT_EQ(outer.ToString(), "{}");
}

TEST(VqJson, WriterEscapesEveryControlCharacterAndKeepsKorean)
{
    TVqJson json;
    json.Put("s", QString::fromUtf8("한글\t\"\\\b\f\n\r") + QChar(0x01) + QChar(0x1f) + QChar(0x7f));
    const QByteArray text = json.ToUtf8();
    EXPECT_EQ(text, QByteArray("{\"s\":\"") + "한글\\t\\\"\\\\\\b\\f\\n\\r\\u0001\\u001f\x7f\"}");
    // What we write must read back to the same text.
    const auto reader = ParseJsonText(text);
    ASSERT_TRUE(reader->HasTree());
    EXPECT_EQ(reader->GetString("s"),
              QString::fromUtf8("한글\t\"\\\b\f\n\r") + QChar(0x01) + QChar(0x1f) + QChar(0x7f));
}

// Short and long texts take different encoding paths; both must round-trip,
// including 4-byte UTF-8 (a surrogate pair) right at the boundary.
TEST(VqJson, BuilderTextsOfEveryLengthRoundTrip)
{
    const QString emoji = QString::fromUtf8("😀");
    // The emoji adds two UTF-16 units. After 511 syllables they are units 512 and 513, so a cut at
    // 512 would split the pair.
    for (const int length : {0, 1, 511, 512, 513, 5000}) {
        QString text(length, QChar(0xD55C)); // 한
        text += emoji;
        TVqJson json;
        json.Put("s", text);
        const auto reader = ParseJsonText(json.ToUtf8());
        ASSERT_TRUE(reader->HasTree()) << length;
        EXPECT_EQ(reader->GetString("s"), text) << length;
    }
}

TEST(VqJson, ParsedNumbersWriteBackLosslessly)
{
    // u is the largest unsigned 64-bit number, which neither a signed integer nor a double can
    // hold exactly. The result is compared as text, so a changed digit shows.
    const QByteArray text = R"({"i":-12,"u":18446744073709551615,"d":0.1,"e":2.5e-300})";
    const auto reader = ParseJsonText(text);
    TVqJson json;
    json.Put("copy", *reader->JSON());
    EXPECT_EQ(json.ToUtf8(), QByteArray("{\"copy\":") + text + "}");
}

// A deep text from a peer ("[[[[...") would exhaust the stack of a recursive
// reader: it is refused like any malformed text.
TEST(VqJson, NestingDeeperThanTheCapIsRefused)
{
    // The first two cases pin the cap to the exact level; the last two are deep enough to bring
    // down a reader that recurses before it checks.
    const struct
    {
        int Levels;
        bool Parses;
    } cases[] = {{JsonMaxDepth, true}, {JsonMaxDepth + 1, false}, {150000, false}, {1000000, false}};
    for (const bool objects : {false, true}) {
        for (const auto& c : cases) {
            const QByteArray text = nested(objects, c.Levels);
            const auto reader = ParseJsonText(text);
            ASSERT_EQ(reader->HasTree(), c.Parses) << c.Levels << (objects ? " objects" : " arrays");
            if (c.Parses) {
                EXPECT_TRUE(reader->ErrorText().isEmpty());
                EXPECT_EQ(JsonToText(*reader->JSON()), text);
            } else {
                EXPECT_TRUE(reader->ErrorText().endsWith(u"JSON nesting is deeper than 512 levels"))
                    << reader->ErrorText().toStdString();
            }
        }
    }
    TVqJSONParser reader;
    reader.ParseJSON(QByteArrayView(nested(true, 150000)));
    EXPECT_FALSE(reader.HasTree());
}

// Such a number would be kept as infinity and written back as "inf", which is no JSON.
TEST(VqJson, NumbersBeyondADoubleAreRefused)
{
    // The last number has an exponent within range, but its 16 digits bring it to about 1.2e315.
    for (const char* text : {R"({"v":1.8e308})", "[2e308]", "[-2e308]", "[1234567890123456e300]"}) {
        const auto reader = ParseJsonText(QByteArrayView(text));
        EXPECT_FALSE(reader->HasTree()) << text;
        EXPECT_TRUE(reader->ErrorText().endsWith(u"number beyond the range of a double")) << text;
    }
    const auto largest = ParseJsonText(QByteArrayView("[1.7e308,-1.7e308]"));
    ASSERT_TRUE(largest->HasTree());
    EXPECT_EQ(ParseJsonText(JsonToText(*largest->JSON()))->HasTree(), true);
}

// Trees deeper than the cap can only be made by hand; the builders refuse to
// take them in and the writer to write them, without exhausting the stack.
TEST(VqJson, BuildersAndWriterRefuseNestingDeeperThanTheCap)
{
    // Each Put copies the builder nested so far, so this grows up to the cap.
    auto built = std::make_unique<TVqJson>();
    // The empty object is level 1 and each of the JsonMaxDepth - 1 rounds adds one, so the result
    // sits exactly at the cap and one more Put must raise.
    for (int levels = 1; levels < JsonMaxDepth; ++levels) {
        auto outer = std::make_unique<TVqJson>();
        outer->Put("a", *built);
        built = std::move(outer);
    }
    EXPECT_EQ(built->ToUtf8(), nested(true, JsonMaxDepth));
    EXPECT_THROW(TVqJson().Put("a", *built), EVqJsonError);
    EXPECT_THROW(TVqJsonArray().Add(*built), EVqJsonError);

    TVqJson byHand;
    TJsonValue deep(rapidjson::kArrayType);
    for (int levels = 1; levels < 1000000; ++levels) {
        TJsonValue outer(rapidjson::kArrayType);
        outer.Reserve(1, byHand.Allocator());
        outer.PushBack(deep, byHand.Allocator());
        // Assignment in rapidjson moves the value, as PushBack does, so a million levels are made
        // without copying the tree each time.
        deep = outer;
    }
    EXPECT_THROW(TVqJson().Put("deep", deep), EVqJsonError);
    EXPECT_THROW(TVqJsonArray().Add(deep), EVqJsonError);
    // Adding to the tree directly goes round the check in Put, so here the writer itself has to
    // refuse. deep must have survived the two refusals above.
    byHand.JSON().AddMember("deep", deep, byHand.Allocator());
    EXPECT_THROW(byHand.ToUtf8(), EVqJsonError);
}

TEST(VqJson, ObjectsAreCutFromAStreamWithoutFraming)
{
    // A positive length includes leading blanks: 1 + 18 = 19 for the second REGISTER text. 0 means
    // that no whole object has arrived yet, and -1 that none can come of these bytes. Braces and
    // escaped quotes inside strings do not count, and too many open braces give -1 instead of
    // waiting for more.
    struct TCase
    {
        QByteArray Bytes;
        qsizetype Length;
    };
    const TCase cases[] = {
        {"", 0},
        {"  \r\n", 0},
        {R"({"cmd":"REGISTER"})", 18},
        {R"( {"cmd":"REGISTER"}{"cmd":"SESSION"})", 19},
        {R"({"cmd":"REG)", 0},
        {R"({"a":{"b":[1,{}]}}tail)", 18},
        {R"({"a":"} { \" }"}x)", 16},
        {R"({"a":"\\"}x)", 10},
        {"[1]", -1},
        {"x{}", -1},
        {QByteArray(JsonMaxDepth + 2, '{'), -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(JsonObjectLength(c.Bytes), c.Length) << c.Bytes.left(40).constData();
}
