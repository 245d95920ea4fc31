#include "untRoomList.h"
#include "ChatRoomFakes.h"
#include "ChatViewFakes.h"
#include "DataRootGuard.h"
#include "EventWait.h"
#include "ZOLPacketCodes.h"
#include "untProperties.h"
#include "untTypes.h"
#include "untVqListView.h"
#include "untZOLForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QUuid>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

// A room object of the room list; "extra" members are added as given (raw JSON).
QString roomJson(const QString& roomId, int roomType, const QString& lastDate, int unread = 0,
                 const QString& extra = QString())
{
    return QStringLiteral(R"({"roomId":"%1","room_type":"%2","room_name":"name %1","last_msg_date":"%3",)"
                          R"("unread":"%4","entered":"1"%5})")
        .arg(roomId)
        .arg(roomType)
        .arg(lastDate)
        .arg(unread)
        .arg(extra.isEmpty() ? QString() : QStringLiteral(",") + extra);
}

QString pushJson(const QString& roomId, qint64 cId, const QString& senderId)
{
    const QString fields = QStringLiteral(R"("roomId":"%1","cId":"%2","chatId":"c-%2","senderId":"%3",)"
                                          R"("chatType":"0","messageType":"0","title":"hello %2",)"
                                          R"("message":"hello","regDate":"2025-09-09 10:00:00")")
                               .arg(roomId)
                               .arg(cId)
                               .arg(senderId);
    return QStringLiteral("{%1,\"params\":{%1}}").arg(fields);
}

// A signed-in user with a settings file of its own (pins), the registry and the
// room list over it, as the main window has them; buddy "u-alias" has an alias.
class RoomList : public testing::Test
{
protected:
    RoomList()
    {
        Properties().SetUserID(QUuid::createUuid().toString(QUuid::WithoutBraces));
        Properties().Data.Main.ChatListMode = tclmTime;
        Rooms.SetUserID(MyUserId);
        Rooms.BindChatViews(Views.Services());
        Rooms.Hooks().SendCommand = [](qint32, qint32, const QByteArray&) {};
        List = new TRoomList(Panel, Rooms, [](const QString& userId, std::string_view name) {
            return userId == u"u-alias" && name == "alias" ? std::optional<QString>(QStringLiteral("Alias"))
                                                           : std::nullopt;
        });
        List->SetChatCountBadge(&Badge);
    }
    ~RoomList() override
    {
        Rooms.Clear();
        QDir(QFileInfo(Properties().UserConfig().ConfigFile()).absolutePath()).removeRecursively();
        Properties().SetUserID(QString());
        Properties().Data.Main.ChatListMode = tclmType;
    }

    void Receive(qint32 ptc, const QString& body) { Rooms.OnPacket(PacketOf(ptc, body)); }
    void Load(const QStringList& rooms)
    {
        Receive(PTC_IMS_CHATROOM_ROOM_LIST, QStringLiteral(R"({"result":"success","count":%1,"params":[%2]})")
                                                .arg(rooms.size())
                                                .arg(rooms.join(u',')));
    }
    static void Pin(const QString& roomId, const QString& stamp)
    {
        Properties().UserConfig().SetValue(QString::fromLatin1(Settings::RoomAnchorSection), roomId, stamp);
    }
    // The rows in tree order: headers as "[caption]", rooms by id.
    QStringList Order() const
    {
        QStringList order;
        const TVqListView& view = List->ListView();
        for (int top = 0; top < view.topLevelItemCount(); ++top) {
            const QTreeWidgetItem* item = view.topLevelItem(top);
            if (item->type() != rltRoom)
                order << QStringLiteral("[%1]").arg(item->text(0));
            else
                order << RoomOfRow(item).RoomID();
            for (int child = 0; child < item->childCount(); ++child)
                order << RoomOfRow(item->child(child)).RoomID();
        }
        return order;
    }
    TVqListItemEx* Row(const char* roomId) const
    {
        return List->FindChatRoomItem(QString::fromLatin1(roomId));
    }

    DataRootGuard Root;
    TFakeChatViews Views;
    TChatRoomHandler Rooms;
    QWidget Panel;
    QLabel Badge{&Panel};
    TRoomList* List = nullptr;
};

} // namespace

// ---- free routines ----

struct TKindCase
{
    qint32 RoomType;
    const char* ChnlType;
    const char* RoomId;
    TRoomListTag Tag;
};

class RoomKind : public testing::TestWithParam<TKindCase>
{
};

