#pragma once

// Stand-ins for what the room registry reaches through its chat view services:
// the chat view factory, the main window's tile area and notices, and the
// notice windows. Each notes what it was asked, in order.

#include "ChatRoomFakes.h"
#include "untChatStore.h"
#include "untChatViewServices.h"
#include "untTypes.h"
#include "untVqJSON.h"

#include <QColor>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

// The users as "id" or "id=name".
inline QString KeysOf(const TVqStringList& users)
{
    QStringList keys;
    for (int index = 0; index < users.Count(); ++index) {
        const TVqStringItem& user = *users.GetData(index);
        const QString name = user.GetValues(u"username");
        keys << (name.isEmpty() ? user.Key() : user.Key() + u'=' + name);
    }
    return keys.join(u',');
}

// Makes fake chat windows and frames, or none when MakesViews is off. What it
// made goes to Made, or to the journal it was given.
class TFakeChatViewFactory : public IChatViewFactory
{
public:
    TFakeChatViewFactory() : FJournal(Made) {}
    explicit TFakeChatViewFactory(QStringList& journal) : FJournal(journal) {}

    IChatView* CreateChatWindow(const QString& roomId) override
    {
        FJournal << QStringLiteral("window ") + roomId;
        return MakesViews ? new TFakeChatWindow(roomId) : nullptr;
    }
    IChatView* CreateChatWindowFromUsers(std::unique_ptr<TVqStringList> users) override
    {
        FJournal << QStringLiteral("window for ") + KeysOf(*users);
        return MakesViews ? new TFakeChatWindow() : nullptr;
    }
    IChatView* CreateChatFrame() override
    {
        FJournal << QStringLiteral("frame");
        return MakesViews ? new TFakeChatFrame() : nullptr;
    }
    IChatView* CreateChatFrameFromUsers(std::unique_ptr<TVqStringList> users) override
    {
        FJournal << QStringLiteral("frame for ") + KeysOf(*users);
        return MakesViews ? new TFakeChatFrame() : nullptr;
    }

    QStringList Made;
    bool MakesViews = true;

private:
    QStringList& FJournal;
};

class TFakeTileArea : public ITileArea
{
public:
    bool IsTileMode() const override { return TileMode; }
    void ShowTileNotice(const QString& roomId) override { Calls << QStringLiteral("notice ") + roomId; }
    void HideTileNotice() override { Calls << QStringLiteral("hide notice"); }
    void ResetTileClient() override { Calls << QStringLiteral("reset tile"); }
    QWidget* TileClient() const override { return Client; }
    void SetTileClientColor(const QColor& color) override { Color = color; }
    void StopRoomBlinking(const QString& roomId) override { Calls << QStringLiteral("stop ") + roomId; }
    void BringMainWindowToFront() override { Calls << QStringLiteral("front"); }

    QStringList Calls;
    bool TileMode = false;
    QWidget* Client = nullptr;
    QColor Color;
};

class TFakeChatNotices : public IChatNotices
{
public:
    // A burst lasts as long as a test does, unless it stops the timer.
    TFakeChatNotices()
    {
        SoundTimer.setSingleShot(true);
        SoundTimer.setInterval(60000);
    }
    void BlinkChatRoom(const QString& roomId) override { Blinks << roomId; }
    QTimer& MessageSoundTimer() override { return SoundTimer; }

    QStringList Blinks;
    QTimer SoundTimer;
};

// Built unless told otherwise, so the notices they take can be checked. The
// room profile cards go to Profiles as "room card <id>", or to the journal it was given.
class TFakeNoticeWindows : public IChatNoticeWindows
{
public:
    TFakeNoticeWindows() : FJournal(Profiles) {}
    explicit TFakeNoticeWindows(QStringList& journal) : FJournal(journal) {}

