/*
 * Drives the search bar of real chat windows over stored messages: a word is entered, hits are
 * stepped through with the two buttons or Enter, and the counter, current hit, list rows, toasts
 * and bars are compared. A test first fills a room's store, then opens a window on it, opens the
 * search panel and types. List layout runs on a timer, so positions are read after ListLaidOut has
 * seen that timer stop. Toasts and Config belong to the fixture and are shared by the windows a
 * test opens.
 */
#include "EventWait.h"
#include "TestMouse.h"
#include "VqButton.h"
#include "untCBListControl.h"
#include "untChat.h"
#include "untChatHistoryTestKit.h"
#include "untChatLayout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <chrono>
#include <memory>
#include <set>

using namespace chat_history_test;
using namespace std::chrono_literals;

namespace {

const QString Lunch = QStringLiteral("점심");

// Chat windows over the history kit's registry and stores; the search's
// toasts land in Toasts.
class ChatSearchRun : public ChatHistoryRun
{
protected:
    ChatSearchRun()
    {
        // The rooms must be known before a test asks for their stores or windows.
        Rooms.OnPacket(PacketOf(PTC_IMS_CHATROOM_ROOM_LIST, SearchRooms));
        Program.SendCommand = Rooms.Hooks().SendCommand;
        // The name is looked up at each call, so a test can change Config between two windows.
        Program.ServerConfig = [this](const QString& name) { return Config.value(name); };
    }

    // Messages 1-20 of day A and 21-40 of day B; those in lunch speak of lunch.
    void StoreMessages(const QString& roomId, const std::set<qint64>& lunch)
    {
        TChatHandler& store = *Rooms.GetChatHandler(roomId);
        std::vector<TMsg> messages = Messages(1, 20, DayA);
        for (const TMsg& message : Messages(21, 40, DayB))
            messages.push_back(message);
        store.InTransaction([&] {
            for (const TMsg& message : messages) {
                TChatData record = message.Record(roomId);
                // The replaced text keeps the cid, as in 오늘 점심은 5번 식당, so the word 점심 finds
                // exactly the chosen messages if the kit's own texts lack it.
                if (lunch.count(message.Cid))
                    record.MessageText = QStringLiteral("오늘 점심은 %1번 식당").arg(message.Cid);
                EXPECT_TRUE(store.InsertMessage(record));
            }
        });
    }

    // The room's window, bound and filled with the newest 30 stored messages.
    std::unique_ptr<TfmChat> OpenWindow(const QString& roomId)
    {
        std::unique_ptr<TfmChat> window(TfmChat::Create(Rooms, Program, roomId, nullptr));
        // The unique_ptr owns the window; with delete-on-close left on, closing it would free it a
        // second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        // An empty id leaves the window without a room, which the case without a store needs.
        if (!roomId.isEmpty())
            Open(*window, roomId);
        // Shown and active, with the list laid out where the bars leave it.
        EXPECT_TRUE(WaitUntil([&window] { return window->isActiveWindow(); }));
        EXPECT_TRUE(ListLaidOut(*window));
        // A toast is recorded as its duration and text in one string, so "1000 " plus the text
        // checks both at once.
        window->Core().Search().Toast = [this](const QString& text, int ms) {
            Toasts << QStringLiteral("%1 %2").arg(ms).arg(text);
        };
        return window;
    }

    static void Enter(TfmChat& window, const QString& word)
    {
        // The key event is delivered before sendEvent returns, so the search has been handled when
        // Enter returns; only the list's layout may still be pending.
        QLineEdit* box = window.Body().edtSearch;
        box->setText(word);
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &event);
    }

    // The list has followed the bars and the rows that came or went.
    static bool ListLaidOut(TfmChat& window)
    {
        return WaitUntil([&window] { return !window.Body().TimerListControl.isActive(); });
    }

    static QString Counter(TfmChat& window)
    {
        const QLabel* count = window.Body().lblSearchCount;
        // isHidden tells whether the label itself was hidden, whatever the state of its parents,
        // and the word "hidden" lets one comparison cover state and text.
        return count->isHidden() ? QStringLiteral("hidden") : count->text();
    }

