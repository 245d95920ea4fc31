#pragma once

#include "untChatData.h"
#include "untChatViewServices.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>

class TChatRoomHandler;
class TChatRoomState;

// What a row of the message list shows.
enum class TChatRowKind
{
    Message,
    // MessageType "54": the date line above the oldest message of a day.
    DateDivider,
    // MessageType "55", "여기까지 읽으셨습니다.": directly below the last message read.
    ReadMarker
};

struct TChatHistoryRow
{
    TChatRowKind Kind = TChatRowKind::Message;
    // Shared with the list row that shows it.
    std::shared_ptr<const TChatData> Data;
    // The members who have not read the message, where the room shows it.
    qint32 UnreadCount = 0;
};

// How the host's list follows the model. Rows are reported by index in list
// order; an empty hook does nothing.
struct TChatHistoryHooks
{
    // count rows now stand from index on. Rows inserted at 0 go above the rows
    // shown, which keep their place on screen.
    std::function<void(int index, int count)> RowsInserted;
    std::function<void(int index, int count)> RowsRemoved;
    // The row's message changed: it is laid out again and repainted.
    std::function<void(int index)> RowChanged;
    // The whole list was rebuilt.
    std::function<void()> RowsReset;
    // The list's last row is in view (true for an empty list); without the
    // hook the list counts as scrolled to its bottom.
    std::function<bool()> IsLastVisible;
    std::function<void()> ScrollBottom;
    // Rows came in below or above the view: the rows in view stay where they
    // are (StopUpdate) until the list scrolls to its bottom again.
    std::function<void()> KeepPosition;
    std::function<void(const TChatCurrentMessage& message)> ShowCurrentMessage;
};

// The message list of a chat view as data: the room's messages in ascending
// cId order with a date divider above the oldest message of each day and, once
// per opening of the room, the last-read marker below the last message read.
// Holds the messages only; the host makes and lays out rows for what is in
// view, sharing the messages. Main thread.
class TChatHistory
{
public:
    static inline const QString ReadMarkerText = QStringLiteral("여기까지 읽으셨습니다.");

    TChatHistory(TChatRoomState& state, const TChatRoomHandler& rooms);
    ~TChatHistory();
    TChatHistory(const TChatHistory&) = delete;
    TChatHistory& operator=(const TChatHistory&) = delete;

    TChatHistoryHooks& Hooks() { return FHooks; }

    int Count() const { return static_cast<int>(FRows.size()); }
    bool IsEmpty() const { return FRows.empty(); }
    const TChatHistoryRow& Row(int index) const { return *FRows.at(size_t(index)); }
    const TChatData& Data(int index) const { return *FRows.at(size_t(index))->Data; }
    // The last message row; null when there is none.
    const TChatData* LastMessage() const;
    // -1 when the list does not hold the message.
    int IndexOfChatID(const QString& chatId) const;
    int IndexOfCid(qint64 cid) const;
    // The date key of the last message appended; empty after a rebuild.
    const QString& LastMsgDate() const { return FLastMsgDate; }

    // Rebuilds the list from the room's newest stored messages, once the
    // server has answered the history request.
    void LoadChatData();
    // The same at the room's opening, before the answer: the stored messages
    // show at once.
    void LoadStoredRows();
    // The list holds rows of a history answer, so the room needs no new request.
    bool HasAnsweredRows() const { return FAnswered && !FRows.empty(); }
    // Empties the list (the embedded view taking another room).
    void Clear();
    // Appends a message below the last row, after a date divider when its day
    // is new and with the last-read marker below it when it is the message
    // read last. realData: it has just arrived (it does not move a list
    // scrolled up, unless the user sent it).
    void InsertChatData(std::shared_ptr<const TChatData> data, bool realData);
    // The message is among the newest rows already: read from the store by a
    // view opened after it was stored and before its push was shown.
    bool HoldsNewest(const TChatData& data) const;
    // Prepends stored messages older than beforeCid: a page of 30 with
    // limitCid -1, else every message from limitCid on.
    void LoadPrevChatData(qint64 limitCid, qint64 beforeCid);
    // The list reached its top: the page before the oldest message.
    void OnScrollTop();
    // Brings the stored messages from cid on into the list (a search hit, a quoted message).
    void LoadPrevChatDataFrom(qint64 cid);

    // A recalled message stays in its recalled form, or leaves the list.
    void RecallMessage(const QString& chatId, bool keepRecalled);
    void BlindMessage(const QString& chatId);
    // The message's file was saved there: its row offers to open it.
    void SetSaveFile(const QString& chatId, const QString& path);
    // The members' read data changed: every message's unread count follows.
    void UpdateReadCount();

private:
    using TRowPtr = std::unique_ptr<TChatHistoryRow>;

    TRowPtr NewRow(TChatRowKind kind, const QString& chatDate) const;
    TRowPtr NewMessageRow(std::shared_ptr<const TChatData> data) const;
    qint32 UnreadCountOf(const TChatData& data) const;
    // Whether this message is the one read last; it is, once per opening.
    bool TakeReadMarker(qint64 cid);
    // Appends to the rows; the number of rows added.
    int Append(std::shared_ptr<const TChatData> data);
    void RemoveMessageRow(int index);
    // The row's message becomes the given one.
    void ReplaceMessage(int index, TChatData data);
    void Removed(int index);
    const TChatData* FirstMessage() const;
    TChatCurrentMessage CurrentMessage(const TChatData& data) const;
    void LoadNewestPage();

    TChatRoomState& FState;
    const TChatRoomHandler& FRooms;
    TChatHistoryHooks FHooks;
    std::deque<TRowPtr> FRows;
    QString FLastMsgDate;
    // The scroll-to-top event is not followed while the list is being filled.
    bool FBusy = false;
    bool FAnswered = false;
};
