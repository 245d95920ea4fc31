#pragma once

#include <QList>
#include <QTimer>

class TVqListItemEx;

// The room rows that blink after a room shake until the room is looked at.
// The blink state lives in each row's TItemChatRoom (Blink, BlinkValue); the
// timer advances BlinkValue and repaints the rows in view, and the painter
// colours a blinking row while the value is even.
class TChatListToggleHandler
{
public:
    static constexpr int DefaultInterval = 500;

    TChatListToggleHandler();
    ~TChatListToggleHandler();
    TChatListToggleHandler(const TChatListToggleHandler&) = delete;
    TChatListToggleHandler& operator=(const TChatListToggleHandler&) = delete;

    // Null does nothing; a row joins the set once.
    void Put(TVqListItemEx* row);
    // Null does nothing; the last row to leave stops the timer.
    void Remove(TVqListItemEx* row);
    // Empties the set and stops the timer; the rows keep their blink state.
    void Clear();

    bool Enable() const { return FEnable; }
    // The timer runs while this is true.
    void SetEnable(bool value);
    int Interval() const { return FInterval; }
    void SetInterval(int milliseconds) { FInterval = milliseconds; }

    const QList<TVqListItemEx*>& Rows() const { return FRows; }
    bool TimerActive() const { return FTimer.isActive(); }

private:
    void Tick();

    QList<TVqListItemEx*> FRows;
    QTimer FTimer;
    bool FEnable = false;
    int FInterval = DefaultInterval;
};
