/*
 * Parses JSON text into RapidJSON trees, looks members up as text or numbers, and builds and
 * writes JSON. Parsing passes the reader's events through a builder that can stop it; the getters
 * then search an object's members one by one and mostly convert through the value's text. The JSON
 * builders copy what they are given into their own document's pool, so sources need not outlive
 * the call. One nesting limit, JsonMaxDepth, holds for parsing, copying, writing and the scan for
 * an object's end, which keeps the recursion bounded.
 */
#include "untVqJSON.h"

#include "VqUtils.h"

#include <QStringEncoder>

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::string tooDeepText()
{
    return "JSON nesting is deeper than " + std::to_string(JsonMaxDepth) + " levels";
}

// Hands the reader's events on to the document and stops the reader at the first
// container nested deeper than JsonMaxDepth, before its recursion goes further, and
// at a number beyond a double's range (it would be kept as infinity and written out
// as "inf", which is no JSON). stopReason says which stopped it.
class TDepthLimitedBuilder
{
public:
    TDepthLimitedBuilder(rapidjson::Document& document, std::string& stopReason)
        : FDocument(document), FStopReason(stopReason)
    {
    }

    bool Null() { return FDocument.Null(); }
    bool Bool(bool value) { return FDocument.Bool(value); }
    bool Int(int value) { return FDocument.Int(value); }
    bool Uint(unsigned value) { return FDocument.Uint(value); }
    bool Int64(int64_t value) { return FDocument.Int64(value); }
    bool Uint64(uint64_t value) { return FDocument.Uint64(value); }
    bool Double(double value)
    {
        if (std::isfinite(value))
            return FDocument.Double(value);
        FStopReason = "number beyond the range of a double";
        return false;
    }
    // Required by the handler interface; with the default parse flags used here, numbers arrive
    // through the typed calls above.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy)
    {
        return FDocument.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy)
    {
        return FDocument.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy)
    {
        return FDocument.Key(text, length, copy);
    }
    // Deeper comes first, so the document never sees the start of a refused container. Returning
    // false makes the reader end with its termination error.
    bool StartObject() { return Deeper() && FDocument.StartObject(); }
    bool EndObject(rapidjson::SizeType count)
    {
        --FDepth;
        return FDocument.EndObject(count);
    }
    bool StartArray() { return Deeper() && FDocument.StartArray(); }
    bool EndArray(rapidjson::SizeType count)
    {
        --FDepth;
        return FDocument.EndArray(count);
    }

private:
    bool Deeper()
    {
        // The outermost container counts as level 1, and a container at exactly JsonMaxDepth is
        // still accepted.
        if (++FDepth <= JsonMaxDepth)
            return true;
        FStopReason = tooDeepText();
        return false;
    }

    rapidjson::Document& FDocument;
    std::string& FStopReason;
    int FDepth = 0;
};

bool isContainer(const TJsonValue& value)
{
    return value.IsObject() || value.IsArray();
}

// Whether the objects and arrays in the value are nested no more than `levels` deep.
bool nestingFits(const TJsonValue& value, int levels)
{
    if (!isContainer(value))
        return true;
    // With no level left even an empty container is refused. [[1]] fits 2 levels: the inner array
    // is checked with 1 and its number passed over. Given 1 level, the inner array is checked with
    // 0 and fails.
    if (levels == 0)
        return false;
    // Scalars are passed over here: a call for each showed in the copy's cost.
    const auto fits = [levels](const TJsonValue& inner) {
        return !isContainer(inner) || nestingFits(inner, levels - 1);
    };
    if (value.IsArray())
        return std::all_of(value.Begin(), value.End(), fits);
    return std::all_of(value.MemberBegin(), value.MemberEnd(),
                       [&fits](const TJsonValue::Member& member) { return fits(member.value); });
}

// RapidJSON's deep copy recurses without a limit of its own. The copy lies one
// level below the builder's object or array.
rapidjson::Value copyOf(const TJsonValue& value, TJsonAllocator& allocator)
{
    // So a tree that uses all JsonMaxDepth levels can be parsed and written, but not placed inside
    // a builder.
    if (!nestingFits(value, JsonMaxDepth - 1))
        throw EVqJsonError(tooDeepText());
    return rapidjson::Value(value, allocator);
}

QString fromUtf8(const TJsonValue& string)
{
    // The stored length is used, so a NUL character inside the text does not cut it short.
    return QString::fromUtf8(string.GetString(), string.GetStringLength());
}

