#pragma once

#include "untListRequests.h"
#include "untProgramServices.h"

#include <QString>

#include <functional>

class QWidget;

// What the list screens ask of the main window.
struct TListScreenContext
{
    TListRequestSender Send;
    std::function<QString()> MyUserId;
    std::function<bool()> IsTileMode;
    // Owns the confirmations and places the windows the lists open.
    QWidget* MainWindow = nullptr;
    // The windows the lists open: a card, a note, a room window.
    IPeopleWindows& People;
    IRoomWindows& Rooms;
    INoteWindows& Notes;
    IStockWindows& Stock;
};
