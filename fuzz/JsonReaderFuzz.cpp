// Arbitrary text through the reader's getters and back through the writer.
#include "VqUtils.h"
#include "untVqJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto reader = ParseJsonText(text);
    const TJsonValue* tree = reader->JSON();
    if (!tree || !tree->IsObject())
        return 0;
    for (const auto& member : tree->GetObject()) {
        const std::string_view name(member.name.GetString(), member.name.GetStringLength());
        (void)reader->GetString(name);
        (void)reader->GetInt(name, 0);
        (void)reader->GetInt64(name, 0);
        (void)reader->GetFloat(name, 0);
        (void)reader->GetArrayString(name, "code", u"voice", "value");
        TStringListEx list;
        reader->SetValueToList(name, list);
    }
    // What the writer produces must parse again.
    TVqJson copy;
    copy.Put("v", *tree);
    if (!ParseJsonText(copy.ToUtf8())->HasTree())
        __builtin_trap();
    return 0;
}
