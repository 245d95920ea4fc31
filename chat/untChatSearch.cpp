/*
 * Runs the find bar of a chat room over the messages in the room's store. Search fills the hit
 * list, newest first, and resets the index; the two step methods move that index, and CurrentHit
 * turns it into the chat id by which a row is found and marked. Stepping to an older hit may first
 * page history in, stepping back to a newer one does not. Closing ends search mode and brings back
 * the bars that made way.
 */
#include "untChatSearch.h"

#include "VqButton.h"
#include "untCBListControl.h"
#include "untChatHandler.h"
#include "untChatHistory.h"
#include "untChatLayout.h"
#include "untChatRoomState.h"
#include "untSharedRoutines.h"
#include "untVqLogger.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <exception>

TChatSearch::TChatSearch(TChatRoomState& state, TChatHistory& history, TChatViewBody& body)
    : FState(state), FHistory(history), FBody(body)
{
    // The step buttons act as the mouse goes down, before the button's own click.
    for (QObject* watched : {static_cast<QObject*>(body.edtSearch), static_cast<QObject*>(body.btnSearchPrev),
                             static_cast<QObject*>(body.btnSearchNext)})
        watched->installEventFilter(this);
    connect(body.btnSearchClose, &TVqButton::OnClick, this, &TChatSearch::btnSearchCloseClick);
}

QString TChatSearch::CurrentHit() const
{
    // Closing the bar leaves the old hits in the list, so the mode is tested first; otherwise a
    // closed search would still report a hit.
    const TVqStringItem* hit = FSearchMode ? FSearchList.GetData(FSearchIndex) : nullptr;
    return hit ? hit->Key() : QString();
}

void TChatSearch::btnShowSearchPanelClick()
{
    FBody.edtSearch->clear();
    ShowStepControls(false);
    // A second click must not forget a notice bar the first one hid.
    if (FBody.pnlSearchMain->isHidden())
        FNoticeWasVisible = NoticeBar && !NoticeBar->isHidden();
    FBody.pnlSearchMain->show();
    FBody.pnlPointMain->hide();
    FBody.pnlMemoMain->hide();
    FBody.RequestListLayout();
    if (NoticeBar)
        NoticeBar->hide();
    FBody.edtSearch->setFocus();
    SendAnalyticsEvent(QStringLiteral("chat_func"), QStringLiteral("msg_search"), FState.RoomID());
}

bool TChatSearch::edtSearchKeyPress(const QKeyEvent& key)
{
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    // The word is compared untrimmed, so a space added after it starts a new search instead of a
    // step.
    const QString word = FBody.edtSearch->text();
    if (FSearchMode && word == FSearchWord)
        btnSearchPrevMouseDown();
    else
        Search(word);
    return true;
}

void TChatSearch::Search(const QString& word)
{
    ShowStepControls(false);
    if (word.trimmed().isEmpty()) {
        ShowToast(EmptyWordText);
        return;
    }
    TChatHandler* store = FState.ChatHandler();
    if (!store)
        return;
    try {
        store->SearchMessage(word, FSearchList);
    } catch (const std::exception& error) {
        // A failed query is handled like one without hits; clearing drops whatever was filled in
        // before the exception.
        FSearchList.Clear();
        Logger().e(QStringLiteral("search in room ") + FState.RoomID(), error);
    }
    // The new list replaces the one the old result pointed into.
    FSearchMode = FSearchList.Count() > 0;
    FSearchWord = FSearchMode ? word : QString();
    // One before the newest hit: the step at the end of this method raises it to 0, so with 3 hits
    // the counter reads "1/3".
    FSearchIndex = -1;
    RepaintChatItems();
    if (!FSearchMode) {
        ShowToast(NoHitText);
        return;
    }
    ShowStepControls(true);
    btnSearchPrevMouseDown();
}

void TChatSearch::btnSearchPrevMouseDown()
{
    if (FSearchIndex + 1 >= FSearchList.Count())
        return;
    ++FSearchIndex;
    ShowSearchCount();
    // Loading starts from the oldest hit, not this one. ShowCurrentHit looks the row up again
    // afterwards, as loading can change its index.
    if (FHistory.IndexOfChatID(CurrentHit()) < 0)
        FHistory.LoadPrevChatDataFrom(OldestHitCid());
    ShowCurrentHit();
}

void TChatSearch::btnSearchNextMouseDown()
{
    // Index 0 is the newest hit. Newer hits were already passed on the way to this one, so no
    // history is requested here.
    if (FSearchIndex - 1 < 0)
        return;
    --FSearchIndex;
    ShowSearchCount();
    ShowCurrentHit();
}

void TChatSearch::btnSearchCloseClick()
{
    FSearchWord.clear();
    FSearchMode = false;
    FBody.pnlSearchMain->hide();
    ShowStepControls(false);
    RepaintChatItems();
    // The point and memo bars return by what the room allows now, not by whether they were showing
    // before the search.
    const TChatRoomControls controls = FState.Controls();
    if (controls.PointBar)
        FBody.pnlPointMain->show();
    if (controls.MemoBar)
        FBody.pnlMemoMain->show();
    FBody.RequestListLayout();
    if (NoticeBar && FNoticeWasVisible)
        NoticeBar->show();
}

void TChatSearch::RepaintChatItems()
{
    FBody.ChatListControl->Invalidate();
}

bool TChatSearch::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the search box is consumed here; a press on a step button is acted on and still
    // passed along, so the button keeps its own mouse handling.
    if (event->type() == QEvent::KeyPress && watched == FBody.edtSearch)
        return edtSearchKeyPress(*static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == FBody.btnSearchPrev)
            btnSearchPrevMouseDown();
        else if (watched == FBody.btnSearchNext)
            btnSearchNextMouseDown();
    }
    return QObject::eventFilter(watched, event);
}

// The toast takes the activation; the search box has the focus again once the view gets it back.
void TChatSearch::ShowToast(const QString& text)
{
    if (Toast)
        Toast(text, ToastMs);
    FBody.edtSearch->setFocus();
}

void TChatSearch::ShowStepControls(bool visible)
{
    for (QWidget* control :
         {static_cast<QWidget*>(FBody.lblSearchCount), static_cast<QWidget*>(FBody.btnSearchPrev),
          static_cast<QWidget*>(FBody.btnSearchNext)})
        control->setVisible(visible);
}

void TChatSearch::ShowSearchCount()
{
    FBody.lblSearchCount->setText(QString::asprintf("%d/%d", FSearchIndex + 1, FSearchList.Count()));
}

// Every row is repainted, so the hit stepped away from loses its mark.
void TChatSearch::ShowCurrentHit()
{
    const int index = FHistory.IndexOfChatID(CurrentHit());
    if (index >= 0) {
        TCBListControl& list = *FBody.ChatListControl;
        // Otherwise the list's next layout pulls its last row back to the bottom edge.
        list.SetStopUpdate(true);
        list.MakeVisibleItem(list.Items()[index]);
    }
    RepaintChatItems();
}

qint64 TChatSearch::OldestHitCid() const
{
    // Needs a non-empty list, which the bounds check in btnSearchPrevMouseDown ensures. The last
    // entry is the oldest hit; -1 stands for one without a "CID".
    return FSearchList.GetData(FSearchList.Count() - 1)->GetInt64(u"CID", -1);
}
