#include "untChatRoomHandler.h"

#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untChatView.h"
#include "untMainHandler.h"
#include "untMessengerClient.h"
#include "untToast.h"
#include "untTypes.h"
#include "untVqJSON.h"
#include "untZOLForm.h"
#include "untZOLPacket.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace {

TChatRoomHandler* chatRoomHandler = nullptr;

const QString RoomTypeName = QStringLiteral("room_type");
const QString UnreadName = QStringLiteral("unread");
const QString TalkRoomPrefix = QStringLiteral("##talk");
const QString InviteButton = QStringLiteral("invite");

constexpr int EnterRefusalMs = 2000;
constexpr int ForcedOutMs = 1000;

QString topValue(const TZOLPacket& packet, std::string_view name)
{
    return JsonObjectValue(packet.Json().JSON(), name);
}

bool hasParam(const TZOLPacket& packet, std::string_view name)
{
    const TJsonValue* params = packet.JsonParam();
    return params && JsonFindMember(*params, name);
}

QString memberName(const TJsonValue::ConstMemberIterator& member)
{
    return QString::fromUtf8(member->name.GetString(), member->name.GetStringLength());
}

// What an entry keeps of a member: scalars as their text, arrays as their JSON
// text, objects never.
QString memberText(const TJsonValue& value)
{
    if (value.IsArray())
        return QString::fromUtf8(JsonToText(value));
    return JsonValueText(value);
}

TItemChatRoom* chatRoomOf(const TVqListItemEx& row)
{
    return dynamic_cast<TItemChatRoom*>(row.ItemData());
}

// The kind header's sort id of a row under one; 0 at top level.
qint32 headerOf(const TVqListItemEx& row)
{
    const auto* parent = dynamic_cast<const TVqListItemEx*>(row.parent());
    const auto* group = parent ? dynamic_cast<const TItemGroup*>(parent->ItemData()) : nullptr;
    return group ? group->SortID() : 0;
}

int compareStamps(const QString& left, const QString& right)
{
    return QString::compare(left, right, Qt::CaseInsensitive);
}

} // namespace

QString EnterRefusalText(const QString& result)
{
    if (result == u"user_full")
        return QStringLiteral("대화방에 사용자가 최대여서 입장할 수 없습니다.");
    if (result == u"block_user")
        return QStringLiteral("해당 대화방에서 퇴장되어 입장할 수 없습니다.");
    if (result == u"room_not_exist")
        return QStringLiteral("존재하지 않는 대화방입니다.");
    if (result == u"match_pass_error")
        return QStringLiteral("비밀번호가 일치하지 않습니다.");
    return QStringLiteral("대화방에 입장할 수 없습니다.");
}

// ---- order of the rows ----

TChatRoomOrder::TKey TChatRoomOrder::KeyOf(const TItemChatRoom& room, qint32 header, TChatListMode mode)
{
    return TKey{header,
                room.Anchor(),
                room.Anchor() ? room.AnchorID() : QString(),
                mode == tclmNew && room.UnreadCount() > 0,
                room.LastTime(),
                room.RoomID()};
}

bool TChatRoomOrder::TLess::operator()(const TKey& left, const TKey& right) const
{
    if (left.Header != right.Header)
        return left.Header < right.Header;
    if (left.Pinned != right.Pinned)
        return left.Pinned;
    if (const int byPin = compareStamps(left.AnchorID, right.AnchorID))
        return byPin > 0;
    if (left.Unread != right.Unread)
        return left.Unread;
    if (const int byTime = compareStamps(left.LastTime, right.LastTime))
        return byTime > 0;
    return left.RoomID < right.RoomID;
}

bool TChatRoomOrder::RowLess(TChatListMode mode, const TItemChatRoom& left, const TItemChatRoom& right)
{
    return TLess{&mode}(KeyOf(left, 0, mode), KeyOf(right, 0, mode));
}

void TChatRoomOrder::Clear(TChatListMode mode)
{
    FKeys.clear();
    FOrder.clear();
    FMode = mode;
}

QString TChatRoomOrder::Place(const TItemChatRoom& room, qint32 header)
{
    Remove(room.RoomID());
    const auto placed = FOrder.insert(KeyOf(room, header, FMode)).first;
    FKeys.insert(room.RoomID(), placed);
    return Next(room.RoomID());
}

void TChatRoomOrder::Remove(const QString& roomId)
{
    const auto found = FKeys.constFind(roomId);
    if (found == FKeys.constEnd())
        return;
    FOrder.erase(found.value());
    FKeys.erase(found);
}

