/*
 * Drives the member picker that opens behind "@" in a chat and checks its rows, size, place, picks
 * and closing. The fixture fills a room's store or hands over a server answer, opens the picker on
 * a fake view, types a fragment and waits out the typing pause before it reads the rows. Results
 * are read from the picker itself, from the mentions and presses noted by the view, and from the
 * commands caught by the room handler's hook. A closed picker is freed by a deferred delete, so
 * tests flush those deletes before they ask whether the object is gone.
 */
#include "untTagUserList.h"

#include "ChatRoomFakes.h"
#include "ChatViewFakes.h"
#include "DataRootGuard.h"
#include "EventWait.h"
#include "TestMouse.h"
#include "TestPictures.h"
#include "ZOLPacketCodes.h"
#include "untChatHandler.h"
#include "untChatRoomHandler.h"
#include "untVqJSON.h"
#include "untZOLPacket.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The chat view as the picker sees it; it notes the mentions it is given and
// the presses that reach it.
class TFakeTagChatForm : public QWidget, public ITagUserChatForm
{
public:
    QWidget* Widget() override { return this; }
    QString RoomID() const override { return Room; }
    qint32 RoomType() const override { return Type; }
    QString OwnerID() const override { return Owner; }
    // The returned lookup keeps a pointer to this view, so it must not be called once the view is
    // gone. It answers for "alias" alone and gives nullopt for other names and for users without
    // an alias.
    TUserDirectory Directory() const override
    {
        return [this](const QString& userId, std::string_view name) -> std::optional<QString> {
            if (name == "alias" && Aliases.contains(userId))
                return Aliases.value(userId);
            return std::nullopt;
        };
    }
    // Id and inserted name are kept in one string, so a single comparison such as "me=Kimmy"
    // checks both.
    void AddUserTag(const QString& userId, const QString& displayName) override
    {
        Tags << userId + u'=' + displayName;
    }

    QString Room;
    qint32 Type = 1;
    QString Owner;
    QHash<QString, QString> Aliases;
    QStringList Tags;
    int Presses = 0;

protected:
    // Presses and double clicks add one each. Releases are not counted, which the closing test has
    // to allow for.
    void mousePressEvent(QMouseEvent*) override { ++Presses; }
    void mouseDoubleClickEvent(QMouseEvent*) override { ++Presses; }
};

class TagUserListRun : public testing::Test
{
protected:
    TagUserListRun()
    {
        Rooms.SetUserID(QStringLiteral("me"));
        Rooms.BindChatViews(Views.Services());
        // Commands are noted as text with both codes in hexadecimal. The params are filled in
        // last, so a "%1" inside them would stay as it is.
        Rooms.Hooks().SendCommand = [this](qint32 ptg, qint32 ptc, const QByteArray& params) {
            Sent << QStringLiteral("0x%1 0x%2 %3")
                        .arg(ptg, 0, 16)
                        .arg(ptc, 0, 16)
                        .arg(QString::fromUtf8(params));
        };
        View.resize(300, 200);
    }
    ~TagUserListRun() override
    {
        // The picker goes first, while the view and the rooms still exist. If it has already been
        // freed, the pointer is null and the delete does nothing.
        delete Picker.data();
        Rooms.Clear();
    }

    // Members of a room's store, as the room's member list left them.
    void StoreMembers(const QString& roomId, const std::vector<std::pair<QString, QString>>& members)
    {
        TChatHandler& store = *Rooms.GetChatHandler(roomId);
        for (const auto& [id, name] : members) {
            TVqJson member;
            member.Put("userId", id).Put("userName", name);
            store.SaveMember(member.JSON());
        }
        // Runs after the loop, so that one load covers all the rows just saved.
        store.LoadUserData();
    }

    // As the view opens it: bound to the view and placed beside the caret.
    TfmTagUserList& Open(const QString& roomId, qint32 roomType, QPoint caret = QPoint(100, 100))
    {
        // Room and type are set before the picker is bound, so it cannot pick up the values of an
        // earlier case.
        View.Room = roomId;
        View.Type = roomType;
        // The view is the parent and owns the picker. Assigning Picker loses track of an earlier
        // one, so that one has to be closed or deleted before the next Open.
        Picker = new TfmTagUserList(&View);
        Picker->SetChatForm(&View);
        // The default caret (100, 100) gives left and top 120. The placement test works with the
        // same offset of 20.
        Picker->SetLeft(caret.x() + 20);
        Picker->SetTop(caret.y() + 20);
        return *Picker;
    }

