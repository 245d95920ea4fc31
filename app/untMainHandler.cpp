#include "untMainHandler.h"

#include "ZOLPacketCodes.h"
#include "untVqJSON.h"
#include "untVqLogger.h"
#include "untZOLForm.h"
#include "untZOLFrame.h"
#include "untZOLPacket.h"

#include <exception>

namespace {

TMainHandler* mainHandler = nullptr;

// Event kinds of BroadcastEvent raised here.
constexpr int EventLoginResult = 1;
constexpr int EventDisconnected = 11;
constexpr int EventLoginComplete = 12;

const QString KickOffText = QStringLiteral("다른 PC에서 로그인하였습니다.");
constexpr int KickOffToastMs = 2000;

bool isSuccess(const TZOLPacket& packet)
{
    return packet.Json().GetString("result") == u"success";
}

QString param(const TZOLPacket& packet, std::string_view name)
{
    return packet.GetJsonParamValues(name);
}

// Every member of each array element becomes an attribute of the entry keyed by keyName.
void fillKeyedList(TVqStringList& list, const TZOLPacket& packet, std::string_view countName,
                   std::string_view arrayName, std::string_view keyName)
{
    list.Clear();
    if (packet.Json().GetInt(countName, 0) <= 0)
        return;
    const TJsonValue* tree = packet.Json().JSON();
    const TJsonValue* array = tree ? JsonFindMember(*tree, arrayName) : nullptr;
    if (!array || !array->IsArray())
        throw EVqJsonError(std::string(arrayName) + " is no array");
    for (const TJsonValue& element : array->GetArray()) {
        if (!element.IsObject())
            continue;
        TVqStringItem& item = list.Add(JsonObjectValue(&element, keyName));
        for (const auto& member : element.GetObject())
            item.SetValues(QString::fromUtf8(member.name.GetString(), member.name.GetStringLength()),
                           JsonValueText(member.value));
    }
}

// The two expert lists guard themselves: a broken one is logged and left empty.
void fillGuarded(TVqStringList& list, const TZOLPacket& packet, std::string_view countName,
                 std::string_view arrayName)
{
    try {
        fillKeyedList(list, packet, countName, arrayName, "mmId");
    } catch (const std::exception& error) {
        list.Clear();
        Logger().e(QStringLiteral("PTC_IMS_ADDRESS_LIST ") + QString::fromUtf8(arrayName.data(), arrayName.size()),
                   error);
    }
}

// A tab-separated keyword text: a double-quoted item stays whole, an unquoted
// one also ends at white space.
QStringList splitKeywords(const QString& text)
{
    QStringList keywords;
    qsizetype at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text.at(at) == u'\t' || text.at(at).isSpace()))
            ++at;
        if (at >= text.size())
            break;
        QString item;
        if (text.at(at) == u'"') {
            ++at;
            while (at < text.size()) {
                if (text.at(at) == u'"') {
                    if (at + 1 < text.size() && text.at(at + 1) == u'"') {
                        item += u'"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                item += text.at(at++);
            }
        } else {
            while (at < text.size() && text.at(at) != u'\t' && !text.at(at).isSpace())
                item += text.at(at++);
        }
        keywords.append(item);
    }
    return keywords;
}

} // namespace

void TDispatchData::ClearSignIn()
{
    SessionData.clear();
    UserIdKey.clear();
    LoginInfo.Clear();
    UserToken = TUserToken();
}

TDispatchData& DispatchData()
{
    static TDispatchData data;
    return data;
}

TMainHandler* MainHandler()
{
    return mainHandler;
}

TMainHandler::TMainHandler(std::unique_ptr<TMessenger> messenger) : FMessenger(std::move(messenger))
{
    Logger().i(QStringLiteral("-------------------------------------"));
    Logger().i(QStringLiteral("InitValue"));
    mainHandler = this;
    BindCallbacks();
    RegisterOwnCases();
}

TMainHandler::~TMainHandler()
{
    Logger().i(QStringLiteral("FreeValue"));
    mainHandler = nullptr;
    try {
        if (FMessenger->Connected())
            FMessenger->Close();
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("FreeValue Error:") + QString::fromUtf8(error.what()));
    }
    FMessenger.reset();
    DispatchData().ClearSignIn();
}

void TMainHandler::BindCallbacks()
{
    FMessenger->OnEvent = [this](IZOLData* data) { OnEvent(data); };
    FMessenger->OnDisconnect = [this] {
        if (FHooks.SetTrayImage)
            FHooks.SetTrayImage(0);
        BroadcastEvent(EventDisconnected, QString(), QString());
    };
    const auto loginResult = [](int32_t result) { BroadcastEvent(EventLoginResult, QString::number(result), QString()); };
    FMessenger->OnLogin = loginResult;
    FMessenger->OnLoginError = loginResult;
    FMessenger->OnLogout = [this](int32_t result) {
        if (result != LogoutKickOff)
            return;
        DispatchData().ClearSignIn();
        if (FHooks.MessengerLogout)
            FHooks.MessengerLogout(false, true);
        if (FHooks.ShowKickOffToast)
            FHooks.ShowKickOffToast(KickOffText, KickOffToastMs);
    };
}

