/*
 * Takes the messenger core's packets and events and passes them to the windows. OnEvent wraps the
 * core's data in a packet, and Dispatch runs the case registered for its PTC. Unless that case
 * answers End, the packet then goes to the windows, the chat frames, the other frames and, for the
 * notes group, the notes handler. The cases keep sign-in data and lists in the shared DispatchData
 * and reach the user interface through FHooks. A handler makes itself the one MainHandler()
 * returns and clears that pointer and the sign-in data when it is destroyed.
 */
#include "untMainHandler.h"
#include "VqUtils.h"

#include "ZOLPacketCodes.h"
#include "untProperties.h"
#include "untToast.h"
#include "untVqJSON.h"
#include "untVqLogger.h"
#include "untZOLChatFrame.h"
#include "untZOLForm.h"
#include "untZOLFrame.h"
#include "untZOLPacket.h"

#include <exception>

namespace {

TMainHandler* mainHandler = nullptr;

const QString KickOffText = QStringLiteral("다른 PC에서 로그인하였습니다.");
constexpr int KickOffToastMs = 2000;

// Every member of each array element becomes an attribute of the entry keyed by keyName.
void fillKeyedList(TVqStringList& list, const TZOLPacket& packet, std::string_view countName,
                   std::string_view arrayName, std::string_view keyName)
{
    // Cleared before the count is read, so an answer with a count of zero, or with none, empties
    // the list.
    list.Clear();
    if (packet.Json().GetInt(countName, 0) <= 0)
        return;
    const TJsonValue* tree = packet.Json().JSON();
    const TJsonValue* array = tree ? JsonFindMember(*tree, arrayName) : nullptr;
    // A positive count without an array is a broken answer. The exception leaves the list empty
    // and the caller decides who logs it.
    if (!array || !array->IsArray())
        throw EVqJsonError(std::string(arrayName) + " is no array");
    for (const TJsonValue& element : array->GetArray()) {
        if (!element.IsObject())
            continue;
        // With keyName "mmId", the element {"mmId":"7","nm":"A"} becomes the entry "7" with the
        // attributes mmId and nm; the key member is stored as an attribute too.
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
        // Entries added before the failure go as well, so no half-filled list remains.
        list.Clear();
        Logger().e(QStringLiteral("PTC_IMS_ADDRESS_LIST ") +
                       QString::fromUtf8(arrayName.data(), arrayName.size()),
                   error);
    }
}

// A tab-separated keyword text: a double-quoted item stays whole, an unquoted
// one also ends at white space.
QStringList splitKeywords(const QString& text)
{
    // The text a b, a tab and "c d" gives the three items a, b and c d. Separators are skipped as
    // a run, so two tabs in a row make no empty item; only a quoted "" does.
    QStringList keywords;
    qsizetype at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text.at(at) == u'\t' || text.at(at).isSpace()))
            ++at;
        // Trailing separators end here; without this test the next line would read past the end of
        // the text.
        if (at >= text.size())
            break;
        QString item;
        if (text.at(at) == u'"') {
            ++at;
            while (at < text.size()) {
                if (text.at(at) == u'"') {
                    // Inside quotes a doubled quote stands for one character: "a""b" gives a"b.
                    // Both are consumed here, so the second is not taken for the closing quote.
                    if (at + 1 < text.size() && text.at(at + 1) == u'"') {
                        item += u'"';
                        at += 2;
                        continue;
                    }
                    // Steps over the closing quote. If there is none, the item runs to the end of
                    // the text.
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

// Runs one step of a dispatch; its failure is logged and ends only that step.
template <typename TStep> void guarded(const TZOLPacket& packet, TStep step)
{
    try {
        step();
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("dispatch of PTC 0x%1").arg(packet.PTC(), 0, 16), error);
    } catch (...) {
        Logger().e(QStringLiteral("dispatch of PTC 0x%1").arg(packet.PTC(), 0, 16));
    }
}

// No value means the directory could not answer: no handler, no connection, an unknown user or an
// error. A known user's empty value comes back as an empty string, so callers can tell the two
// apart.
std::optional<QString> coreUserValue(const QString& userId, std::string_view name)
{
    TMainHandler* handler = MainHandler();
    if (!handler || !handler->Messenger().Connected())
        return std::nullopt;
    try {
        const ZOLPtr<IMessengerUserItem> user = handler->Messenger().UserList()->User(userId.toStdString());
        if (!user)
            return std::nullopt;
        return QString::fromStdString(user->Values(std::string(name)));
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("user directory"), error);
        return std::nullopt;
    }
}

constexpr int WithdrawalToastMs = 1000;
constexpr int WithdrawalRefusalMs = 2000;

// Withdrawal refusals the server explains, with what the user is told.
QString withdrawalRefusal(const QString& reason)
{
    if (reason == u"kumo_leader")
        return QStringLiteral(
            "운영중인 도란이 있습니다.\r\n도란을 삭제하거나 방장 권한 위임 후 다시 시도해 주세요.");
    if (reason == u"chat_leader")
        return QStringLiteral(
            "운영중인 채널이 있습니다.\r\n채널을 삭제하거나 방장 권한 위임 후 다시 시도해 주세요.");
    if (reason == u"rmdr_point")
        return QStringLiteral(
            "운영중인 채널이 있습니다.\r\n선물받은 골드 환전 후 탈퇴를 다시 시도해 주세요.");
    // An empty text means the reason is not known here, and the withdraw case then leaves the
    // packet to the windows.
    return {};
}

} // namespace

