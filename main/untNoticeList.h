#pragma once

#include "untZOLForm.h"

#include <QString>

#include <optional>

class QLabel;
class QTreeWidgetItem;
class TChatRoomHandler;
class TVqButton;
class TVqListView;

// The user's notifications ("새로운 알림"), page by page from the messaging
// server: a click marks one read (and opens the room it links to), "모두읽음"
// marks all read, the "더보기" row asks for the page before the oldest one seen.
class TfmNoticeList : public TZOLForm
{
    Q_OBJECT

public:
    static constexpr int DesignClientWidth = 297;
    static constexpr int DesignClientHeight = 471;
    static constexpr int LoadErrorToastMs = 1000;

    // Asks for the first page at once. The height follows the main window's.
    TfmNoticeList(TChatRoomHandler& rooms, QWidget* mainWindow);

    void OnPacket(const TZOLPacket& packet) override;

    TVqListView& List() const { return *lvList; }
    TVqButton& ReadAllButton() const { return *btnReadAll; }
    QLabel& NoDataPanel() const { return *pnlNoticeNoData; }
    const QString& RoomId() const { return FRoomId; }
    // The smallest notification sequence number received so far.
    std::optional<qint64> LastCid() const { return FLastCid; }
    // What the mouse release on a row does.
    void RowClicked(QTreeWidgetItem* item);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void RequestPage();
    void RequestRead(const QString& chatId);
    void ListAnswer(const TZOLPacket& packet);
    void ReadAnswer(const TZOLPacket& packet);
    void SortRows();
    void UpdateEmptyState();

    TChatRoomHandler& FRooms;
    TVqListView* lvList;
    QLabel* pnlNoticeNoData;
    TVqButton* btnReadAll;
    QString FRoomId;
    std::optional<qint64> FLastCid;
};

// The one notice list, beside the main window; made on first use.
TfmNoticeList* ShowNoticeList(TChatRoomHandler& rooms, QWidget* mainWindow);
TfmNoticeList* NoticeList();
