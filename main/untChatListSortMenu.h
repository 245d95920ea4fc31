#pragma once

#include <QObject>
#include <QPoint>

class QAction;
class QWidget;
class TPopupMenuEx;
struct TVqPopupMenuItem;
class QPainter;
class QRect;

// The room list's order menu: "종류순", "시간순", "안 읽음 순" (the order
// mode's numbers 0, 1, 2), the current one checked. Only a change is reported.
class TChatListSortMenu : public QObject
{
    Q_OBJECT

public:
    static constexpr int ItemWidth = 110;
    static constexpr int ItemHeight = 35;

    // The menu belongs to its owner window.
    explicit TChatListSortMenu(QWidget* owner);

    void Popup(const QPoint& at, int currentMode);
    // Checks the current mode's item; what opening the menu does first.
    void Prepare(int currentMode);
    TPopupMenuEx& Menu() const { return *FMenu; }
    QAction* Item(int mode) const;
    // How an item is drawn: highlighted on a pale grey, the checked one's text bold and coloured.
    static void DrawItem(const TVqPopupMenuItem& item, QPainter& canvas, const QRect& rect, bool tracked);

Q_SIGNALS:
    void ModeChosen(int mode);

private:
    TPopupMenuEx* FMenu;
    int FCurrentMode = 1;
};
