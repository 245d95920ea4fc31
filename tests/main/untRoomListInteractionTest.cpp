/*
 * Drives the chat room list the way a user does, with mouse events and menu actions, and checks
 * what leaves it. The fixture fills a room registry from one packet and shows a room screen over
 * it with fake windows, views and dialogs. Whatever the list triggers ends up in one of two logs:
 * server requests in Sent, and windows, cards and questions as text in Calls. The tests cover the
 * context menu, single and double clicks, the pointer shape and the kind headers. Places for the
 * mouse are known only after painting, so a test must paint before it asks for a photo or button
 * position.
 */
#include "ChatRoomFakes.h"
#include "ChatViewFakes.h"
#include "DataRootGuard.h"
#include "ProgramServiceFakes.h"
#include "TestMouse.h"
#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untChatView.h"
#include "untProperties.h"
#include "untRoomList.h"
#include "untRoomListMenu.h"
#include "untRoomScreen.h"
#include "untSharedRoutines.h"
#include "untTypes.h"
#include "untVqDialog.h"
#include "untVqListView.h"
#include "untVqPopupMenuEx.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// "extra" members are added as given (raw JSON).
QString roomJson(const QString& roomId, int roomType, const QString& lastDate, const QString& extra,
                 bool entered = true)
{
    // The room id is used twice, as id and within the name. Extra members get a leading comma only
    // when there are some, which keeps the JSON valid, and they go in last so that a percent sign
    // in them is not taken for a place marker.
    return QStringLiteral(R"({"roomId":"%1","room_type":"%2","room_name":"name %1","last_msg_date":"%3",)"
                          R"("entered":"%4"%5})")
        .arg(roomId)
        .arg(roomType)
        .arg(lastDate)
        .arg(entered ? 1 : 0)
        .arg(extra.isEmpty() ? QString() : QStringLiteral(",") + extra);
}

// The room screen of a signed-in user over a registry, shown so its rows get
// painted; every way out of the list (requests, openers, cards, windows of the
// main window, dialogs) is noted in the calls or in Sent.
// The windows the list opens, written down beside its other calls.
class TListWindows : public TFakeWindows
{
public:
    // Keeps references only, so the call log and the body must outlive the calls made through this
    // object.
    TListWindows(QStringList& calls, QWidget& body) : FCalls(calls), FBody(body) {}
    void ShowUserProfile(const QString& userId, QWidget* owner, int direction) override
    {
        // The comparison is written as 1 or 0. "profile u-partner 1 2" thus means that the owner
        // was the body and the direction was 2.
        FCalls << QStringLiteral("profile %1 %2 %3").arg(userId).arg(owner == &FBody).arg(direction);
    }
    void ShowStockRoomList() override { FCalls << QStringLiteral("stock rooms"); }
    void ShowRoomLeaveConfirm(const QString& roomId, bool closesRoom) override
    {
        FCalls << QStringLiteral("leave window %1 %2").arg(roomId).arg(closesRoom);
    }
    // Takes over the list, writes each user as key=username, and frees the list on return.
    void OpenNoteWriterForUsers(std::unique_ptr<TVqStringList> users) override
    {
        QStringList entries;
        for (int index = 0; index < users->Count(); ++index) {
            const TVqStringItem& user = *users->GetData(index);
            entries << user.Key() + u'=' + user.GetValues(u"username");
        }
        FCalls << QStringLiteral("note ") + entries.join(u',');
    }

private:
    QStringList& FCalls;
    QWidget& FBody;
};

