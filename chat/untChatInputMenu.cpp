/*
 * Builds the context menu of a chat input box and runs its commands on that box. ShowAt answers
 * the box's request for a menu: it first lets popmEdtMenuPopup match the items to the current
 * selection, then opens the menu. Pasting alone is not carried out here; its text leaves through a
 * signal.
 */
#include "untChatInputMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTextEdit>

TChatInputMenu::TChatInputMenu(QTextEdit& edit) : QObject(&edit), FEdit(edit)
{
    popmEdtMenu = new QMenu(&edit);
    popmEdtMenu->setObjectName(QStringLiteral("popmEdtMenu"));
    const auto item = [this](const char* name, const QString& caption) {
        QAction* action = popmEdtMenu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    N_popmEdtMenu_Cut = item("N_popmEdtMenu_Cut", QStringLiteral("잘라내기"));
    N_popmEdtMenu_Copy = item("N_popmEdtMenu_Copy", QStringLiteral("복사"));
    N_popmEdtMenu_Paste = item("N_popmEdtMenu_Paste", QStringLiteral("붙여넣기"));
    N_popmEdtMenu_Delete = item("N_popmEdtMenu_Delete", QStringLiteral("삭제"));
    popmEdtMenu->addSeparator();
    N_popmEdtMenu_SelAll = item("N_popmEdtMenu_SelAll", QStringLiteral("모두 선택"));
    connect(N_popmEdtMenu_Cut, &QAction::triggered, &edit, &QTextEdit::cut);
    connect(N_popmEdtMenu_Copy, &QAction::triggered, &edit, &QTextEdit::copy);
    // Formatting from elsewhere never enters the input box.
    connect(N_popmEdtMenu_Paste, &QAction::triggered, this,
            [this] { Q_EMIT PasteText(QApplication::clipboard()->text()); });
    connect(N_popmEdtMenu_Delete, &QAction::triggered, this,
            [this] { FEdit.textCursor().removeSelectedText(); });
    connect(N_popmEdtMenu_SelAll, &QAction::triggered, &edit, &QTextEdit::selectAll);

    // With this policy Qt asks through customContextMenuRequested instead of opening the box's
    // built-in menu.
    edit.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&edit, &QWidget::customContextMenuRequested, this, &TChatInputMenu::ShowAt);
}

TChatInputMenu::~TChatInputMenu() = default;

void TChatInputMenu::popmEdtMenuPopup()
{
    const bool selected = FEdit.textCursor().hasSelection();
    for (QAction* needsSelection : {N_popmEdtMenu_Copy, N_popmEdtMenu_Cut, N_popmEdtMenu_Delete})
        needsSelection->setEnabled(selected);
}

void TChatInputMenu::ShowAt(const QPoint& position)
{
    popmEdtMenuPopup();
    // For a scroll area such as QTextEdit the requested position is in viewport coordinates, so
    // the viewport maps it, not the edit.
    popmEdtMenu->popup(FEdit.viewport()->mapToGlobal(position));
}
