#include "untBuddyScreen.h"

#include "VqList.h"
#include "ZOLPacketCodes.h"
#include "untBuddyTree.h"
#include "untBuddyTreeCases.h"
#include "untListPainting.h"
#include "untListSearch.h"
#include "untMainHandler.h"
#include "untMainServices.h"
#include "untProperties.h"
#include "untTypes.h"
#include "untVqListView.h"
#include "untWindowOpeners.h"

#include <QLayout>

TBuddyScreen::TBuddyScreen(QWidget& body, TMainHandler& handler, TListScreenContext context)
    : QObject(&body), FContext(std::move(context)),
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
    connect(&FTree->lvAddrList(), &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (TVqListItemEx* row = TVqListView::Row(item))
            OpenUserRow(*row);
    });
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

void TBuddyScreen::OpenUserRow(TVqListItemEx& row)
{
    const int tag = TBuddyTree::RowTag(row);
    const auto* user = dynamic_cast<const TItemUser*>(row.ItemData());
    if (!user || (tag != TBuddyTree::rtOwn && tag != TBuddyTree::rtBuddy && tag != TBuddyTree::rtPlusIdBuddy))
        return;
    if (Properties().Data.Main.DefaultChatMode == cmChat || user->IsPlusID()) {
        auto users = std::make_unique<TVqStringList>();
        users->Add(user->UserID()).SetValues(QStringLiteral("username"), user->UserName());
        OpenChatWithUsers(std::move(users));
    } else if (MainWindowServices().AddNoteRecipients) {
        auto users = std::make_unique<TVqStringList>();
        users->Add(user->UserID()).SetValues(QStringLiteral("username"), user->UserName());
        MainWindowServices().AddNoteRecipients(std::move(users));
    }
}

std::unique_ptr<TVqStringList> TBuddyScreen::SelectedUsers(std::initializer_list<int> tags) const
{
    auto users = std::make_unique<TVqStringList>();
    for (QTreeWidgetItem* item : FTree->lvAddrList().selectedItems()) {
        const TVqListItemEx* row = TVqListView::Row(item);
        const auto* user = row ? dynamic_cast<const TItemUser*>(row->ItemData()) : nullptr;
        if (user && std::find(tags.begin(), tags.end(), TBuddyTree::RowTag(*row)) != tags.end())
            users->Add(user->UserID()).SetValues(QStringLiteral("username"), user->UserName());
    }
    return users;
}
