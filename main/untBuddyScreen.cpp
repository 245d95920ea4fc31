/*
 * Builds the buddy page inside the given body: search box, tree, the helpers for menu, mouse and
 * dragging, and a small panel offering to add a friend. They share one tree, so it is created
 * before them. A search request rebuilds the headers and then fills them with the matching rows,
 * and a full-list request does the same with an empty filter. After a fill the tree calls back
 * through its hook, and the panel is shown, moved or hidden to suit.
 */
#include "untBuddyScreen.h"

#include "VqButton.h"
#include "ZOLPacketCodes.h"
#include "untBuddyDrag.h"
#include "untBuddyTree.h"
#include "untBuddyTreeCases.h"
#include "untBuddyTreeMouse.h"
#include "untBuddyUserMenu.h"
#include "untListPainting.h"
#include "untListSearch.h"
#include "untMainHandler.h"
#include "untTypes.h"
#include "untVqListView.h"

#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int IntroButtonWidth = 120;
constexpr int IntroButtonHeight = 36;
constexpr int IntroBelowMiddle = 30;
constexpr int IntroBelowMiddleOnResize = 100;

} // namespace

TBuddyScreen::TBuddyScreen(QWidget& body, TMainHandler& handler, TListScreenContext context)
    : QObject(&body), FPeople(context.People),
      FSearch(new TListSearch(QStringLiteral("ID, 대화명 검색"), TListSearch::TEnter::SearchesAtOnce, &body))
{
    // The body must already have a layout. The search box goes in before the tree adds its list,
    // which sets their order.
    body.layout()->addWidget(FSearch);
    FTree = new TBuddyTree(body, std::make_unique<TCoreBuddyDirectory>(handler.Messenger()));
    // The tree was made as a child of the body; as a child of the screen it goes when the screen
    // goes.
    FTree->setParent(this);
    // Set before the first build, because group headers receive their buttons while they are being
    // made.
    FTree->SetGroupNotes(context.Notes.IsBuilt());
    FTree->lvAddrList().SetRowPainter(&DrawUserItem);
    SetListScrollLook(FTree->lvAddrList());
    RegisterBuddyTreeCases(handler, *FTree, handler.Case(PTC_IMS_ADDRESS_LIST));
    // The order matters: BuildAddrGroups empties the list and makes the headers, and BuildAddrList
    // puts rows under headers it finds there.
    const auto build = [this](const QString& filter) {
        FTree->BuildAddrGroups();
        FTree->BuildAddrList(filter);
    };
    connect(FSearch, &TListSearch::SearchRequested, this, build);
    connect(FSearch, &TListSearch::FullListRequested, this, [build] { build(QString()); });
    FMenu = new TBuddyUserMenu(*FTree, context);
    FMouse = new TBuddyTreeMouse(*FTree, *FMenu, context);
    FDrag = new TBuddyDrag(*FTree, std::move(context));
    BuildIntroFriendPanel(body);
    // Set after the panel exists, since the update uses it without a null check.
    FTree->Hooks().UpdateIntroFriendPanel = [this] { UpdateIntroFriendPanel(); };
}

void TBuddyScreen::BuildIntroFriendPanel(QWidget& body)
{
    pnlIntroFriend = new QWidget(&body);
    pnlIntroFriend->setObjectName(QStringLiteral("pnlIntroFriend"));
    auto* button = new TVqButton(pnlIntroFriend);
    button->setObjectName(QStringLiteral("btnIntroFriendAdd"));
    button->SetCaption(QStringLiteral("친구추가"));
    button->setFixedSize(IntroButtonWidth, IntroButtonHeight);
    auto* column = new QVBoxLayout(pnlIntroFriend);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(button);
    pnlIntroFriend->adjustSize();
    pnlIntroFriend->hide();
    connect(button, &TVqButton::OnClick, this, [this] { FPeople.ShowSearchUser(); });
    body.installEventFilter(this);
}

// Hidden while a search is typed; otherwise over an empty own-buddies group,
// 30 pixels below the middle of the tree's panel.
void TBuddyScreen::UpdateIntroFriendPanel()
{
    if (!FSearch->Box()->text().trimmed().isEmpty()) {
        pnlIntroFriend->hide();
        return;
    }
    const TVqListItemEx* myFriends = FTree->FindAddrHeader(TBuddyTree::rtMyFriends);
    if (!myFriends)
        return;
    const QWidget* body = pnlIntroFriend->parentWidget();
    // For a 400 by 600 body and the 120 by 36 panel this gives x = 140 and y = 282 + 30 = 312; a
    // resize gives y = 382.
    pnlIntroFriend->move((body->width() - pnlIntroFriend->width()) / 2,
                         (body->height() - pnlIntroFriend->height()) / 2 + IntroBelowMiddle);
    pnlIntroFriend->setVisible(myFriends->childCount() == 0 && FPeople.IsBuilt(TPeopleWindow::SearchUser));
    pnlIntroFriend->raise();
}

// A resize places it lower than an update does; both stand as the screen had them.
bool TBuddyScreen::eventFilter(QObject* watched, QEvent* event)
{
    const QWidget* body = pnlIntroFriend->parentWidget();
    if (event->type() == QEvent::Resize && watched == body)
        pnlIntroFriend->move((body->width() - pnlIntroFriend->width()) / 2,
                             (body->height() - pnlIntroFriend->height()) / 2 + IntroBelowMiddleOnResize);
    // The event is passed on, so the body still handles its own resize.
    return QObject::eventFilter(watched, event);
}

void TBuddyScreen::HeaderButtonClicked(const QString& objectName)
{
    if (objectName == u"btnAddrSearch")
        FSearch->Toggle();
    else if (objectName == u"btnAddrAddUser")
        FPeople.ShowSearchUser();
    else if (objectName == u"btnAddrGroupManager")
        FPeople.ShowGroupManager();
}