QString TChatRoomOrder::Next(const QString& roomId) const
{
    const auto found = FKeys.constFind(roomId);
    if (found == FKeys.constEnd())
        return {};
    const auto next = std::next(found.value());
    return next != FOrder.end() && next->Header == found.value()->Header ? next->RoomID : QString();
}

// ---- registry ----

void BindMessengerHooks(TChatRoomHooks& hooks, TMessengerClient& messenger)
{
    hooks.SendCommand = [&messenger](qint32 ptg, qint32 ptc, const QByteArray& params) {
        messenger.SendCommand(ptg, ptc, params);
    };
    hooks.SetGroupRoomId = [&messenger](const QString& groupId, const QString& roomId) {
        if (const ZOLPtr<IMessengerGroup> groups = messenger.Group()) {
            if (const ZOLPtr<IMessengerGroupItem> group = groups->Group(groupId.toStdString()))
                group->SetValues("rmId", roomId.toStdString());
        }
    };
    hooks.MyUserName = [&messenger] { return QString::fromStdString(messenger.MyInfo().UserName); };
}

void TChatRoomHandler::BindChatViews(const TChatViewServices& views)
{
    FChatViews.emplace(views);
}

const TChatViewServices& TChatRoomHandler::ChatViews() const
{
    if (!FChatViews)
        qFatal("the room registry was used before its chat views were bound");
    return *FChatViews;
}

TChatRoomHandler* ChatRoomHandler()
{
    return chatRoomHandler;
}

TChatRoomHandler::TChatRoomHandler()
{
    chatRoomHandler = this;
}

TChatRoomHandler::~TChatRoomHandler()
{
    if (chatRoomHandler == this)
        chatRoomHandler = nullptr;
}

void TChatRoomHandler::Clear()
{
    FList.Clear();
    FTotalUnread = 0;
    FChatWindowList.clear();
    FChatHandlerList.clear();
    FOrder.Clear(FOrder.Mode());
    FInit = false;
}

qint64 TChatRoomHandler::UnreadShare(const TVqStringItem& entry)
{
    const qint32 roomType = entry.GetInt(RoomTypeName, -1);
    if (roomType == 2 || roomType == 3 || roomType == 5)
        return 0;
    return entry.GetInt(UnreadName, 0);
}

void TChatRoomHandler::SetEntryValue(TVqStringItem& entry, const QString& name, const QString& value)
{
    if (name != UnreadName && name != RoomTypeName) {
        entry.SetValues(name, value);
        return;
    }
    FTotalUnread -= UnreadShare(entry);
    entry.SetValues(name, value);
    FTotalUnread += UnreadShare(entry);
}

void TChatRoomHandler::SetRoomValue(const QString& roomId, const QString& name, const QString& value)
{
    if (TVqStringItem* entry = FList.GetItem(roomId))
        SetEntryValue(*entry, name, value);
}

void TChatRoomHandler::DeleteEntry(const QString& roomId)
{
    if (const TVqStringItem* entry = FList.GetItem(roomId)) {
        FTotalUnread -= UnreadShare(*entry);
        FList.Delete(roomId);
    }
}

void TChatRoomHandler::StoreMembers(TVqStringItem& entry, const TJsonValue& object, const QString& skipName)
{
    if (!object.IsObject())
        return;
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
        const QString name = memberName(member);
        if (name != skipName)
            SetEntryValue(entry, name, memberText(member->value));
    }
}

QByteArray TChatRoomHandler::UserParams() const
{
    return TVqJson().Put("userId", FUserID).ToUtf8();
}

void TChatRoomHandler::SendCommand(qint32 ptc, const QByteArray& params) const
{
    if (FHooks.SendCommand)
        FHooks.SendCommand(ptc & ~0xFFFF, ptc, params);
}

TChatHandler* TChatRoomHandler::FindChatHandler(const QString& roomId) const
{
    const auto found = FChatHandlerList.find(roomId);
    return found == FChatHandlerList.end() ? nullptr : found->second.get();
}

// Opened before it joins the list, so a store that fails to open is tried
// afresh by the next packet of its room.
TChatHandler* TChatRoomHandler::GetChatHandler(const QString& roomId)
{
    if (roomId.isEmpty())
        return nullptr;
    if (TChatHandler* store = FindChatHandler(roomId))
        return store;
    auto store = std::make_unique<TChatHandler>();
    store->SetUserID(FUserID);
    store->SetRoomID(roomId);
    store->SetRoomCache(this);
    if (const TVqStringItem* entry = FList.GetItem(roomId)) {
        store->SetUseNoti(entry->GetInt(u"useNoti", 1));
        store->SetUseAction(entry->GetInt(u"useAction", 1));
    }
    store->OpenDB();
    return FChatHandlerList.emplace(roomId, std::move(store)).first->second.get();
}