    // The current hit's row lies whole inside the list.
    static bool HitInView(TfmChat& window)
    {
        TCBListControl& list = *window.Body().ChatListControl;
        // The index is -1 while there is no current hit or its message is not loaded, and then
        // there is no row to measure.
        const int index = window.Core().History().IndexOfChatID(window.Core().Search().CurrentHit());
        if (index < 0)
            return false;
        const TCBListItem& row = *list.Items()[index];
        // VTop is compared with 0 and the client height, so it counts from the visible top edge; a
        // row cut off at either end does not pass.
        return row.VTop() >= 0 && row.VTop() + row.VHeight() <= list.ClientHeight();
    }

    // The four rooms differ in type, id and owner, which is what decides the bars in the closing
    // test: a group room, a channel, a stock channel and a chatbot room.
    static inline const QString SearchRooms = QStringLiteral(
        R"({"count":4,"params":[)"
        R"({"roomId":"g-1","room_type":"1","room_name":"스터디","ownerId":"me","showEnterYn":"1"},)"
        R"({"roomId":"c-1","room_type":"2","room_name":"가치투자","ownerId":"boss","showEnterYn":"1"},)"
        R"({"roomId":"STOCK_1","room_type":"2","room_name":"종목방","ownerId":"boss","showEnterYn":"1"},)"
        R"({"roomId":"bot-1","room_type":"9","room_name":"상담봇","ownerId":"bot","showEnterYn":"1"}]})");

    TChatRoomStateHooks Program;
    QStringList Toasts;
};

} // namespace

TEST_F(ChatSearchRun, HitsAreSteppedNewestFirstAndAnOlderOneIsPagedIn)
{
    StoreMessages(QStringLiteral("g-1"), {5, 25, 38});
    const std::unique_ptr<TfmChat> window = OpenWindow(QStringLiteral("g-1"));
    TChatViewBody& body = window->Body();
    TChatSearch& search = window->Core().Search();
    const TChatHistory& history = window->Core().History();
    // With 40 messages stored and 30 loaded, the list begins at message 11, so reaching the hit in
    // message 5 needs older rows from the store.
    ASSERT_EQ(history.IndexOfChatID(QStringLiteral("chat5")), -1) << "message 5 is older than the newest 30";

    body.btnShowSearchPanel->Click();
    ASSERT_FALSE(body.pnlSearchMain->isHidden());
    EXPECT_EQ(Counter(*window), QStringLiteral("hidden"));
    Enter(*window, Lunch);
    EXPECT_TRUE(search.SearchMode());
    EXPECT_EQ(search.SearchWord(), Lunch);
    EXPECT_FALSE(body.btnSearchPrev->isHidden());
    EXPECT_FALSE(body.btnSearchNext->isHidden());

    const auto older = [&body] { SendMouse(*body.btnSearchPrev, QEvent::MouseButtonPress); };
    const auto newer = [&body] { SendMouse(*body.btnSearchNext, QEvent::MouseButtonPress); };
    struct TStep
    {
        const char* Name;
        std::function<void()> Action;
        QString Counter;
        QString Hit;
    };
    // The steps build on each other and cannot be reordered. Hits are numbered from the newest, so
    // chat38 is 1/3, chat25 is 2/3 and chat5 is 3/3; stepping past either end stays there instead
    // of wrapping round. Enter with an unchanged word acts like the button for older hits, which
    // takes 1/3 to 2/3.
    const std::vector<TStep> steps{
        {"the search shows the newest", [] {}, QStringLiteral("1/3"), QStringLiteral("chat38")},
        {"위로", older, QStringLiteral("2/3"), QStringLiteral("chat25")},
        {"위로 to a hit older than the list", older, QStringLiteral("3/3"), QStringLiteral("chat5")},
        {"위로 past the oldest", older, QStringLiteral("3/3"), QStringLiteral("chat5")},
        {"아래로", newer, QStringLiteral("2/3"), QStringLiteral("chat25")},
        {"아래로 again", newer, QStringLiteral("1/3"), QStringLiteral("chat38")},
        {"아래로 past the newest", newer, QStringLiteral("1/3"), QStringLiteral("chat38")},
        {"Enter with the same word", [&window] { Enter(*window, Lunch); }, QStringLiteral("2/3"),
         QStringLiteral("chat25")},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Action();
        // The layout must have settled before HitInView measures, since paging in rows moves those
        // already there.
        ASSERT_TRUE(ListLaidOut(*window));
        EXPECT_EQ(Counter(*window), step.Counter);
        EXPECT_EQ(search.CurrentHit(), step.Hit);
        EXPECT_TRUE(HitInView(*window));
    }

    // The page reached from the oldest hit up to the loaded rows, one divider per day.
    QStringList paged{QStringLiteral("D ") + DayA};
    // Paging stops at the hit itself: messages 1 to 4 stay out. That gives 1 divider and 16
    // messages for the first day, 1 and 20 for the second, 38 rows in all.
    for (qint64 cid = 5; cid <= 20; ++cid)
        paged << QStringLiteral("#%1").arg(cid);
    paged << QStringLiteral("D ") + DayB;
    for (qint64 cid = 21; cid <= 40; ++cid)
        paged << QStringLiteral("#%1").arg(cid);
    EXPECT_EQ(Rows(history), paged);
    EXPECT_EQ(body.ChatListControl->Items().Count(), paged.size());

    // A different word starts a new search even while a result is shown, so the counter begins
    // again at 1/1.
    Enter(*window, QStringLiteral("message 39"));
    EXPECT_EQ(Counter(*window), QStringLiteral("1/1"));
    EXPECT_EQ(search.CurrentHit(), QStringLiteral("chat39"));
    EXPECT_EQ(search.SearchWord(), QStringLiteral("message 39"));
    EXPECT_TRUE(Toasts.isEmpty());
}

