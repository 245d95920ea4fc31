#include "untChatFrame.h"
#include "ChatWindowRun.h"
#include "VqButton.h"
#include "VqRichEditPlus.h"
#include "untChatSearch.h"
#include "untChatViewFactory.h"
#include "untChatWindowSettings.h"
#include "untWindowOpeners.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The embedded view over a stand-in for the main window's tile client panel,
// with what the tile area is asked journalled.
class ChatFrameRun : public ChatWindowRun
{
protected:
    ChatFrameRun()
    {
        Tile.resize(640, 600);
        Tile.show();
        Views.Tile.Client = &Tile;
    }
    ~ChatFrameRun() override
    {
        if (IChatView* frame = ChatFrame())
            delete frame->Widget();
    }

    TfmChatFrame& Place()
    {
        auto* frame = TfmChatFrame::Create(Rooms, Program, &Tile);
        SetChatFrame(frame);
        frame->show();
        return *frame;
    }

    QWidget Tile;
    std::vector<std::unique_ptr<TfmChat>> Windows;
    QStringList& Journal = Views.Tile.Calls;
    const QColor& TileColor = Views.Tile.Color;
};

} // namespace

// Taking another room resets the view in place: the draft stays with the room
// it was typed in, the new room's draft and colour come back, the list starts
// empty, and the room's row stops blinking.
TEST_F(ChatFrameRun, AnotherRoomIsTakenInPlaceAndDraftsStayWithTheirRooms)
{
    Store(QStringLiteral("r-1")).SaveInfo(ChatInfoKey::Message, QStringLiteral(" 어제 쓰던 글 "));
    Store(QStringLiteral("g-1")).SaveInfo(ChatInfoKey::BgColor, BgColorText(QColor(10, 20, 30)));
    TfmChatFrame& frame = Place();
    EXPECT_EQ(frame.geometry(), Tile.rect());
    EXPECT_EQ(frame.State().RoomType(), -1);
    EXPECT_EQ(TileColor, ReadBgColor(QString()));

    frame.SetRoomID(QStringLiteral("r-1"));
    EXPECT_EQ(frame.Body().edtChatText->toPlainText(), QStringLiteral("어제 쓰던 글"));
    EXPECT_EQ(frame.Body().lblRoomName->text(), QStringLiteral("Minjun"));
    EXPECT_TRUE(frame.Body().lblRoomName->isVisibleTo(&frame));
    frame.Body().edtChatText->setPlainText(QStringLiteral("보내지 않은 글"));
    frame.Core().Search().btnShowSearchPanelClick();

    frame.SetRoomID(QStringLiteral("g-1"));
    EXPECT_FALSE(frame.Body().pnlSearchMain->isVisibleTo(&frame));
    EXPECT_EQ(Store(QStringLiteral("r-1")).GetInfo(ChatInfoKey::Message), QStringLiteral("보내지 않은 글"));
    EXPECT_TRUE(frame.Body().edtChatText->toPlainText().isEmpty());
    EXPECT_EQ(TileColor, QColor(10, 20, 30));
    EXPECT_EQ(frame.Core().History().Count(), 0);
    EXPECT_EQ(frame.Body().lblRoomName->text(), QStringLiteral("스터디"));
    EXPECT_EQ(Journal, (QStringList{QStringLiteral("stop r-1"), QStringLiteral("stop g-1")}));
    EXPECT_EQ(Rooms.GetChatHandler(QStringLiteral("r-1"))->ChatWindow(), nullptr);
    EXPECT_EQ(Rooms.GetChatHandler(QStringLiteral("g-1"))->ChatWindow(), &frame);

    frame.SetRoomID(QStringLiteral("r-1"));
    EXPECT_EQ(frame.Body().edtChatText->toPlainText(), QStringLiteral("보내지 않은 글"));

    // The view follows the tile area's size.
    Tile.resize(700, 500);
    EXPECT_EQ(frame.geometry(), Tile.rect());
}