void TChatRoomHandler::DropStore(const QString& roomId)
{
    if (TChatHandler* store = GetChatHandler(roomId))
        store->DeleteDB();
    FChatHandlerList.erase(roomId);
}

void TChatRoomHandler::UnbindChatView(const IChatView& view)
{
    for (const auto& [roomId, store] : FChatHandlerList) {
        if (store->ChatWindow() == &view)
            store->SetChatWindow(nullptr);
    }
}

void TChatRoomHandler::RegisterChatWindow(const QString& roomId, IChatView& window)
{
    FChatWindowList.insert(roomId, TWindowEntry{&window, window.Widget()});
}

void TChatRoomHandler::UnregisterChatWindow(const IChatView& window)
{
    FChatWindowList.removeIf([&window](const auto& entry) { return entry.value().View == &window; });
}

IChatView* TChatRoomHandler::FindChatWindow(const QString& roomId) const
{
    const auto found = FChatWindowList.constFind(roomId);
    return found != FChatWindowList.constEnd() && found->Alive ? found->View : nullptr;
}

IChatView* TChatRoomHandler::FindChatView(const QString& roomId) const
{
    if (IChatView* window = FindChatWindow(roomId))
        return window;
    IChatView* frame = ChatFrame();
    return frame && frame->RoomID() == roomId ? frame : nullptr;
}

// An empty id would match every window that already has its room.
IChatView* TChatRoomHandler::FindTempChatWindow(const QString& tempRoomId) const
{
    if (tempRoomId.isEmpty())
        return nullptr;
    const auto forms = ZOLFormList().Snapshot();
    for (const QPointer<TZOLForm>& form : forms) {
        auto* window = dynamic_cast<IChatView*>(form.data());
        if (window && window->TempRoomID() == tempRoomId)
            return window;
    }
    return nullptr;
}

QString TChatRoomHandler::FindChatRoomIDFromUserID(const QString& userId) const
{
    if (userId.isEmpty())
        return {};
    for (int index = 0; index < FList.Count(); ++index) {
        const TVqStringItem& entry = *FList.GetData(index);
        const QString roomType = entry.GetValues(RoomTypeName);
        if (((roomType == u"0" || roomType == u"5") && entry.GetValues(u"dest_userid") == userId) ||
            (roomType == u"4" && entry.GetValues(u"ownerId") == userId))
            return entry.GetValues(u"roomId");
    }
    return {};
}

QString TChatRoomHandler::FindChatRoomIDFromGroupID(const QString& groupId) const
{
    if (groupId.isEmpty())
        return {};
    for (int index = 0; index < FList.Count(); ++index) {
        const TVqStringItem& entry = *FList.GetData(index);
        if (entry.GetValues(RoomTypeName) == u"6" &&
            (entry.GetValues(u"gId") == groupId || entry.GetValues(u"dest_userid") == groupId))
            return entry.GetValues(u"roomId");
    }
    return {};
}

qint32 TChatRoomHandler::GetRoomType(const QString& roomId) const
{
    const TVqStringItem* entry = FList.GetItem(roomId);
    return entry ? entry->GetInt(RoomTypeName, -1) : -1;
}

bool TChatRoomHandler::CheckChatRoom(const QString& roomId) const
{
    return FList.GetItem(roomId) != nullptr;
}

qint32 TChatRoomHandler::RoomUnreadCount(const QString& roomId) const
{
    const TVqStringItem* entry = FList.GetItem(roomId);
    return entry ? entry->GetInt(UnreadName, 0) : 0;
}

void TChatRoomHandler::EachOpenView(const QString& roomId, const std::function<void(IChatView&)>& action)
{
    IChatView* window = FindChatWindow(roomId);
    if (window)
        action(*window);
    IChatView* frame = ChatFrame();
    if (frame && frame != window && frame->RoomID() == roomId)
        action(*frame);
}

void TChatRoomHandler::UpdateRoomViews(const QString& roomId)
{
    EachOpenView(roomId, [](IChatView& view) { view.UpdateRoomInfo(); });
}

void TChatRoomHandler::UpdateReadCounts(const QString& roomId)
{
    EachOpenView(roomId, [](IChatView& view) { view.UpdateReadCount(); });
}

// ---- rows ----

TVqListItemEx* TChatRoomHandler::FindRow(const QString& roomId) const
{
    return FRoomList && !roomId.isEmpty() ? FRoomList->FindChatRoomItem(roomId) : nullptr;
}

// Moves the row only when its place among its neighbours changed.
void TChatRoomHandler::PlaceRow(TVqListItemEx& row)
{
    const TItemChatRoom* room = chatRoomOf(row);
    if (!room || !FRoomList)
        return;
    const QString roomId = room->RoomID();
    const bool known = FOrder.Contains(roomId);
    const QString before = FOrder.Next(roomId);
    const QString after = FOrder.Place(*room, headerOf(row));
    if (!known || after != before)
        FRoomList->MoveChatRoomItem(row, after.isEmpty() ? nullptr : FindRow(after));
}