// Short texts are encoded on the stack: most values are, and a heap buffer per value
// showed in profiles. The value copies the bytes into the document's pool.
rapidjson::Value makeString(QStringView text, TJsonAllocator& allocator)
{
    constexpr qsizetype StackChars = 512;
    if (text.size() > StackChars) {
        const QByteArray utf8 = text.toUtf8();
        return rapidjson::Value(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()), allocator);
    }
    // One UTF-16 unit needs at most 3 bytes in UTF-8, and a surrogate pair 4 for its two units, so
    // 512 units fit in 1536 bytes.
    char buffer[StackChars * 3];
    QStringEncoder utf8(QStringEncoder::Utf8);
    const char* const end = utf8.appendToBuffer(buffer, text);
    return rapidjson::Value(buffer, static_cast<rapidjson::SizeType>(end - buffer), allocator);
}

rapidjson::Value makeKey(std::string_view key, TJsonAllocator& allocator)
{
    // The allocator makes this a copying constructor; the caller's key may go away afterwards.
    return rapidjson::Value(key.data(), static_cast<rapidjson::SizeType>(key.size()), allocator);
}

// General format with 15 significant digits, exponent written as E20 / E-5.
QString floatText(double value)
{
    // Negative zero compares equal to 0 and lands here too; the format below would print it as
    // "-0".
    if (value == 0)
        return QStringLiteral("0");
    char buffer[40];
    // The longest result, such as -1.23456789012345E-308, has 22 characters.
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    QString text = QString::fromLatin1(buffer);
    const qsizetype e = text.indexOf(u'E');
    if (e < 0)
        return text;
    // For 1e20 the buffer holds "1E+20"; the sign is removed and the text becomes "1E20". For
    // 0.00001 it holds "1E-05", which loses its leading zero and becomes "1E-5".
    QString exponent = text.mid(e + 1);
    const bool negative = exponent.startsWith(u'-');
    exponent.remove(0, exponent.front() == u'+' || negative ? 1 : 0);
    // Stops at one digit, so the exponent cannot become empty.
    while (exponent.size() > 1 && exponent.front() == u'0')
        exponent.remove(0, 1);
    return text.left(e + 1) + (negative ? QStringLiteral("-") : QString()) + exponent;
}

// Worked out at compile time. Bytes from 0x80 up stay false, so UTF-8 sequences are written as
// they are. JSON permits the escape of '/' but does not demand it.
constexpr std::array<bool, 256> escapedBytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = true;
    table['"'] = table['\\'] = table['/'] = true;
    return table;
}();

void appendEscaped(std::string& out, const char* text, rapidjson::SizeType length)
{
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    // Start of the run of plain bytes not yet written; a run is appended in one piece. For a/b the
    // slash at index 1 writes "a" and then its escape, plainFrom becomes 2, and the append after
    // the loop writes "b".
    rapidjson::SizeType plainFrom = 0;
    for (rapidjson::SizeType i = 0; i < length; ++i) {
        // Plain char may be signed, and a byte of 0x80 or more would then give a negative index.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!escapedBytes[c])
            continue;
        out.append(text + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"", 2);
            break;
        case '\\':
            out.append("\\\\", 2);
            break;
        case '/':
            out.append("\\/", 2);
            break;
        case '\b':
            out.append("\\b", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\f':
            out.append("\\f", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        // Just the control bytes below 0x20 without a short escape get here, so two fixed zeros
        // are enough: 0x1f is written with the digits 001f.
        default: {
            // Left raw these would make the text invalid JSON.
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(escape, sizeof escape);
        }
        }
    }
    out.append(text + plainFrom, length - plainFrom);
    out.push_back('"');
}

template <typename Number> void appendNumber(std::string& out, Number number)
{
    // The longest double takes 24 characters and a 64-bit integer 20, so the conversion cannot run
    // out of room.
    char buffer[32];
    // to_chars ignores the locale and writes the shortest text that reads back as the same double.
    // 1.0 comes out as 1, which a reader takes for an integer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr - buffer);
}

// `levels` is how many levels of objects and arrays may still open.
void appendValue(std::string& out, const TJsonValue& value, int levels)
{
    // Scalars are allowed with no level left; only opening another container is refused.
    if (isContainer(value) && levels == 0)
        throw EVqJsonError(tooDeepText());
    switch (value.GetType()) {
    case rapidjson::kNullType:
        out.append("null");
        break;
    case rapidjson::kFalseType:
        out.append("false");
        break;
    case rapidjson::kTrueType:
        out.append("true");
        break;
    case rapidjson::kStringType:
        appendEscaped(out, value.GetString(), value.GetStringLength());
        break;
    case rapidjson::kNumberType:
        // Integers are tried first because a double would lose digits beyond 2^53. The unsigned
        // case is for values from 9223372036854775808 up.
        if (value.IsInt64())
            appendNumber(out, value.GetInt64());
        else if (value.IsUint64())
            appendNumber(out, value.GetUint64());
        else
            appendNumber(out, value.GetDouble());
        break;
    case rapidjson::kObjectType: {
        out.push_back('{');
        bool first = true;
        // Members are written in stored order, and a name held twice is written twice.
        for (const auto& member : value.GetObject()) {
            if (!first)
                out.push_back(',');
            first = false;
            appendEscaped(out, member.name.GetString(), member.name.GetStringLength());
            out.push_back(':');
            appendValue(out, member.value, levels - 1);
        }
        out.push_back('}');
        break;
    }
    case rapidjson::kArrayType: {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value.GetArray()) {
            if (!first)
                out.push_back(',');
            first = false;
            appendValue(out, element, levels - 1);
        }
        out.push_back(']');
        break;
    }
    }
}

} // namespace

