#pragma once

#include "untZOLFormPlacement.h"

#include <Qt>

class QWidget;

// Which windows resize from their border; the window bases decide.
using TBorderResizable = bool (*)(const QWidget* window);

// Skinned windows draw their own frame, so the system gives them no sizing
// border: one application-wide filter shows the sizing cursors over the outer
// 4 pixels of a window the test accepts and starts the system's sizing on a
// press. The first installation's test holds for the program's life.
void InstallBorderResizeHook(TBorderResizable isResizable);

Qt::Edges ResizeZoneEdges(TResizeZone zone);
Qt::CursorShape ResizeZoneCursor(TResizeZone zone);
