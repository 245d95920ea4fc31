/*
 * Checks how a chat is opened: in the shared frame of the tile view, in a window of its own, or
 * not at all. The first tests feed plain state structs to the decision functions and need no
 * views. The fixture tests then call the real openers, which look up rooms in a TChatRoomHandler
 * and build fake views through a factory. Results are read from three records: Made for views
 * built, Calls for what was asked of a view, and Sent for commands to the server.
 */
#include "untWindowOpeners.h"
#include "ChatRoomFakes.h"
#include "ChatViewFakes.h"
#include "DataRootGuard.h"
#include "ZOLPacketCodes.h"
#include "untChatRoomHandler.h"
#include "untChatView.h"
#include "untToast.h"
#include "untZOLPacket.h"

#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Action = TOpenRoomAction;
using UsersAction = TOpenUsersAction;

// Builds the list anew for each call, because the openers take ownership of it.
std::unique_ptr<TVqStringList> usersOf(const QStringList& ids)
{
    auto users = std::make_unique<TVqStringList>();
    for (const QString& id : ids)
        users->Add(id);
    return users;
}

} // namespace

TEST(WindowOpeners, OpenChatRoomDecidesBetweenTileViewAndWindow)
{
    struct TCase
    {
        TOpenRoomState State;
        // In these rows the first flag after the action is true only when a frame exists, and the
        // second only in tile mode.
        TOpenRoomDecision Expected;
    };
    // State: tile, separate window, window registered, frame exists, frame shows room, frame uploads.
    const std::vector<TCase> cases{
        {{true, false, true, true, false, false}, {Action::ShowWindowBesideTile, true, true}},
        {{true, false, true, false, false, false}, {Action::ShowWindowBesideTile, false, true}},
        {{true, false, false, true, false, true}, {Action::RefuseWhileUploading, false, false}},
        // The room being uploaded to may be chosen again.
        {{true, false, false, true, true, true}, {Action::ShowInFrame, false, false}},
        {{true, false, false, true, false, false}, {Action::ShowInFrame, false, false}},
        {{true, false, false, false, false, false}, {Action::ShowInFrame, false, false}},
        // A separate window takes the room from the tile view, which then tells where it went.
        {{true, true, false, true, true, true}, {Action::ShowInWindow, true, true}},
        {{true, true, true, true, false, false}, {Action::ShowInWindow, false, false}},
        {{false, false, false, true, true, false}, {Action::ShowInWindow, true, false}},
        {{false, false, true, false, false, false}, {Action::ShowInWindow, false, false}},
    };
    // The third and fourth rows differ only in whether the uploading frame already shows the room:
    // if not, the opening is refused, otherwise the frame takes it.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(DecideOpenChatRoom(cases[i].State), cases[i].Expected) << "case " << i;
}

TEST(WindowOpeners, OpenChatWithUsersReusesARoomOrAWindowBeforeMakingOne)
{
    struct TCase
    {
        TOpenUsersState State;
        UsersAction WithUsers;
        // The same state is put to both functions. They agree in every row outside tile mode; in
        // tile mode this one still answers only with a room or a window, never with the frame. For
        // a single user an existing 1:1 room comes first, then an open window. With several users
        // neither counts: the row with 3 users, a room and a window still expects a new window
        // here.
        UsersAction WindowWithUsers;
    };
    // State: tile, users, 1:1 room, window for the user, frame exists, frame uploads.
    const std::vector<TCase> cases{
        {{true, 1, true, true, true, true}, UsersAction::OpenRoom, UsersAction::OpenRoom},
        {{false, 1, true, false, false, false}, UsersAction::OpenRoom, UsersAction::OpenRoom},
        {{true, 1, false, true, true, false},
         UsersAction::BringUpWindowBesideTile,
         UsersAction::BringUpWindow},
        {{true, 1, false, false, true, false}, UsersAction::FrameTakesUsers, UsersAction::NewWindow},
        {{true, 1, false, false, true, true}, UsersAction::RefuseWhileUploading, UsersAction::NewWindow},
        {{true, 1, false, false, false, false}, UsersAction::NewFrame, UsersAction::NewWindow},
        {{true, 3, false, false, true, true}, UsersAction::ReplaceFrame, UsersAction::NewWindow},
        {{true, 3, true, true, false, false}, UsersAction::ReplaceFrame, UsersAction::NewWindow},
        {{false, 1, false, true, true, true}, UsersAction::BringUpWindow, UsersAction::BringUpWindow},
        {{false, 1, false, false, false, false}, UsersAction::NewWindow, UsersAction::NewWindow},
        {{false, 2, true, true, false, false}, UsersAction::NewWindow, UsersAction::NewWindow},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(DecideOpenChatWithUsers(cases[i].State), cases[i].WithUsers) << "case " << i;
        EXPECT_EQ(DecideOpenChatWindowWithUsers(cases[i].State), cases[i].WindowWithUsers) << "case " << i;
    }
}