void TChatRoomHandler::DeleteRow(TVqListItemEx& row, bool dropEmptyHeader)
{
    if (const TItemChatRoom* room = chatRoomOf(row))
        FOrder.Remove(room->RoomID());
    FRoomList->DeleteChatRoomItem(row, dropEmptyHeader);
}

void TChatRoomHandler::RebuildRowOrder()
{
    FOrder.Clear(Properties().Data.Main.ChatListMode);
    if (!FRoomList)
        return;
    for (int index = 0; index < FList.Count(); ++index) {
        TVqListItemEx* row = FindRow(FList.GetData(index)->Key());
        if (const TItemChatRoom* room = row ? chatRoomOf(*row) : nullptr)
            FOrder.Place(*room, headerOf(*row));
    }
}

void TChatRoomHandler::ShowUnread()
{
    if (FRoomList)
        FRoomList->ShowChatUnreadCount(
            static_cast<qint32>(std::min<qint64>(FTotalUnread, std::numeric_limits<qint32>::max())));
}

void TChatRoomHandler::RefreshRow(const QString& roomId)
{
    if (!FRoomList)
        return;
    if (TVqListItemEx* row = FRoomList->UpdateChatRoomItem(roomId))
        PlaceRow(*row);
    ShowUnread();
}

// ---- exits ----

void TChatRoomHandler::FreeViewsOf(const QString& roomId)
{
    if (IChatView* window = FindChatWindow(roomId)) {
        FChatWindowList.remove(roomId);
        FreeChatWindow(*window);
    }
    IChatView* frame = ChatFrame();
    if (frame && frame->RoomID() == roomId) {
        FreeChatFrame();
        ChatViews().Tile.ResetTileClient();
    }
}

void TChatRoomHandler::Process_RoomExit(const TZOLPacket& packet)
{
    if (!packet.IsSuccess())
        return;
    if (packet.PTC() == PTC_IMS_CHATROOM_EXIT && packet.GetJsonParamValues("exitUserId") != FUserID)
        return;
    ExitRoom(packet.GetJsonParamValues("roomId"), true);
}

void TChatRoomHandler::Process_RoomExit_From_RoomID(const QString& roomId)
{
    ExitRoom(roomId, false);
}

// A channel keeps its row to be entered again; other rooms lose theirs.
void TChatRoomHandler::ExitRoom(const QString& roomId, bool dropEmptyHeader)
{
    FreeViewsOf(roomId);
    DropStore(roomId);
    DeleteEntry(roomId);
    ShowUnread();
    TVqListItemEx* row = FindRow(roomId);
    TItemChatRoom* room = row ? chatRoomOf(*row) : nullptr;
    if (!room)
        return;
    if (room->RoomType() == 3) {
        room->SetEntered(false);
        row->AddButton(InviteButton, QStringLiteral("참여"));
        FRoomList->RepaintChatRoomList();
    } else {
        DeleteRow(*row, dropEmptyHeader);
    }
}

// ---- packets ----