class RoomListInteraction : public testing::Test
{
protected:
    // A fresh random user id gives the test settings of its own, so pinned rooms of another test
    // cannot appear. The mode by time gives a flat list sorted by date, which the row positions in
    // the tests rely on.
    RoomListInteraction()
    {
        Properties().SetUserID(QUuid::createUuid().toString(QUuid::WithoutBraces));
        Properties().Data.Main.ChatListMode = tclmTime;
        Rooms.SetUserID(MyUserId);
        // Swallows what the registry itself would send, which leaves Sent with the requests of the
        // list alone.
        Rooms.Hooks().SendCommand = [](qint32, qint32, const QByteArray&) {};
        Body.setLayout(new QVBoxLayout);
        Body.resize(360, 900);
        // User id and tile mode are passed as functions and asked for on use, so a test can switch
        // the mode without building the screen anew. The one fake object serves for all four
        // window interfaces.
        const TListScreenContext context{[this](const TListRequest& request) { Sent.push_back(request); },
                                         [] { return MyUserId; },
                                         [this] { return TileMode; },
                                         &Body,
                                         Windows,
                                         Windows,
                                         Windows,
                                         Windows};
        Screen = new TRoomScreen(Body, Rooms, context);
        // Notes the room and returns null: the tests need to know that a card was asked for, not
        // to have one on screen.
        Screen->List().SetRoomProfileFactory([this](const QString&, const QString& roomId, bool) {
            Calls << QStringLiteral("card ") + roomId;
            return nullptr;
        });

        Views.Factory.MakesViews = false;
        Rooms.BindChatViews(Views.Services());

        // Answers a dialog at once with the value in Answer, so no test waits for a person. The
        // text is logged first, which lets a test see that a question was put.
        SetDialogPresenter([this](TfmDialog& dialog) {
            Calls << QStringLiteral("asks ") + dialog.MessageText();
            return Answer;
        });

        // Newest first: r-0 at the top, r-9 at the bottom; a full build leaves r-new out.
        Rooms.OnPacket(
            PacketOf(PTC_IMS_CHATROOM_ROOM_LIST,
                     QStringLiteral(R"({"result":"success","count":9,"params":[%1]})")
                         .arg(QStringList{
                             roomJson("r-0", 0, "2025-03-09", R"("dest_userid":"u-partner","useNoti":"1")"),
                             roomJson("r-1", 1, "2025-03-08", R"("useNoti":"0")"),
                             roomJson("r-2", 2, "2025-03-07", R"("ownerId":"me","chnl_type":"PER")"),
                             roomJson("r-3", 3, "2025-03-06", R"("ownerId":"other","chnl_type":"PER")"),
                             roomJson("r-4", 4, "2025-03-05", QString()),
                             roomJson("r-5", 5, "2025-03-04", R"("useNoti":"0")"),
                             roomJson("STOCK-1", 2, "2025-03-03", QString()),
                             roomJson("r-new", 3, "2025-03-02", QString(), false),
                             roomJson("r-9", 2, "2025-03-01", QString(), false)}
                                  .join(u','))));
        Body.show();
    }
    // The presenter captures this object and is process wide, so it is taken away first. The
    // settings folder must be removed while the user id is still set, since its path is found
    // through that user.
    ~RoomListInteraction() override
    {
        SetDialogPresenter({});
        Rooms.Clear();
        QDir(QFileInfo(Properties().UserConfig().ConfigFile()).absolutePath()).removeRecursively();
        Properties().SetUserID(QString());
        Properties().Data.Main.ChatListMode = tclmType;
    }

    TVqListView& View() const { return Screen->List().ListView(); }
    QWidget& Viewport() const { return *View().viewport(); }
    TVqListItemEx* Row(const QString& roomId) const { return Screen->List().FindChatRoomItem(roomId); }
    // Hit rectangles and photo places exist once the rows are painted.
    void Paint() const { (void)View().grab(); }
    // Needs an earlier Paint, because the photo's place is recorded while the row is drawn.
    QPoint PhotoOf(const QString& roomId) const { return RoomOfRow(Row(roomId)).PhotoRect().center(); }
    // On the title line, clear of the photo and of any button.
    QPoint TextOf(const QString& roomId) const
    {
        const QRect rect = View().RowRect(Row(roomId));
        return {rect.x() + 120, rect.center().y()};
    }
    // Adds the button when the row lacks it, then paints, because the button's rectangle is
    // written into its record as text during drawing. A test can so put a button on a row that
    // would not normally show one.
    QPoint ButtonOf(TVqListItemEx& row, const QString& name, const QString& caption) const
    {
        if (!row.ButtonList().GetItem(name))
            row.AddButton(name, caption);
        Paint();
        return TextToRect(row.ButtonList().GetItem(name)->GetValues(u"rect")).center();
    }
    void Select(const QString& roomId) const { View().setCurrentItem(Row(roomId)); }
    // Fires the action directly, without opening the menu. The result therefore depends on the
    // selected room and not on whether the item would have been visible.
    void Choose(TRoomMenuItem item) const { Screen->RoomMenu().Item(item)->trigger(); }
    // What went out of the list since the last look, in order.
    std::string TakeCalls() { return std::exchange(Calls, {}).join(QStringLiteral(" | ")).toStdString(); }
    // A visible separator counts as a caption too and appears as "-".
    std::string VisibleCaptions() const
    {
        QStringList captions;
        for (const TVqPopupMenuItem& item : Screen->RoomMenu().Menu().PopupMenuEx().Items()) {
            if (item.Visible)
                captions << item.Caption;
        }
        return captions.join(u'|').toStdString();
    }
    // The mode is set before the rebuild, since the headers of the kinds exist only in a list
    // built in that mode.
    void ByKind()
    {
        Properties().Data.Main.ChatListMode = tclmType;
        Screen->List().BuildChatRoomList(QString());
    }