QString JsonValueText(const TJsonValue& value)
{
    switch (value.GetType()) {
    case rapidjson::kStringType:
        return fromUtf8(value);
    case rapidjson::kTrueType:
        return QStringLiteral("true");
    case rapidjson::kFalseType:
        return QStringLiteral("false");
    case rapidjson::kNullType:
        // A JSON null reads as the word "null", whereas a missing member gives the getters an
        // empty text.
        return QStringLiteral("null");
    case rapidjson::kNumberType:
        if (value.IsInt64())
            return QString::number(value.GetInt64());
        if (value.IsUint64())
            return QString::number(value.GetUint64());
        // Limited to 15 digits, unlike JsonToText: 0.30000000000000004 reads as "0.3" here but is
        // written out in full there.
        return floatText(value.GetDouble());
    // Objects and arrays have no text of their own and give an empty string.
    default:
        return QString();
    }
}

QByteArray JsonToText(const TJsonValue& value)
{
    std::string out;
    out.reserve(512);
    appendValue(out, value, JsonMaxDepth);
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

// Names match byte for byte, case included, and the first of several equal names wins. The pointer
// leads into the tree and ends with it.
const TJsonValue* JsonFindMember(const TJsonValue& object, std::string_view name)
{
    if (!object.IsObject())
        return nullptr;
    for (const auto& member : object.GetObject()) {
        if (std::string_view(member.name.GetString(), member.name.GetStringLength()) == name)
            return &member.value;
    }
    return nullptr;
}

// ---- reader ----

bool TVqJSONParser::Parse(QByteArrayView utf8)
{
    // Cleared first, so a failed parse cannot leave the previous tree readable.
    FHasTree = false;
    FTree->SetNull();
    // The root is set to null before its pool is emptied, so that it does not refer to released
    // memory. Pointers handed out from the earlier tree end here.
    FTree->GetAllocator().Clear();
    rapidjson::MemoryStream bytes(utf8.data(), static_cast<size_t>(utf8.size()));
    // This stream skips a UTF-8 byte order mark at the start.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> text(bytes);
    const auto read = [this, &text](rapidjson::Document& document) {
        TDepthLimitedBuilder builder(document, FStopReason);
        FResult = rapidjson::Reader().Parse(text, builder);
        return !FResult.IsError();
    };
    // Populate lets the function send its events to the document and takes over the finished root
    // only when it returns true; otherwise the root stays null.
    FTree->Populate(read);
    return !FResult.IsError();
}

QString TVqJSONParser::ErrorText() const
{
    if (!FResult.IsError())
        return QString();
    // Only the builder's limits stop the reader early.
    const QString reason = FResult.Code() == rapidjson::kParseErrorTermination
                               ? QString::fromStdString(FStopReason)
                               : QString::fromLatin1(rapidjson::GetParseError_En(FResult.Code()));
    return QStringLiteral("byte %1: %2").arg(FResult.Offset()).arg(reason);
}

void TVqJSONParser::ParseJSON(const QString& jsonData)
{
    // The temporary UTF-8 bytes last until the call returns, which is enough because the tree
    // holds copies of the texts.
    ParseJSON(QByteArrayView(jsonData.toUtf8()));
}

void TVqJSONParser::ParseJSON(QByteArrayView utf8)
{
    // Malformed text does not raise: the reader is left without a tree and ErrorText has the
    // reason. Well-formed text with another root, such as [1], raises below, and ErrorText is then
    // empty.
    if (!Parse(utf8))
        return;
    if (!FTree->IsObject()) {
        FTree->SetNull();
        throw EVqJsonError("JSON text is not an object");
    }
    FHasTree = true;
}

// Getters that go straight to Member raise through here when there is no tree; GetJSONObject and
// SetValueToList test FHasTree first and do not.
const TJsonValue& TVqJSONParser::Tree() const
{
    if (!FHasTree)
        throw EVqJsonError("JSON reader holds no parsed text");
    return *FTree;
}

const TJsonValue* TVqJSONParser::Member(std::string_view pairName) const
{
    return JsonFindMember(Tree(), pairName);
}

QString TVqJSONParser::GetString(std::string_view pairName) const
{
    const TJsonValue* value = Member(pairName);
    return value ? JsonValueText(*value) : QString();
}

qint32 TVqJSONParser::GetInt(std::string_view pairName, qint32 defaultValue) const
{
    const TJsonValue* value = Member(pairName);
    if (!value)
        return defaultValue;
    if (value->IsInt())
        return value->GetInt();
    // Texts, doubles and integers beyond 32 bits are converted from their text, so 3.0 arrives
    // here as "3".
    return StrToIntDef(JsonValueText(*value), defaultValue);
}

qint64 TVqJSONParser::GetInt64(std::string_view pairName, qint64 defaultValue) const
{
    const TJsonValue* value = Member(pairName);
    if (!value)
        return defaultValue;
    if (value->IsInt64())
        return value->GetInt64();
    return StrToInt64Def(JsonValueText(*value), defaultValue);
}

double TVqJSONParser::GetFloat(std::string_view pairName, double defaultValue) const
{
    const TJsonValue* value = Member(pairName);
    if (!value)
        return defaultValue;
    bool ok = false;
    // Numbers take this way too and are therefore rounded to 15 significant digits. A text such as
    // " 1.5 " is accepted, while true becomes "true" and gives the default.
    const double number = JsonValueText(*value).trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : defaultValue;
}

const TJsonValue* TVqJSONParser::GetJSONObject(std::string_view pairName) const
{
    if (!FHasTree)
        return nullptr;
    const TJsonValue* value = Member(pairName);
    return value && value->IsObject() ? value : nullptr;
}

// In [{"k":"a","v":1},{"k":"b","v":2}], keyName k, codeName b and valueName v give "2". Codes are
// compared as text, so the number 5 matches "5".
QString TVqJSONParser::GetArrayString(std::string_view pairName, std::string_view keyName,
                                      QStringView codeName, std::string_view valueName) const
{
    const TJsonValue* array = Member(pairName);
    if (!array || !array->IsArray())
        return QString();
    for (const auto& element : array->GetArray()) {
        const TJsonValue* key = JsonFindMember(element, keyName);
        // An element that is not an object has no member to find and is passed over here.
        if (!key || JsonValueText(*key) != codeName)
            continue;
        const TJsonValue* value = JsonFindMember(element, valueName);
        // The first matching element decides: if it lacks the value, the result is empty and later
        // matches are not tried.
        return value ? JsonValueText(*value) : QString();
    }
    return QString();
}

void TVqJSONParser::SetValueToList(std::string_view keyName, TStringListEx& strList) const
{
    // Emptied before the checks, so no entries of an earlier call remain when there is no tree or
    // no such object.
    strList.Clear();
    if (!FHasTree)
        return;
    const TJsonValue* object = Member(keyName);
    if (!object || !object->IsObject())
        return;
    for (const auto& member : object->GetObject())
        strList.SetValues(fromUtf8(member.name), JsonValueText(member.value));
}

// Gives the length up to and including the closing bracket, leading white space counted; 0 when
// more bytes are needed; -1 when this cannot become an accepted object. A space followed by
// {"a":1}x gives 8, and the x is left for the next text.
qsizetype JsonObjectLength(QByteArrayView bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    if (i == bytes.size())
        return 0;
    if (bytes[i] != '{')
        return -1;
    int depth = 0;
    bool inString = false;
    for (; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            // The escaped byte is skipped, so an escaped quote does not end the string. A
            // backslash as the last byte moves i past the end, and the answer is 0.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // Refused as soon as the limit is passed, without waiting for the rest of the object.
            if (++depth > JsonMaxDepth)
                return -1;
        } else if (c == '}' || c == ']') {
            // Brackets are counted and not matched by kind, so {] also ends here with length 2;
            // whether the text is valid is for the parser to decide.
            if (--depth == 0)
                return i + 1;
        }
    }
    return 0;
}