    // The text typed behind "@", once the pause after typing is over.
    void Type(const QString& text)
    {
        Picker->SetSearchStr(text);
        // The wait also ends when the picker is gone, because SearchPending cannot be asked
        // through a null pointer.
        ASSERT_TRUE(WaitUntil([this] { return Picker.isNull() || !Picker->SearchPending(); }));
        // A fatal assertion leaves this helper only; the calling test goes on with its next line.
        ASSERT_FALSE(Picker.isNull()) << "the picker closed";
    }

    // Gives the ids in display order. The cast holds as long as the list contains nothing but
    // TTagUserItem rows.
    QStringList Rows() const
    {
        QStringList ids;
        for (TCBListItem* item = Picker->List().Items().First(); item; item = item->NextItem())
            ids << static_cast<TTagUserItem*>(item)->User().UserID();
        return ids;
    }

    // Deferred deletes normally wait for the event loop. Delivering them here turns a QPointer to
    // a closed picker null at once.
    static void FreeClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Members are destroyed in reverse order, so the data root outlasts the rooms and the view
    // declared below it.
    DataRootGuard Root;
    TFakeChatViews Views;
    TChatRoomHandler Rooms;
    QStringList Sent;
    TFakeTagChatForm View;
    QPointer<TfmTagUserList> Picker;
};

// The rows stand out of order. "Kimmy" would sort behind "KIM" and "kimchi", so "me" in front
// shows the rule for the own row. "Lee" and "lee" tie when case is ignored and the ids decide:
// "lee-a" comes before "Lee-b", which a case-sensitive order would turn round.
const std::vector<std::pair<QString, QString>> GroupMembers{
    {QStringLiteral("me"), QStringLiteral("Kimmy")},  {QStringLiteral("u1"), QStringLiteral("kimchi")},
    {QStringLiteral("u2"), QStringLiteral("KIM")},    {QStringLiteral("Lee-b"), QStringLiteral("Lee")},
    {QStringLiteral("lee-a"), QStringLiteral("lee")}, {QStringLiteral("$bot"), QStringLiteral("Kim bot")},
    {QStringLiteral("blank"), QStringLiteral("  ")},  {QStringLiteral("empty"), QString()},
};

} // namespace

// ---- members and the typed text ----

TEST_F(TagUserListRun, TypedTextNarrowsTheMembersOwnRowFirstThenByNameAndId)
{
    StoreMembers(QStringLiteral("g-1"), GroupMembers);
    TfmTagUserList& picker = Open(QStringLiteral("g-1"), 1);
    struct TCase
    {
        QString Typed;
        QStringList Rows;
    };
    // The system's "$" accounts and members without a name are never offered.
    const std::vector<TCase> cases{
        {QStringLiteral("@"), {"me", "u2", "u1", "lee-a", "Lee-b"}},
        {QStringLiteral("@K"), {"me", "u2", "u1"}},
        {QStringLiteral("@Ki"), {"me", "u2", "u1"}},
        {QStringLiteral("@kIm"), {"me", "u2", "u1"}},
        {QStringLiteral("@Kimc"), {"u1"}},
        {QStringLiteral("ee"), {"lee-a", "Lee-b"}},
        {QStringLiteral("@bot"), {}},
    };
    // One picker serves all cases, so each result also has to replace the rows of the one before.
    // "ee" matches inside "Lee" and not just at its start; "bot" occurs in "Kim bot" alone, and
    // the "$" id keeps that one out.
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Typed.toStdString());
        Type(test.Typed);
        EXPECT_EQ(Rows(), test.Rows);
        // The leading "@" is cut off before the text is kept; "ee", typed without it, is kept
        // unchanged.
        EXPECT_EQ(picker.SearchStr(), test.Typed.startsWith(u'@') ? test.Typed.mid(1) : test.Typed);
        EXPECT_EQ(picker.isVisible(), !test.Rows.isEmpty());
        if (!test.Rows.isEmpty()) {
            EXPECT_EQ(picker.List().SelectItem(), picker.List().Items().First());
        }
    }
    // The same fragment again starts no new search.
    Type(QStringLiteral("@Kim"));
    // "@Kim" was kept as "Kim", so this counts as the same text although the typed forms differ.
    picker.SetSearchStr(QStringLiteral("Kim"));
    EXPECT_FALSE(picker.SearchPending());
    // Empty text differs from "Kim", so a search is pending as soon as it is set, before the pause
    // has run.
    picker.SetSearchStr(QString());
    EXPECT_TRUE(picker.SearchPending());
}