    DataRootGuard Root;
    // Stands before the fakes because they are handed a reference to it.
    QStringList Calls;
    TFakeChatViews Views{Calls};
    TChatRoomHandler Rooms;
    // Body is declared further down and not constructed yet at this point. That is allowed, as
    // only a reference is bound and nothing is called on it.
    TListWindows Windows{Calls, Body};
    QWidget Body;
    TRoomScreen* Screen = nullptr;
    // An alias of the flag in the fake tile, so one assignment changes both what the screen is
    // told and how the fake views behave.
    bool& TileMode = Views.Tile.TileMode;
    int Answer = mrYes;
    std::vector<TListRequest> Sent;
};

} // namespace

// ---- the menu's items ----

TEST(RoomListMenu, VisibleItemsFollowTheRoomAndTheMode)
{
    struct TCase
    {
        TRoomMenuState State; // type, entered, useNoti, pinned, tile mode
        TRoomMenuItems Visible;
    };
    const TRoomMenuItems always = rmiChat | rmiRead;
    // The rows show which part of the state decides what. The new window follows tile mode alone
    // and the note appears for type 0 alone. Pinned swaps pin for unpin, and useNoti picks the off
    // or on item. Types 4, 5 and 7 have no leaving, and type 4 has no notification item either.
    // Not having entered takes both away from type 3 but not from type 2.
    const std::vector<TCase> cases{
        {{0, true, 1, false, false}, always | rmiPin | rmiNote | rmiNotificationOff | rmiLeave},
        {{1, true, 0, true, true}, always | rmiUnpin | rmiNewWindow | rmiNotificationOn | rmiLeave},
        {{2, false, 1, false, false}, always | rmiPin | rmiNotificationOff | rmiLeave},
        {{3, true, 0, false, false}, always | rmiPin | rmiNotificationOn | rmiLeave},
        {{3, false, 1, true, false}, always | rmiUnpin},
        {{4, true, 1, false, true}, always | rmiPin | rmiNewWindow},
        {{4, true, 0, true, false}, always | rmiUnpin},
        {{5, true, 0, false, false}, always | rmiPin | rmiNotificationOn},
        {{7, true, 1, true, true}, always | rmiUnpin | rmiNewWindow | rmiNotificationOff},
        {{8, true, 1, false, false}, always | rmiPin | rmiNotificationOff | rmiLeave},
    };
    // Compared as plain integers, so a failure prints both bit sets; the index names the row.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(RoomMenuVisibleItems(cases[i].State).toInt(), cases[i].Visible.toInt()) << "case " << i;
}

