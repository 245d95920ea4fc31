/*
 * Runs chat windows on fake surroundings, so that tests can drive them by packets and look at the
 * result. The constructor ties the room handler to fake views and an empty command hook, then
 * hands it the room list, so the rooms exist before a test asks for one. Windows opened here and
 * the stores handed out belong to that same handler, so a change to a room's store concerns the
 * room its window shows. Windows must be gone before the fixture is, since they are built on its
 * handler and hooks.
 */
#pragma once

#include "ChatRoomFakes.h"
#include "ChatViewFakes.h"
#include "DataRootGuard.h"
#include "EventWait.h"
#include "ZOLPacketCodes.h"
#include "untCBListControl.h"
#include "untChat.h"
#include "untChatHandler.h"
#include "untChatLayout.h"
#include "untChatRoomHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// A signed-in user "me" with five rooms of different kinds (a 1:1, a group of
// their own, a channel, a group-note room and a chatbot room) and no server:
// commands go nowhere, packets are handed in.
class ChatWindowRun : public testing::Test
{
protected:
    ChatWindowRun()
    {
        Rooms.SetUserID(QStringLiteral("me"));
        Rooms.BindChatViews(Views.Services());
        Rooms.Hooks().SendCommand = [](qint32, qint32, const QByteArray&) {};
        Rooms.OnPacket(PacketOf(PTC_IMS_CHATROOM_ROOM_LIST, RoomList));
        Program.SendCommand = Rooms.Hooks().SendCommand;
        Program.ServerConfig = [](const QString& name) {
            return name == u"use_point_yn" ? QStringLiteral("1") : QString();
        };
    }
    // Clears the rooms in the destructor's body, while all members still exist; Program, declared
    // last, would be the first to go.
    ~ChatWindowRun() override { Rooms.Clear(); }

    std::unique_ptr<TfmChat> Open(const QString& roomId)
    {
        std::unique_ptr<TfmChat> window(TfmChat::Create(Rooms, Program, roomId, nullptr));
        // The returned pointer owns the window. If closing also deleted it, it would be freed
        // twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        // Shown and active, with the list laid out where the bars leave it.
        EXPECT_TRUE(WaitUntil(
            [&window] { return window->isActiveWindow() && !window->Body().TimerListControl.isActive(); }));
        return window;
    }
    TChatHandler& Store(const QString& roomId) { return *Rooms.GetChatHandler(roomId); }

    // QRect::bottom() is the last row inside the list, so one row stays free below it. In a body
    // 600 high the list ends at row 598 of 0 to 599; with a bar at y 500 it ends at 498.
    static void ExpectListFills(TfmChat& window)
    {
        const TChatViewBody& body = window.Body();
        const QRect list = body.ChatListControl->geometry();
        EXPECT_EQ(list.top(), body.GetListTop());
        EXPECT_EQ(list.width(), body.width());
        if (body.pnlBottomMain->isHidden())
            EXPECT_EQ(list.bottom(), body.height() - 2);
        else
            EXPECT_EQ(list.bottom(), body.pnlBottomMain->y() - 2);
    }

    static inline const QString RoomList = QStringLiteral(
        R"({"count":5,"params":[)"
        R"({"roomId":"r-1","room_type":"0","dest_userid":"u1","room_name":"Minjun","ownerId":"u1",)"
        R"("enableWriteMsg":"1"},)"
        R"({"roomId":"g-1","room_type":"1","room_name":"스터디","ownerId":"me","enableWriteMsg":"1"},)"
        R"({"roomId":"c-1","room_type":"2","room_name":"가치투자","ownerId":"boss","ownerNm":"대표",)"
        R"("usercount":"120","crtfc_at":"1","enableWriteMsg":"1"},)"
        R"({"roomId":"gn-1","room_type":"6","room_name":"가족","gId":"grp1","enableWriteMsg":"1"},)"
        R"({"roomId":"bot-1","room_type":"9","room_name":"상담봇","chtt_cnslt_mode":"1","enableWriteMsg":"1"}]})");

    // Declared first, so it is in place before the handler is built and outlives it.
    DataRootGuard Root;
    TFakeChatViews Views;
    TChatRoomHandler Rooms;
    TChatRoomStateHooks Program;
};