TEST_F(TagUserListRun, AFragmentMatchingNobodyHidesThePickerAndBackspaceShowsItAgain)
{
    StoreMembers(QStringLiteral("g-1"), GroupMembers);
    TfmTagUserList& picker = Open(QStringLiteral("g-1"), 1);
    // No name contains "Kimx". The picker must stay alive while hidden, or the shorter text would
    // have nothing to show again.
    Type(QStringLiteral("Kimx"));
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(TagUserList(), &picker) << "a hidden picker still belongs to the view";
    Type(QStringLiteral("Kim"));
    EXPECT_TRUE(picker.isVisible());
    EXPECT_EQ(Rows(), QStringList({"me", "u2", "u1"}));
    // Three rows of 55 and 2 more make 167.
    EXPECT_EQ(picker.height(), 3 * 55 + 2);
    SaveTestPicture(picker, QStringLiteral("TagUserList.Group"));
}

TEST_F(TagUserListRun, TheHeightFollowsTheRowsUpToFiveOfThem)
{
    // The height is rows * 55 + 2 with no more than five rows counted: 4 rows give 222, 5 give
    // 277, and 9 still give 277.
    const std::vector<std::pair<int, int>> cases{{1, 57}, {4, 222}, {5, 277}, {9, 277}};
    for (const auto& [count, height] : cases) {
        SCOPED_TRACE(count);
        const QString roomId = QStringLiteral("g-%1").arg(count);
        std::vector<std::pair<QString, QString>> members;
        for (int index = 0; index < count; ++index)
            members.emplace_back(QStringLiteral("u%1").arg(index), QStringLiteral("name %1").arg(index));
        StoreMembers(roomId, members);
        TfmTagUserList& picker = Open(roomId, 1);
        Type(QString());
        // The limit applies to the height and not to the list: with nine members all nine rows are
        // there.
        EXPECT_EQ(picker.List().Items().Count(), count);
        EXPECT_EQ(picker.height(), height);
        delete Picker.data();
    }
}

TEST_F(TagUserListRun, ChannelRoomsAskTheServerForTheMembersOtherRoomsReadTheirStore)
{
    struct TCase
    {
        qint32 RoomType;
        bool FromServer;
    };
    const std::vector<TCase> cases{{1, false}, {8, false}, {2, true}, {3, true}, {7, true}};
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.RoomType);
        const QString roomId = QStringLiteral("room-%1").arg(test.RoomType);
        // The store is filled for the channel types too, so their empty rows show that it was
        // passed over.
        StoreMembers(roomId, {{QStringLiteral("u1"), QStringLiteral("kimchi")}});
        Sent.clear();
        Open(roomId, test.RoomType);
        Type(QStringLiteral("@"));
        // The text has to differ from the one before, as a repeated text would start no search and
        // so send no second request.
        Type(QStringLiteral("k"));
        if (test.FromServer) {
            EXPECT_TRUE(Rows().isEmpty()) << "the store is not asked";
            // The request is compared as text, so the codes and the order of the fields count. For
            // type 2 the room id in it is "room-2".
            const QString request =
                QStringLiteral(R"(0x40000 0x40008 {"userId":"me","roomId":"%1"})").arg(roomId);
            EXPECT_EQ(Sent, QStringList({request, request})) << "no members yet: every search asks again";
        } else {
            EXPECT_EQ(Rows(), QStringList("u1"));
            EXPECT_TRUE(Sent.isEmpty());
        }
        delete Picker.data();
    }
}

