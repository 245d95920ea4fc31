/*
 * Shows the user's notifications in a window and keeps it in step with the messaging server.
 * Commands go out through the room handler's SendCommand hook; answers come back later through
 * OnPacket, which adds a page of rows or records that something was read. FLastCid and FRoomId tie
 * the requests together: list answers set them and later requests send them back. UpdateEmptyState
 * runs after rows arrive, are read or are cleared, so that the no-data panel and the read-all
 * button match the list.
 */
#include "untNoticeList.h"

#include "VqButton.h"
#include "ZOLPacketCodes.h"
#include "untChatRoomHandler.h"
#include "untListPainting.h"
#include "untNoticeRows.h"
#include "untToast.h"
#include "untTypes.h"
#include "untUiFonts.h"
#include "untVqJSON.h"
#include "untVqListView.h"
#include "untWindowOpeners.h"
#include "untZOLPacket.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Turns null by itself when the window is destroyed, so ShowNoticeList can tell a closed window
// from an open one.
QPointer<TfmNoticeList> GNoticeList;

constexpr int ReadAllButtonHeight = 40;
constexpr quint32 ReadAllColor = 0x825846; // $BBGGRR

} // namespace

TfmNoticeList::TfmNoticeList(TChatRoomHandler& rooms, QWidget* mainWindow)
    : TZOLForm(nullptr, TFormBorderStyle::Single), FRooms(rooms), lvList(new TVqListView(ClientArea())),
      pnlNoticeNoData(new QLabel(QStringLiteral("등록된 알림이 없습니다."), ClientArea())),
      btnReadAll(
          NewColorButton(ClientArea(), "btnReadAll", QStringLiteral("모두읽음"), ReadAllColor, Qt::white))
{
    // Closing destroys the window with its rows and paging state; the next ShowNoticeList starts
    // again from the first page.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("새로운 알림"));
    lvList->setObjectName(QStringLiteral("lvList"));
    lvList->SetRowPainter(DrawNoticeItem);
    SetListScrollLook(*lvList);
    pnlNoticeNoData->setObjectName(QStringLiteral("pnlNoticeNoData"));
    pnlNoticeNoData->setAlignment(Qt::AlignCenter);
    pnlNoticeNoData->setFont(KoreanFont(13));
    pnlNoticeNoData->setAutoFillBackground(true);
    btnReadAll->setFixedHeight(ReadAllButtonHeight);
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lvList, 1);
    layout->addWidget(btnReadAll);
    ClientArea()->setMinimumSize(DesignClientWidth, DesignClientHeight);
    adjustSize();
    if (mainWindow)
        resize(width(), mainWindow->height());

    // Mouse up: QTreeWidget reports a click at the release.
    connect(lvList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { RowClicked(item); });
    connect(btnReadAll, &TVqButton::OnClick, this, [this] { RequestRead(QString()); });

    // There are no rows yet, so the no-data panel shows until the first page arrives.
    UpdateEmptyState();
    RequestPage();
    TVqJson count;
    count.Put("userId", FRooms.UserID());
    if (FRooms.Hooks().SendCommand)
        FRooms.Hooks().SendCommand(PTG_IMS_CHATROOM, PTC_IMS_CHATROOM_ALARM_COUNT, count.ToUtf8());
}

void TfmNoticeList::OnPacket(const TZOLPacket& packet)
{
    TZOLForm::OnPacket(packet);
    if (packet.PTC() == PTC_IMS_CHAT_ALARM_LIST)
        ListAnswer(packet);
    else if (packet.PTC() == PTC_IMS_CHAT_ALARM_READ)
        ReadAnswer(packet);
}

// A click on the "더보기" row removes that row and asks for the next page; ListAnswer adds a new one
// below the rows it receives.
void TfmNoticeList::RowClicked(QTreeWidgetItem* item)
{
    if (!item)
        return;
    if (ListRowTag(*item) == nrtMore) {
        delete item;
        RequestPage();
        return;
    }
    const TItemNotice* notice = NoticeOf(*item);
    if (!notice)
        return;
    // Both ids are copied out first, because the notice belongs to the row and must not be used
    // once the row is deleted.
    const QString chatId = notice->KeyID();
    const QString roomId = NoticeLinkedRoom(*notice);
    // Gone at once, without waiting for the server.
    delete item;
    UpdateEmptyState();
    if (!roomId.isEmpty())
        OpenChatRoom(roomId, false);
    RequestRead(chatId);
}

void TfmNoticeList::resizeEvent(QResizeEvent* event)
{
    TZOLForm::resizeEvent(event);
    // The panel is in no layout, so it has to be moved over the list by hand whenever the window
    // changes size.
    pnlNoticeNoData->setGeometry(lvList->geometry());
}

