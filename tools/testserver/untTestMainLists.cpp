#include "untTestMainLists.h"

#include "ZOLPacketCodes.h"
#include "untTestConnection.h"
#include "untTestContext.h"
#include "untTestHandlerTable.h"

#include <algorithm>

namespace {

// {"result": "success", "count": n, "params": [...]}.
TVqJson listBody(const QByteArray& arrayText)
{
    const auto reader = ParseJsonText(arrayText);
    const TJsonValue& list = *reader->JSON();
    TVqJson body;
    body.Put("result", QStringLiteral("success"))
        .Put("count", static_cast<qint32>(list.Size()))
        .Put("params", list);
    return body;
}

void linkList(TTestContext& context, TTestConnection& connection, const TZOLPacket&)
{
    connection.Send(PTC_IMS_LINK_LIST, listBody(context.Data.Links()).ToUtf8());
}

// The client acts on the answer only when it carries the "mode" it asked with.
void pluginList(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    TVqJson body = listBody(context.Data.Plugins());
    body.Put("mode", packet.GetJsonParamValues("mode"));
    connection.Send(PTC_IMS_SERVICE_PLUGIN_LIST, body.ToUtf8());
}

void advertisementList(TTestContext& context, TTestConnection& connection, const TZOLPacket&)
{
    connection.Send(PTC_IMS_ADVERTISE_LIST, listBody(context.Data.Advertisements()).ToUtf8());
}

// The client splits at tabs and blanks unless an item is quoted, so a keyword
// with a blank or a quote is quoted with its quotes doubled.
QString keywordText(const QStringList& keywords)
{
    QStringList items;
    for (const QString& keyword : keywords) {
        const bool plain =
            !keyword.isEmpty() && !keyword.contains(u'"') &&
            std::none_of(keyword.cbegin(), keyword.cend(), [](QChar c) { return c.isSpace(); });
        items.append(plain ? keyword
                           : u'"' + QString(keyword).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                                 u'"');
    }
    return items.join(u'\t');
}

void keywordList(TTestContext& context, TTestConnection& connection, const TZOLPacket&)
{
    const TTestUser* user = context.Data.FindUser(connection.UserId());
    TVqJson params;
    params.Put("keywords", keywordText(user ? user->Keywords : QStringList()));
    connection.Send(PTC_IMS_USER_KEYWORD_LIST, ResultBody(QStringLiteral("success"), params));
}

} // namespace

void RegisterMainListHandlers(TTestHandlerTable& table)
{
    table.Register(PTC_IMS_LINK_LIST, TTestAccess::SignedIn, linkList);
    table.Register(PTC_IMS_SERVICE_PLUGIN_LIST, TTestAccess::SignedIn, pluginList);
    table.Register(PTC_IMS_USER_KEYWORD_LIST, TTestAccess::SignedIn, keywordList);
    table.Register(PTC_IMS_ADVERTISE_LIST, TTestAccess::SignedIn, advertisementList);
}
