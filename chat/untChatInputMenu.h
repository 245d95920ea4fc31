#pragma once

#include <QObject>

class QAction;
class QMenu;
class QPoint;
class QTextEdit;

// The input box's edit menu: "잘라내기", "복사", "붙여넣기", "삭제" and
// "모두 선택". What needs a selection is enabled only with one; pasting hands
// the clipboard's text alone to the input box's owner (PasteText).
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

Q_SIGNALS:
    // "붙여넣기": the text goes in place of the selection.
    void PasteText(const QString& text);

private:
    void ShowAt(const QPoint& position);

    QTextEdit& FEdit;
};