void TfmNoticeList::RequestPage()
{
    TVqJson params;
    // Without a smallest number so far, "cId" goes out empty, which asks for the first page.
    params.Put("userId", FRooms.UserID())
        .Put("roomId", FRoomId)
        .Put("cId", FLastCid ? QString::number(*FLastCid) : QString());
    if (FRooms.Hooks().SendCommand)
        FRooms.Hooks().SendCommand(PTG_IMS_CHAT, PTC_IMS_CHAT_ALARM_LIST, params.ToUtf8());
}

// An empty chat id marks every notification read.
void TfmNoticeList::RequestRead(const QString& chatId)
{
    TVqJson params;
    params.Put("userId", FRooms.UserID()).Put("roomId", FRoomId);
    // The key is left out rather than sent empty. ReadAnswer draws the same line: an answer with
    // "chatId" is about one notification, one without it is about all.
    if (!chatId.isEmpty())
        params.Put("chatId", chatId);
    if (FRooms.Hooks().SendCommand)
        FRooms.Hooks().SendCommand(PTG_IMS_CHAT, PTC_IMS_CHAT_ALARM_READ, params.ToUtf8());
}

void TfmNoticeList::ListAnswer(const TZOLPacket& packet)
{
    if (packet.Json().GetString("result") != u"success") {
        Toast::MakeText(QStringLiteral("알림목록을 불러올 수 없습니다."), this, LoadErrorToastMs);
        return;
    }
    const TJsonValue* elements = packet.JsonParamArray();
    // An answer with no elements adds no "더보기" row either, so paging ends there.
    if (packet.Json().GetInt("count", 0) > 0 && elements) {
        lvList->BeginUpdate();
        for (const TJsonValue& element : elements->GetArray()) {
            lvList->addTopLevelItem(NewNoticeRow(element));
            // Keeps the smallest number seen. For the numbers 120, 118 and 119 it goes from unset
            // to 120, then 118, and stays there; the next request sends "118".
            const qint64 cId = NoticeCid(element);
            if (cId < FLastCid.value_or(std::numeric_limits<qint64>::max()))
                FLastCid = cId;
        }
        lvList->addTopLevelItem(NewMoreRow());
        SortRows();
        lvList->EndUpdate();
    }
    // The first room id received is kept, and later requests carry it.
    if (FRoomId.isEmpty())
        FRoomId = packet.Json().GetString("roomId");
    UpdateEmptyState();
}

void TfmNoticeList::ReadAnswer(const TZOLPacket& packet)
{
    if (packet.Json().GetString("result") != u"success")
        return;
    const TJsonValue* params = packet.JsonParam();
    // The row itself went in RowClicked; the alarm count drops only now, when the server confirms.
    if (params && JsonFindMember(*params, "chatId")) {
        FRooms.SetAlarmCount(FRooms.AlarmCount() - 1);
        return;
    }
    lvList->clear();
    UpdateEmptyState();
    FRooms.SetAlarmCount(0);
}

void TfmNoticeList::SortRows()
{
    // Taking a row out hands its ownership to this method, so each one must go back into the list.
    // The stable sort keeps rows with equal dates in their present order.
    std::vector<QTreeWidgetItem*> rows;
    while (lvList->topLevelItemCount() > 0)
        rows.push_back(lvList->takeTopLevelItem(0));
    std::stable_sort(rows.begin(), rows.end(), [](const QTreeWidgetItem* left, const QTreeWidgetItem* right) {
        return NoticeRowBefore(*left, *right);
    });
    for (QTreeWidgetItem* row : rows)
        lvList->addTopLevelItem(row);
}

void TfmNoticeList::UpdateEmptyState()
{
    // The "더보기" row counts as a row here too.
    const bool empty = lvList->topLevelItemCount() == 0;
    pnlNoticeNoData->setGeometry(lvList->geometry());
    pnlNoticeNoData->setVisible(empty);
    pnlNoticeNoData->raise();
    btnReadAll->setEnabled(!empty);
}

TfmNoticeList* ShowNoticeList(TChatRoomHandler& rooms, QWidget* mainWindow)
{
    if (!GNoticeList)
        GNoticeList = new TfmNoticeList(rooms, mainWindow);
    GNoticeList->ShowOwner(mainWindow, fdRight);
    return GNoticeList;
}

// Never makes a window: null before the first ShowNoticeList and after the window has been
// destroyed.
TfmNoticeList* NoticeList()
{
    return GNoticeList;
}
