/*
 * Builds a three-item, self-drawn popup menu for choosing the room list's order and reports a pick
 * through ModeChosen. Each action carries its mode number as data, which Prepare and Item use to
 * find it. FCurrentMode changes only in Prepare, so whoever handles the signal passes the new mode
 * at the next Popup.
 */
#include "untChatListSortMenu.h"

#include "untUiFonts.h"
#include "untVqPopupMenuEx.h"

#include <QAction>
#include <QPainter>

namespace {

const QColor TrackedColor(0xF5, 0xF5, 0xF5);
const QColor CheckedTextColor(0x64, 0x75, 0xD6);
constexpr int TextIndent = 12;

} // namespace

TChatListSortMenu::TChatListSortMenu(QWidget* owner) : QObject(owner), FMenu(new TPopupMenuEx(owner))
{
    FMenu->setObjectName(QStringLiteral("popmChatListSort"));
    FMenu->SetOwnerDraw(true);
    FMenu->PopupMenuEx().SetItemHeight(ItemHeight);
    FMenu->PopupMenuEx().SetMinWidth(ItemWidth);
    const QString captions[] = {QStringLiteral("종류순"), QStringLiteral("시간순"),
                                QStringLiteral("안 읽음 순")};
    for (int mode = 0; mode < 3; ++mode) {
        QAction* action = FMenu->addAction(captions[mode]);
        action->setData(mode);
        action->setCheckable(true);
        FMenu->SetDrawItemHandler(action, &TChatListSortMenu::DrawItem);
        connect(action, &QAction::triggered, this, [this, mode] {
            // With mode 1 current, picking item 2 emits ModeChosen(2), while picking item 1 emits
            // nothing.
            if (mode != FCurrentMode)
                Q_EMIT ModeChosen(mode);
        });
    }
}

void TChatListSortMenu::Prepare(int currentMode)
{
    FCurrentMode = currentMode;
    // The actions share no exclusive group and a click toggles the clicked one, so every check
    // mark is set afresh here.
    for (QAction* action : FMenu->actions())
        action->setChecked(action->data().toInt() == currentMode);
}

void TChatListSortMenu::Popup(const QPoint& at, int currentMode)
{
    Prepare(currentMode);
    FMenu->Popup(at);
}

QAction* TChatListSortMenu::Item(int mode) const
{
    for (QAction* action : FMenu->actions()) {
        if (action->data().toInt() == mode)
            return action;
    }
    // No item carries this mode number.
    return nullptr;
}

void TChatListSortMenu::DrawItem(const TVqPopupMenuItem& item, QPainter& canvas, const QRect& rect,
                                 bool tracked)
{
    canvas.fillRect(rect, tracked ? TrackedColor : QColor(Qt::white));
    canvas.setFont(KoreanFont(13, item.Checked));
    canvas.setPen(item.Checked ? CheckedTextColor : QColor(Qt::black));
    // Only the left edge moves in: a row 110 pixels wide leaves 98 for the text.
    canvas.drawText(rect.adjusted(TextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    item.Caption);
}