std::unique_ptr<TVqJSONParser> ParseJsonText(QByteArrayView utf8)
{
    auto reader = std::make_unique<TVqJSONParser>();
    // Unlike ParseJSON, this accepts a root of any type and reports malformed text through the
    // reader instead of raising.
    reader->FHasTree = reader->Parse(utf8);
    if (!reader->FHasTree)
        reader->FTree->SetNull();
    return reader;
}

// A QByteArray converts to a view as well as to a QString, so without this overload such a call
// could be ambiguous.
std::unique_ptr<TVqJSONParser> ParseJsonText(const QByteArray& utf8)
{
    return ParseJsonText(QByteArrayView(utf8));
}

std::unique_ptr<TVqJSONParser> ParseJsonText(const QString& text)
{
    return ParseJsonText(QByteArrayView(text.toUtf8()));
}

QString JsonTextValue(const QString& text, std::string_view name)
{
    const auto reader = ParseJsonText(text);
    const TJsonValue* tree = reader->JSON();
    // The result is a text of its own, as the reader and its tree end with this call. Unreadable
    // text and a missing member both give an empty string.
    return tree ? JsonObjectValue(tree, name) : QString();
}

QString JsonObjectValue(const TJsonValue* object, std::string_view name)
{
    const TJsonValue* value = object ? JsonFindMember(*object, name) : nullptr;
    return value ? JsonValueText(*value) : QString();
}