const QHash<qint32, TChatRoomHandler::TPacketCase>& TChatRoomHandler::PacketCases()
{
    static const QHash<qint32, TPacketCase> cases{
        {PTC_IMS_CHATROOM_CREATE, &TChatRoomHandler::RoomCreated},
        {PTC_IMS_CHATROOM_EXIT, &TChatRoomHandler::Process_RoomExit},
        {PTC_IMS_CHATROOM_CLOSE, &TChatRoomHandler::Process_RoomExit},
        {PTC_IMS_CHATROOM_NOTI_CONFIG, &TChatRoomHandler::NotiConfig},
        {PTC_IMS_CHATROOM_INFO, &TChatRoomHandler::RoomInfo},
        {PTC_IMS_CHATROOM_RECV_EXIT, &TChatRoomHandler::MemberLeft},
        {PTC_IMS_CHATROOM_ENTER, &TChatRoomHandler::EnterAnswer},
        {PTC_IMS_CHATROOM_RECV_UPDATEINFO, &TChatRoomHandler::RoomInfoChanged},
        {PTC_IMS_CHATROOM_RECV_USEROUT, &TChatRoomHandler::ForcedOut},
        {PTC_IMS_CHATROOM_RECV_UPDATE_ROOM, &TChatRoomHandler::RoomUpdated},
        {PTC_IMS_CHATROOM_RECV_STAFF_CONFIG, &TChatRoomHandler::StaffChanged},
        {PTC_IMS_CHATROOM_RECV_WRITE_CONFIG, &TChatRoomHandler::WritePermission},
        {PTC_IMS_CHATROOM_RECV_ROOMCLEAR, &TChatRoomHandler::RoomCleared},
        {PTC_IMS_CHATROOM_RECV_CLOSE, &TChatRoomHandler::RoomClosed},
        {PTC_IMS_CHATROOM_ALARM_COUNT, &TChatRoomHandler::AlarmCountAnswer},
        {PTC_IMS_CHATROOM_ROOM_LIST, &TChatRoomHandler::RoomListAnswer},
        {PTC_IMS_CHATROOM_RECV_CHANGE_LEADER, &TChatRoomHandler::LeaderChanged},
        {PTC_IMS_CHAT_READ, &TChatRoomHandler::ReadAnswer},
        {PTC_IMS_CHAT_RECV_MSG, &TChatRoomHandler::NewMessage},
        {PTC_IMS_CHAT_RECV_ACTION, &TChatRoomHandler::Shake},
        {PTC_IMS_CHAT_RECV_RECALLMSG, &TChatRoomHandler::Recalled},
        // The room's store alone follows these.
        {PTC_IMS_CHAT_LIST, &TChatRoomHandler::ToStore},
        {PTC_IMS_CHAT_GET_MSG, &TChatRoomHandler::ToStore},
        {PTC_IMS_CHAT_READ_DATA, &TChatRoomHandler::ToStore},
        {PTC_IMS_CHAT_RECV_READ, &TChatRoomHandler::ToStore},
        {PTC_IMS_CHAT_RECALLMSG, &TChatRoomHandler::ToStore},
        {PTC_IMS_CHAT_RECV_BLINDMSG, &TChatRoomHandler::ToStore},
        {PTC_IMS_CHAT_NOTICE_ADD_RECV, &TChatRoomHandler::ToStore},
        {PTC_IMS_CHAT_NOTICE_DELETE_RECV, &TChatRoomHandler::ToStore},
        {PTC_IMS_CHAT_ROOM_NOTICE_LIST, &TChatRoomHandler::ToStore},
    };
    return cases;
}

QList<qint32> TChatRoomHandler::PacketCodes()
{
    return PacketCases().keys();
}

void TChatRoomHandler::OnPacket(const TZOLPacket& packet)
{
    if (const TPacketCase handle = PacketCases().value(packet.PTC()))
        (this->*handle)(packet);
}

void TChatRoomHandler::ToStore(const TZOLPacket& packet)
{
    if (TChatHandler* store = GetChatHandler(packet.RoomID()))
        store->OnPacket(packet);
}

// The chat that waited for its room sends what it buffered; with nothing
// buffered the new room only shows up through a fresh room list.
void TChatRoomHandler::RoomCreated(const TZOLPacket& packet)
{
    if (!packet.IsSuccess())
        return;
    const QString roomId = packet.GetJsonParamValues("roomId");
    if (packet.GetJsonParamValues("roomType") == u"6" && FHooks.SetGroupRoomId)
        FHooks.SetGroupRoomId(packet.GetJsonParamValues("gId"), roomId);
    const QString tempRoomId = packet.GetJsonParamValues("sendRoomId");
    const auto takeRoom = [&](IChatView& view) {
        view.SetRoomID(roomId);
        if (view.SendChatBufferData() == 0)
            SendCommand(PTC_IMS_CHATROOM_ROOM_LIST, UserParams());
        view.EnableChatControl();
    };
    if (IChatView* window = FindTempChatWindow(tempRoomId)) {
        takeRoom(*window);
        window->FocusChatText();
    }
    IChatView* frame = ChatFrame();
    if (frame && !tempRoomId.isEmpty() && frame->TempRoomID() == tempRoomId)
        takeRoom(*frame);
}

void TChatRoomHandler::NotiConfig(const TZOLPacket& packet)
{
    const QString roomId = packet.RoomID();
    const QString useNoti = packet.GetJsonParamValues("useNoti");
    const QString useAction = packet.GetJsonParamValues("useAction");
    SetRoomValue(roomId, QStringLiteral("useNoti"), useNoti);
    SetRoomValue(roomId, QStringLiteral("useAction"), useAction);
    if (TVqListItemEx* row = FindRow(roomId)) {
        if (TItemChatRoom* room = chatRoomOf(*row)) {
            room->SetUseNoti(StrToIntDef(useNoti, 1));
            room->SetUseAction(StrToIntDef(useAction, 1));
        }
    }
    if (TChatHandler* store = FindChatHandler(roomId)) {
        store->SetUseNoti(StrToIntDef(useNoti, 1));
        store->SetUseAction(StrToIntDef(useAction, 1));
    }
}

