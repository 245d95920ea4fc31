#pragma once

#include <QApplication>

#include <exception>

// The log line of an error nobody handled: "ERROR : Class:" + its class + "/" + its message.
QString UnhandledExceptionText(const std::exception& error);

// The application object. An error that escapes an event handler is logged
// and the program goes on; no dialog is shown.
class TQirraApplication : public QApplication
{
    Q_OBJECT

public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override;
};