// ---- builders ----

TVqJson::TVqJson()
{
    // A new document is null, and AddMember requires an object.
    FJson->SetObject();
}

TVqJson& TVqJson::Put(std::string_view key, const QString& value)
{
    // AddMember does not look for an equal key: putting a key twice keeps both members, and
    // JsonFindMember then finds the older one.
    FJson->AddMember(makeKey(key, Allocator()), makeString(value, Allocator()), Allocator());
    return *this;
}

TVqJson& TVqJson::Put(std::string_view key, qint32 value)
{
    FJson->AddMember(makeKey(key, Allocator()), rapidjson::Value(value), Allocator());
    return *this;
}

TVqJson& TVqJson::Put(std::string_view key, const TVqJson& object)
{
    return Put(key, object.JSON());
}

TVqJson& TVqJson::Put(std::string_view key, const TVqJsonArray& array)
{
    return Put(key, array.JSON());
}

TVqJson& TVqJson::Put(std::string_view key, const TJsonValue& value)
{
    // Copied before the object is touched, so when the nesting is too deep the exception leaves
    // the object as it was.
    rapidjson::Value copy = copyOf(value, Allocator());
    FJson->AddMember(makeKey(key, Allocator()), copy, Allocator());
    return *this;
}

void TVqJson::Clear()
{
    // The root becomes an empty object before the pool is released, so it holds nothing from it.
    // Pointers taken from the earlier content end here.
    FJson->SetObject();
    FJson->GetAllocator().Clear();
}

QString TVqJson::ToString() const
{
    return QString::fromUtf8(ToUtf8());
}

TVqJsonArray::TVqJsonArray()
{
    // PushBack requires an array, so the root is made one before the first Add.
    FArray->SetArray();
}

TVqJsonArray& TVqJsonArray::Add(const QString& value)
{
    FArray->PushBack(makeString(value, FArray->GetAllocator()), FArray->GetAllocator());
    return *this;
}

TVqJsonArray& TVqJsonArray::Add(qint32 value)
{
    FArray->PushBack(rapidjson::Value(value), FArray->GetAllocator());
    return *this;
}

TVqJsonArray& TVqJsonArray::Add(const TVqJson& object)
{
    return Add(object.JSON());
}

TVqJsonArray& TVqJsonArray::Add(const TJsonValue& value)
{
    // As with Put, a value nested too deep raises before the array changes.
    rapidjson::Value copy = copyOf(value, FArray->GetAllocator());
    FArray->PushBack(copy, FArray->GetAllocator());
    return *this;
}
