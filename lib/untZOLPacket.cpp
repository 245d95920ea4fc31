/*
 * Holds a packet's body bytes and answers questions about their JSON. SetBody stores the bytes
 * with their owner and drops the old reader; the first getter that needs the tree parses it
 * through Json(), and later ones reuse that reader.
 */
#include "untZOLPacket.h"

void TZOLPacket::SetBody(QByteArray utf8)
{
    auto owned = std::make_shared<const QByteArray>(std::move(utf8));
    // The view must be taken before owned is moved away; moving the pointer leaves the bytes where
    // they are.
    const QByteArrayView bytes(*owned);
    SetBody(bytes, std::move(owned));
}

void TZOLPacket::SetBody(QByteArrayView utf8, std::shared_ptr<const void> owner)
{
    FBodyOwner = std::move(owner);
    FBody = utf8;
    // Tree pointers obtained earlier from Params die with this reader.
    FJS.reset();
}

const TVqJSONParser& TZOLPacket::Json() const
{
    if (!FJS)
        FJS = ParseJsonText(FBody);
    return *FJS;
}

const TJsonValue* TZOLPacket::Params() const
{
    const TJsonValue* tree = Json().JSON();
    return tree ? JsonFindMember(*tree, "params") : nullptr;
}

const TJsonValue* TZOLPacket::JsonParam() const
{
    const TJsonValue* params = Params();
    return params && params->IsObject() ? params : nullptr;
}

const TJsonValue* TZOLPacket::JsonParamArray() const
{
    const TJsonValue* params = Params();
    return params && params->IsArray() ? params : nullptr;
}

QString TZOLPacket::GetJsonParamValues(std::string_view name) const
{
    return JsonObjectValue(JsonParam(), name);
}

bool TZOLPacket::IsSuccess() const
{
    return JsonObjectValue(Json().JSON(), "result") == u"success";
}

QString TZOLPacket::RoomID() const
{
    const QString roomId = JsonObjectValue(Json().JSON(), "roomId");
    return roomId.isEmpty() ? GetJsonParamValues("roomId") : roomId;
}

QString TZOLPacket::ToString() const
{
    const auto hex = [](qint32 code) {
        // The unsigned cast makes a code of -1 print as FFFFFFFF.
        return QStringLiteral("%1").arg(static_cast<quint32>(code), 8, 16, QLatin1Char('0')).toUpper();
    };
    return QStringLiteral("PTG:0x%1, PTC:0x%2\r\nBODY:%3").arg(hex(FPTG), hex(FPTC), Body());
}