TEST_F(RoomListInteraction, RightButtonOpensTheMenuOfTheRoomAtTheCursor)
{
    Paint();
    const TPopupMenuEx& menu = Screen->RoomMenu().Menu();
    EXPECT_EQ(menu.objectName(), QStringLiteral("popmRoomList"));
    QStringList tags;
    // The action list includes hidden entries, so this is the whole menu in its fixed order. The
    // tag 1 stands there twice.
    for (const QAction* action : menu.actions())
        tags << (action->isSeparator() ? QStringLiteral("-") : action->data().toString());
    EXPECT_EQ(tags.join(u' '), QStringLiteral("8 6 7 5 3 4 1 1 - 2"));

    // r-5 has type 5 and useNoti 0, and tile mode is off. That leaves chat, read, pin and
    // switching notifications on; with no item to leave, the separator above it is hidden as well.
    const QPoint at = TextOf("r-5");
    SendMouse(Viewport(), QEvent::MouseButtonPress, at, Qt::RightButton);
    SendMouse(Viewport(), QEvent::MouseButtonRelease, at, Qt::RightButton);
    ASSERT_NE(menu.PopupMenuEx().PopupForm(), nullptr);
    EXPECT_EQ(menu.PopupMenuEx().PopupPoint(), Viewport().mapToGlobal(at));
    EXPECT_EQ(VisibleCaptions(), "채팅하기|읽음 처리|채팅방 상단 고정|채팅방 알림 켜기");

    // r-0 has type 0 and useNoti 1. With tile mode on, the new window and the note join the menu,
    // and the separator returns together with leaving.
    TileMode = true;
    const QPoint partner = TextOf("r-0");
    SendMouse(Viewport(), QEvent::MouseButtonPress, partner, Qt::RightButton);
    SendMouse(Viewport(), QEvent::MouseButtonRelease, partner, Qt::RightButton);
    EXPECT_EQ(VisibleCaptions(), "채팅하기|새창(독립창)으로 열기|쪽지쓰기|읽음 처리|채팅방 상단 고정|"
                                 "채팅방 알림 끄기|-|나가기");
    // Closed first, so the null checked below is not confused with this form.
    menu.PopupMenuEx().PopupForm()->close();

    // Not on a room: no menu.
    const QRect header = View().RowRect(Row("r-9"));
    // r-9 is the bottom row, so a point 40 pixels under it lies on empty ground.
    const QPoint below(header.x() + 100, header.bottom() + 40);
    SendMouse(Viewport(), QEvent::MouseButtonRelease, below, Qt::RightButton);
    EXPECT_EQ(menu.PopupMenuEx().PopupForm(), nullptr);
    EXPECT_EQ(TakeCalls(), "");
}

// ---- the menu's actions ----

TEST_F(RoomListInteraction, RequestsOfTheMenuCarryTheRoomAndTheUser)
{
    struct TCase
    {
        const char* RoomId;
        TRoomMenuItem Item;
        TListRequest Expected;
    };
    // The value sent is the opposite of the room's own: r-0 has useNoti 1 and sends 0, while r-1
    // has 0 and sends 1 although the off item was chosen. The body is compared as text, so the
    // order of its members is part of the expectation.
    const std::vector<TCase> cases{
        {"r-0",
         rmiNotificationOff,
         {PTG_IMS_CHATROOM, PTC_IMS_CHATROOM_NOTI_CONFIG,
          R"({"userId":"me","roomId":"r-0","useNoti":"0","deviceType":"PC"})"}},
        // Either item turns the room's own setting over.
        {"r-1",
         rmiNotificationOff,
         {PTG_IMS_CHATROOM, PTC_IMS_CHATROOM_NOTI_CONFIG,
          R"({"userId":"me","roomId":"r-1","useNoti":"1","deviceType":"PC"})"}},
        {"r-5",
         rmiNotificationOn,
         {PTG_IMS_CHATROOM, PTC_IMS_CHATROOM_NOTI_CONFIG,
          R"({"userId":"me","roomId":"r-5","useNoti":"1","deviceType":"PC"})"}},
        {"r-2", rmiRead, {PTG_IMS_CHAT, PTC_IMS_CHAT_READ, R"({"userId":"me","roomId":"r-2"})"}},
        {"r-1",
         rmiLeave,
         {PTG_IMS_CHATROOM, PTC_IMS_CHATROOM_EXIT, R"({"userId":"me","roomId":"r-1","exitUserId":"me"})"}},
    };
    for (const TCase& c : cases) {
        Sent.clear();
        Select(c.RoomId);
        Choose(c.Item);
        // One choice makes exactly one request. Leaving r-1 asks first, and the fixture's default
        // answer is yes.
        ASSERT_EQ(Sent.size(), 1u) << c.RoomId;
        EXPECT_EQ(Sent[0].Ptg, c.Expected.Ptg) << c.RoomId;
        EXPECT_EQ(Sent[0].Ptc, c.Expected.Ptc) << c.RoomId;
        EXPECT_EQ(Sent[0].Body.toStdString(), c.Expected.Body.toStdString());
        EXPECT_TRUE(Sent[0].Wrapped);
    }
}