TEST_F(ChatSearchRun, AWordThatFindsNothingToastsAndGivesTheSearchBoxTheFocusBack)
{
    struct TCase
    {
        const char* Name;
        QString RoomID;
        QString Word;
        QStringList Toasts;
    };
    // The blank and the empty word share one toast, a word without hits has its own, and a window
    // without a room stays silent.
    const std::vector<TCase> cases{
        {"blank word",
         QStringLiteral("g-1"),
         QStringLiteral("   "),
         {QStringLiteral("1000 ") + TChatSearch::EmptyWordText}},
        {"empty word",
         QStringLiteral("g-1"),
         QString(),
         {QStringLiteral("1000 ") + TChatSearch::EmptyWordText}},
        {"no hit",
         QStringLiteral("g-1"),
         QStringLiteral("저녁"),
         {QStringLiteral("1000 ") + TChatSearch::NoHitText}},
        {"no room store", QString(), Lunch, {}},
    };
    // Stored once for all cases, because each window of the loop reads the same room store.
    StoreMessages(QStringLiteral("g-1"), {38});
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        Toasts.clear();
        const std::unique_ptr<TfmChat> window = OpenWindow(test.RoomID);
        TChatViewBody& body = window->Body();
        body.btnShowSearchPanel->Click();
        // A search that succeeds comes first, so the failing one has a shown result to take away.
        // Without a room even this word starts no search mode.
        Enter(*window, Lunch);
        ASSERT_EQ(window->Core().Search().SearchMode(), !test.RoomID.isEmpty());
        // Moves the focus off the search box; otherwise finding it there later would prove
        // nothing.
        body.edtChatText->setFocus();

        Enter(*window, test.Word);
        EXPECT_EQ(Toasts, test.Toasts);
        EXPECT_EQ(Counter(*window), QStringLiteral("hidden"));
        EXPECT_TRUE(body.btnSearchPrev->isHidden());
        EXPECT_TRUE(body.btnSearchNext->isHidden());
        // The focus is checked just where a toast was due, as the silent case makes no promise
        // about it.
        if (!test.Toasts.isEmpty()) {
            EXPECT_EQ(window->focusWidget(), body.edtSearch);
        }
    }
}

TEST_F(ChatSearchRun, ANewSearchWithoutHitsEndsTheShownResult)
{
    StoreMessages(QStringLiteral("g-1"), {38});
    const std::unique_ptr<TfmChat> window = OpenWindow(QStringLiteral("g-1"));
    window->Body().btnShowSearchPanel->Click();
    Enter(*window, Lunch);
    ASSERT_EQ(window->Core().Search().CurrentHit(), QStringLiteral("chat38"));
    Enter(*window, QStringLiteral("저녁"));
    // The failed search drops the mode and the hit together, so nothing is left to step through.
    EXPECT_FALSE(window->Core().Search().SearchMode());
    EXPECT_TRUE(window->Core().Search().CurrentHit().isEmpty());
    // Enter again with the word of the ended result searches instead of stepping.
    Toasts.clear();
    Enter(*window, Lunch);
    EXPECT_EQ(Counter(*window), QStringLiteral("1/1"));
}

