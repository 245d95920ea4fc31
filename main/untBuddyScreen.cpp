#include "untBuddyScreen.h"

#include "ZOLPacketCodes.h"
#include "untBuddyDrag.h"
#include "untBuddyTree.h"
#include "untBuddyTreeCases.h"
#include "untBuddyTreeMouse.h"
#include "untBuddyUserMenu.h"
#include "untListPainting.h"
#include "untListSearch.h"
#include "untMainHandler.h"
#include "untMainServices.h"
#include "untVqListView.h"

#include <QLayout>

TBuddyScreen::TBuddyScreen(QWidget& body, TMainHandler& handler, TListScreenContext context)
    : QObject(&body),
      FSearch(new TListSearch(QStringLiteral("ID, 대화명 검색"), TListSearch::TEnter::SearchesAtOnce, &body))
{
    body.layout()->addWidget(FSearch);
    FTree = new TBuddyTree(body, std::make_unique<TCoreBuddyDirectory>(handler.Messenger()));
    FTree->setParent(this);
    FTree->lvAddrList().SetRowPainter(&DrawUserItem);
    SetListScrollLook(FTree->lvAddrList());
    RegisterBuddyTreeCases(handler, *FTree, handler.Case(PTC_IMS_ADDRESS_LIST));
    const auto build = [this](const QString& filter) {
        FTree->BuildAddrGroups();
        FTree->BuildAddrList(filter);
    };
    connect(FSearch, &TListSearch::SearchRequested, this, build);
    connect(FSearch, &TListSearch::FullListRequested, this, [build] { build(QString()); });
    FMenu = new TBuddyUserMenu(*FTree, context);
    FMouse = new TBuddyTreeMouse(*FTree, *FMenu, context);
    FDrag = new TBuddyDrag(*FTree, std::move(context));
}

void TBuddyScreen::HeaderButtonClicked(const QString& objectName)
{
    const TMainWindowServices& services = MainWindowServices();
    if (objectName == u"btnAddrSearch")
        FSearch->Toggle();
    else if (objectName == u"btnAddrAddUser" && services.ShowSearchUser)
        services.ShowSearchUser();
    else if (objectName == u"btnAddrGroupManager" && services.ShowGroupManager)
        services.ShowGroupManager();
}
