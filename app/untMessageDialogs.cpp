/*
 * Builds message dialogs and shows them in two ways: modal ones live on the caller's stack and run
 * through the presenter or exec(), while non-modal ones are allocated and outlive the call.
 */
#include "untMessageDialogs.h"

namespace {

// Built on first use, so it can be set even while other units' static objects are being
// initialised.
TDialogPresenter& presenter()
{
    static TDialogPresenter current;
    return current;
}

void prepare(TfmDialog& dialog, const QString& title, const QString& text,
             const QStringList& customButtonNames)
{
    dialog.SetTitle(title);
    dialog.SetMessageText(text);
    dialog.SetCustomButtonNames(customButtonNames);
}

} // namespace

int ShowDialog(const QString& title, const QString& text, const QStringList& customButtonNames,
               TMsgDlgButtons buttons, QWidget* owner)
{
    TfmDialog dialog(owner);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false); // it lives on this stack frame
    prepare(dialog, title, text, customButtonNames);
    dialog.SetButtons(buttons);
    // Calling an empty std::function throws, so it is tested first and exec() takes over.
    return presenter() ? presenter()(dialog) : dialog.exec();
}

int ShowMessageDialog(const QString& text, const QStringList& customButtonNames, TMsgDlgButtons buttons,
                      QWidget* owner)
{
    return ShowDialog(QString(), text, customButtonNames, buttons, owner);
}

int ShowMessageDialog(const QString& text, TMsgDlgButtons buttons, QWidget* owner)
{
    return ShowDialog(QString(), text, {}, buttons, owner);
}

// The presenter is not consulted here, so a replaced one does not see these windows, and the
// pressed button is not reported.
int ShowDialogNoModal(const QString& title, const QString& text, const QStringList& customButtonNames,
                      TMsgDlgButtons buttons, QWidget* owner)
{
    auto* dialog = new TfmDialog(owner); // frees itself when closed
    prepare(*dialog, title, text, customButtonNames);
    dialog->SetNoModalButtons(buttons);
    dialog->show();
    return 0;
}

void SetDialogPresenter(TDialogPresenter presenter_)
{
    presenter() = std::move(presenter_);
}