// Builds the JSON text that the channel list case hands to PushChannelList. With a count of zero
// the list is empty but mode, page and type are still written. A positive count without an array
// throws, which Dispatch logs before it broadcasts the packet as usual.
QByteArray ChannelListJson(const TZOLPacket& packet, const QString& channelType,
                           const QString& downloadAddress)
{
    TVqJsonArray list;
    const TVqJSONParser& json = packet.Json();
    if (json.GetInt("count", 0) > 0) {
        const TJsonValue* rooms = packet.JsonParamArray();
        if (!rooms)
            throw EVqJsonError("channel list without params array");
        for (const TJsonValue& room : rooms->GetArray()) {
            // Only rooms of type 2 and 3 go into the list; the rest are skipped, so it can be
            // shorter than the count.
            const QString roomType = JsonObjectValue(&room, "room_type");
            if (roomType != u"2" && roomType != u"3")
                continue;
            TVqJson entry;
            PutChannelRoom(
                entry, [&room](std::string_view name) { return JsonObjectValue(&room, name); },
                downloadAddress);
            entry.Put("unread", QStringLiteral("off"));
            // A room whose "entered" is "1" gets an empty subsc; any other value gives "on".
            entry.Put("subsc", JsonObjectValue(&room, "entered") != u"1" ? QStringLiteral("on") : QString());
            list.Add(entry);
        }
    }
    TVqJson result;
    result.Put("list", list)
        .Put("mode", QStringLiteral("chnl_list"))
        .Put("page_no", json.GetString("pagingNo"))
        .Put("chnl_type", channelType);
    return result.ToUtf8();
}

// Drops what belongs to the signed-in user's session. The lists in the same structure are left
// alone; the cases that fill them replace them with a later answer.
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

const TUserDirectory& CoreUserDirectory()
{
    // The function behind this looks up the handler on each call, so the reference may be kept
    // longer than a handler lives; without one it gives no value.
    static const TUserDirectory directory = coreUserValue;
    return directory;
}

TMainHandler::TMainHandler(std::unique_ptr<TMessengerClient> messenger) : FMessenger(std::move(messenger))
{
    Logger().i(QStringLiteral("-------------------------------------"));
    Logger().i(QStringLiteral("InitValue"));
    // Set before the callbacks are bound, so code reached through them already finds the handler.
    mainHandler = this;
    BindCallbacks();
    RegisterOwnCases();
}