TEST_P(RoomKind, RoomsGoUnderTheHeaderOfTheirKind)
{
    const TKindCase& c = GetParam();
    EXPECT_EQ(RoomHeaderTag(c.RoomType, QString::fromLatin1(c.ChnlType), QString::fromLatin1(c.RoomId)),
              c.Tag);
}

INSTANTIATE_TEST_SUITE_P(
    RoomList, RoomKind,
    testing::Values(TKindCase{5, "", "r", rltPlusId}, TKindCase{9, "", "r", rltChatbot},
                    TKindCase{3, "PER", "r", rltPersonalChannel}, TKindCase{2, "SPL", "r", rltExpertChannel},
                    TKindCase{3, "ORG", "STOCK1", rltInstitutionChannel},
                    TKindCase{2, "ETC", "STOCK005930", rltStockChannel},
                    TKindCase{8, "", "r", rltStockChannel}, TKindCase{3, "", "r", rltGeneralChat},
                    TKindCase{4, "", "STOCK1", rltGeneralChat}, TKindCase{7, "", "r", rltGeneralChat},
                    TKindCase{6, "", "r", rltGroupNote}),
    [](const testing::TestParamInfo<TKindCase>& info) {
        const TKindCase& c = info.param;
        return "Type" + std::to_string(c.RoomType) + c.ChnlType +
               (std::string_view(c.RoomId).starts_with("STOCK") ? "Stock" : "");
    });

TEST(RoomListRoutines, MemberIdsSkipTheUserAndStopAfterTheSixthElement)
{
    const auto members = [](const QStringList& ids) {
        QStringList objects;
        for (const QString& id : ids)
            objects << QStringLiteral(R"({"userid":"%1","username":"n"})").arg(id);
        return QStringLiteral(" [%1] ").arg(objects.join(u','));
    };
    const struct
    {
        QString Json;
        QString Ids;
    } cases[] = {
        {members({"a", "b", "c", "d", "e", "f", "g", "h"}), "a\tb\tc\td\te\tf"},
        {members({"a", "me", "c", "d", "e", "f", "g"}), "a\tc\td\te\tf"},
        {members({"me", "b"}), "b"},
        {QStringLiteral(R"([{"username":"x"},{"userid":"b"}])"), "b"},
        {QStringLiteral(R"({"userid":"a"})"), ""},
        {QStringLiteral("not json"), ""},
        {QStringLiteral("  "), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetRoomMemberIds(c.Json, MyUserId), c.Ids) << c.Json.toStdString();
}

TEST(RoomListRoutines, TitleIsTheAliasOfTheOneToOnePartner)
{
    const TUserDirectory directory = [](const QString& userId, std::string_view) {
        return userId == u"u-alias" ? std::optional<QString>(QStringLiteral("Alias")) : std::nullopt;
    };
    TVqStringList rooms;
    const auto title = [&](const char* roomType, const char* destUserId) {
        TVqStringItem& entry = rooms.Add(QStringLiteral("r"));
        entry.SetValues(QStringLiteral("room_type"), QString::fromLatin1(roomType));
        entry.SetValues(QStringLiteral("room_name"), QStringLiteral("Room"));
        entry.SetValues(QStringLiteral("dest_userid"), QString::fromLatin1(destUserId));
        return GetRoomTitle(entry, directory);
    };
    EXPECT_EQ(title("0", "u-alias"), u"Alias");
    EXPECT_EQ(title("0", "u-plain"), u"Room");
    EXPECT_EQ(title("1", "u-alias"), u"Room");
    EXPECT_EQ(GetRoomTitle(rooms.Add(QStringLiteral("r2")), TUserDirectory()), QString());
}

// ---- full builds ----

TEST_F(RoomList, FullBuildLeavesOutChannelsNotEnteredAndFillsRowsFromTheEntry)
{
    Load({roomJson(QStringLiteral("c-out"), 3, QStringLiteral("2025-01-05"), 0,
                   QStringLiteral(R"("entered":"0")")),
          roomJson(QStringLiteral("c-in"), 3, QStringLiteral("2025-01-04")),
          roomJson(QStringLiteral("r-1"), 0, QString(), 4,
                   QStringLiteral(R"("dest_userid":"u-alias","room_reg_date":"2025-01-03","ruid":"17",)"
                                  R"("useNoti":"0","usercount":"2","userCountOpenType":"0",)"
                                  R"("roomMember":[{"userid":"me"},{"userid":"u-alias"}],"title":"last")")),
          roomJson(QStringLiteral("r-self"), 4, QStringLiteral("2025-01-02"), 0,
                   QStringLiteral(R"("dest_userid":"other")"))});
    EXPECT_EQ(Order(), (QStringList{"c-in", "r-1", "r-self"}));

    const TVqListItemEx& row = *Row("r-1");
    const TItemChatRoom& room = RoomOfRow(&row);
    EXPECT_EQ(row.type(), rltRoom);
    EXPECT_EQ(row.text(0), u"name r-1");
    EXPECT_EQ(row.sizeHint(0).height(), RoomRowHeight);
    EXPECT_EQ(row.Tag2(), 1);
    EXPECT_EQ(room.RoomTitle(), u"Alias");
    EXPECT_EQ(room.RoomIndex(), 17);
    EXPECT_EQ(room.LastTime(), u"2025-01-03");
    EXPECT_EQ(room.LastMessage(), u"last");
    EXPECT_EQ(room.UnreadCount(), 4);
    EXPECT_EQ(room.UseNoti(), 0);
    EXPECT_EQ(room.UseAction(), 1);
    EXPECT_EQ(room.UserCount(), 2);
    EXPECT_FALSE(room.UserCountOpenType());
    EXPECT_EQ(room.RoomMember(), u"u-alias");
    EXPECT_TRUE(room.Entered());
    EXPECT_EQ(Row("c-in")->Tag2(), 0);
    EXPECT_EQ(RoomOfRow(Row("r-self")).DestUserID(), MyUserId);
}

TEST_F(RoomList, ByKindShowsOnlyHeadersWithRoomsInTheirOrder)
{
    Properties().Data.Main.ChatListMode = tclmType;
    Load({roomJson(QStringLiteral("r-4"), 4, QStringLiteral("2025-01-09")),
          roomJson(QStringLiteral("r-8"), 8, QStringLiteral("2025-01-01")),
          roomJson(QStringLiteral("r-9"), 9, QStringLiteral("2025-01-02"))});
    EXPECT_EQ(Order(), (QStringList{"[챗봇]", "r-9", "[종목 채널]", "r-8", "[일반 채팅]", "r-4"}));
    const TVqListItemEx* header = List->FindRoomHeader(rltStockChannel);
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->isExpanded());
    EXPECT_EQ(header->sizeHint(0).height(), RoomHeaderHeight);
    EXPECT_EQ(static_cast<const TItemGroup*>(header->ItemData())->SortID(), rltStockChannel);
    EXPECT_EQ(List->FindRoomHeader(rltPlusId), nullptr);
}

