#pragma once

#include "untCBListControl.h"
#include "untSharedRoutines.h"
#include "untTypes.h"
#include "untZOLForm.h"

#include <QMap>
#include <QString>
#include <QTimer>

class QWidget;
class TZOLPacket;

// The chat view whose input opened the mention picker: the chat window or the
// embedded view. The picker never owns it.
class ITagUserChatForm
{
public:
    virtual ~ITagUserChatForm() = default;

    // The view itself; its monitor's work area keeps the picker on screen.
    virtual QWidget* Widget() = 0;
    virtual QString RoomID() const = 0;
    virtual qint32 RoomType() const = 0;
    // The room's owner, marked "방장·" in channel rooms.
    virtual QString OwnerID() const = 0;
    // The buddy list the aliases come from.
    virtual TUserDirectory Directory() const = 0;
    // The typed "@" text becomes the mention of the member.
    virtual void AddUserTag(const QString& userId, const QString& displayName) = 0;
};

// One member row of the picker. The caption is the member's name; the alias
// only changes what is painted.
class TTagUserItem : public TCBListItem
{
public:
    using TCBListItem::TCBListItem;

    TItemUser& User() { return FUser; }
    const TItemUser& User() const { return FUser; }
    // 0 for the signed-in user's own row, which sorts first; 1 for the others.
    int Mark() const { return FMark; }
    void SetMark(int value) { FMark = value; }

private:
    TItemUser FUser;
    int FMark = 1;
};

// The mention picker "참여자 리스트": the room's members under the caret of the
// chat input, narrowed to the text typed after "@". One per program; it
// closes as soon as the user turns to anything else, and frees itself then.
class TfmTagUserList : public TZOLForm
{
    Q_OBJECT

public:
    static constexpr int RowHeight = 55;
    static constexpr int MaxHeight = 277;
    static constexpr int SearchDelayMs = 100;

    // Freed with its owner, the view that opened it.
    explicit TfmTagUserList(QWidget* owner);
    ~TfmTagUserList() override;

    ITagUserChatForm* ChatForm() const { return FChatForm; }
    // Takes the room id and type of the view; the picker stays with that room.
    void SetChatForm(ITagUserChatForm* chatForm);
    const QString& RoomID() const { return FRoomID; }
    qint32 RoomType() const { return FRoomType; }

    // Screen coordinates below and right of the caret; the picker moves above
    // the caret line or left of it where the work area ends.
    void SetLeft(int left);
    void SetTop(int top);

    // The text typed after "@" (a leading "@" is dropped); the list follows it
    // once typing pauses.
    const QString& SearchStr() const { return FSearchStr; }
    void SetSearchStr(const QString& value);
    // A search is waiting for typing to pause.
    bool SearchPending() const { return FSearchTimer.isActive(); }

    // Enter picks the highlighted member; Page Up, Page Down, Up and Down move
    // the highlight. Other keys are not the picker's.
    void KeyDown(int key);

    TCBListControl& List() { return *FList; }
    // The member row of that user, or null.
    TTagUserItem* FindRow(const QString& userId) const;

    void OnPacket(const TZOLPacket& packet) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct TMember
    {
        QString UserName;
        QString Staff;
    };

    void SearchTimerTimer();
    void FillFromStore();
    void RequestMembers();
    void MembersAnswer(const TZOLPacket& packet);
    void MemberKicked(const TZOLPacket& packet);
    void AddMember(const QString& userId, const QString& userName, const QString& staff);
    void BuildRows();
    void ShowRows(int count);
    void SelectRow(TCBListItem* item);
    void MoveSelection(int step);
    void PickRow(TCBListItem* item);
    void DrawRow(TCBListItem& item, QPainter& canvas);
    QRect WorkArea() const;
    QString MyUserID() const;

    ITagUserChatForm* FChatForm = nullptr;
    QString FRoomID;
    qint32 FRoomType = -1;
    QString FSearchStr;
    // Filled once per picker, keyed by user id; later fragments only filter it.
    QMap<QString, TMember> FMemberCache;
    // The top last set, placed again for every new height.
    int FTop = 0;
    QTimer FSearchTimer;
    TCBListControl* FList = nullptr;
    bool FClickedInto = false;
    bool FClosing = false;
};

// The one picker of the program, or null.
TfmTagUserList* TagUserList();
