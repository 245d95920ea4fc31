#pragma once

#include "untZOLFormPlacement.h"

#include <Qt>

class QWidget;

// Skinned windows draw their own frame, so the system gives them no sizing
// border: one application-wide filter shows the sizing cursors over the outer
// 4 pixels of an eligible window and starts the system's sizing on a press.
void InstallBorderResizeHook();

// Sizeable and single-border program windows and received-note windows.
bool IsBorderResizable(const QWidget* window);
Qt::Edges ResizeZoneEdges(TResizeZone zone);
Qt::CursorShape ResizeZoneCursor(TResizeZone zone);
