#pragma once

#include <QObject>

class QAction;
class QMenu;
class QPoint;
class QTextEdit;

// The input box's edit menu: "잘라내기", "복사", "붙여넣기", "삭제" and
// "모두 선택". What needs a selection is enabled only with one; pasting takes
// the clipboard's text alone.
class TChatInputMenu : public QObject
{
    Q_OBJECT

public:
    // Becomes the edit's context menu.
    explicit TChatInputMenu(QTextEdit& edit);
    ~TChatInputMenu() override;

    // Enables the items for the edit's selection.
    void popmEdtMenuPopup();

    QMenu* popmEdtMenu = nullptr;
    QAction* N_popmEdtMenu_Cut = nullptr;
    QAction* N_popmEdtMenu_Copy = nullptr;
    QAction* N_popmEdtMenu_Paste = nullptr;
    QAction* N_popmEdtMenu_Delete = nullptr;
    QAction* N_popmEdtMenu_SelAll = nullptr;

private:
    void ShowAt(const QPoint& position);
    void PasteText();

    QTextEdit& FEdit;
};