// The send button goes with the text, not with the main window's activation.
TEST_F(ChatFrameRun, TheSendButtonFollowsTheText)
{
    TfmChatFrame& frame = Place();
    frame.SetRoomID(QStringLiteral("g-1"));
    EXPECT_FALSE(frame.Body().btnSend->isEnabled());
    frame.Body().edtChatText->setPlainText(QStringLiteral("  "));
    EXPECT_FALSE(frame.Body().btnSend->isEnabled());
    frame.Body().edtChatText->setPlainText(QStringLiteral("매수"));
    EXPECT_TRUE(frame.Body().btnSend->isEnabled());
}

// Freeing the view gives the tile area its intro back, unless a newer view
// has already taken the area.
TEST_F(ChatFrameRun, AFreedViewResetsTheTileAreaUnlessAnotherTookIt)
{
    TfmChatFrame& first = Place();
    first.SetRoomID(QStringLiteral("g-1"));
    first.Body().edtChatText->setPlainText(QStringLiteral("나중에"));
    FreeChatFrame();
    Place();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Journal.contains(QStringLiteral("reset tile")));
    EXPECT_EQ(Store(QStringLiteral("g-1")).GetInfo(ChatInfoKey::Message), QStringLiteral("나중에"));

    FreeChatFrame();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Journal.contains(QStringLiteral("reset tile")));
    EXPECT_EQ(ChatFrame(), nullptr);
}

TEST_F(ChatFrameRun, TheFactoryPlacesTheViewOverTheTileClient)
{
    TChatViewFactory factory(Rooms, Program);
    IChatView* view = factory.CreateChatFrame();
    ASSERT_NE(view, nullptr);
    SetChatFrame(view);
    EXPECT_EQ(view->Widget()->parentWidget(), &Tile);
    EXPECT_TRUE(view->RoomID().isEmpty());

    auto users = std::make_unique<TVqStringList>();
    users->Add(QStringLiteral("u7")).SetValue(QStringLiteral("username"), QStringLiteral("지민"));
    users->Add(QStringLiteral("u8")).SetValue(QStringLiteral("username"), QStringLiteral("서준"));
    view->SetChatUserList(std::move(users));
    EXPECT_EQ(view->GetInviteUserIDs(), QStringLiteral("u7,u8"));
    EXPECT_EQ(static_cast<TfmChatFrame*>(view)->Body().lblRoomName->text(), QStringLiteral("지민,서준"));
}

// "새창(독립창)으로 열기" hands the room to a chat window of its own: the view
// goes and the tile area keeps the room for a later return.
TEST_F(ChatFrameRun, TheRoomMovesToAWindowOfItsOwn)
{
    // Real chat windows, so the frame hands its room to one.
    struct TWindowFactory : TFakeChatViewFactory
    {
        std::function<IChatView*(const QString&)> Make;
        IChatView* CreateChatWindow(const QString& roomId) override
        {
            Made << roomId;
            return Make(roomId);
        }
    } windows;
    windows.Make = [this](const QString& roomId) {
        TfmChat* window = TfmChat::Create(Rooms, Program, roomId, nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        Windows.emplace_back(window);
        return window;
    };
    Rooms.BindChatViews({windows, Views.Tile, Views.Notices, Views.Windows});
    Views.Tile.TileMode = true;
    TfmChatFrame& frame = Place();
    frame.Body().btnMainMenu->Click();
    EXPECT_FALSE(frame.N_PopmMain_NewWindow->isVisible()) << "no room yet";
    frame.popmMain->hide();
    frame.SetRoomID(QStringLiteral("g-1"));
    frame.Body().btnMainMenu->Click();
    ASSERT_TRUE(frame.N_PopmMain_NewWindow->isVisible());
    frame.N_PopmMain_NewWindow->trigger();
    EXPECT_EQ(windows.Made, QStringList{QStringLiteral("g-1")});
    EXPECT_EQ(ChatFrame(), nullptr);
    EXPECT_TRUE(Journal.contains(QStringLiteral("notice g-1")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
