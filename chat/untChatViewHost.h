#pragma once

#include "VqRichEditPlus.h"
#include "untChatLayout.h"
#include "untChatMentionPicker.h"
#include "untChatRoomState.h"
#include "untChatView.h"
#include "untChatViewCore.h"
#include "untTagUserList.h"

#include <memory>
#include <utility>

class TChatRoomHandler;
class TZOLPacket;

// What both chat view hosts (the chat window, the embedded view) are to the
// program and to the mention picker: the IChatView calls and the two broadcast
// hooks, forwarded to the room state and the view core. The host builds the
// body and the core, then binds the picker.
template <typename TBase> class TChatViewHost : public TBase, public IChatView, public ITagUserChatForm
{
public:
    TChatRoomState& State() { return FState; }
    TChatViewBody& Body() const { return *FBody; }
    TChatViewCore& Core() const { return *FCore; }

    // IChatView
    QWidget* Widget() override { return this; }
    QString RoomID() const override { return FState.RoomID(); }
    QString TempRoomID() const override { return FState.TempRoomID(); }
    void SetRoomID(const QString& roomId) override { FState.SetRoomID(roomId); }
    int SendChatBufferData() override { return FCore->Composer().SendChatBufferData(); }
    void EnableChatControl() override { FCore->SetInputEnabled(true); }
    void FocusChatText() override { FBody->edtChatText->setFocus(); }
    QString GetInviteUserIDs() const override { return FState.GetInviteUserIDs(); }
    void UpdateRoomInfo() override { FState.UpdateRoomInfo(); }
    void UpdateReadCount() override { FCore->History().UpdateReadCount(); }
    void SetIsEnableWriteMsg(bool enable) override { FState.SetIsEnableWriteMsg(enable); }
    void OnChatPacket(const TZOLPacket& packet) override { FCore->Receiver().OnChatPacket(packet); }
    void OnChatMessage(const std::shared_ptr<const TChatData>& message) override
    {
        FCore->Receiver().OnChatMessage(message);
    }
    void OnBroadcastPacket(const TZOLPacket& packet) override { FCore->OnBroadcastPacket(packet); }
    void StartChatRoom() override { FState.StartChatRoom(); }
    void SetIsRoomOwner(bool value) override { FState.SetIsRoomOwner(value); }
    void SetIsRoomStaff(bool value) override { FState.SetIsRoomStaff(value); }
    void ForwardMessage(const QString& text) override { FCore->Composer().ForwardMessage(text); }
    bool GetIsFileUploading() const override { return FCore && FCore->Upload().IsFileUploading(); }
    void SetChatUserList(std::unique_ptr<TVqStringList> users) override
    {
        FState.CreateFromUserList(std::move(users));
    }

    // ITagUserChatForm (Widget and RoomID above serve it too)
    qint32 RoomType() const override { return FState.RoomType(); }
    QString OwnerID() const override { return FState.OwnerID(); }
    TUserDirectory Directory() const override { return FState.Hooks().Directory; }
    void AddUserTag(const QString& userId, const QString& displayName) override
    {
        FCore->Mentions().AddUserTag(*FBody->edtChatText, userId, displayName);
    }
    TChatMentionPicker& MentionPicker() const { return *FMentionPicker; }

    // The broadcasts of the base
    void OnPacket(const TZOLPacket& packet) override { BroadcastToChatView(*this, packet); }
    void OnMessage(int event, const QString& dataStr, const QString&, QObject*) override
    {
        FCore->Receiver().OnMessage(event, dataStr);
    }

protected:
    // The program's part of the room state's hooks (SendCommand, ServerConfig,
    // Directory, GroupName) is copied into the host's own.
    template <typename... TBaseArgs>
    TChatViewHost(TChatHost host, TChatRoomHandler& rooms, const TChatRoomStateHooks& program,
                  TBaseArgs&&... baseArgs)
        : TBase(std::forward<TBaseArgs>(baseArgs)...), FState(host, *this, rooms)
    {
        FState.Hooks() = program;
    }

    // Once the body and the core are built.
    void BindMentionPicker()
    {
        FMentionPicker = std::make_unique<TChatMentionPicker>(*this, FCore->Mentions(), *FBody->edtChatText);
        FBody->InputKeyDown = [this](const QKeyEvent& key) { return FMentionPicker->KeyDown(key); };
        FBody->InputKeyUp = [this](const QKeyEvent& key) { FMentionPicker->KeyUp(key); };
    }

    TChatRoomState FState;
    TChatViewBody* FBody = nullptr;
    std::unique_ptr<TChatViewCore> FCore;
    std::unique_ptr<TChatMentionPicker> FMentionPicker;
};
