#pragma once

#include "untListRequests.h"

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
};
