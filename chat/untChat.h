#pragma once

#include "untChatRoomState.h"
#include "untChatView.h"
#include "untZOLForm.h"

#include <memory>

class TChatRoomHandler;
class TChatViewBody;
class TChatViewCore;

// The chat room window: one room or one conversation without a room yet,
// owned by the main window and freed when closed. It binds its room through
// TChatRoomState, shows the shared chat view body, and keeps its placement,
// transparency, colour and unsent text in the room's INFO.
class TfmChat : public TZOLForm, public IChatView
{
    Q_OBJECT

public:
    // The program's part of the room state's hooks (SendCommand, ServerConfig,
    // Directory, GroupName) is copied into the window's own.
    static TfmChat* Create(TChatRoomHandler& rooms, const TChatRoomStateHooks& program, const QString& roomId,
                           QWidget* owner = MainForm());
    static TfmChat* CreateFromUserList(TChatRoomHandler& rooms, const TChatRoomStateHooks& program,
                                       std::unique_ptr<TVqStringList> users, QWidget* owner = MainForm());
    ~TfmChat() override;

    TChatRoomState& State() { return FState; }
    TChatViewBody& Body() const { return *FBody; }
    TChatViewCore& Core() const { return *FCore; }

    // The room's saved placement, transparency, colour and unsent text.
    void LoadWindowSettings();
    void SetAlphaBlend(int value);
    // The background colour chooser's choice; it also keeps it as the room's "bgcolor".
    void SetBGColor(const QColor& color, bool preview);
    // The room turned out empty: the notice, unless the user closed it in this room.
    void ShowEmptyNotice();

    // IChatView
    QWidget* Widget() override { return this; }
    QString RoomID() const override { return FState.RoomID(); }
    QString TempRoomID() const override { return FState.TempRoomID(); }
    void SetRoomID(const QString& roomId) override { FState.SetRoomID(roomId); }
    int SendChatBufferData() override;
    void EnableChatControl() override;
    void FocusChatText() override;
    QString GetInviteUserIDs() const override { return FState.GetInviteUserIDs(); }
    void UpdateRoomInfo() override { FState.UpdateRoomInfo(); }
    void UpdateReadCount() override;
    void SetIsEnableWriteMsg(bool enable) override { FState.SetIsEnableWriteMsg(enable); }
    void WindowAction(TWindowAction action) override;
    void OnChatPacket(const TZOLPacket& packet) override;
    void OnBroadcastPacket(const TZOLPacket& packet) override;
    void StartChatRoom() override { FState.StartChatRoom(); }
    void SetIsRoomOwner(bool value) override { FState.SetIsRoomOwner(value); }
    void SetIsRoomStaff(bool value) override { FState.SetIsRoomStaff(value); }
    void ForwardMessage(const QString& text) override;
    bool GetIsFileUploading() const override { return false; }
    void SetChatUserList(std::unique_ptr<TVqStringList> users) override;

    // TZOLForm
    void OnPacket(const TZOLPacket& packet) override;

Q_SIGNALS:
    // The send button hands the input box's text to the sender.
    void ChatTextSubmitted(const QString& text);
    // The clipboard holds a picture to send.
    void PasteImage();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfmChat(TChatRoomHandler& rooms, const TChatRoomStateHooks& program, QWidget* owner);
    void InitChatView(TChatRoomHandler& rooms);
    void ApplyRoomState();
    void SaveWindowSettings();
    void FormActivate();
    void FormDeactivate();

    TChatRoomState FState;
    TChatViewBody* FBody = nullptr;
    std::unique_ptr<TChatViewCore> FCore;
    // The send button was switched off by the window's deactivation.
    bool FSendGuarded = false;
    // Dragging by the top bar where the window system cannot move the window.
    bool FDragging = false;
    QPoint FDragOffset;
};

// Fills ChatViewHooks' chat window factories with TfmChat, bound to the room
// registry and the program's hooks.
void BindChatWindowHooks(TChatRoomHandler& rooms, const TChatRoomStateHooks& program);