TMainHandler::~TMainHandler()
{
    Logger().i(QStringLiteral("FreeValue"));
    // Cleared first: a user lookup made while the connection closes then gets no value instead of
    // a handler that is being destroyed.
    mainHandler = nullptr;
    try {
        if (FMessenger->Connected())
            FMessenger->Close();
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("FreeValue Error:") + QString::fromUtf8(error.what()));
    }
    // The callbacks capture this, so the client is released while FHooks and FCases still exist.
    // Sign-in data is cleared after it, which also removes what a late callback might have stored.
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
    // Both login callbacks send the same event, so listeners have only the number in its text to
    // tell success from failure.
    const auto loginResult = [](int32_t result) {
        BroadcastEvent(EventLoginResult, QString::number(result), QString());
    };
    FMessenger->OnLogin = loginResult;
    FMessenger->OnLoginError = loginResult;
    FMessenger->OnLogout = [this](int32_t result) {
        // Other logout results change nothing here; only a sign-in from another PC ends the
        // session from this callback.
        if (result != LogoutKickOff)
            return;
        // Cleared before the hooks run, so the code they start no longer finds the old session.
        DispatchData().ClearSignIn();
        if (FHooks.MessengerLogout)
            FHooks.MessengerLogout(false, true);
        if (FHooks.ShowKickOffToast)
            FHooks.ShowKickOffToast(KickOffText, KickOffToastMs);
    };
}

void TMainHandler::SetCase(qint32 ptc, TDispatchCase dispatchCase)
{
    // Each PTC has one case: setting it again replaces the earlier one, including those from
    // RegisterOwnCases.
    FCases.insert(ptc, std::move(dispatchCase));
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
    // The packet borrows the core's bytes and holds a reference to them, so no
    // body is copied between the core and the handlers.
    const std::string_view body = data->BodyView();
    packet.SetBody(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())),
                   std::make_shared<const ZOLPtr<IZOLData>>(data));
    Dispatch(packet);
}

// A case or an embedded view that fails is logged and the packet still reaches
// every other hook: one broken answer must not keep the windows from it.
void TMainHandler::Dispatch(const TZOLPacket& packet)
{
    const auto found = FCases.constFind(packet.PTC());
    TDispatchFlow flow = TDispatchFlow::Broadcast;
    // The flow stays Broadcast when no case is registered and also when the case throws, because
    // the assignment is then never reached.
    if (found != FCases.constEnd())
        guarded(packet, [&] { flow = found.value()(packet); });
    // End keeps the packet from every receiver below, the notes handler included.
    if (flow == TDispatchFlow::End)
        return;
    BroadcastPacket(packet);
    BroadcastChatFramePacket(packet);
    BroadcastFramePacket(packet);
    if (packet.PTG() == PTG_IMS_JJOGJI && FNotesHandler)
        FNotesHandler(packet);
}

