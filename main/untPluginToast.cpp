/*
 * Shows the shared toast for a fixed time with accessible text.
 */
#include "untPluginToast.h"

#include "untToast.h"

namespace {

constexpr int ToastMs = 1000;

} // namespace

void ShowPluginToast(QWidget* owner, const QString& text)
{
    Toast::MakeText(text, owner, ToastMs)->setAccessibleName(text);
}
