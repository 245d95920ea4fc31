#pragma once

#include "untVqDialog.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The program's message dialogs: centred on the owner (or the screen), shown
// modally; the result is the modal result of the button pressed.
int ShowDialog(const QString& title, const QString& text, const QStringList& customButtonNames,
               TMsgDlgButtons buttons, QWidget* owner = nullptr);
int ShowMessageDialog(const QString& text, const QStringList& customButtonNames, TMsgDlgButtons buttons,
                      QWidget* owner = nullptr);
int ShowMessageDialog(const QString& text, TMsgDlgButtons buttons = DialogButton(mbOK),
                      QWidget* owner = nullptr);
// The same window without waiting; every button closes it. Returns 0.
int ShowDialogNoModal(const QString& title, const QString& text, const QStringList& customButtonNames,
                      TMsgDlgButtons buttons, QWidget* owner = nullptr);

// How a modal dialog is run: exec() unless replaced (tests answer dialogs
// without a person). An empty presenter brings back exec().
using TDialogPresenter = std::function<int(TfmDialog& dialog)>;

void SetDialogPresenter(TDialogPresenter presenter);
