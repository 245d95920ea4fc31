/*
 * Lets tests check the chat room code through plain public fields and string journals instead of
 * real windows. TFakeChatView does the recording on top of a base widget class, and the window and
 * frame types differ in that base. TFakeRoomList attaches itself to a TChatRoomHandler for as long
 * as it lives, makes its rows from the handler's entries and keeps a TItemChatRoom in each as item
 * data. The handler must therefore outlive the list.
 */
#pragma once

// Stand-ins for the chat views and the main window's room list, for the room
// registry and opener tests. Each view notes what the core asked of it. Also
// the packets those tests hand the core.

#include "TestPackets.h"
#include "VqList.h"
#include "untChatRoomHandler.h"
#include "untChatView.h"
#include "untProperties.h"
#include "untTypes.h"
#include "untZOLChatFrame.h"
#include "untZOLForm.h"
#include "untZOLPacket.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

// The signed-in user of the tests that use these fakes.
inline const QString MyUserId = QStringLiteral("me");

// The room of a room list row.
inline TItemChatRoom& RoomOfRow(const QTreeWidgetItem* item)
{
    // Both casts are unchecked: the item must be a TVqListItemEx that carries a TItemChatRoom, and
    // neither may be null.
    return *static_cast<TItemChatRoom*>(static_cast<const TVqListItemEx*>(item)->ItemData());
}

// Users as the openers pass them: key user id, attribute "username".
inline std::unique_ptr<TVqStringList> UsersOf(const std::vector<std::pair<QString, QString>>& users)
{
    auto list = std::make_unique<TVqStringList>();
    for (const auto& [id, name] : users)
        list->Add(id).SetValue(QStringLiteral("username"), name);
    return list;
}

// TBase has to be a default-constructible QWidget type, since Widget() returns this object itself.
template <typename TBase> class TFakeChatView : public TBase, public IChatView
{
public:
    explicit TFakeChatView(QString roomId = QString(), QString tempRoomId = QString())
        : FRoomId(std::move(roomId)), FTempRoomId(std::move(tempRoomId))
    {
    }

    QWidget* Widget() override { return this; }
    QString RoomID() const override { return FRoomId; }
    QString TempRoomID() const override { return FTempRoomId; }
    void SetRoomID(const QString& roomId) override
    {
        FRoomId = roomId;
        // Once the room has its real id the temporary one no longer applies, so a lookup by the
        // old id stops matching this view.
        FTempRoomId.clear();
        Calls << QStringLiteral("SetRoomID ") + roomId;
    }
    int SendChatBufferData() override
    {
        Calls << QStringLiteral("SendChatBufferData");
        // The test chooses the result by setting Buffered beforehand.
        return Buffered;
    }
    void EnableChatControl() override { Calls << QStringLiteral("EnableChatControl"); }
    void FocusChatText() override { Calls << QStringLiteral("FocusChatText"); }
    QString GetInviteUserIDs() const override { return InviteUserIds; }
    void UpdateRoomInfo() override { Calls << QStringLiteral("UpdateRoomInfo"); }
    void UpdateReadCount() override { Calls << QStringLiteral("UpdateReadCount"); }
    void SetIsEnableWriteMsg(bool enable) override
    {
        Calls << QStringLiteral("SetIsEnableWriteMsg %1").arg(enable);
    }
    // Noted as "Shake" whatever the action is, so a test cannot tell actions apart by this entry.
    void WindowAction(TWindowAction) override { Calls << QStringLiteral("Shake"); }
    void OnChatPacket(const TZOLPacket& packet) override
    {
        // Base 16 without padding: a packet code of 255 is noted as "OnChatPacket 0xff".
        Calls << QStringLiteral("OnChatPacket 0x%1").arg(packet.PTC(), 0, 16);
    }
    // The message's chat id and text, so a test sees what the one decoding gave.
    void OnChatMessage(const std::shared_ptr<const TChatData>& message) override
    {
        // Both values go in with one arg() call, so a "%1" or "%2" inside the message text is not
        // taken for a placeholder.
        Calls << QStringLiteral("OnChatMessage %1 %2").arg(message->ChatID, message->MessageText);
    }
    void OnBroadcastPacket(const TZOLPacket& packet) override
    {
        Calls << QStringLiteral("OnBroadcastPacket 0x%1").arg(packet.PTC(), 0, 16);
    }
    void StartChatRoom() override { Calls << QStringLiteral("StartChatRoom"); }
    void SetIsRoomOwner(bool value) override { Calls << QStringLiteral("SetIsRoomOwner %1").arg(value); }
    void SetIsRoomStaff(bool value) override { Calls << QStringLiteral("SetIsRoomStaff %1").arg(value); }
    void ForwardMessage(const QString& text) override { Calls << QStringLiteral("ForwardMessage ") + text; }
    bool GetIsFileUploading() const override { return Uploading; }
    void SetChatUserList(std::unique_ptr<TVqStringList> users) override
    {
        // A null list is noted as 0, just like an empty one. The list is owned here and freed when
        // the call ends.
        Calls << QStringLiteral("SetChatUserList %1").arg(users ? users->Count() : 0);
    }

    QStringList Calls;
    int Buffered = 0;
    bool Uploading = false;
    QString InviteUserIds;

private:
    QString FRoomId;
    QString FTempRoomId;
};