TEST_F(TagUserListRun, OnlyASuccessfulMemberAnswerForThePickersRoomIsListed)
{
    TfmTagUserList& picker = Open(QStringLiteral("c-1"), 2);
    Type(QStringLiteral("@"));
    const QString members = QStringLiteral(
        R"([{"userId":"boss","userName":"대표","staff":"0"},{"userId":"s1","userName":"스탭","staff":"1"},)"
        R"({"userId":"$sys","userName":"시스템"},{"userId":"me","userName":"나"}])");
    // These are an answer for another room, a failed one, and one whose room id stands inside
    // "params" instead of at the top level.
    const std::vector<QString> ignored{
        QStringLiteral(R"({"result":"success","roomId":"c-2","params":%1})").arg(members),
        QStringLiteral(R"({"result":"fail","roomId":"c-1","params":%1})").arg(members),
        QStringLiteral(R"({"result":"success","params":{"roomId":"c-1"}})"),
    };
    for (const QString& body : ignored) {
        SCOPED_TRACE(body.toStdString());
        // A direct call shows that the picker itself turns the body down. The good answer below
        // goes through BroadcastPacket, which also has to reach the picker.
        picker.OnPacket(PacketOf(PTC_IMS_CHATROOM_USERLIST, body));
        EXPECT_TRUE(Rows().isEmpty());
        EXPECT_FALSE(picker.isVisible());
    }
    BroadcastPacket(
        PacketOf(PTC_IMS_CHATROOM_USERLIST,
                 QStringLiteral(R"({"result":"success","roomId":"c-1","params":%1})").arg(members)));
    // "me" comes last in the answer and first in the rows, the others follow by name, and "$sys"
    // is left out as it is with stored members.
    EXPECT_EQ(Rows(), QStringList({"me", "boss", "s1"}));
    EXPECT_TRUE(picker.isVisible());
    EXPECT_TRUE(picker.FindRow(QStringLiteral("s1"))->User().IsStaff());
    EXPECT_FALSE(picker.FindRow(QStringLiteral("boss"))->User().IsStaff());

    // The members are kept: narrowing asks nobody.
    Sent.clear();
    // The name of "$sys" contains this syllable too, so the single row also shows that the account
    // was not kept as a candidate.
    Type(QStringLiteral("스"));
    EXPECT_EQ(Rows(), QStringList("s1"));
    EXPECT_TRUE(Sent.isEmpty());
    Type(QString());
    View.Owner = QStringLiteral("boss");
    SaveTestPicture(picker, QStringLiteral("TagUserList.Channel"));
}

