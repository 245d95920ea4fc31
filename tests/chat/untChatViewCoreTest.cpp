#include "EventWait.h"
#include "TestPictures.h"
#include "VqButton.h"
#include "VqRichEditPlus.h"
#include "untCBListControl.h"
#include "untChat.h"
#include "untChatHistoryTestKit.h"
#include "untChatItem.h"
#include "untChatLayout.h"
#include "untVqJSON.h"

#include <QApplication>
#include <QLabel>

#include <chrono>
#include <memory>
#include <vector>

using namespace chat_history_test;
using namespace std::chrono_literals;

namespace {

// A chat window over the registry and room store of the history kit; the
// program's requests land in Sent.
class ChatViewCoreRun : public ChatHistoryRun
{
protected:
    ChatViewCoreRun()
    {
        Program.SendCommand = Rooms.Hooks().SendCommand;
        Program.ServerConfig = [this](const QString& name) { return Config.value(name); };
    }

    std::unique_ptr<TfmChat> Window(const QString& roomId)
    {
        std::unique_ptr<TfmChat> window(TfmChat::Create(Rooms, Program, roomId, nullptr));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        // Shown and active, with the list laid out where the bars leave it.
        EXPECT_TRUE(WaitUntil(
            [&window] { return window->isActiveWindow() && !window->Body().TimerListControl.isActive(); }));
        return window;
    }

    // The list's rows as the kit describes the model's.
    static QStringList ListRows(TfmChat& window)
    {
        QStringList rows;
        const TCBListItems& items = window.Body().ChatListControl->Items();
        for (int index = 0; index < items.Count(); ++index) {
            const TChatData* data = static_cast<TCBChatItem*>(items[index])->ChatData();
            if (!data)
                rows << QStringLiteral("?");
            else if (data->MessageType == u"54")
                rows << QStringLiteral("D ") + data->DateKey();
            else if (data->MessageType == u"55")
                rows << QStringLiteral("R");
            else
                rows << QStringLiteral("#%1").arg(data->cId);
        }
        return rows;
    }

    QStringList SentWith(const QString& prefix) const
    {
        QStringList requests;
        for (const QString& request : Sent) {
            if (request.startsWith(prefix))
                requests << request;
        }
        return requests;
    }

    TChatRoomStateHooks Program;
};

} // namespace

TEST_F(ChatViewCoreRun, StoredMessagesShowAsRowsInOrderUnderTheirDays)
{
    std::vector<TMsg> messages = Messages(1, 2, QStringLiteral("2024-05-01"));
    for (const TMsg& message : Messages(3, 4))
        messages.push_back(message);
    Store(QStringLiteral("g-1"), messages);
    const std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
    Open(*window, QStringLiteral("g-1"));
    EXPECT_EQ(ListRows(*window),
              (QStringList{QStringLiteral("D 2024-05-01"), QStringLiteral("#1"), QStringLiteral("#2"),
                           QStringLiteral("D 2024-05-02"), QStringLiteral("#3"), QStringLiteral("#4")}));
    const TCBListItems& items = window->Body().ChatListControl->Items();
    for (int index = 0; index < items.Count(); ++index)
        EXPECT_TRUE(static_cast<TCBChatItem*>(items[index])->IsInitCalc()) << index;
    EXPECT_TRUE(window->Body().ChatListControl->isLastVisible());
    SaveTestPicture(*window, QStringLiteral("chat-window-stored-messages"));
}

TEST_F(ChatViewCoreRun, StoredMessagesShowBeforeTheServerAnswersAndTheRequestStillGoesOut)
{
    Store(QStringLiteral("g-1"), Messages(1, 3));
    const std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
    const QStringList stored{QStringLiteral("D 2024-05-02"), QStringLiteral("#1"), QStringLiteral("#2"),
                             QStringLiteral("#3")};
    EXPECT_EQ(ListRows(*window), stored);
    Open(*window, QStringLiteral("g-1"));
    EXPECT_EQ(SentWith(QStringLiteral("0x%1 ").arg(PTC_IMS_CHAT_LIST, 0, 16)).size(), 1);
    EXPECT_EQ(ListRows(*window), stored);
}

TEST_F(ChatViewCoreRun, PushedMessageAddsARowAtTheBottom)
{
    Store(QStringLiteral("g-1"), Messages(1, 20));
    const std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
    Open(*window, QStringLiteral("g-1"));
    TMsg pushed;
    pushed.Cid = 21;
    Push(QStringLiteral("g-1"), pushed);
    const QStringList rows = ListRows(*window);
    ASSERT_EQ(rows.size(), 22);
    EXPECT_EQ(rows.first(), QStringLiteral("D 2024-05-02"));
    EXPECT_EQ(rows.last(), QStringLiteral("#21"));
    EXPECT_EQ(rows[rows.size() - 2], QStringLiteral("#20"));
    EXPECT_TRUE(window->Body().ChatListControl->isLastVisible());
}