void TChatRoomHandler::RoomInfo(const TZOLPacket& packet)
{
    const QString roomId = packet.RoomID();
    if (roomId.isEmpty())
        return;
    const TJsonValue* params = packet.JsonParam();
    if (TVqStringItem* entry = FList.GetItem(roomId)) {
        if (params)
            StoreMembers(*entry, *params);
        UpdateRoomViews(roomId);
    } else {
        TVqStringItem& added = FList.Add(roomId);
        if (params)
            StoreMembers(added, *params);
        if (added.GetValues(RoomTypeName) == u"5")
            return;
        RefreshRow(roomId);
        UpdateRoomViews(roomId);
    }
    GetChatHandler(roomId)->OnPacket(packet);
}

void TChatRoomHandler::MemberLeft(const TZOLPacket& packet)
{
    const QString roomId = packet.RoomID();
    if (TChatHandler* store = GetChatHandler(roomId)) {
        store->DeleteUser(packet.GetJsonParamValues("exitUserId"));
        UpdateReadCounts(roomId);
    }
}

void TChatRoomHandler::EnterAnswer(const TZOLPacket& packet)
{
    if (!packet.IsSuccess()) {
        Toast::MakeText(EnterRefusalText(topValue(packet, "result")), MainForm(), EnterRefusalMs);
        return;
    }
    const QString roomId = packet.RoomID();
    SetRoomValue(roomId, QStringLiteral("entered"), QStringLiteral("1"));
    if (TVqListItemEx* row = FindRow(roomId)) {
        if (TItemChatRoom* room = chatRoomOf(*row))
            room->SetEntered(true);
        row->ButtonList().Delete(InviteButton);
        FRoomList->RepaintChatRoomList();
    }
    if (packet.GetJsonParamValues("inviteUser") == FUserID)
        SendCommand(PTC_IMS_CHATROOM_ROOM_LIST, UserParams());
    Q_EMIT RoomEntered(roomId);
}

void TChatRoomHandler::RoomInfoChanged(const TZOLPacket& packet)
{
    const QString roomId = packet.RoomID();
    const TJsonValue* params = packet.JsonParam();
    if (TVqStringItem* entry = FList.GetItem(roomId)) {
        // A stock room keeps the name of its stock.
        const bool stockRoom = entry->GetValues(RoomTypeName) == u"8";
        if (params)
            StoreMembers(*entry, *params, stockRoom ? QStringLiteral("room_name") : QString());
        RefreshRow(roomId);
        UpdateRoomViews(roomId);
    }
    TChatHandler* store = GetChatHandler(roomId);
    if (!store)
        return;
    if (hasParam(packet, "exitUserId")) {
        store->DeleteUser(packet.GetJsonParamValues("exitUserId"));
        UpdateReadCounts(roomId);
    }
    store->OnPacket(packet);
}

void TChatRoomHandler::ForcedOut(const TZOLPacket& packet)
{
    const QString roomId = packet.RoomID();
    const QString text = QStringLiteral("대화방에서 강제 퇴장되었습니다.");
    const bool shown = FindChatView(roomId) != nullptr;
    FreeViewsOf(roomId);
    if (shown)
        Toast::MakeText(text, MainForm(), ForcedOutMs);
    DropStore(roomId);
    DeleteEntry(roomId);
    if (TVqListItemEx* row = FindRow(roomId))
        DeleteRow(*row, false);
    ShowUnread();
}

void TChatRoomHandler::RoomUpdated(const TZOLPacket& packet)
{
    const QString roomId = packet.RoomID();
    TVqStringItem* entry = FList.GetItem(roomId);
    if (!entry)
        return;
    const QString roomName = packet.GetJsonParamValues("roomName");
    SetEntryValue(*entry, QStringLiteral("roomName"), roomName);
    SetEntryValue(*entry, QStringLiteral("room_name"), roomName);
    for (const char* name :
         {"roomComment", "roomProfileImage", "enableWriteMsg", "showEnterYn", "talkOwnerYn"})
        SetEntryValue(*entry, QString::fromLatin1(name), packet.GetJsonParamValues(name));
    if (TVqListItemEx* row = FindRow(roomId)) {
        if (TItemChatRoom* room = chatRoomOf(*row))
            room->SetRoomTitle(roomName);
        FRoomList->RepaintChatRoomList();
    }
    UpdateRoomViews(roomId);
}

void TChatRoomHandler::StaffChanged(const TZOLPacket& packet)
{
    const QString roomId = packet.RoomID();
    if (TChatHandler* store = GetChatHandler(roomId))
        store->OnPacket(packet);
    if (packet.GetJsonParamValues("staffUserId") == FUserID)
        SetRoomValue(roomId, QStringLiteral("staff"), packet.GetJsonParamValues("staff"));
}