TEST_F(ChatSearchRun, OnlyTheCurrentHitIsDarkenedAndOnlyWhileTheResultShows)
{
    StoreMessages(QStringLiteral("g-1"), {38});
    const std::unique_ptr<TfmChat> window = OpenWindow(QStringLiteral("g-1"));
    TCBListControl& list = *window->Body().ChatListControl;
    const TChatHistory& history = window->Core().History();
    window->Body().btnShowSearchPanel->Click();
    ASSERT_TRUE(ListLaidOut(*window));
    // Taken with the search panel already open and the list settled, so the two pictures differ by
    // the mark and not by a moved list.
    const QImage before = list.viewport()->grab().toImage();
    Enter(*window, Lunch);
    ASSERT_TRUE(ListLaidOut(*window));
    const QRect hit = list.Items()[history.IndexOfChatID(QStringLiteral("chat38"))]->VRect();
    // The neighbouring message serves as the control: its pixels must stay equal while those of
    // the hit change.
    const QRect other = list.Items()[history.IndexOfChatID(QStringLiteral("chat39"))]->VRect();
    const QImage marked = list.viewport()->grab().toImage();
    EXPECT_NE(marked.copy(hit), before.copy(hit));
    EXPECT_EQ(marked.copy(other), before.copy(other));

    // Grabbed before the list follows the closed bar, so the rows stand where they stood.
    window->Body().btnSearchClose->Click();
    EXPECT_TRUE(window->Core().Search().CurrentHit().isEmpty());
    EXPECT_EQ(list.viewport()->grab().toImage().copy(hit), before.copy(hit));
}

TEST_F(ChatSearchRun, ClosingBringsBackTheBarsTheSearchBarStoodIn)
{
    struct TCase
    {
        const char* Name;
        QString RoomID;
        QString UsePoint;
        bool NoticeShown;
        bool PointBar;
        bool MemoBar;
    };
    // The points setting alone does not bring up the point bar: with "1" it shows in the ordinary
    // channel, but not in the group room, stock channel or chatbot room. The memo bar belongs to
    // the chatbot room.
    const std::vector<TCase> cases{
        {"group room with its notice shown", QStringLiteral("g-1"), QStringLiteral("1"), true, false, false},
        {"group room without a notice", QStringLiteral("g-1"), QStringLiteral("1"), false, false, false},
        {"channel with points", QStringLiteral("c-1"), QStringLiteral("1"), false, true, false},
        {"channel without points", QStringLiteral("c-1"), QStringLiteral("0"), true, false, false},
        {"stock channel", QStringLiteral("STOCK_1"), QStringLiteral("1"), false, false, false},
        {"chatbot room", QStringLiteral("bot-1"), QStringLiteral("1"), false, false, true},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        // Set before the window opens, so that the bars are chosen with this case's value.
        Config[QStringLiteral("use_point_yn")] = test.UsePoint;
        const std::unique_ptr<TfmChat> window = OpenWindow(test.RoomID);
        TChatViewBody& body = window->Body();
        // The notice is a child of the body, which deletes it together with the window.
        auto* notice = new QWidget(&body);
        notice->setVisible(test.NoticeShown);
        window->Core().Search().NoticeBar = notice;
        // The list's place before the search, to be compared after closing.
        const int listTop = body.GetListTop();

        body.btnShowSearchPanel->Click();
        ASSERT_TRUE(ListLaidOut(*window));
        EXPECT_TRUE(body.pnlPointMain->isHidden());
        EXPECT_TRUE(body.pnlMemoMain->isHidden());
        EXPECT_TRUE(notice->isHidden());
        // While searching, only the top bar and the search bar stand above the list, whatever the
        // room showed before.
        EXPECT_EQ(body.ChatListControl->y(), TChatViewBody::TopMainHeight + TChatViewBody::SearchMainHeight);

        // A second click leaves the hidden notice bar remembered.
        body.btnShowSearchPanel->Click();
        body.btnSearchClose->Click();
        ASSERT_TRUE(ListLaidOut(*window));
        EXPECT_TRUE(body.pnlSearchMain->isHidden());
        EXPECT_EQ(body.pnlPointMain->isHidden(), !test.PointBar);
        EXPECT_EQ(body.pnlMemoMain->isHidden(), !test.MemoBar);
        EXPECT_EQ(notice->isHidden(), !test.NoticeShown);
        EXPECT_EQ(body.ChatListControl->y(), listTop);
        if (test.PointBar) {
            EXPECT_EQ(body.pnlPointMain->y(), TChatViewBody::TopMainHeight);
        }
    }
}
