#pragma once

#include "untChatRoomHandler.h"
#include "untChatRoomState.h"
#include "untChatView.h"

#include <QString>
#include <QWidget>

#include <memory>

// The thinnest host a chat view can have: the registry's and the store's calls
// go to its room state, as the chat window and the embedded view forward them.
// Tests derive from it for the parts they add (the message list, the composer).
// TBase: TZOLForm for a chat window (a registered program window), QWidget for
// the embedded view.
template <typename TBase> class TStateHost : public TBase, public IChatView
{
public:
    TStateHost(TChatHost host, TChatRoomHandler& rooms) : State(host, *this, rooms) {}

    QWidget* Widget() override { return this; }
    QString RoomID() const override { return State.RoomID(); }
    QString TempRoomID() const override { return State.TempRoomID(); }
    void SetRoomID(const QString& roomId) override { State.SetRoomID(roomId); }
    int SendChatBufferData() override { return 0; }
    void EnableChatControl() override {}
    void FocusChatText() override {}
    QString GetInviteUserIDs() const override { return State.GetInviteUserIDs(); }
    void UpdateRoomInfo() override { State.UpdateRoomInfo(); }
    void UpdateReadCount() override {}
    void SetIsEnableWriteMsg(bool enable) override { State.SetIsEnableWriteMsg(enable); }
    void WindowAction(TWindowAction) override {}
    void OnChatPacket(const TZOLPacket&) override {}
    void OnChatMessage(const std::shared_ptr<const TChatData>&) override {}
    void OnBroadcastPacket(const TZOLPacket&) override {}
    void StartChatRoom() override { State.StartChatRoom(); }
    void SetIsRoomOwner(bool value) override { State.SetIsRoomOwner(value); }
    void SetIsRoomStaff(bool value) override { State.SetIsRoomStaff(value); }
    void ForwardMessage(const QString&) override {}
    bool GetIsFileUploading() const override { return false; }
    void SetChatUserList(std::unique_ptr<TVqStringList> users) override
    {
        State.CreateFromUserList(std::move(users));
    }

    TChatRoomState State;
};