TEST_F(RoomList, FilterKeepsRoomsWhoseNameOrLastMessageHoldsIt)
{
    Load({roomJson(QStringLiteral("r-1"), 1, QStringLiteral("2025-01-03"), 0,
                   QStringLiteral(R"("title":"buy Samsung")")),
          roomJson(QStringLiteral("r-2"), 1, QStringLiteral("2025-01-02"), 0,
                   QStringLiteral(R"("title":"sell")")),
          roomJson(QStringLiteral("x-3"), 1, QStringLiteral("2025-01-01"))});
    const struct
    {
        const char* Filter;
        QStringList Rooms;
    } cases[] = {
        {"Samsung", {"r-1"}}, {"samsung", {}}, {"name r", {"r-1", "r-2"}}, {"", {"r-1", "r-2", "x-3"}}};
    for (const auto& c : cases) {
        List->BuildChatRoomList(QString::fromLatin1(c.Filter));
        EXPECT_EQ(Order(), c.Rooms) << c.Filter;
        EXPECT_EQ(List->FindChatRoomItem(QStringLiteral("x-3")) != nullptr,
                  c.Rooms.contains(QStringLiteral("x-3")));
    }
}

// Rooms: "new" has the newest message, "unread" an older one with one unread
// message, the two pinned ones the oldest messages; "late" was pinned last.
struct TOrderCase
{
    const char* Name;
    TChatListMode Mode;
    QStringList Order;
};

class RoomListOrder : public RoomList, public testing::WithParamInterface<TOrderCase>
{
};