TEST_F(RoomListInteraction, LeavingAChannelGoesThroughItsWindowOtherRoomsAreAsked)
{
    struct TCase
    {
        const char* RoomId;
        int Answer;
        const char* Call;
        bool Sends;
    };
    // Types 2 and 3 go to the leave window, whose last figure is 1 when the user owns the room:
    // r-2 belongs to "me", r-3 to someone else. Types 0 and 1 get a question instead.
    const std::vector<TCase> cases{
        {"r-2", mrYes, "leave window r-2 1", false}, // the owner closes the channel
        {"r-3", mrYes, "leave window r-3 0", false},
        {"r-0", mrYes, "asks 채팅방에서 나가시겠습니까?", true},
        {"r-1", mrNo, "asks 채팅방에서 나가시겠습니까?", false},
    };
    for (const TCase& c : cases) {
        Sent.clear();
        Answer = c.Answer;
        Select(c.RoomId);
        Choose(rmiLeave);
        EXPECT_EQ(TakeCalls(), c.Call) << c.RoomId;
        // For a channel the list sends nothing itself, whatever the answer is set to. For the
        // other rooms the request depends on a yes.
        ASSERT_EQ(Sent.size(), c.Sends ? 1u : 0u) << c.RoomId;
        if (c.Sends) {
            EXPECT_EQ(Sent[0].Ptc, PTC_IMS_CHATROOM_EXIT);
        }
    }
}

TEST_F(RoomListInteraction, MenuOpensTheRoomWritesToThePartnerAndPins)
{
    const struct
    {
        const char* RoomId;
        TRoomMenuItem Item;
        bool Tile;
        const char* Call;
    } cases[] = {
        {"r-1", rmiChat, false, "window r-1"},
        {"r-1", rmiChat, true, "frame"},
        {"r-1", rmiNewWindow, true, "window r-1"},
        {"r-0", rmiNote, false, "note u-partner=name r-0"},
    };
    // Chat opens a window of its own or, in tile mode, the frame; the new window item gives a
    // separate window even then. The note is addressed to the partner's id with the room name as
    // user name.
    for (const auto& c : cases) {
        TileMode = c.Tile;
        Select(c.RoomId);
        Choose(c.Item);
        EXPECT_EQ(TakeCalls(), c.Call) << c.RoomId << ' ' << c.Item;
    }

    // By date r-4 is the fifth row. Pinning takes it to index 0 and unpinning back to index 4. The
    // selection has to travel with the row, because the next choice acts on whatever is selected.
    Select("r-4");
    Choose(rmiPin);
    EXPECT_EQ(View().topLevelItem(0), Row("r-4"));
    EXPECT_TRUE(RoomOfRow(Row("r-4")).Anchor());
    EXPECT_EQ(GetRoomAnchors().IndexOfName(QStringLiteral("r-4")), 0);
    EXPECT_TRUE(Row("r-4")->isSelected());
    Choose(rmiUnpin);
    EXPECT_EQ(View().topLevelItem(4), Row("r-4"));
    EXPECT_FALSE(RoomOfRow(Row("r-4")).Anchor());
    EXPECT_EQ(GetRoomAnchors().Count(), 0);
}

TEST_F(RoomListInteraction, ItemsWithoutASelectedRoomDoNothing)
{
    // Clearing the selection leaves the current row as it is in Qt. The items must therefore go by
    // the selection, or they would still act on r-1.
    Select("r-1");
    View().clearSelection();
    for (const TRoomMenuItem item : {rmiChat, rmiNewWindow, rmiNote, rmiRead, rmiPin, rmiUnpin,
                                     rmiNotificationOff, rmiNotificationOn, rmiLeave})
        Choose(item);
    EXPECT_EQ(TakeCalls(), "");
    EXPECT_TRUE(Sent.empty());
    EXPECT_EQ(GetRoomAnchors().Count(), 0);
}