    bool IsBuilt() const override { return Built; }
    void ShowChatPopup(const TChatPopup& popup) override { Popups.push_back(popup); }
    void ShowGroupChatPopup(const TGroupChatPopup& popup) override { GroupPopups.push_back(popup); }
    void ViewMessage(const TChatData& note) override { Notes.push_back(note); }
    void ShowRoomProfile(const QString& roomId) override
    {
        FJournal << QStringLiteral("room card ") + roomId;
    }
    void ShowPushPopup(const TPushPopup& popup) override
    {
        Calls << QStringLiteral("push %1|%2|%3|%4").arg(popup.Title, popup.Text, popup.ProfileId, popup.Tag);
    }
    void ShowBlockButton(const QString& roomId, bool blocked) override
    {
        Calls << QStringLiteral("%1 block button %2").arg(roomId).arg(blocked);
    }
    void ShowVoiceStatus(const QString& roomId, const QString& attachment) override
    {
        Calls << QStringLiteral("%1 voice %2").arg(roomId, attachment);
    }
    void ShowVoiceCast(const QString& roomId, bool casting, const QString& userId,
                       const QString& device) override
    {
        Calls << QStringLiteral("%1 voice cast %2 %3 %4").arg(roomId).arg(casting).arg(userId, device);
    }
    void ShowVoiceCount(const QString& roomId, const QString& text) override
    {
        Calls << QStringLiteral("%1 listeners %2").arg(roomId, text);
    }
    void ShowRoomStatus(const QString& roomId, const QString& roomStatus) override
    {
        Calls << QStringLiteral("%1 status %2").arg(roomId, roomStatus);
    }
    void ShowGiftToast(const QString& roomId, const QString& senderId, const QString& html, int ms) override
    {
        Calls << QStringLiteral("%1 gift toast %2 %3 %4").arg(roomId).arg(ms).arg(senderId, html);
    }
    void ShowNotice(const QString& roomId, const TJsonValue* notice) override
    {
        Calls << QStringLiteral("%1 notice %2")
                     .arg(roomId, notice ? JsonObjectValue(notice, "chatId") : QStringLiteral("none"));
    }
    void ShowMemoCount(const QString& roomId, const QString& count) override
    {
        Calls << QStringLiteral("%1 memos %2").arg(roomId, count);
    }
    void LoadMemoCount(const QString& roomId) override { Calls << roomId + QStringLiteral(" memo count?"); }
    void ShowAlarmState(const QString& roomId, const QString& useNoti) override
    {
        Calls << QStringLiteral("%1 alarm %2").arg(roomId, useNoti);
    }
    void RequestRoomPoint(const QString& roomId) override { Calls << roomId + QStringLiteral(" points"); }
    QStringList GiftUsers(const QString&) override { return Givers; }
    void RefreshGiftUsers(const QString& roomId) override
    {
        Calls << roomId + QStringLiteral(" gift pictures");
    }
    void ShowCurrentMessage(const QString& roomId, const TChatCurrentMessage& message) override
    {
        Calls << QStringLiteral("%1 bar %2|%3").arg(roomId, message.Message, message.User);
    }

    bool Built = true;
    std::vector<TChatPopup> Popups;
    std::vector<TGroupChatPopup> GroupPopups;
    std::vector<TChatData> Notes;
    QStringList Profiles;
    // The room bars' and the push popup's calls, as "<room> what args".
    QStringList Calls;
    QStringList Givers;

private:
    QStringList& FJournal;
};

// One of each, for a registry to bind; declared before the registry, so it
// outlives it. With a journal, the views made and the cards shown go there in
// the order they came.
struct TFakeChatViews
{
    TFakeChatViews() = default;
    explicit TFakeChatViews(QStringList& journal) : Factory(journal), Windows(journal) {}

    TChatViewServices Services() { return {Factory, Tile, Notices, Windows}; }

    TFakeChatViewFactory Factory;
    TFakeTileArea Tile;
    TFakeChatNotices Notices;
    TFakeNoticeWindows Windows;
};