void TMainHandler::RegisterOwnCases()
{
    SetCase(PTC_IMS_LOGIN_LOGIN, [this](const TZOLPacket& packet) {
        // A failed login leaves the stored data as it is; the windows learn of the failure from
        // the packet.
        if (!packet.IsSuccess())
            return TDispatchFlow::Broadcast;
        TDispatchData& data = DispatchData();
        const TVqJSONParser& json = packet.Json();
        data.SessionData = packet.GetJsonParamValues("sessionData");
        data.UserIdKey = packet.GetJsonParamValues("userIdKey");
        json.SetValueToList("params", data.LoginInfo);
        json.SetValueToList("coach_mark", data.CoachMarkList);
        json.SetValueToList("guide_popup", data.GuidePopupList);
        json.SetValueToList("advrts_popup", data.AdvrtsPopupList);
        // Built after the params were read, because two of its three parts come from LoginInfo.
        data.UserToken = {FMessenger->Properties(QStringLiteral("LOGIN_USERID")),
                          data.LoginInfo.Values(u"atk"), data.LoginInfo.Values(u"rtk")};
        // Sent once everything is stored, so listeners can read DispatchData. They get this event
        // before the login packet itself.
        BroadcastEvent(EventLoginComplete, QString(), QString());
        return TDispatchFlow::Broadcast;
    });
    SetCase(PTC_IMS_ADDRESS_LIST, [](const TZOLPacket& packet) {
        Logger().t(QStringLiteral("PTC_IMS_ADDRESS_LIST"));
        TDispatchData& data = DispatchData();
        fillGuarded(data.MyExpertList, packet, "myXprtLstCnt", "myXprtLst");
        fillGuarded(data.ExpertList, packet, "xprtLstCnt", "xprtLst");
        // Not guarded by itself: a failure here ends the case and is logged by Dispatch. It comes
        // last, so the expert lists are already filled by then.
        fillKeyedList(data.GroupUserList, packet, "grpUsrsCnt", "grpUsrs", "bId");
        return TDispatchFlow::Broadcast;
    });
    SetCase(PTC_IMS_USER_EMAIL_CERTIFY, [](const TZOLPacket& packet) {
        // Success alone is not enough: the answer must also carry the address before LoginInfo is
        // marked as certified.
        if (packet.IsSuccess() && !packet.GetJsonParamValues("email").isEmpty())
            DispatchData().LoginInfo.SetValues(QStringLiteral("email_crtfc"), QStringLiteral("1"));
        return TDispatchFlow::Broadcast;
    });
    SetCase(PTC_IMS_USER_TEL_CERTIFY, [](const TZOLPacket& packet) {
        if (packet.IsSuccess() && !packet.GetJsonParamValues("tel").isEmpty())
            DispatchData().LoginInfo.SetValues(QStringLiteral("tel_crtfc"), QStringLiteral("1"));
        return TDispatchFlow::Broadcast;
    });
    SetCase(PTC_IMS_USER_KEYWORD_LIST, [](const TZOLPacket& packet) {
        // The whole list is replaced, so an empty keyword text leaves no keywords.
        if (packet.IsSuccess())
            DispatchData().KeywordList = splitKeywords(packet.GetJsonParamValues("keywords"));
        return TDispatchFlow::Broadcast;
    });
    SetCase(PTC_IMS_LINK_LIST, [](const TZOLPacket& packet) {
        // An unsuccessful or empty answer leaves the present links in place; they are cleared only
        // when new ones follow.
        if (!packet.IsSuccess() || packet.Json().GetInt("count", 0) <= 0)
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
            // Type 0 stores the action as the url. Type 1 marks it with a prefix, so the action
            // "open" becomes "scr:open". Links of other types were skipped above.
            links.Add(JsonObjectValue(&link, "link_tag"))
                .SetValues(QStringLiteral("url"), type == u"0" ? action : QStringLiteral("scr:") + action);
        }
        return TDispatchFlow::Broadcast;
    });
    SetCase(PTC_IMS_LOGIN_RECV_SESSION_ERROR, [this](const TZOLPacket&) {
        ShowMessageDialog(QStringLiteral("사용자 세션정보에 오류가 있습니다."), DialogButton(mbOK));
        DispatchData().ClearSignIn();
        CallHook(FHooks.MessengerLogout, false, true);
        CallHook(FHooks.CloseMainWindow);
        // The packet is still broadcast after the logout and close hooks have run.
        return TDispatchFlow::Broadcast;
    });
    SetCase(PTC_IMS_USER_WITHDRAW, [this](const TZOLPacket& packet) {
        QWidget* owner = FHooks.WithdrawalOwner ? FHooks.WithdrawalOwner() : MainForm();
        const QString result = packet.Json().GetString("result");
        if (result == u"success") {
            // The logout timer hook is handed to the toast as its callback instead of being called
            // here. End follows, so no window sees the successful answer.
            Toast::MakeText(
                QStringLiteral("서비스 탈퇴\r\n\r\n이용해주셔셔 감사합니다."), owner,
                [this] { CallHook(FHooks.StartWithdrawalLogoutTimer); }, WithdrawalToastMs);
            return TDispatchFlow::End;
        }
        // Only the result "error" with a reason known to withdrawalRefusal gives a text to show;
        // anything else is broadcast for the windows to handle.
        const QString refusal =
            result == u"error" ? withdrawalRefusal(packet.Json().GetString("reason")) : QString();
        if (refusal.isEmpty())
            return TDispatchFlow::Broadcast;
        Toast::MakeText(refusal, owner, WithdrawalRefusalMs);
        return TDispatchFlow::End;
    });
    SetCase(PTC_IMS_CHATROOM_CHANNEL_LIST, [this](const TZOLPacket& packet) {
        if (!packet.IsSuccess())
            return TDispatchFlow::Broadcast;
        const QString current = FHooks.CurrentChannelType ? FHooks.CurrentChannelType() : QString();
        // The user may have changed the channel type since the request. With type 2 current, an
        // answer for type 3 is dropped here and reaches no window. Without the hook the current
        // type is empty, so only an answer with an empty type passes.
        if (packet.Json().GetString("chnl_type") != current)
            return TDispatchFlow::End;
        const QString address = FHooks.FileDownloadAddress ? FHooks.FileDownloadAddress() : QString();
        CallHook(FHooks.PushChannelList, ChannelListJson(packet, current, address));
        return TDispatchFlow::Broadcast;
    });
    SetCase(PTC_IMS_PUSH_RECV_MESSAGE, [this](const TZOLPacket& packet) {
        const TVqJSONParser& json = packet.Json();
        CallHook(FHooks.ShowPushPopup, TPushPopup{json.GetString("title"), json.GetString("message"),
                                                  json.GetString("senderId"), json.GetString("attachment")});
        // Only the lowest bit matters for the sound: modes 1 and 3 play it, 0 and 2 stay silent.
        // The popup hook above is called whatever the mode.
        if (Properties().Read(Settings::AlarmPopupMode) & 1)
            CallHook(FHooks.PlayNotifySound, 0);
        return TDispatchFlow::Broadcast;
    });
    SetCase(PTC_IMS_ADVERTISE_LIST, [this](const TZOLPacket& packet) {
        if (!packet.IsSuccess() || packet.Json().GetInt("count", 0) <= 0)
            return TDispatchFlow::Broadcast;
        TVqStringList& ads = DispatchData().AdvrtsList;
        // As with the links, the old advertisements go only when an answer with a positive count
        // has come.
        ads.Clear();
        const TJsonValue* array = packet.JsonParamArray();
        if (!array)
            throw EVqJsonError("advertisements without params array");
        for (const TJsonValue& ad : array->GetArray()) {
            const QString exposure = JsonObjectValue(&ad, "expsr_set");
            // Odd values are kept and even ones skipped: "3" stays, "2" goes. An empty or
            // unreadable value counts as 1 and is therefore kept.
            if (StrToIntDef(exposure.isEmpty() ? QStringLiteral("1") : exposure, 1) % 2 == 0)
                continue;
            TVqStringItem& item = ads.Add(JsonObjectValue(&ad, "advrts_code"));
            for (const char* name :
                 {"advrts_code", "bcrn_color", "link_url", "indict_ordr", "image_url", "image_ty"}) {
                // A member the answer lacks gets no attribute at all, rather than an empty one.
                if (JsonFindMember(ad, name))
                    item.SetValues(QString::fromLatin1(name), JsonObjectValue(&ad, name));
            }
        }
        // Called even if every advertisement was skipped, so the view can follow a list that has
        // become empty.
        CallHook(FHooks.ShowAdvertisements);
        return TDispatchFlow::Broadcast;
    });
    SetCase(PTC_IMS_JJOGJI_BLOCK, [this](const TZOLPacket& packet) {
        // The hook's second argument is true only for mode "1"; every other value passes false.
        if (packet.IsSuccess())
            CallHook(FHooks.BlockNotesOf, packet.GetJsonParamValues("users"),
                     packet.GetJsonParamValues("mode") == u"1");
        return TDispatchFlow::Broadcast;
    });
}