// ---- clicks ----

TEST_F(RoomListInteraction, DoubleClickOpensTheRoomButNotOnThePhotoNorInTileMode)
{
    // The full build leaves this room out, so it has to be added by an update before it has a row
    // to click on.
    Screen->List().UpdateChatRoomItem(QStringLiteral("r-new"));
    Paint();
    const struct
    {
        const char* RoomId;
        bool OnPhoto;
        bool Tile;
        const char* Call; // empty: none
    } cases[] = {
        {"r-1", false, false, "window r-1"},
        {"r-1", true, false, ""},
        {"r-1", false, true, ""}, // the click has opened it
        // A channel not entered yet: its card, in either mode.
        {"r-new", false, false, "card r-new"},
        {"r-new", false, true, "card r-new"},
        {"r-9", false, false, "room card r-9"},
    };
    // Only the double click event is sent, without the press and release before it. That is why
    // tile mode logs nothing for r-1: opening the frame belongs to the single click. The two rooms
    // not entered differ: r-new, type 3, asks the card factory, while r-9, type 2, takes another
    // way with its own log text.
    for (const auto& c : cases) {
        TileMode = c.Tile;
        SendMouse(Viewport(), QEvent::MouseButtonDblClick, c.OnPhoto ? PhotoOf(c.RoomId) : TextOf(c.RoomId));
        EXPECT_EQ(TakeCalls(), c.Call) << c.RoomId << c.OnPhoto << c.Tile;
    }
}

TEST_F(RoomListInteraction, ClickOnThePhotoOrInviteShowsACardAndElsewhereOpensInTileMode)
{
    // These two calls also paint the list, which the photo positions in the table below depend on.
    const QPoint invite = ButtonOf(*Row("r-3"), QStringLiteral("invite"), QStringLiteral("참여"));
    const QPoint otherButton = ButtonOf(*Row("r-1"), QStringLiteral("join"), QStringLiteral("가입"));
    const struct
    {
        const char* RoomId;
        QPoint At;
        bool Tile;
        const char* Call;
    } cases[] = {
        {"r-0", PhotoOf("r-0"), false, "profile u-partner 1 2"},
        {"r-4", PhotoOf("r-4"), true, "profile me 1 2"},
        {"r-2", PhotoOf("r-2"), false, "card r-2"},
        {"r-3", PhotoOf("r-3"), true, "card r-3"},
        {"r-3", invite, false, "card r-3"},
        {"r-1", PhotoOf("r-1"), true, ""},
        {"r-5", PhotoOf("r-5"), false, ""},
        {"r-1", TextOf("r-1"), false, ""},
        {"r-1", TextOf("r-1"), true, "frame"},
        {"r-1", otherButton, true, "frame"},
    };
    // The photo decides by type: r-0 shows the partner, r-4 the user's own profile, and r-2 and
    // r-3 a card. On r-1 and r-5 it does nothing, not even in tile mode. Only the button named
    // "invite" is special; a click on "join" counts as a click on the row.
    for (const auto& c : cases) {
        TileMode = c.Tile;
        SendMouse(Viewport(), QEvent::MouseButtonPress, c.At);
        SendMouse(Viewport(), QEvent::MouseButtonRelease, c.At);
        EXPECT_EQ(TakeCalls(), c.Call) << c.RoomId << ' ' << c.At.x() << ',' << c.At.y() << ' ' << c.Tile;
    }
}

