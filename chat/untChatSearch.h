#pragma once

#include "VqList.h"

#include <QObject>
#include <QString>

#include <functional>

class QKeyEvent;
class QWidget;
class TChatHistory;
class TChatRoomState;
class TChatViewBody;

// The in-room search: the search bar of the view's body, the search of the
// room's stored messages and the stepping from hit to hit. A hit older than
// every loaded message pages in everything from the oldest hit on, once, so
// the remaining hits need no further loading. Main thread.
class TChatSearch : public QObject
{
    Q_OBJECT

public:
    static constexpr int ToastMs = 1000;
    static inline const QString EmptyWordText = QStringLiteral("검색어를 입력하세요.");
    static inline const QString NoHitText = QStringLiteral("검색결과가 없습니다.");

    TChatSearch(TChatRoomState& state, TChatHistory& history, TChatViewBody& body);

    // A notice over the view for ms milliseconds.
    std::function<void(const QString& text, int ms)> Toast;
    // The notice bar (pnlNoticeMain) that makes way for the search bar; null
    // while the view has none.
    QWidget* NoticeBar = nullptr;

    // Key: chat id, attribute "CID"; newest first.
    const TVqStringList& SearchList() const { return FSearchList; }
    bool SearchMode() const { return FSearchMode; }
    const QString& SearchWord() const { return FSearchWord; }
    // -1 before the first hit is shown.
    int SearchIndex() const { return FSearchIndex; }
    // The chat id of the hit the painter marks; empty outside search mode.
    QString CurrentHit() const;

    void btnShowSearchPanelClick();
    // Enter searches, or steps to the next older hit while the word is unchanged.
    // True when the key was taken.
    bool edtSearchKeyPress(const QKeyEvent& key);
    // "위로": the next older hit.
    void btnSearchPrevMouseDown();
    // "아래로": the next newer hit.
    void btnSearchNextMouseDown();
    void btnSearchCloseClick();
    void RepaintChatItems();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Search(const QString& word);
    void ShowToast(const QString& text);
    void ShowStepControls(bool visible);
    void ShowSearchCount();
    // Scrolls the current hit's row into view, when the list holds it.
    void ShowCurrentHit();
    qint64 OldestHitCid() const;

    TChatRoomState& FState;
    TChatHistory& FHistory;
    TChatViewBody& FBody;
    TVqStringList FSearchList;
    bool FSearchMode = false;
    QString FSearchWord;
    int FSearchIndex = -1;
    bool FNoticeWasVisible = false;
};
