#pragma once

#include <QByteArray>
#include <QString>

#include <rapidjson/document.h>

#include <memory>
#include <stdexcept>
#include <string_view>

class TStringListEx;

// The JSON document model of the wire: objects keep their member order and
// repeated names; a look-up by name takes the first member of that name.
using TJsonValue = rapidjson::Value;
using TJsonAllocator = rapidjson::Document::AllocatorType;

// A document whose memory pool grows in small chunks: most bodies are a few
// hundred bytes, and RapidJSON's default first chunk is 64 KiB.
class TJsonDocument
{
public:
    TJsonDocument() = default;
    // The document keeps pointing at the moved pool.
    TJsonDocument(TJsonDocument&&) = default;
    TJsonDocument& operator=(TJsonDocument&&) = delete;

    rapidjson::Document& operator*() { return FDocument; }
    const rapidjson::Document& operator*() const { return FDocument; }
    rapidjson::Document* operator->() { return &FDocument; }
    const rapidjson::Document* operator->() const { return &FDocument; }

private:
    static constexpr size_t ChunkSize = 4096;
    std::unique_ptr<rapidjson::MemoryPoolAllocator<>> FAllocator =
        std::make_unique<rapidjson::MemoryPoolAllocator<>>(ChunkSize);
    rapidjson::Document FDocument{FAllocator.get()};
};

class EVqJsonError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Deepest nesting of objects and arrays the layer reads, copies or writes; no
// packet comes near it. Every walk of a tree recurses, and a text of "[[[[..."
// from a peer must not exhaust the stack.
constexpr int JsonMaxDepth = 512;

// The text every getter sees for a value: strings unescaped, "true", "false",
// "null", empty for objects and arrays, integers as their digits and other
// numbers in the general format with up to 15 significant digits.
QString JsonValueText(const TJsonValue& value);

// Compact JSON text (UTF-8) of a value, members in order, no white space.
// Raises EVqJsonError for a value nested deeper than JsonMaxDepth.
QByteArray JsonToText(const TJsonValue& value);

// First member of an object with exactly this name, or null.
const TJsonValue* JsonFindMember(const TJsonValue& object, std::string_view name);

class TVqJSONParser
{
public:
    // Keeps the tree only when the text is a JSON object; a valid text of another
    // kind raises EVqJsonError, an invalid text (or one nested deeper than
    // JsonMaxDepth) leaves no tree and raises nothing.
    void ParseJSON(const QString& jsonData);
    void ParseJSON(QByteArrayView utf8);

    bool HasTree() const { return FHasTree; }
    // Why the last text could not be read; empty when it could.
    QString ErrorText() const;
    // The parsed tree, or null without one. Borrowed: it dies with the reader.
    const TJsonValue* JSON() const { return FHasTree ? &*FTree : nullptr; }

    QString GetString(std::string_view pairName) const;
    qint32 GetInt(std::string_view pairName, qint32 defaultValue) const;
    qint64 GetInt64(std::string_view pairName, qint64 defaultValue) const;
    double GetFloat(std::string_view pairName, double defaultValue) const;
    const TJsonValue* GetJSONObject(std::string_view pairName) const;
    QString GetArrayString(std::string_view pairName, std::string_view keyName, QStringView codeName,
                           std::string_view valueName) const;
    void SetValueToList(std::string_view keyName, TStringListEx& strList) const;

private:
    friend std::unique_ptr<TVqJSONParser> ParseJsonText(QByteArrayView utf8);

    bool Parse(QByteArrayView utf8);
    const TJsonValue& Tree() const;
    const TJsonValue* Member(std::string_view pairName) const;

    TJsonDocument FTree;
    rapidjson::ParseResult FResult;
    std::string FStopReason;
    bool FHasTree = false;
};

// For streams that carry JSON objects back to back without framing: the byte
// length of the object at the start of the bytes, leading blanks included; 0
// while it is still incomplete, -1 when the bytes cannot start an object. Only
// braces and strings are looked at; the object is then parsed as usual.
qsizetype JsonObjectLength(QByteArrayView bytes);

// Parses any JSON value and never raises: on failure the reader has no tree.
std::unique_ptr<TVqJSONParser> ParseJsonText(QByteArrayView utf8);
std::unique_ptr<TVqJSONParser> ParseJsonText(const QByteArray& utf8);
std::unique_ptr<TVqJSONParser> ParseJsonText(const QString& text);
QString JsonTextValue(const QString& text, std::string_view name);
QString JsonObjectValue(const TJsonValue* object, std::string_view name);

class TVqJsonArray;

// Builder of one JSON object. Put appends and never replaces, so a key put
// twice stands twice, in call order.
class TVqJson
{
public:
    TVqJson();

    TVqJson& Put(std::string_view key, const QString& value);
    TVqJson& Put(std::string_view key, qint32 value);
    TVqJson& Put(std::string_view key, const TVqJson& object);
    TVqJson& Put(std::string_view key, const TVqJsonArray& array);
    // Any value built elsewhere (true, false, a parsed sub-tree); it is copied.
    // Raises EVqJsonError when it would lie deeper than JsonMaxDepth.
    TVqJson& Put(std::string_view key, const TJsonValue& value);

    void Clear();
    QString ToString() const;
    QByteArray ToUtf8() const { return JsonToText(*FJson); }

    TJsonValue& JSON() { return *FJson; }
    const TJsonValue& JSON() const { return *FJson; }
    TJsonAllocator& Allocator() { return FJson->GetAllocator(); }

private:
    TJsonDocument FJson;
};

class TVqJsonArray
{
public:
    TVqJsonArray();

    TVqJsonArray& Add(const QString& value);
    TVqJsonArray& Add(qint32 value);
    TVqJsonArray& Add(const TVqJson& object);
    // Copies the value, as TVqJson::Put does.
    TVqJsonArray& Add(const TJsonValue& value);

    int Count() const { return static_cast<int>(FArray->Size()); }
    const TJsonValue& JSON() const { return *FArray; }

private:
    TJsonDocument FArray;
};