TEST_F(RoomListInteraction, PointerIsTheHandOverWhatOpensSomething)
{
    // Put on r-1 because its photo gives the plain arrow, so the hand can come only from the
    // button.
    const QPoint invite = ButtonOf(*Row("r-1"), QStringLiteral("invite"), QStringLiteral("참여"));
    const QRect last = View().RowRect(Row("r-9"));
    const struct
    {
        QPoint At;
        Qt::CursorShape Shape;
    } cases[] = {
        {PhotoOf("r-0"), Qt::PointingHandCursor},
        {PhotoOf("r-1"), Qt::ArrowCursor},
        {PhotoOf("r-3"), Qt::PointingHandCursor},
        {invite, Qt::PointingHandCursor},
        {PhotoOf("r-5"), Qt::ArrowCursor},
        {PhotoOf("r-4"), Qt::PointingHandCursor},
        {TextOf("r-0"), Qt::ArrowCursor},
        {QPoint(last.x() + 100, last.bottom() + 40), Qt::ArrowCursor},
    };
    // The expected shape changes back and forth along the table, so a pointer that is merely left
    // as it was fails somewhere.
    for (const auto& c : cases) {
        SendMouse(Viewport(), QEvent::MouseMove, c.At);
        EXPECT_EQ(Viewport().cursor().shape(), c.Shape) << c.At.x() << ',' << c.At.y();
    }
}

// ---- kind headers ----

TEST_F(RoomListInteraction, StockAndGeneralHeadersOpenTheStockRoomList)
{
    ByKind();
    TVqListItemEx* stock = Screen->List().FindRoomHeader(rltStockChannel);
    TVqListItemEx* general = Screen->List().FindRoomHeader(rltGeneralChat);
    TVqListItemEx* personal = Screen->List().FindRoomHeader(rltPersonalChannel);
    ASSERT_TRUE(stock && general && personal);
    EXPECT_NE(stock->ButtonList().GetItem(QStringLiteral("more_stockchat")), nullptr)
        << "the stock rooms' header offers it by itself";
    // The general and personal headers get the button from the test, so what is checked is the
    // kind of header and not whether a button is there.
    const QPoint onStock = ButtonOf(*stock, QStringLiteral("more_stockchat"), QStringLiteral("더보기"));
    const QPoint onGeneral = ButtonOf(*general, QStringLiteral("more_stockchat"), QStringLiteral("더보기"));
    const QPoint onPersonal = ButtonOf(*personal, QStringLiteral("more_stockchat"), QStringLiteral("더보기"));
    const QRect stockRect = View().RowRect(stock);

    // Four releases, two calls. The stock and general headers respond, the latter even to the
    // right button. The personal header ignores the same button, and a click on the stock header's
    // caption does nothing.
    SendMouse(Viewport(), QEvent::MouseButtonRelease, onStock);
    SendMouse(Viewport(), QEvent::MouseButtonRelease, onGeneral, Qt::RightButton);
    SendMouse(Viewport(), QEvent::MouseButtonRelease, onPersonal);
    SendMouse(Viewport(), QEvent::MouseButtonRelease, QPoint(stockRect.x() + 20, stockRect.center().y()));
    EXPECT_EQ(TakeCalls(), "stock rooms | stock rooms");

    // Over those headers the pointer stays as it was.
    SendMouse(Viewport(), QEvent::MouseMove, PhotoOf("r-0"));
    SendMouse(Viewport(), QEvent::MouseMove, QPoint(stockRect.x() + 20, stockRect.center().y()));
    EXPECT_EQ(Viewport().cursor().shape(), Qt::PointingHandCursor);
    SendMouse(Viewport(), QEvent::MouseMove, onPersonal + QPoint(-40, 0));
    EXPECT_EQ(Viewport().cursor().shape(), Qt::ArrowCursor);
}