void TChatRoomHandler::WritePermission(const TZOLPacket& packet)
{
    const QString roomId = packet.RoomID();
    const bool enable = packet.GetJsonParamValues("enableWriteMsg") == u"1";
    EachOpenView(roomId, [enable](IChatView& view) { view.SetIsEnableWriteMsg(enable); });
}

void TChatRoomHandler::RoomCleared(const TZOLPacket& packet)
{
    const QString roomId = packet.RoomID();
    if (TChatHandler* store = GetChatHandler(roomId))
        store->OnPacket(packet);
    SendCommand(PTC_IMS_CHATROOM_CHECK_ROOMCLEAR, TVqJson()
                                                      .Put("userId", FUserID)
                                                      .Put("roomId", roomId)
                                                      .Put("cId", packet.GetJsonParamValues("cId"))
                                                      .ToUtf8());
}

void TChatRoomHandler::RoomClosed(const TZOLPacket& packet)
{
    Process_RoomExit_From_RoomID(packet.RoomID());
}

void TChatRoomHandler::AlarmCountAnswer(const TZOLPacket& packet)
{
    if (packet.IsSuccess())
        SetAlarmCount(StrToIntDef(packet.GetJsonParamValues("unread"), 0));
}

void TChatRoomHandler::RoomListAnswer(const TZOLPacket& packet)
{
    FList.Clear();
    FTotalUnread = 0;
    if (packet.Json().GetInt("count", 0) > 0) {
        const TJsonValue* rooms = packet.JsonParamArray();
        if (!rooms)
            throw EVqJsonError("room list without params array");
        for (const TJsonValue& room : rooms->GetArray()) {
            const QString roomId = JsonObjectValue(&room, "roomId");
            if (roomId.startsWith(TalkRoomPrefix))
                continue;
            StoreMembers(FList.Add(roomId), room);
        }
    }
    if (FRoomList)
        FRoomList->BuildChatRoomList();
    RebuildRowOrder();
    ShowUnread();
    FInit = true;
    Q_EMIT RoomListArrived();
}

void TChatRoomHandler::LeaderChanged(const TZOLPacket& packet)
{
    const QString roomId = packet.RoomID();
    const QString nextLeader = packet.GetJsonParamValues("nextLeaderId");
    if (TVqStringItem* entry = FList.GetItem(roomId)) {
        SetEntryValue(*entry, QStringLiteral("ownerId"), nextLeader);
        QString staff;
        if (nextLeader == FUserID)
            staff = QStringLiteral("1");
        else if (packet.GetJsonParamValues("userId") == FUserID)
            staff = QStringLiteral("0");
        if (!staff.isEmpty()) {
            SetEntryValue(*entry, QStringLiteral("staff"), staff);
            TVqListItemEx* row = FindRow(roomId);
            if (TItemChatRoom* room = row ? chatRoomOf(*row) : nullptr) {
                room->SetOwnerUserID(nextLeader);
                FRoomList->RepaintChatRoomList();
            }
        }
    }
    if (TChatHandler* store = GetChatHandler(roomId))
        store->OnPacket(packet);
}

void TChatRoomHandler::ReadAnswer(const TZOLPacket& packet)
{
    const QString roomId = packet.RoomID();
    const QString unread = packet.GetJsonParamValues("unread_count");
    SetRoomValue(roomId, UnreadName, unread);
    if (TVqListItemEx* row = FindRow(roomId)) {
        if (TItemChatRoom* room = chatRoomOf(*row)) {
            room->SetUnreadCount(StrToIntDef(unread, 0));
            PlaceRow(*row);
        }
        FRoomList->RepaintChatRoomList();
    }
    ShowUnread();
    if (TChatHandler* store = GetChatHandler(roomId))
        store->SaveInfo(QStringLiteral("DB_LAST_READ_CID"), packet.GetJsonParamValues("cid"));
}

// Only a message newer than the store's last one counts: a repeated push
// reaches the store (which drops it) but changes no count. The push is decoded
// here once; the count, the store and the view all take that message.
void TChatRoomHandler::NewMessage(const TZOLPacket& packet)
{
    if (!packet.JsonParamIsExist())
        return;
    const QString roomId = packet.RoomID();
    TChatHandler* store = GetChatHandler(roomId);
    const TJsonValue* body = packet.Json().JSON();
    if (!store || !body)
        return;
    auto decoded = std::make_shared<TChatData>(TChatData::FromPush(*body));
    // The room is the one the packet was routed to: a note posted into it names it.
    decoded->RoomId = roomId;
    const std::shared_ptr<const TChatData> message = std::move(decoded);
    if (message->cId > store->GetDBLastCID())
        CountMessage(*message);
    store->NewMessage(packet, message);
    Q_EMIT MessageArrived(packet);
}