void TMainHandler::SetCase(qint32 ptc, TDispatchCase dispatchCase)
{
    FCases.insert(ptc, std::move(dispatchCase));
}

void TMainHandler::SetChatFrameBroadcast(std::function<void(const TZOLPacket&)> broadcast)
{
    FChatFrameBroadcast = std::move(broadcast);
}

void TMainHandler::SetNotesHandler(std::function<void(const TZOLPacket&)> handler)
{
    FNotesHandler = std::move(handler);
}

void TMainHandler::OnEvent(IZOLData* data)
{
    if (!data)
        return;
    TZOLPacket packet;
    packet.SetPTG(data->PTG());
    packet.SetPTC(data->PTC());
    packet.SetBody(QByteArray::fromStdString(data->Body()));
    Dispatch(packet);
}

// A case that fails is logged and the packet still reaches every hook: one
// broken answer must not keep the windows from it.
void TMainHandler::Dispatch(const TZOLPacket& packet)
{
    const auto found = FCases.constFind(packet.PTC());
    if (found != FCases.constEnd()) {
        try {
            if (found.value()(packet) == TDispatchFlow::End)
                return;
        } catch (const std::exception& error) {
            Logger().e(QStringLiteral("dispatch of PTC 0x%1").arg(packet.PTC(), 0, 16), error);
        } catch (...) {
            Logger().e(QStringLiteral("dispatch of PTC 0x%1").arg(packet.PTC(), 0, 16));
        }
    }
    BroadcastPacket(packet);
    if (FChatFrameBroadcast)
        FChatFrameBroadcast(packet);
    BroadcastFramePacket(packet);
    if (packet.PTG() == PTG_IMS_JJOGJI && FNotesHandler)
        FNotesHandler(packet);
}

void TMainHandler::RegisterOwnCases()
{
    SetCase(PTC_IMS_LOGIN_LOGIN, [this](const TZOLPacket& packet) {
        if (!isSuccess(packet))
            return TDispatchFlow::Broadcast;
        TDispatchData& data = DispatchData();
        const TVqJSONParser& json = packet.Json();
        data.SessionData = param(packet, "sessionData");
        data.UserIdKey = param(packet, "userIdKey");
        json.SetValueToList("params", data.LoginInfo);
        json.SetValueToList("coach_mark", data.CoachMarkList);
        json.SetValueToList("guide_popup", data.GuidePopupList);
        json.SetValueToList("advrts_popup", data.AdvrtsPopupList);
        data.UserToken = {FMessenger->Properties(QStringLiteral("LOGIN_USERID")), data.LoginInfo.Values(u"atk"),
                          data.LoginInfo.Values(u"rtk")};
        BroadcastEvent(EventLoginComplete, QString(), QString());
        return TDispatchFlow::Broadcast;
    });
    SetCase(PTC_IMS_ADDRESS_LIST, [](const TZOLPacket& packet) {
        Logger().t(QStringLiteral("PTC_IMS_ADDRESS_LIST"));
        TDispatchData& data = DispatchData();
        fillGuarded(data.MyExpertList, packet, "myXprtLstCnt", "myXprtLst");
        fillGuarded(data.ExpertList, packet, "xprtLstCnt", "xprtLst");
        fillKeyedList(data.GroupUserList, packet, "grpUsrsCnt", "grpUsrs", "bId");
        return TDispatchFlow::Broadcast;
    });
    SetCase(PTC_IMS_USER_EMAIL_CERTIFY, [](const TZOLPacket& packet) {
        if (isSuccess(packet) && !param(packet, "email").isEmpty())
            DispatchData().LoginInfo.SetValues(QStringLiteral("email_crtfc"), QStringLiteral("1"));
        return TDispatchFlow::Broadcast;
    });
    SetCase(PTC_IMS_USER_TEL_CERTIFY, [](const TZOLPacket& packet) {
        if (isSuccess(packet) && !param(packet, "tel").isEmpty())
            DispatchData().LoginInfo.SetValues(QStringLiteral("tel_crtfc"), QStringLiteral("1"));
        return TDispatchFlow::Broadcast;
    });
    SetCase(PTC_IMS_USER_KEYWORD_LIST, [](const TZOLPacket& packet) {
        if (isSuccess(packet))
            DispatchData().KeywordList = splitKeywords(param(packet, "keywords"));
        return TDispatchFlow::Broadcast;
    });
    SetCase(PTC_IMS_LINK_LIST, [](const TZOLPacket& packet) {
        if (!isSuccess(packet) || packet.Json().GetInt("count", 0) <= 0)
            return TDispatchFlow::Broadcast;
        TVqStringList& links = DispatchData().ChatLinkList;
        links.Clear();
        const TJsonValue* array = packet.JsonParamArray();
        if (!array)
            throw EVqJsonError("link list without params array");
        for (const TJsonValue& link : array->GetArray()) {
            const QString type = JsonObjectValue(&link, "link_type");
            const QString action = JsonObjectValue(&link, "link_action");
            if (type != u"0" && type != u"1")
                continue;
            links.Add(JsonObjectValue(&link, "link_tag"))
                .SetValues(QStringLiteral("url"), type == u"0" ? action : QStringLiteral("scr:") + action);
        }
        return TDispatchFlow::Broadcast;
    });
}