// While their windows are not built, the stock rooms' header has no way to the
// stock room list, and the menu no note for a 1:1 room and no leaving for a channel.
TEST_F(RoomListInteraction, ItemsOfWindowsNotBuiltAreNotOffered)
{
    // A second screen over the same registry, whose windows report that they are not built.
    // Comparing both screens in one loop shows that the difference comes from the windows and not
    // from the rooms.
    TFakeWindows unbuilt;
    unbuilt.Built = false;
    QWidget body;
    body.setLayout(new QVBoxLayout);
    TRoomScreen other(body, Rooms,
                      {[](const TListRequest&) {}, [] { return MyUserId; }, [] { return false; }, &body,
                       unbuilt, unbuilt, unbuilt, unbuilt});
    // Set before both lists are built, as the stock header exists only in the list by kind.
    Properties().Data.Main.ChatListMode = tclmType;
    for (TRoomScreen* screen : {Screen, &other}) {
        const bool built = screen == Screen;
        SCOPED_TRACE(built ? "built" : "not built");
        screen->List().BuildChatRoomList(QString());
        const TVqListItemEx* stock = screen->List().FindRoomHeader(rltStockChannel);
        ASSERT_NE(stock, nullptr);
        EXPECT_EQ(stock->ButtonList().GetItem(QStringLiteral("more_stockchat")) != nullptr, built);
        const struct
        {
            const char* RoomId;
            TRoomMenuItem Item;
        } cases[] = {{"r-0", rmiNote}, {"r-3", rmiLeave}};
        for (const auto& c : cases) {
            screen->List().ListView().setCurrentItem(
                screen->List().FindChatRoomItem(QString::fromLatin1(c.RoomId)));
            // Works out the visible items for the selected room without opening the menu.
            screen->RoomMenu().Prepare();
            EXPECT_EQ(screen->RoomMenu().Item(c.Item)->isVisible(), built) << c.RoomId;
        }
    }
    EXPECT_EQ(TakeCalls(), "");
}

TEST_F(RoomListInteraction, ArrowZoneOfAKindHeaderTogglesItAndNothingElseDoes)
{
    ByKind();
    Paint();
    TVqListItemEx* header = Screen->List().FindRoomHeader(rltPersonalChannel);
    ASSERT_TRUE(header && header->isExpanded());
    const QRect rect = View().RowRect(header);
    // One past the last pixel of the row; the arrow zone is measured from this edge.
    const int right = rect.x() + rect.width();
    const QPoint arrow(right - 20, rect.y() + rect.height() / 2);

    const struct
    {
        QPoint At;
        bool Toggles;
    } presses[] = {
        {arrow, true},
        {QPoint(right - 33, rect.y() + 10), true},
        {QPoint(right - 14, rect.y() + rect.height() - 10), true},
        {QPoint(right - 34, arrow.y()), false},
        {QPoint(right - 13, arrow.y()), false},
        {QPoint(arrow.x(), rect.y() + 9), false},
        {QPoint(arrow.x(), rect.y() + rect.height() - 9), false},
        {QPoint(rect.x() + 30, arrow.y()), false},
    };
    // The zone runs from 33 to 14 pixels left of the edge and leaves out 10 pixels at top and
    // bottom. The table tests its corners and the points one pixel outside: right - 33 toggles,
    // right - 34 does not. Expected is the state before, reversed when the row toggles, so the
    // rows need no reset between them.
    for (const auto& c : presses) {
        const bool before = header->isExpanded();
        SendMouse(Viewport(), QEvent::MouseButtonPress, c.At);
        SendMouse(Viewport(), QEvent::MouseButtonRelease, c.At);
        EXPECT_EQ(header->isExpanded(), before != c.Toggles) << c.At.x() << ',' << c.At.y();
    }

    // A double click is two presses: two turns, none of the list's own.
    const bool before = header->isExpanded();
    SendMouse(Viewport(), QEvent::MouseButtonPress, arrow);
    SendMouse(Viewport(), QEvent::MouseButtonRelease, arrow);
    SendMouse(Viewport(), QEvent::MouseButtonDblClick, arrow);
    SendMouse(Viewport(), QEvent::MouseButtonRelease, arrow);
    EXPECT_EQ(header->isExpanded(), before);
    // The same four events on the caption must change nothing, although a Qt tree view by default
    // expands or collapses on a double click.
    const QPoint caption(rect.x() + 30, arrow.y());
    SendMouse(Viewport(), QEvent::MouseButtonPress, caption);
    SendMouse(Viewport(), QEvent::MouseButtonRelease, caption);
    SendMouse(Viewport(), QEvent::MouseButtonDblClick, caption);
    SendMouse(Viewport(), QEvent::MouseButtonRelease, caption);
    EXPECT_EQ(header->isExpanded(), before);
    // Room rows under a collapsed header are gone from view; rows have no arrow zone.
    EXPECT_EQ(TakeCalls(), "");
}