void TChatRoomHandler::CountMessage(const TChatData& message)
{
    const QString& roomId = message.RoomId;
    const QString& title = message.Title;
    const QString& chatId = message.ChatID;
    const QString& regDate = message.ChatDate;
    const bool fromOther = message.SenderId != FUserID;
    const qint32 chatType = static_cast<qint32>(message.ChatType);
    if (TVqStringItem* entry = FList.GetItem(roomId)) {
        SetEntryValue(*entry, QStringLiteral("title"), title);
        SetEntryValue(*entry, QStringLiteral("last_msg_id"), chatId);
        SetEntryValue(*entry, QStringLiteral("last_msg_date"), regDate);
        if (fromOther && chatType == 0)
            SetEntryValue(*entry, UnreadName, QString::number(entry->GetInt(UnreadName, 0) + 1));
    } else {
        SendCommand(PTC_IMS_CHATROOM_INFO, TVqJson().Put("userId", FUserID).Put("roomId", roomId).ToUtf8());
    }
    TVqListItemEx* row = FindRow(roomId);
    TItemChatRoom* room = row ? chatRoomOf(*row) : nullptr;
    const bool action = chatType == 4 && message.MessageType == TMessageType::ActionLine;
    if (room && (chatType == 0 || action)) {
        room->SetLastMessage(title);
        room->SetLastTime(regDate);
        if (chatType == 0) {
            room->SetLastChatID(chatId);
            if (fromOther)
                room->SetUnreadCount(room->UnreadCount() + 1);
        }
        PlaceRow(*row);
        FRoomList->RepaintChatRoomList();
    }
    ShowUnread();
    if (roomId.startsWith(TalkRoomPrefix))
        SetAlarmCount(FAlarmCount + 1);
}

void TChatRoomHandler::Shake(const TZOLPacket& packet)
{
    if (packet.GetJsonParamValues("action") == u"0")
        return;
    if (IChatView* view = FindChatView(packet.RoomID()))
        view->WindowAction(wacShake);
}

void TChatRoomHandler::Recalled(const TZOLPacket& packet)
{
    const QString roomId = packet.RoomID();
    const QString chatId = packet.GetJsonParamValues("chatId");
    if (TChatHandler* store = GetChatHandler(roomId))
        store->OnPacket(packet);
    TVqStringItem* entry = FList.GetItem(roomId);
    if (entry && hasParam(packet, "lstChatId"))
        ReplaceLastMessage(*entry, packet);
    SendCommand(PTC_IMS_CHAT_CHECK_RECALLMSG,
                TVqJson().Put("userId", FUserID).Put("roomId", roomId).Put("chatId", chatId).ToUtf8());
}

// After a recall the room shows the message before the recalled one, or none.
void TChatRoomHandler::ReplaceLastMessage(TVqStringItem& entry, const TZOLPacket& packet)
{
    const QString lastChatId = packet.GetJsonParamValues("lstChatId");
    const QString lastTitle = packet.GetJsonParamValues("lstTitle");
    if (!lastChatId.isEmpty() && packet.GetJsonParamValues("chatId") != entry.GetValues(u"last_msg_id"))
        return;
    const QString lastDate = lastChatId.isEmpty() ? QString() : packet.GetJsonParamValues("lstRegDate");
    SetEntryValue(entry, QStringLiteral("title"), lastTitle);
    SetEntryValue(entry, QStringLiteral("last_msg_id"), lastChatId);
    SetEntryValue(entry, QStringLiteral("last_msg_date"), lastDate);
    TVqListItemEx* row = FindRow(entry.Key());
    TItemChatRoom* room = row ? chatRoomOf(*row) : nullptr;
    if (!room)
        return;
    if (!lastChatId.isEmpty())
        room->SetLastMessage(lastTitle);
    room->SetLastChatID(lastChatId);
    room->SetLastTime(lastDate);
    PlaceRow(*row);
    FRoomList->RepaintChatRoomList();
}

// ---- dispatcher ----

void RegisterRoomCases(TMainHandler& mainHandler, TChatRoomHandler& rooms)
{
    TChatRoomHandler* registry = &rooms;
    // A registry that is gone gets nothing more.
    const auto toRegistry = [registry](const TZOLPacket& packet) {
        if (ChatRoomHandler() == registry)
            registry->OnPacket(packet);
        return TDispatchFlow::Broadcast;
    };
    for (const qint32 ptc : TChatRoomHandler::PacketCodes())
        mainHandler.SetCase(ptc, toRegistry);
}