TEST_F(ChatViewCoreRun, SendButtonPutsTheMessageOutAndEmptiesTheInput)
{
    const std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
    Open(*window, QStringLiteral("g-1"));
    TVqRichEditPlus* input = window->Body().edtChatText;
    ASSERT_TRUE(input->isEnabled());

    input->clear();
    window->Body().btnSend->Click();
    EXPECT_TRUE(SentWith(QStringLiteral("0x50002 ")).isEmpty());

    input->setPlainText(QStringLiteral("안녕하세요"));
    window->Body().btnSend->Click();
    const QStringList sent = SentWith(QStringLiteral("0x50002 "));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(JsonTextValue(sent.first().mid(8), "roomId"), QStringLiteral("g-1"));
    EXPECT_TRUE(sent.first().contains(QStringLiteral("안녕하세요")));
    EXPECT_TRUE(input->toPlainText().isEmpty());
}

TEST_F(ChatViewCoreRun, ActivatingTheWindowMarksTheLastMessageRead)
{
    Store(QStringLiteral("g-1"), Messages(1, 3));
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    const std::unique_ptr<TfmChat> window(TfmChat::Create(Rooms, Program, QStringLiteral("g-1"), nullptr));
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    Open(*window, QStringLiteral("g-1"));
    // Behind another window nothing is marked.
    EXPECT_TRUE(ReadMarks().isEmpty());

    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(WaitUntil([&window] { return window->isActiveWindow(); }));
    EXPECT_EQ(ReadMarks(), QStringList{Mark(QStringLiteral("g-1"), 3)});
}

TEST_F(ChatViewCoreRun, RecalledMessagesChangeOrLeaveTheirRows)
{
    struct TCase
    {
        const char* Name;
        QString ColctNoti;
        QString ChatID;
        QStringList Rows;
        bool LastRecalled;
    };
    const QString dayA = QStringLiteral("2024-05-01");
    const QString dayB = QStringLiteral("2024-05-02");
    const std::vector<TCase> cases{
        {"shown recalled", QStringLiteral("1"), QStringLiteral("chat3"),
         QStringList{"D " + dayA, "#1", "D " + dayB, "#2", "#3"}, true},
        {"removed", QStringLiteral("0"), QStringLiteral("chat3"),
         QStringList{"D " + dayA, "#1", "D " + dayB, "#2"}, false},
        {"a day's only message removed with its divider", QStringLiteral("0"), QStringLiteral("chat1"),
         QStringList{"D " + dayB, "#2", "#3"}, false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        Config[QStringLiteral("colct_noti")] = test.ColctNoti;
        std::vector<TMsg> stored = Messages(1, 1, dayA);
        for (const TMsg& message : Messages(2, 3, dayB))
            stored.push_back(message);
        Store(QStringLiteral("g-1"), stored);
        std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
        Open(*window, QStringLiteral("g-1"));
        Rooms.OnPacket(PacketOf(
            PTC_IMS_CHAT_RECV_RECALLMSG,
            QStringLiteral(R"({"roomId":"g-1","params":{"roomId":"g-1","chatId":"%1"}})").arg(test.ChatID)));
        EXPECT_EQ(ListRows(*window), test.Rows);
        const TCBListItems& items = window->Body().ChatListControl->Items();
        EXPECT_EQ(static_cast<TCBChatItem*>(items.Last())->ChatData()->IsRecall, test.LastRecalled);
        window.reset();
        Rooms.GetChatHandler(QStringLiteral("g-1"))->RoomClearWipe();
    }
}

TEST_F(ChatViewCoreRun, BubblesAreOutlinedAgainstTheRoomsChosenColour)
{
    Store(QStringLiteral("g-1"), Messages(1, 1));
    const std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
    Open(*window, QStringLiteral("g-1"));
    TCBListControl& list = *window->Body().ChatListControl;
    const auto* row = static_cast<TCBChatItem*>(list.Items().Last());
    ASSERT_NE(row, nullptr);
    // The middle of the top edge of the others' bubble shape.
    const QRect bubble = row->Rects(ChatRegion::Bubble);
    const QPoint edge(row->VLeft() + bubble.center().x(), row->VTop() + bubble.y() + 3);
    const auto edgeColour = [&list, edge] { return list.viewport()->grab().toImage().pixelColor(edge); };
    window->SetBGColor(QColor(Qt::white), false);
    EXPECT_NE(edgeColour(), QColor(Qt::white)) << "a white bubble on white has its outline";
    window->SetBGColor(QColor(20, 40, 60), false);
    EXPECT_EQ(edgeColour(), QColor(Qt::white));
}

TEST_F(ChatViewCoreRun, RoomInformationShowsTheChannelOwnerAndTheBarForStrangers)
{
    const std::unique_ptr<TfmChat> channel = Window(QStringLiteral("c-1"));
    Rooms.OnPacket(
        PacketOf(PTC_IMS_CHATROOM_INFO,
                 QStringLiteral(R"({"result":"success","roomId":"c-1","params":{"ownerNm":"김대표"}})")));
    EXPECT_EQ(channel->Body().lblLeader->text(), QStringLiteral("방장·김대표"));
    EXPECT_FALSE(channel->Body().lblLeader->isHidden());

    for (const bool buddy : {false, true}) {
        SCOPED_TRACE(buddy ? "a buddy" : "a stranger");
        Program.Directory = [buddy](const QString&, std::string_view) -> std::optional<QString> {
            return buddy ? std::optional<QString>(QStringLiteral("민준")) : std::nullopt;
        };
        const std::unique_ptr<TfmChat> single = Window(QStringLiteral("r-1"));
        Open(*single, QStringLiteral("r-1"));
        EXPECT_EQ(single->Body().pnlFriendAddMain->isHidden(), buddy);
    }
}