TEST_F(TagUserListRun, AKickedMemberDisappearsAtOnce)
{
    TfmTagUserList& picker = Open(QStringLiteral("c-1"), 2);
    Type(QString());
    picker.OnPacket(PacketOf(
        PTC_IMS_CHATROOM_USERLIST,
        QStringLiteral(R"({"result":"success","roomId":"c-1","params":[{"userId":"u1","userName":"kimchi"},)"
                       R"({"userId":"u2","userName":"KIM"},{"userId":"u3","userName":"Lee"}]})")));
    ASSERT_EQ(Rows(), QStringList({"u2", "u1", "u3"}));

    struct TCase
    {
        QString Body;
        QStringList Rows;
    };
    // Here the room id is read from "params", while the member list carries it at the top level.
    // The cases share one picker, so the one that removes "u2" has to come last.
    const std::vector<TCase> cases{
        {QStringLiteral(R"({"result":"success","params":{"roomId":"c-2","userOutId":"u2"}})"),
         {"u2", "u1", "u3"}},
        {QStringLiteral(R"({"result":"fail","params":{"roomId":"c-1","userOutId":"u2"}})"),
         {"u2", "u1", "u3"}},
        {QStringLiteral(R"({"result":"success","params":{"roomId":"c-1","userOutId":"nobody"}})"),
         {"u2", "u1", "u3"}},
        {QStringLiteral(R"({"result":"success","params":{"roomId":"c-1","userOutId":"u2"}})"), {"u1", "u3"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Body.toStdString());
        BroadcastPacket(PacketOf(PTC_IMS_CHATROOM_USEROUT, test.Body));
        EXPECT_EQ(Rows(), test.Rows);
        // The height shrinks with the row: three rows give 167, and two give 112.
        EXPECT_EQ(picker.height(), int(test.Rows.size()) * 55 + 2);
    }
    // "u2" was the first row and held the highlight, so its removal must pass the highlight on to
    // "u1".
    EXPECT_EQ(picker.List().SelectItem(), picker.List().Items().First()) << "the highlight moves on";
    // "K" would match "KIM" as well, so this new search shows that "u2" left the kept members and
    // not just the visible rows.
    Type(QStringLiteral("@K"));
    EXPECT_EQ(Rows(), QStringList("u1")) << "the kicked member does not come back";
}

// ---- placement ----

TEST_F(TagUserListRun, ThePickerStaysInsideTheWorkArea)
{
    StoreMembers(QStringLiteral("g-1"), GroupMembers);
    const QRect area = View.screen()->availableGeometry();
    struct TCase
    {
        const char* Name;
        QPoint Caret;
        bool Above;
        bool Left;
    };
    // A caret 40 above the bottom puts the wanted top 20 above it, where 167 of height cannot fit,
    // so the picker flips upwards. Each direction flips on its own, and the corner needs both.
    const std::vector<TCase> cases{
        {"room enough", area.topLeft() + QPoint(100, 100), false, false},
        {"near the bottom", QPoint(area.left() + 100, area.bottom() - 40), true, false},
        {"at the right edge", QPoint(area.right() - 60, area.top() + 100), false, true},
        {"in the corner", area.bottomRight() - QPoint(60, 40), true, true},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TfmTagUserList& picker = Open(QStringLiteral("g-1"), 1, test.Caret);
        Type(QStringLiteral("Kim"));
        ASSERT_TRUE(picker.isVisible());
        const int left = test.Caret.x() + 20;
        // When flipped up, top - 167 - 20 equals the caret's y - 167, so the picker ends at the
        // caret and does not cover its line.
        const int top = test.Caret.y() + 20;
        EXPECT_EQ(picker.x(), test.Left ? left - picker.width() : left);
        // Above the caret line, with the height of the rows shown.
        EXPECT_EQ(picker.y(), test.Above ? top - (3 * 55 + 2) - 20 : top);
        delete Picker.data();
    }
}

// ---- picking ----

TEST_F(TagUserListRun, KeysMoveTheHighlightAndEnterPicksIt)
{
    StoreMembers(QStringLiteral("g-1"), GroupMembers);
    struct TCase
    {
        const char* Name;
        std::vector<int> Keys;
        QString Picked;
    };
    // Typing "@" lists "me", "u2", "u1", "lee-a", "Lee-b". Page down therefore goes from the first
    // row to the last of the five, and page up comes back. Up on the first row stays there instead
    // of wrapping round.
    const std::vector<TCase> cases{
        {"enter", {Qt::Key_Return}, QStringLiteral("me=Kimmy")},
        {"down", {Qt::Key_Down, Qt::Key_Enter}, QStringLiteral("u2=KIM")},
        {"down, down, up",
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return},
         QStringLiteral("u2=KIM")},
        {"up at the top", {Qt::Key_Up, Qt::Key_Return}, QStringLiteral("me=Kimmy")},
        {"page down", {Qt::Key_PageDown, Qt::Key_Return}, QStringLiteral("Lee-b=Lee")},
        {"page down, page up",
         {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Return},
         QStringLiteral("me=Kimmy")},
        {"other keys are not the picker's",
         {Qt::Key_Home, Qt::Key_A, Qt::Key_Return},
         QStringLiteral("me=Kimmy")},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        View.Tags.clear();
        TfmTagUserList& picker = Open(QStringLiteral("g-1"), 1);
        Type(QStringLiteral("@"));
        // Return or Enter stands last in each list because it closes the picker. The reference
        // stays usable until FreeClosed delivers the delete.
        for (const int key : test.Keys)
            picker.KeyDown(key);
        EXPECT_EQ(View.Tags, QStringList(test.Picked));
        // The closed picker stops being the current one at once, before the object itself is
        // freed.
        EXPECT_EQ(TagUserList(), nullptr);
        FreeClosed();
        EXPECT_TRUE(Picker.isNull()) << "picking closes and frees the picker";
    }
}

