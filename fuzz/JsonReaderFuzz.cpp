// Arbitrary text through the reader's getters and back through the writer.
#include "FuzzSupport.h"
#include "VqUtils.h"
#include "untVqJSON.h"

namespace {

// Answers are read with these whatever their kind: a body need not be an object.
void readTopLevel(const TVqJSONParser& reader)
{
    for (const std::string_view name : {"result", "params"}) {
        (void)reader.GetString(name);
        (void)reader.GetInt(name, 0);
        (void)reader.GetJSONObject(name);
    }
}

void readMembers(const TVqJSONParser& reader, const TJsonValue& object)
{
    for (const auto& member : object.GetObject()) {
        const std::string_view name(member.name.GetString(), member.name.GetStringLength());
        (void)reader.GetString(name);
        (void)reader.GetInt(name, 0);
        (void)reader.GetInt64(name, 0);
        (void)reader.GetFloat(name, 0);
        (void)reader.GetArrayString(name, "code", u"voice", "value");
        TStringListEx list;
        reader.SetValueToList(name, list);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView text = fuzz::Bytes(data, size);
    const auto reader = ParseJsonText(text);
    const TJsonValue* tree = reader->JSON();
    // The raising reader takes objects, raises for any other valid text and
    // leaves an invalid one without a tree.
    TVqJSONParser strict;
    try {
        strict.ParseJSON(text);
        if (strict.HasTree() != (tree && tree->IsObject()))
            __builtin_trap();
    } catch (const EVqJsonError&) {
        if (!tree || tree->IsObject())
            __builtin_trap();
    }
    if (!tree)
        return 0;
    readTopLevel(*reader);
    if (tree->IsObject())
        readMembers(*reader, *tree);
    // What the writer produces parses again.
    if (!ParseJsonText(JsonToText(*tree))->HasTree())
        __builtin_trap();
    return 0;
}
