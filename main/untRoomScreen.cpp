/*
 * Assembles the room screen: a search panel above the room list, the order menu, the row menu and
 * the mouse handling. Search signals rebuild the list with the entered text, and an empty text
 * brings back the full list. Header buttons arrive by object name and lead to the search, the
 * order menu or a room window.
 */
#include "untRoomScreen.h"

#include "untChatListSortMenu.h"
#include "untChatRoomHandler.h"
#include "untListPainting.h"
#include "untListSearch.h"
#include "untMainHandler.h"
#include "untProperties.h"
#include "untRoomList.h"
#include "untRoomListMenu.h"
#include "untRoomListMouse.h"
#include "untVqListView.h"

#include <QLayout>

// The body must already have a layout. FContext is filled first because the order menu takes its
// parent from it.
TRoomScreen::TRoomScreen(QWidget& body, TChatRoomHandler& rooms, TListScreenContext context)
    : QObject(&body), FContext(std::move(context)),
      FSearch(new TListSearch(QStringLiteral("대화 내용으로 찾기"), TListSearch::TEnter::Ignored, &body)),
      FSortMenu(new TChatListSortMenu(FContext.MainWindow))
{
    body.layout()->addWidget(FSearch);
    FList = new TRoomList(body, rooms, CoreUserDirectory());
    FList->setParent(this);
    FList->SetStockRoomList(FContext.Stock.IsBuilt(TStockWindow::StockRoomList));
    FList->ListView().SetRowPainter(&DrawChatRoomItem);
    SetListScrollLook(FList->ListView());
    connect(FSearch, &TListSearch::SearchRequested, this,
            [this](const QString& text) { FList->BuildChatRoomList(text); });
    connect(FSearch, &TListSearch::FullListRequested, this, [this] { FList->BuildChatRoomList(QString()); });
    connect(FSortMenu, &TChatListSortMenu::ModeChosen, this, &TRoomScreen::SetOrderMode);
    // Both helpers refer to the list, so they follow it; the mouse helper is held only by its
    // parent, this object.
    FMenu = new TRoomListMenu(*FList, FContext, this);
    new TRoomListMouse(*FList, *FMenu, FContext, this);
}

// Names it does not know are ignored, since the main window forwards every header click here.
void TRoomScreen::HeaderButtonClicked(const QString& objectName, const QPoint& below)
{
    const TListScreenContext& services = FContext;
    if (objectName == u"btnChatSearch")
        FSearch->Toggle();
    else if (objectName == u"btnChatListSort")
        FSortMenu->Popup(below, Properties().Data.Main.ChatListMode);
    else if (objectName == u"btnChatNew")
        services.Rooms.ShowInvite();
    else if (objectName == u"btnChannelAdd")
        services.Rooms.ShowCreateChannel();
    else if (objectName == u"btnChannelSearch")
        services.Rooms.ShowChannelSearch();
}

void TRoomScreen::SetOrderMode(int mode)
{
    FSearch->Dismiss();
    // The mode is stored before the rebuild, so a build that reads it finds the new order.
    Properties().Data.Main.ChatListMode = static_cast<TChatListMode>(mode);
    FList->BuildChatRoomList(QString());
    Properties().WriteInt(Settings::ChatListMode.Key, mode);
}
