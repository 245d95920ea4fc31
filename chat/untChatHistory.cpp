/*
 * Keeps a room's messages as a deque of rows, mixed with date dividers and the last-read marker,
 * and reports changes to the host's list by index. Rows arrive by a full reload, by appending at
 * the bottom or as an older page built separately and put on top. The deque is changed before the
 * matching row hook runs, so a handler reading Count or Row sees the new list. FLastMsgDate tells
 * the append path whether a divider is due, and the last-read cId in FState is used up when the
 * marker is placed. Messages are immutable and shared, so a change swaps in a new object.
 */
#include "untChatHistory.h"

#include "untChatHandler.h"
#include "untChatRoomHandler.h"
#include "untChatRoomState.h"
#include "untSharedRoutines.h"
#include "untTypes.h"
#include "untVqLogger.h"

#include <QScopedValueRollback>

#include <exception>
#include <utility>

namespace {

// System lines and the view's own rows never raise the new-message bar.
bool isSystemLine(qint32 kind)
{
    // Both ends count: 51 and 55 are system lines, 50 and 56 are not.
    return kind >= 51 && kind <= 55;
}

void call(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

// A count of 0 is not reported, so the host never handles an empty range.
void call(const std::function<void(int, int)>& hook, int index, int count)
{
    if (hook && count > 0)
        hook(index, count);
}

} // namespace

TChatHistory::TChatHistory(TChatRoomState& state, const TChatRoomHandler& rooms)
    : FState(state), FRooms(rooms)
{
}

TChatHistory::~TChatHistory() = default;

// Messages without a positive cId are passed over, as they can't serve as a read position. The
// pointer is not owning: it holds until that row's message is replaced or removed.
const TChatData* TChatHistory::LastMessage() const
{
    for (auto row = FRows.rbegin(); row != FRows.rend(); ++row) {
        if ((*row)->Kind == TChatRowKind::Message && (*row)->Data->cId > 0)
            return (*row)->Data.get();
    }
    return nullptr;
}

const TChatData* TChatHistory::FirstMessage() const
{
    for (const TRowPtr& row : FRows) {
        if (row->Kind == TChatRowKind::Message && row->Data->cId > 0)
            return row->Data.get();
    }
    return nullptr;
}

int TChatHistory::IndexOfChatID(const QString& chatId) const
{
    // Without this check an empty id would match a message that has no ChatID.
    if (chatId.isEmpty())
        return -1;
    for (int index = Count() - 1; index >= 0; --index) {
        const TChatHistoryRow& row = Row(index);
        if (row.Kind == TChatRowKind::Message && row.Data->ChatID == chatId)
            return index;
    }
    return -1;
}

int TChatHistory::IndexOfCid(qint64 cid) const
{
    if (cid <= 0)
        return -1;
    for (int index = Count() - 1; index >= 0; --index) {
        const TChatHistoryRow& row = Row(index);
        if (row.Kind == TChatRowKind::Message && row.Data->cId == cid)
            return index;
    }
    return -1;
}

// ---- rows ----

TChatHistory::TRowPtr TChatHistory::NewRow(TChatRowKind kind, const QString& chatDate) const
{
    auto data = std::make_shared<TChatData>();
    data->ChatDate = chatDate;
    if (kind == TChatRowKind::DateDivider) {
        data->MessageType = TMessageType::DateLine;
    } else if (kind == TChatRowKind::ReadMarker) {
        data->MessageType = TMessageType::ActionLine;
        data->MessageText = ReadMarkerText;
    }
    auto row = std::make_unique<TChatHistoryRow>();
    row->Kind = kind;
    row->Data = std::move(data);
    return row;
}

TChatHistory::TRowPtr TChatHistory::NewMessageRow(std::shared_ptr<const TChatData> data) const
{
    auto row = std::make_unique<TChatHistoryRow>();
    // Read before the move below, which leaves data null.
    row->UnreadCount = UnreadCountOf(*data);
    row->Data = std::move(data);
    return row;
}

qint32 TChatHistory::UnreadCountOf(const TChatData& data) const
{
    const TChatHandler* store = FState.ChatHandler();
    return store && FState.ShowsUnreadCount() ? store->UnreadCount(data.cId, data.SenderId) : 0;
}

// Needs an exact match and uses the position up. With 120 as the last cId read, message 120 gives
// true and resets the position to 0; a second call with 120 gives false. If 120 is never loaded,
// no marker appears.
bool TChatHistory::TakeReadMarker(qint64 cid)
{
    if (FState.LastPointCid() <= 0 || FState.LastPointCid() != cid)
        return false;
    FState.SetLastPointCid(0);
    return true;
}

// Returns 1 to 3: a message of a new day that is also the last one read adds divider, message and
// marker, in that order.
int TChatHistory::Append(std::shared_ptr<const TChatData> data)
{
    int added = 0;
    if (data->DateKey() != FLastMsgDate) {
        FRows.push_back(NewRow(TChatRowKind::DateDivider, data->ChatDate));
        FLastMsgDate = data->DateKey();
        ++added;
    }
    // Both values are copied now because the message pointer is moved away before the marker is
    // made.
    const qint64 cid = data->cId;
    const QString chatDate = data->ChatDate;
    FRows.push_back(NewMessageRow(std::move(data)));
    ++added;
    if (TakeReadMarker(cid)) {
        FRows.push_back(NewRow(TChatRowKind::ReadMarker, chatDate));
        ++added;
    }
    return added;
}

// ---- loading ----

void TChatHistory::LoadChatData()
{
    LoadNewestPage();
    // Set even when no rows came in; HasAnsweredRows also wants rows, so an empty list does not
    // count as answered.
    FAnswered = true;
}

void TChatHistory::LoadStoredRows()
{
    LoadNewestPage();
    FAnswered = false;
}

void TChatHistory::LoadNewestPage()
{
    if (FState.RoomID().isEmpty())
        return;
    // Stays set through the hooks at the end, so a scroll event they cause can't start paging. The
    // old value returns on leaving the function.
    const QScopedValueRollback<bool> busy(FBusy, true);
    FRows.clear();
    FLastMsgDate.clear();
    try {
        if (TChatHandler* store = FState.ChatHandler()) {
            // Comes before the rows are built, since NewMessageRow asks the store for unread
            // counts.
            store->LoadUnreadData();
            if (FState.RoomType() == 8)
                store->SelectMessageLast2();
            else
                store->SelectMessageLast();
            for (; !store->Eof(); store->Next())
                Append(std::make_shared<const TChatData>(TChatData::FromStoreRow(*store, FState.RoomID())));
        }
    } catch (const std::exception& error) {
        // The old rows are gone by now, so the rows read before the failure are shown and the
        // hooks still run.
        Logger().e(QStringLiteral("chat history of room ") + FState.RoomID(), error);
    }
    call(FHooks.RowsReset);
    call(FHooks.ScrollBottom);
}

void TChatHistory::Clear()
{
    FAnswered = false;
    FRows.clear();
    FLastMsgDate.clear();
    call(FHooks.RowsReset);
}

void TChatHistory::InsertChatData(std::shared_ptr<const TChatData> data, bool realData)
{
    const bool own = !data->SenderId.isEmpty() && data->SenderId == FRooms.UserID();
    // Asked before the append: afterwards the new row is the last one and a list at its bottom
    // would seem scrolled up.
    const bool follow = own || !realData || !FHooks.IsLastVisible || FHooks.IsLastVisible();
    const bool raiseBar = !follow && !isSystemLine(data->MessageKind()) && FHooks.ShowCurrentMessage;
    // Built here because the message pointer is moved into Append below.
    const TChatCurrentMessage current = raiseBar ? CurrentMessage(*data) : TChatCurrentMessage();
    // Taken in its own statement, as the evaluation order of call's arguments is not fixed and
    // Append changes the count. With 10 rows and a message of a new day the host gets index 10,
    // count 2.
    const int index = Count();
    call(FHooks.RowsInserted, index, Append(std::move(data)));
    if (follow) {
        call(FHooks.ScrollBottom);
        return;
    }
    call(FHooks.KeepPosition);
    if (raiseBar)
        FHooks.ShowCurrentMessage(current);
}

bool TChatHistory::HoldsNewest(const TChatData& data) const
{
    // Stops at the first row from the bottom with a smaller cId. If the list ends in 99, 100, then
    // message 101 stops at once, while 99 passes 100 and is found.
    for (auto row = FRows.rbegin(); row != FRows.rend() && (*row)->Data->cId >= data.cId; ++row) {
        if ((*row)->Data->ChatID == data.ChatID)
            return true;
    }
    return false;
}

TChatCurrentMessage TChatHistory::CurrentMessage(const TChatData& data) const
{
    const qint32 roomType = FState.RoomType();
    const TUserDirectory& directory = FState.Hooks().Directory;
    TChatCurrentMessage current;
    current.Message = data.Title;
    current.User = directory ? GetRoomUserDisplayName(roomType, data.SenderId, data.SenderName, directory)
                             : data.SenderName;
    current.PhotoUserID = data.SenderId;
    if (IsChannelRoomType(roomType))
        current.PhotoRoomID = FState.RoomID();
    current.DefaultPicture = roomType == 8 ? 10 : roomType == 7 ? 7 : 1;
    return current;
}

// Rows come newest first and each goes on top, so the page is built upwards:
// a day's divider goes in once the row above belongs to another day, and the
// top divider of the list moves up when the page continues its day.
void TChatHistory::LoadPrevChatData(qint64 limitCid, qint64 beforeCid)
{
    TChatHandler* store = FState.ChatHandler();
    // Paging continues from a top row, so an empty list stays empty here.
    if (FRows.empty() || !store)
        return;
    const QScopedValueRollback<bool> busy(FBusy, true);
    const bool topIsDivider = FRows.front()->Kind == TChatRowKind::DateDivider;
    QString runningDate = FRows.front()->Data->ChatDate;
    bool dropTopDivider = false;
    std::deque<TRowPtr> page;
    try {
        if (FState.RoomType() == 8)
            store->SelectMessagePrev2(beforeCid, limitCid);
        else
            store->SelectMessagePrev(beforeCid, limitCid);
        for (; !store->Eof(); store->Next()) {
            auto data = std::make_shared<const TChatData>(TChatData::FromStoreRow(*store, FState.RoomID()));
            const bool sameDay = data->DateKey() == runningDate.left(10);
            // Example: the list is divider B, b5 and the store yields b4, b3, a9. b4 continues the
            // top day, so the old divider B is marked for removal; a9 starts another day, so a new
            // divider B goes above b3. The result is A, a9, B, b3, b4, b5. If the first row read
            // is of another day, the old divider stays.
            if (page.empty() && sameDay)
                dropTopDivider = topIsDivider;
            else if (!sameDay && (!page.empty() || !topIsDivider))
                page.push_front(NewRow(TChatRowKind::DateDivider, runningDate));
            // Pushed before its message, so it ends up directly below it.
            if (TakeReadMarker(data->cId))
                page.push_front(NewRow(TChatRowKind::ReadMarker, data->ChatDate));
            runningDate = data->ChatDate;
            page.push_front(NewMessageRow(std::move(data)));
        }
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("older chat history of room ") + FState.RoomID(), error);
    }
    if (page.empty())
        return;
    // The loop adds a divider when the day changes, so the oldest day read still lacks one.
    page.push_front(NewRow(TChatRowKind::DateDivider, runningDate));
    // The user reads older rows: the list must not pull its last row back down.
    call(FHooks.KeepPosition);
    // Reported as a step of its own before the insertion, so both index 0 reports match the list
    // at that moment.
    if (dropTopDivider) {
        FRows.pop_front();
        call(FHooks.RowsRemoved, 0, 1);
    }
    const int added = static_cast<int>(page.size());
    FRows.insert(FRows.begin(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    call(FHooks.RowsInserted, 0, added);
}

void TChatHistory::OnScrollTop()
{
    // Rows being filled in can make the host scroll to the top; following that would start paging
    // inside the load.
    if (FBusy)
        return;
    if (const TChatData* first = FirstMessage())
        LoadPrevChatData(-1, first->cId);
}

void TChatHistory::LoadPrevChatDataFrom(qint64 cid)
{
    const TChatData* first = FirstMessage();
    LoadPrevChatData(cid, first ? first->cId : -1);
}

// ---- changes of shown messages ----

void TChatHistory::RecallMessage(const QString& chatId, bool keepRecalled)
{
    const int index = IndexOfChatID(chatId);
    if (index < 0)
        return;
    if (!keepRecalled) {
        RemoveMessageRow(index);
        return;
    }
    ReplaceMessage(index, Data(index).Recalled());
}

void TChatHistory::BlindMessage(const QString& chatId)
{
    const int index = IndexOfChatID(chatId);
    if (index >= 0)
        ReplaceMessage(index, Data(index).Blinded());
}

void TChatHistory::SetSaveFile(const QString& chatId, const QString& path)
{
    const int index = IndexOfChatID(chatId);
    if (index < 0)
        return;
    // A copy, because the stored message is const and may be shared with a list row.
    TChatData data = Data(index);
    data.SaveFile = path;
    ReplaceMessage(index, std::move(data));
}

// Rows shown share the old message; the row is shown again with the new one.
void TChatHistory::ReplaceMessage(int index, TChatData data)
{
    FRows.at(size_t(index))->Data = std::make_shared<const TChatData>(std::move(data));
    if (FHooks.RowChanged)
        FHooks.RowChanged(index);
}

// A day whose last shown message leaves loses its divider too, so each day
// keeps one divider above a message and paging finds a divider on top.
void TChatHistory::RemoveMessageRow(int index)
{
    // The message goes first, so the check below sees what is left of its day. In D1, a, D2, b,
    // removing b leaves D2 last; D2 goes as well and FLastMsgDate falls back to D1, so a later
    // message of the second day gets a new divider.
    Removed(index);
    int divider = index - 1;
    while (divider >= 0 && Row(divider).Kind != TChatRowKind::DateDivider)
        --divider;
    if (divider < 0)
        return;
    // A read marker does not keep a day alive, so it is stepped over in the search for a message.
    int next = divider + 1;
    while (next < Count() && Row(next).Kind == TChatRowKind::ReadMarker)
        ++next;
    if (next < Count() && Row(next).Kind == TChatRowKind::Message)
        return;
    Removed(divider);
    // Stays empty when no divider is left, so the next append opens a day.
    FLastMsgDate.clear();
    for (auto row = FRows.rbegin(); row != FRows.rend(); ++row) {
        if ((*row)->Kind == TChatRowKind::DateDivider) {
            FLastMsgDate = (*row)->Data->DateKey();
            break;
        }
    }
}

void TChatHistory::Removed(int index)
{
    FRows.erase(FRows.begin() + index);
    call(FHooks.RowsRemoved, index, 1);
}

void TChatHistory::UpdateReadCount()
{
    if (!FState.ShowsUnreadCount())
        return;
    for (int index = 0; index < Count(); ++index) {
        if (Row(index).Kind != TChatRowKind::Message)
            continue;
        TChatHistoryRow& row = *FRows.at(size_t(index));
        const qint32 count = UnreadCountOf(*row.Data);
        // Unchanged rows are not reported, which spares the host their layout and repaint.
        if (count == row.UnreadCount)
            continue;
        row.UnreadCount = count;
        if (FHooks.RowChanged)
            FHooks.RowChanged(index);
    }
}
