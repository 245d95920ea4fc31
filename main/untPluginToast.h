#pragma once

#include <QString>

class QWidget;

// The plug-in windows' toasts (1000 ms over the owner); the text is also what a screen reader reads.
void ShowPluginToast(QWidget* owner, const QString& text);
