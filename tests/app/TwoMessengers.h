#pragma once

// Two users on the loopback test server: demo02 signed in through the main
// handler, its room registry filled from the room list, and demo01 beside it
// to send what demo02 should receive.

#include "EventWait.h"
#include "TestServerProcess.h"
#include "ZOLPacketCodes.h"
#include "untChatRoomHandler.h"
#include "untMainHandler.h"

#include <memory>

class TwoMessengers
{
public:
    // Starts the server, signs demo02 in with the registry bound to its messenger
    // and waits until the room list has filled the registry.
    bool StartReceiver(TChatRoomHandler& rooms)
    {
        if (!FServer.Start())
            return false;
        rooms.SetUserID(QStringLiteral("demo02"));
        BindMessengerHooks(rooms.Hooks(), FHandler.Messenger());
        RegisterRoomCases(FHandler, rooms);
        SignIn(FHandler.Messenger(), "demo02");
        if (!WaitUntil([] { return DispatchData().UserToken.UserId == u"demo02"; }))
            return false;
        FHandler.Messenger().SendCommand(PTG_IMS_CHATROOM, PTC_IMS_CHATROOM_ROOM_LIST,
                                         R"({"userId":"demo02"})");
        return WaitUntil([&rooms] { return rooms.IsInit(); });
    }

    // Signs demo01 in and waits until the server has let it in.
    bool StartSender()
    {
        FSender.OnLogin = [this](int32_t result) { FSenderIn = result == 1; };
        SignIn(FSender, "demo01");
        return WaitUntil([this] { return FSenderIn; });
    }

    // demo01 sends a chat message; `fields` is the JSON of the message.
    void Send(const char* fields) { FSender.SendCommand(PTG_IMS_CHAT, PTC_IMS_CHAT_SEND_MSG, fields); }

    void Close()
    {
        FSender.Close();
        FHandler.Messenger().Close();
    }

private:
    void SignIn(TMessengerClient& messenger, const char* userId)
    {
        messenger.SetProperties(QStringLiteral("TLS_CA_FILE"), FServer.CaFile());
        messenger.SetProperties(QStringLiteral("LOGIN_USERID"), QString::fromLatin1(userId));
        messenger.SetProperties(QStringLiteral("LOGIN_PASSWORD"), QStringLiteral("demo1234!"));
        messenger.SetServerAddress(QString::fromStdString(FServer.ServerList()));
        messenger.Login();
    }

    bool FSenderIn = false; // first, so it outlives the sender that sets it
    TestServerProcess FServer;
    TMainHandler FHandler{std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY))};
    TMessengerClient FSender{QStringLiteral(ZOLCORE_LIBRARY)};
};