TEST_P(RoomListOrder, PinsComeFirstNewestPinFirst)
{
    Properties().Data.Main.ChatListMode = GetParam().Mode;
    Pin(QStringLiteral("early"), QStringLiteral("20250101000000000"));
    Pin(QStringLiteral("late"), QStringLiteral("20250102000000000"));
    Load({roomJson(QStringLiteral("early"), 1, QStringLiteral("2024-01-02")),
          roomJson(QStringLiteral("unread"), 1, QStringLiteral("2025-01-01"), 1),
          roomJson(QStringLiteral("late"), 1, QStringLiteral("2024-01-01")),
          roomJson(QStringLiteral("new"), 1, QStringLiteral("2025-02-01"))});
    EXPECT_EQ(Order(), GetParam().Order);
    EXPECT_EQ(RoomOfRow(Row("late")).AnchorID(), u"20250102000000000");
}

INSTANTIATE_TEST_SUITE_P(
    RoomList, RoomListOrder,
    testing::Values(TOrderCase{"ByTime", tclmTime, {"late", "early", "new", "unread"}},
                    TOrderCase{"UnreadFirst", tclmNew, {"late", "early", "unread", "new"}},
                    TOrderCase{"ByKind", tclmType, {"[일반 채팅]", "late", "early", "new", "unread"}}),
    [](const testing::TestParamInfo<TOrderCase>& info) { return std::string(info.param.Name); });

// ---- rows kept in step by the registry ----

TEST_F(RoomList, APushMovesItsRoomToTheTopWithItsBadge)
{
    qint64 cId = 0;
    for (const TChatListMode mode : {tclmTime, tclmType}) {
        Properties().Data.Main.ChatListMode = mode;
        Load({roomJson(QStringLiteral("r-1"), 1, QStringLiteral("2025-03-03")),
              roomJson(QStringLiteral("r-2"), 1, QStringLiteral("2025-03-02"), 2),
              roomJson(QStringLiteral("r-3"), 0, QStringLiteral("2025-03-01"), 5),
              roomJson(QStringLiteral("c-1"), 3, QStringLiteral("2025-03-04"), 40)});
        EXPECT_EQ(Badge.text(), u"7");
        List->ListView().setCurrentItem(Row("r-2"));

        Receive(PTC_IMS_CHAT_RECV_MSG, pushJson(QStringLiteral("r-2"), ++cId, QStringLiteral("u-other")));
        const QStringList expected = mode == tclmTime
                                         ? QStringList{"r-2", "c-1", "r-1", "r-3"}
                                         : QStringList{"[일반 채팅]", "r-2", "c-1", "r-1", "r-3"};
        EXPECT_EQ(Order(), expected) << mode;
        EXPECT_EQ(RoomOfRow(Row("r-2")).UnreadCount(), 3);
        EXPECT_EQ(RoomOfRow(Row("r-2")).LastMessage(), QStringLiteral("hello %1").arg(cId));
        EXPECT_EQ(Badge.text(), u"8");
        EXPECT_TRUE(Badge.isVisibleTo(&Panel));
        EXPECT_EQ(List->ListView().currentItem(), Row("r-2"));
        EXPECT_TRUE(Row("r-2")->isSelected());
    }
}

TEST_F(RoomList, ANewRoomGetsItsHeaderAndTheLastRoomOutTakesItAway)
{
    Properties().Data.Main.ChatListMode = tclmType;
    Load({roomJson(QStringLiteral("r-1"), 1, QStringLiteral("2025-03-03"))});
    EXPECT_EQ(List->UpdateChatRoomItem(QStringLiteral("unknown")), nullptr);

    Receive(PTC_IMS_CHATROOM_INFO,
            QStringLiteral(R"({"params":{"roomId":"g-1","room_type":"6","room_name":"group",)"
                           R"("last_msg_date":"2025-03-01"}})"));
    EXPECT_EQ(Order(), (QStringList{"[일반 채팅]", "r-1", "[그룹쪽지]", "g-1"}));
    EXPECT_TRUE(List->FindRoomHeader(rltGroupNote)->isExpanded());

    List->Blinking().Put(Row("g-1"));
    Receive(PTC_IMS_CHATROOM_EXIT,
            QStringLiteral(R"({"result":"success","params":{"roomId":"g-1","exitUserId":"me"}})"));
    EXPECT_EQ(Order(), (QStringList{"[일반 채팅]", "r-1"}));
    EXPECT_EQ(List->FindRoomHeader(rltGroupNote), nullptr);
    EXPECT_TRUE(List->Blinking().Rows().isEmpty());
    EXPECT_FALSE(List->Blinking().TimerActive());
}

