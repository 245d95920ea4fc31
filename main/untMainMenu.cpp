/*
 * Builds the popup menu from a table of tags and captions and reports each choice as one Chosen
 * signal carrying the tag. The tag is also stored as the action's data, by which Prepare and Item
 * find an entry, so neither depends on the order of the items.
 */
#include "untMainMenu.h"

#include "untProductInfo.h"
#include "untVqPopupMenuEx.h"

#include <QAction>

TMainMenu::TMainMenu(QWidget* owner) : QObject(owner), FMenu(new TPopupMenuEx(owner))
{
    FMenu->setObjectName(QStringLiteral("popmMenu"));
    const struct
    {
        int Tag;
        QString Caption;
    } items[] = {{mtAddBuddy, QStringLiteral("친구 추가")},
                 {mtChannelSearch, QStringLiteral("채널 검색")},
                 {mtAbout, QStringLiteral("%1 정보").arg(ProductName())},
                 {mtSettings, QStringLiteral("설정")},
                 {mtLock, QStringLiteral("잠금모드 설정")},
                 {mtStayOnTop, QStringLiteral("항상 위")},
                 {mtLogout, QStringLiteral("로그아웃")},
                 {mtExit, QStringLiteral("종료")}};
    for (const auto& item : items) {
        QAction* action = FMenu->addAction(item.Caption);
        action->setData(item.Tag);
        action->setCheckable(item.Tag == mtStayOnTop);
        const int tag = item.Tag;
        connect(action, &QAction::triggered, this, [this, tag] { Q_EMIT Chosen(tag); });
    }
    // Clicking a checkable action flips its check by itself. Applying the stored flags at each
    // opening puts the check back to the last state given to Prepare.
    connect(FMenu, &QMenu::aboutToShow, this, [this] { Prepare(FLocked, FStayOnTop); });
}

void TMainMenu::Prepare(bool locked, bool stayOnTop)
{
    FLocked = locked;
    FStayOnTop = stayOnTop;
    for (QAction* action : FMenu->actions()) {
        const int tag = action->data().toInt();
        action->setEnabled(!locked || tag == mtStayOnTop || tag == mtExit);
        if (tag == mtStayOnTop)
            action->setChecked(stayOnTop);
        // The caption is built again each time, so it follows the current product name.
        if (tag == mtAbout)
            action->setText(QStringLiteral("%1 정보").arg(ProductName()));
    }
}

void TMainMenu::Popup(const QPoint& at)
{
    FMenu->Popup(at);
}

QAction* TMainMenu::Item(int tag) const
{
    for (QAction* action : FMenu->actions()) {
        if (action->data().toInt() == tag)
            return action;
    }
    // No entry carries this tag, so callers must expect null.
    return nullptr;
}