// A chat window is a registered program window, as the room registry and the
// openers look for them there; the window broadcast reaches it as it reaches a
// real one.
class TFakeChatWindow : public TFakeChatView<TZOLForm>
{
public:
    using TFakeChatView::TFakeChatView;
    void OnPacket(const TZOLPacket& packet) override { BroadcastToChatView(*this, packet); }
};
// The embedded view is a chat frame: the frame broadcast reaches it after the windows.
class TFakeChatFrame : public TFakeChatView<TZOLChatFrame>
{
public:
    using TFakeChatView::TFakeChatView;
    void OnPacket(const TZOLPacket& packet) override { BroadcastToChatView(*this, packet); }
};

// The room list as a plain sequence of top-level rows, built and moved as the
// registry asks.
class TFakeRoomList : public IRoomListView
{
public:
    explicit TFakeRoomList(TChatRoomHandler& rooms) : FRooms(rooms) { rooms.SetRoomListView(this); }
    // Detaches before the rows are destroyed, so the handler is not left with a pointer to a dead
    // list.
    ~TFakeRoomList() override { FRooms.SetRoomListView(nullptr); }

    void BuildChatRoomList() override
    {
        ++Builds;
        // Destroys the old row objects, so row pointers obtained before a rebuild must not be used
        // after it.
        Rows.clear();
        const TVqStringList& list = FRooms.List();
        for (int index = 0; index < list.Count(); ++index) {
            const TVqStringItem& entry = *list.GetData(index);
            // Leaves out rooms of type 3 unless entered is "1". UpdateChatRoomItem() has no such
            // filter and adds a row for any entry it finds.
            if (entry.GetValues(u"room_type") == u"3" && entry.GetValues(u"entered") != u"1")
                continue;
            Rows.push_back(NewRow(entry));
        }
        const TChatListMode mode = Properties().Data.Main.ChatListMode;
        // Stable, so rows that RowLess() ranks as equal keep the order of the handler's list.
        std::stable_sort(Rows.begin(), Rows.end(), [mode](const auto& left, const auto& right) {
            return TChatRoomOrder::RowLess(mode, Room(*left), Room(*right));
        });
    }
    // Returns null when the handler has no such room. A known row is refilled in place, keeping
    // its address, position and pin; a new one goes to the end, and putting it in order is left to
    // MoveChatRoomItem().
    TVqListItemEx* UpdateChatRoomItem(const QString& roomId) override
    {
        const TVqStringItem* entry = FRooms.RoomEntry(roomId);
        if (!entry)
            return nullptr;
        if (TVqListItemEx* row = FindChatRoomItem(roomId)) {
            Fill(Room(*row), *entry);
            return row;
        }
        Rows.push_back(NewRow(*entry));
        return Rows.back().get();
    }
    TVqListItemEx* FindChatRoomItem(const QString& roomId) const override
    {
        const auto found = std::find_if(Rows.begin(), Rows.end(),
                                        [&roomId](const auto& row) { return Room(*row).RoomID() == roomId; });
        return found == Rows.end() ? nullptr : found->get();
    }
    void DeleteChatRoomItem(TVqListItemEx& row, bool dropEmptyHeader) override
    {
        // Adds 1 when the caller asked to drop an empty header and 0 otherwise; there are no
        // header rows here to remove.
        DroppedHeaders += dropEmptyHeader;
        // The row must be in the list, as erasing end() is undefined. It is destroyed here, so the
        // caller's reference is dead afterwards.
        Rows.erase(Position(row));
    }
    void MoveChatRoomItem(TVqListItemEx& row, TVqListItemEx* before) override
    {
        ++Moves;
        const auto from = Position(row);
        // Takes ownership out of the vector first, so that erasing the slot does not destroy the
        // row.
        auto held = std::move(*from);
        Rows.erase(from);
        // Looks up the target after the erase, which shifted the rows behind it. With A, B, C,
        // moving C before A gives C, A, B; a null target means the end.
        Rows.insert(before ? Position(*before) : Rows.end(), std::move(held));
    }
    void RepaintChatRoomList() override { ++Repaints; }
    void ShowChatUnreadCount(qint32 count) override { Badge = count; }