TEST_F(RoomList, APinnedRoomRisesAndLaterPushesStayBelowIt)
{
    Load({roomJson(QStringLiteral("r-1"), 1, QStringLiteral("2025-03-03")),
          roomJson(QStringLiteral("r-2"), 1, QStringLiteral("2025-03-02")),
          roomJson(QStringLiteral("r-3"), 1, QStringLiteral("2025-03-01"))});
    List->PinChatRoomItem(*Row("r-3"), true);
    EXPECT_EQ(Order(), (QStringList{"r-3", "r-1", "r-2"}));
    EXPECT_FALSE(GetRoomAnchors().Values(u"r-3").isEmpty());

    Receive(PTC_IMS_CHAT_RECV_MSG, pushJson(QStringLiteral("r-2"), 1, QStringLiteral("u-other")));
    EXPECT_EQ(Order(), (QStringList{"r-3", "r-2", "r-1"}));

    List->PinChatRoomItem(*Row("r-3"), false);
    EXPECT_EQ(Order(), (QStringList{"r-2", "r-1", "r-3"}));
    EXPECT_TRUE(GetRoomAnchors().Values(u"r-3").isEmpty());
}

TEST_F(RoomList, BadgeShowsTheCountUpTo99)
{
    const struct
    {
        qint32 Count;
        const char* Text;
    } cases[] = {{7, "7"}, {42, "42"}, {150, "99+"}, {0, nullptr}, {-5, nullptr}};
    for (const auto& c : cases) {
        List->ShowChatUnreadCount(c.Count);
        EXPECT_EQ(Badge.isVisibleTo(&Panel), c.Text != nullptr) << c.Count;
        if (c.Text) {
            EXPECT_EQ(Badge.text(), QString::fromLatin1(c.Text));
        }
    }
}

TEST_F(RoomList, RoomProfileReplacesTheOpenCardOnceASubsystemMakesThem)
{
    const qsizetype before = ZOLFormList().Snapshot().size();
    List->ShowRoomProfile(QStringLiteral("r-1"), false);
    QStringList made;
    List->SetRoomProfileFactory([&made](const QString& userId, const QString& roomId, bool isShortId) {
        made << QStringLiteral("%1 %2 %3").arg(userId, roomId).arg(isShortId);
        return new TZOLForm;
    });
    List->ShowRoomProfile(QStringLiteral("r-1"), false);
    List->ShowRoomProfile(QStringLiteral("short"), true);
    EXPECT_EQ(made, (QStringList{"me r-1 0", "me short 1"}));
    EXPECT_EQ(ZOLFormList().Snapshot().size(), before + 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ZOLFormList().Snapshot().size(), before + 1);
    ZOLFormList().CloseAllForm();
}

// ---- blinking ----

TEST_F(RoomList, BlinkingRowsAdvanceUntilRemovedAndARebuildEmptiesTheSet)
{
    Load({roomJson(QStringLiteral("r-1"), 1, QStringLiteral("2025-03-03")),
          roomJson(QStringLiteral("r-2"), 1, QStringLiteral("2025-03-02"))});
    TChatListToggleHandler& blinking = List->Blinking();
    EXPECT_EQ(blinking.Interval(), 500);
    blinking.SetInterval(5);
    blinking.Put(nullptr);
    EXPECT_FALSE(blinking.TimerActive());

    blinking.Put(Row("r-1"));
    blinking.Put(Row("r-1"));
    blinking.Put(Row("r-2"));
    EXPECT_EQ(blinking.Rows().size(), 2);
    EXPECT_TRUE(RoomOfRow(Row("r-1")).Blink());
    EXPECT_TRUE(blinking.Enable());
    EXPECT_TRUE(WaitUntil([&] { return RoomOfRow(Row("r-1")).BlinkValue() >= 2; }));

    blinking.Remove(Row("r-1"));
    EXPECT_FALSE(RoomOfRow(Row("r-1")).Blink());
    EXPECT_EQ(RoomOfRow(Row("r-1")).BlinkValue(), 0);
    EXPECT_TRUE(blinking.TimerActive());
    blinking.Remove(Row("r-2"));
    EXPECT_FALSE(blinking.TimerActive());
    EXPECT_FALSE(blinking.Enable());

    blinking.Put(Row("r-1"));
    List->BuildChatRoomList(QString());
    EXPECT_TRUE(blinking.Rows().isEmpty());
    EXPECT_FALSE(blinking.TimerActive()); // nothing left to blink
    EXPECT_FALSE(RoomOfRow(Row("r-1")).Blink());
}