TEST(WindowOpeners, ChannelsNotEnteredAndRoomsWithoutRowShowTheirProfile)
{
    struct TCase
    {
        bool RowExists;
        qint32 RoomType;
        bool Entered;
        bool Opens;
    };
    // Types 0, 1 and 8 open without having been entered, while type 3 opens only once entered. A
    // missing row overrides both: type 0 with entered set still does not open.
    for (const TCase& c :
         {TCase{true, 0, false, true}, TCase{true, 1, false, true}, TCase{true, 8, false, true},
          TCase{true, 2, false, false}, TCase{true, 3, false, false}, TCase{true, 3, true, true},
          TCase{false, 0, true, false}})
        EXPECT_EQ(OpensAsRoom(c.RowExists, c.RoomType, c.Entered), c.Opens) << c.RoomType << c.Entered;
}

TEST(WindowOpeners, ChatIdIsTheGuidInBase62)
{
    // The GUID is read as one 128-bit number with the digits 0-9, A-Z, a-z: 0x3D is 61 and gives
    // "z", 0x3E is 62 and gives "10". Leading zeros are dropped. The null GUID is the exception
    // and comes back as its plain text without braces.
    const std::vector<std::pair<QString, QString>> vectors{
        {"{00000000-0000-0000-0000-00000000003E}", "10"},
        {"{00000000-0000-0000-0000-000000000001}", "1"},
        {"{00000000-0000-0000-0000-000000000000}", "00000000-0000-0000-0000-000000000000"},
        {"{00000000-0000-0000-0000-00000000003D}", "z"},
        {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", "7n42DGM5Tflk9n8mt7Fhc7"},
        {"{01020304-0506-0708-090A-0B0C0D0E0F10}", "1tuWckR0Qgud2DqqiTysq"}};
    for (const auto& [guid, id] : vectors)
        EXPECT_EQ(ChatIdFromGuid(QUuid::fromString(guid)), id) << guid.toStdString();

    const QString first = NewChatId();
    const QString second = NewChatId();
    EXPECT_NE(first, second);
    // 22 digits are enough for any 128-bit value, as the all-F vector above shows; small values
    // give shorter IDs.
    const QRegularExpression base62(QStringLiteral("^[0-9A-Za-z]{1,22}$"));
    EXPECT_TRUE(base62.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(base62.match(second).hasMatch()) << second.toStdString();
}

namespace {

// The openers against a registry, fake views and a main window that is in tile mode or not.
class WindowOpenersRun : public testing::Test
{
protected:
    WindowOpenersRun()
    {
        Rooms.SetUserID(QStringLiteral("me"));
        // Records each command as its code in hex followed by its parameters, so a test can
        // compare whole commands as text.
        Rooms.Hooks().SendCommand = [this](qint32, qint32 ptc, const QByteArray& params) {
            Sent << QStringLiteral("0x%1 %2").arg(ptc, 0, 16).arg(QString::fromUtf8(params));
        };
        Rooms.Hooks().MyUserName = [] { return QStringLiteral("김민준"); };
        // Tests start in tile mode and switch it off where they need windows.
        Views.Tile.TileMode = true;
        Rooms.BindChatViews(Views.Services());
        Rooms.OnPacket(RoomList());
    }
    ~WindowOpenersRun() override
    {
        // The frame, the forms and the toast are reached through free functions rather than
        // members of this fixture, so they would carry over into the next test. They are closed
        // here while Views and Rooms still exist.
        FreeChatFrame();
        ZOLFormList().CloseAllForm();
        Toast::CloseToast();
        Rooms.Clear();
    }

    static TZOLPacket RoomList()
    {
        TZOLPacket packet;
        packet.SetPTC(PTC_IMS_CHATROOM_ROOM_LIST);
        // Room r-1 belongs to u1, which is how opening a chat with u1 finds it. The second room is
        // a stock room already entered, its ID being "STC_" plus the stock code.
        packet.SetBody(QStringLiteral(R"({"count":2,"params":[)"
                                      R"({"roomId":"r-1","room_type":"0","dest_userid":"u1"},)"
                                      R"({"roomId":"STC_005930","room_type":"8","entered":"1"}]})"));
        return packet;
    }

    DataRootGuard Root;
    // Has to stay ahead of Rooms and Made: Made refers to a list inside it, and Rooms is bound to
    // its services, so it must be built first and destroyed last of the three.
    TFakeChatViews Views;
    TChatRoomHandler Rooms;
    QStringList& Made = Views.Factory.Made;
    QStringList Sent;
};

} // namespace

TEST_F(WindowOpenersRun, InTileModeAnotherRoomWaitsForTheUploadButTheSameRoomOpens)
{
    auto* frame = new TFakeChatFrame(QStringLiteral("r-2"));
    frame->Uploading = true;
    SetChatFrame(frame);

    // Refused: no view is returned, a toast appears, and the frame stays in place without a single
    // call.
    EXPECT_EQ(OpenChatRoom(QStringLiteral("r-1"), false), nullptr);
    EXPECT_NE(Toast::Current(), nullptr);
    EXPECT_EQ(ChatFrame(), frame);
    EXPECT_TRUE(frame->Calls.isEmpty());

    // The frame already shows r-2, so the upload does not block it. The same frame is returned and
    // nothing new is built.
    EXPECT_EQ(OpenChatRoom(QStringLiteral("r-2"), false), frame);
    EXPECT_EQ(frame->Calls, QStringList{"SetRoomID r-2"});
    EXPECT_TRUE(Made.isEmpty());
}

TEST_F(WindowOpenersRun, ABuddyWithARoomGetsThatRoomAgain)
{
    // The room list ties u1 to r-1, so this opens r-1 instead of starting a new chat. No frame
    // exists yet, so the factory builds one.
    OpenChatWithUsers(usersOf({QStringLiteral("u1")}));
    ASSERT_NE(ChatFrame(), nullptr);
    EXPECT_EQ(ChatFrame()->RoomID(), QStringLiteral("r-1"));
    EXPECT_EQ(Made, QStringList{"frame"});
    // The tile area drops its notice and the main window comes to the front.
    EXPECT_EQ(Views.Tile.Calls, (QStringList{"hide notice", "front"}));

    // In a window of its own the tile view gives the room up and says where it went.
    Views.Tile.TileMode = false;
    Made.clear();
    IChatView* window = OpenChatRoom(QStringLiteral("r-1"), true);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ChatFrame(), nullptr);
    EXPECT_EQ(Made, QStringList{"window r-1"});
    // The room's handler must still be found after the frame that showed it is gone.
    EXPECT_NE(Rooms.FindChatHandler(QStringLiteral("r-1")), nullptr);

    // A registered window is reused.
    Rooms.RegisterChatWindow(QStringLiteral("r-1"), *window);
    EXPECT_EQ(OpenChatRoom(QStringLiteral("r-1"), false), window);
    Views.Tile.TileMode = true;
    EXPECT_EQ(OpenChatRoom(QStringLiteral("r-1"), false), window);
    EXPECT_EQ(Made, QStringList{"window r-1"});
    EXPECT_EQ(Views.Tile.Calls.last(), QStringLiteral("notice r-1"));

    // Someone without a room gets a new chat; several users always a new one.
    Made.clear();
    // Tile mode is still on and the frame was given up earlier, so u7 gets a new frame. The two
    // users then replace that frame, and with tile mode off the forwarded message opens a window.
    OpenChatWithUsers(usersOf({QStringLiteral("u7")}));
    OpenChatWithUsers(usersOf({QStringLiteral("u7"), QStringLiteral("u8")}));
    Views.Tile.TileMode = false;
    ForwardMessageToUsers(usersOf({QStringLiteral("u7")}), QStringLiteral("hi"));
    EXPECT_EQ(Made, (QStringList{"frame for u7", "frame for u7,u8", "window for u7"}));
    // u1 leads to r-1 and its registered window, so the message goes to the window that is already
    // open.
    ForwardMessageToUsers(usersOf({QStringLiteral("u1")}), QStringLiteral("hi"));
    EXPECT_TRUE(static_cast<TFakeChatWindow*>(window)->Calls.contains(QStringLiteral("ForwardMessage hi")));
}

TEST_F(WindowOpenersRun, AnEnteredStockRoomOpensAndAnotherIsAskedFor)
{
    Views.Tile.TileMode = false;
    // The caller passes the bare stock code, and the row is found under "STC_005930". As that room
    // is entered, it opens at once and no command is sent.
    OpenStockChatRoom(QStringLiteral("005930"), QStringLiteral("삼성전자"));
    EXPECT_EQ(Made, QStringList{"window STC_005930"});
    EXPECT_TRUE(Sent.isEmpty());

    // No row exists for this code, so a request goes out instead of a view opening. It carries the
    // bare code as roomId, the user's own ID as both userId and inviteUser, and the name from the
    // MyUserName hook.
    OpenStockChatRoom(QStringLiteral("000660"), QStringLiteral("SK하이닉스"));
    EXPECT_EQ(Sent, QStringList{R"(0x40014 {"userId":"me","roomId":"000660","inviteUser":"me",)"
                                R"("roomUserName":"김민준","roomName":"SK하이닉스","roomType":8})"});
}

// A room without a row shows its profile card instead, but only once that card is built.
TEST_F(WindowOpenersRun, ARoomWithoutARowShowsItsProfileCardOnceThatCardIsBuilt)
{
    Views.Windows.Built = false;
    OpenRoomOrProfile(QStringLiteral("c-9"));
    EXPECT_TRUE(Views.Windows.Profiles.isEmpty());
    // The first call is dropped, not kept for later: after the second one the list holds a single
    // card.
    Views.Windows.Built = true;
    OpenRoomOrProfile(QStringLiteral("c-9"));
    EXPECT_EQ(Views.Windows.Profiles, QStringList{"room card c-9"});
    EXPECT_TRUE(Made.isEmpty());
}