    QStringList Order() const
    {
        QStringList ids;
        for (const auto& row : Rows)
            ids << Room(*row).RoomID();
        return ids;
    }
    // Dereferences the result unchecked, so the room must already have a row.
    TItemChatRoom& RoomOf(const QString& roomId) const { return Room(*FindChatRoomItem(roomId)); }

    static TItemChatRoom& Room(const TVqListItemEx& row)
    {
        return *static_cast<TItemChatRoom*>(row.ItemData());
    }

    // Pins as the room list takes them from the settings: room id = pin stamp.
    QHash<QString, QString> Pins;
    std::vector<std::unique_ptr<TVqListItemEx>> Rows;
    int Builds = 0;
    int Moves = 0;
    int Repaints = 0;
    int DroppedHeaders = 0;
    // Starts at -1, so a count of 0 that was reported differs from none reported at all.
    qint32 Badge = -1;

private:
    std::unique_ptr<TVqListItemEx> NewRow(const TVqStringItem& entry)
    {
        auto row = std::make_unique<TVqListItemEx>();
        auto room = std::make_unique<TItemChatRoom>();
        const QString roomId = entry.GetValues(u"roomId");
        // Pins are read only when a row is made. A test has to fill them before that, or rebuild
        // the list to see a change.
        room->SetAnchor(Pins.contains(roomId));
        room->SetAnchorID(Pins.value(roomId));
        Fill(*room, entry);
        // The row owns the room from here on; Room() hands out references into it that last as
        // long as the row.
        row->SetItemData(std::move(room));
        return row;
    }
    // Shared by new and refreshed rows. It leaves the pin alone, so an update does not unpin a
    // room.
    static void Fill(TItemChatRoom& room, const TVqStringItem& entry)
    {
        room.SetRoomID(entry.GetValues(u"roomId"));
        room.SetRoomType(entry.GetInt(u"room_type", 0));
        room.SetRoomTitle(entry.GetValues(u"room_name"));
        room.SetLastMessage(entry.GetValues(u"title"));
        room.SetLastChatID(entry.GetValues(u"last_msg_id"));
        room.SetLastTime(entry.GetValues(u"last_msg_date"));
        room.SetUnreadCount(entry.GetInt(u"unread", 0));
        // Falls back to 1, as useAction does, so an entry without these values counts as switched
        // on, whereas unread falls back to 0.
        room.SetUseNoti(entry.GetInt(u"useNoti", 1));
        room.SetUseAction(entry.GetInt(u"useAction", 1));
        room.SetEntered(entry.GetValues(u"entered") == u"1");
        room.SetOwnerUserID(entry.GetValues(u"ownerId"));
    }
    std::vector<std::unique_ptr<TVqListItemEx>>::iterator Position(const TVqListItemEx& row)
    {
        // Compares addresses and not room ids, so it finds exactly the row object it was given, or
        // end().
        return std::find_if(Rows.begin(), Rows.end(),
                            [&row](const auto& held) { return held.get() == &row; });
    }

    TChatRoomHandler& FRooms;
};
