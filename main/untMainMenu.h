#pragma once

#include <QObject>

class QAction;
class TPopupMenuEx;
class QWidget;

// The main window's menu. On the lock screen every item but "항상 위" and
// "종료" is disabled; "항상 위" shows the program's stay-on-top state.
class TMainMenu : public QObject
{
    Q_OBJECT

public:
    enum TMenuTag
    {
        mtAddBuddy = 0,
        mtAbout = 1,
        mtSettings = 2,
        mtLock = 3,
        mtLogout = 4,
        mtExit = 5,
        mtChannelSearch = 7,
        mtStayOnTop = 100
    };

    // The menu belongs to its owner window.
    explicit TMainMenu(QWidget* owner);

    // Sets the items for the current state; the menu does it itself when it opens.
    void Prepare(bool locked, bool stayOnTop);
    void Popup(const QPoint& at);
    TPopupMenuEx& Menu() const { return *FMenu; }
    QAction* Item(int tag) const;

Q_SIGNALS:
    void Chosen(int tag);

private:
    TPopupMenuEx* FMenu;
    bool FLocked = false;
    bool FStayOnTop = false;
};