TEST_F(TagUserListRun, PickingAMemberWithAnAliasInsertsTheUserName)
{
    StoreMembers(QStringLiteral("g-1"), GroupMembers);
    View.Aliases.insert(QStringLiteral("u1"), QStringLiteral("김치 친구"));
    TfmTagUserList& picker = Open(QStringLiteral("g-1"), 1);
    // "chi" is part of the user name "kimchi" and not of the alias, so a member with an alias is
    // still found by user name.
    Type(QStringLiteral("chi"));
    ASSERT_EQ(Rows(), QStringList("u1"));
    EXPECT_EQ(picker.FindRow(QStringLiteral("u1"))->User().Alias(), QStringLiteral("김치 친구"));
    SaveTestPicture(picker, QStringLiteral("TagUserList.Alias"));

    TCBListItem& row = *picker.List().Items().First();
    SendMouse(*picker.List().viewport(), QEvent::MouseButtonPress, row.VRect().center());
    EXPECT_TRUE(View.Tags.isEmpty()) << "a press on the picker itself neither picks nor closes";
    EXPECT_EQ(TagUserList(), &picker);
    // The double click picks the row. Its reference must not be used after FreeClosed, since the
    // row goes with the picker's list.
    SendMouse(*picker.List().viewport(), QEvent::MouseButtonDblClick, row.VRect().center());
    EXPECT_EQ(View.Tags, QStringList("u1=kimchi"));
    FreeClosed();
    EXPECT_TRUE(Picker.isNull());
}

// ---- closing ----

TEST_F(TagUserListRun, ThePickerClosesWhenTheUserTurnsElsewhere)
{
    StoreMembers(QStringLiteral("g-1"), GroupMembers);
    struct TCase
    {
        const char* Name;
        QEvent::Type Type;
        Qt::MouseButton Button;
        bool Closes;
    };
    const std::vector<TCase> cases{
        {"left press", QEvent::MouseButtonPress, Qt::LeftButton, true},
        {"right press", QEvent::MouseButtonPress, Qt::RightButton, true},
        {"left double click", QEvent::MouseButtonDblClick, Qt::LeftButton, true},
        {"middle press", QEvent::MouseButtonPress, Qt::MiddleButton, false},
        {"right double click", QEvent::MouseButtonDblClick, Qt::RightButton, false},
        {"release", QEvent::MouseButtonRelease, Qt::LeftButton, false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        View.Presses = 0;
        Open(QStringLiteral("g-1"), 1);
        Type(QStringLiteral("Kim"));
        SendMouse(View, test.Type, QPoint(5, 5), test.Button);
        FreeClosed();
        EXPECT_EQ(Picker.isNull(), test.Closes);
        // The condition takes in both sides of ||, so either one gives 0. A release gives 0
        // because the view does not count it, while a middle press passes through and gives 1.
        EXPECT_EQ(View.Presses, test.Closes || test.Type == QEvent::MouseButtonRelease ? 0 : 1)
            << "the press that closes the picker goes no further";
        // Does nothing where the picker has closed; otherwise it removes the open one before the
        // next case.
        delete Picker.data();
    }

    Open(QStringLiteral("g-1"), 1);
    Type(QStringLiteral("Kim"));
    QEvent deactivate(QEvent::WindowDeactivate);
    // The event is sent straight to the picker, so the test needs no real change of the active
    // window.
    QApplication::sendEvent(Picker, &deactivate);
    EXPECT_EQ(TagUserList(), nullptr) << "the picker's window was deactivated";

    Open(QStringLiteral("g-1"), 1);
    Type(QStringLiteral("Kim"));
    // Emitting the signal by hand reaches the picker without changing the state of the
    // application.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(TagUserList(), nullptr) << "the program was deactivated";
    FreeClosed();
    EXPECT_TRUE(Picker.isNull());
}
