/*
 * Turns the registry's room entries into rows of a tree list, flat or under kind headers, and
 * keeps single rows current between full builds. An entry is read once into views, copied into the
 * row's own record, and sorted and painted from that record. The tree owns the rows and headers,
 * while the id map and the header slots hold plain pointers to them, so whatever deletes an item
 * must clear its pointer too. Pins come from the stored anchors, not from the entries.
 */
#include "untRoomList.h"

#include "VqList.h"
#include "VqUtils.h"
#include "untListPainting.h"
#include "untProperties.h"
#include "untTypes.h"
#include "untVqJSON.h"
#include "untVqListView.h"
#include "untZOLForm.h"

#include <QLabel>
#include <QLayout>
#include <QScopeGuard>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The entry attributes a row reads.
enum TField
{
    fRoomId,
    fRoomType,
    fRoomName,
    fTitle,
    fEntered,
    fChnlType,
    fRuid,
    fRoomRegDate,
    fRoomProfileImage,
    fRoomShortid,
    fLastMsgId,
    fLastMsgDate,
    fUnread,
    fOwnerId,
    fUseNoti,
    fUseAction,
    fDestUserid,
    fUsercount,
    fUserCountOpenType,
    fRoomMember,
    // Stays last so that it equals the number of attributes and sizes both arrays.
    FieldCount
};

// Indexed by TField, so the order must match the enum exactly; two names swapped here would
// silently swap two attributes in every row.
const std::array<QLatin1String, FieldCount> FieldNames{QLatin1String("roomId"),
                                                       QLatin1String("room_type"),
                                                       QLatin1String("room_name"),
                                                       QLatin1String("title"),
                                                       QLatin1String("entered"),
                                                       QLatin1String("chnl_type"),
                                                       QLatin1String("ruid"),
                                                       QLatin1String("room_reg_date"),
                                                       QLatin1String("room_profile_image"),
                                                       QLatin1String("roomShortid"),
                                                       QLatin1String("last_msg_id"),
                                                       QLatin1String("last_msg_date"),
                                                       QLatin1String("unread"),
                                                       QLatin1String("ownerId"),
                                                       QLatin1String("useNoti"),
                                                       QLatin1String("useAction"),
                                                       QLatin1String("dest_userid"),
                                                       QLatin1String("usercount"),
                                                       QLatin1String("userCountOpenType"),
                                                       QLatin1String("roomMember")};

// The attributes of one entry read in a single pass over its lines (each name
// looked up by itself would walk them again); views into the entry, valid
// while it is unchanged. Names match as the entry's own look-up does, case
// ignored; the length, the "=" after it and the first letter rule out most
// lines before a full comparison.
class TEntryFields
{
public:
    explicit TEntryFields(const TVqStringItem& entry)
    {
        for (const QString& line : entry.Items().Lines()) {
            if (line.isEmpty())
                continue;
            const char16_t first = foldAscii(line.front().unicode());
            for (int field = 0; field < FieldCount; ++field) {
                const QLatin1String name = FieldNames[field];
                // The size test comes first because it makes the at() call valid. A filled view
                // has a non-null data pointer, so a repeated name keeps its first value. For
                // "usercount=3" the "=" stands at index 9, which fits "usercount" but not
                // "unread", and the value view begins at index 10.
                if (line.size() > name.size() && line.at(name.size()) == u'=' &&
                    first == foldAscii(name.front().unicode()) && !FValues[field].data() &&
                    sameName(QStringView(line).left(name.size()), name)) {
                    FValues[field] = QStringView(line).mid(name.size() + 1);
                    break;
                }
            }
        }
    }

    QStringView Value(TField field) const { return FValues[field]; }
    QString Text(TField field) const { return FValues[field].toString(); }
    qint32 Int(TField field, qint32 defaultValue) const { return StrToIntDef(FValues[field], defaultValue); }
    // A room of type 3 shows only when "entered" is exactly "1"; an entry without that attribute
    // is hidden as well.
    bool Hidden() const { return Int(fRoomType, 0) == 3 && Value(fEntered) != u"1"; }
    // Searches the entry's raw room name and last message, case-sensitively. An alias that the
    // directory supplies for the displayed title is not searched.
    bool Matches(const QString& filter) const
    {
        return filter.isEmpty() || Value(fRoomName).contains(filter) || Value(fTitle).contains(filter);
    }
    TRoomListTag HeaderTag() const
    {
        return RoomHeaderTag(Int(fRoomType, 0), Value(fChnlType), Value(fRoomId));
    }

private:
    // Only A to Z change, for example "R" (82) to "r" (114); any other character is compared as it
    // is.
    static char16_t foldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }
    // Names come as the server spells them; folding every letter costs more than the rest of the pass.
    static bool sameName(QStringView name, QLatin1String field)
    {
        return name == field || name.compare(field, Qt::CaseInsensitive) == 0;
    }

    std::array<QStringView, FieldCount> FValues{};
};

// Null for a null item, a kind header or any row without a room record, which lets callers walk
// mixed children and skip what is not a room.
TItemChatRoom* chatRoomOf(const QTreeWidgetItem* item)
{
    const auto* row = dynamic_cast<const TVqListItemEx*>(item);
    return row ? dynamic_cast<TItemChatRoom*>(row->ItemData()) : nullptr;
}

// Every field of the entry but the pins and the blink state, which the row keeps.
void fillRow(TVqListItemEx& row, TItemChatRoom& room, const TEntryFields& fields,
             const TUserDirectory& directory, const QString& myUserId)
{
    const qint32 roomType = fields.Int(fRoomType, 0);
    const QString roomName = fields.Text(fRoomName);
    // For type 4 the record's destination becomes the signed-in user, but the title below is still
    // worked out from the entry's own "dest_userid".
    const QString destUserId = roomType == 4 ? myUserId : fields.Text(fDestUserid);
    room.SetRoomIndex(fields.Int(fRuid, 0));
    room.SetRoomID(fields.Text(fRoomId));
    room.SetRoomTitle(RoomDisplayTitle(roomType, roomName, fields.Text(fDestUserid), directory));
    room.SetRoomType(roomType);
    room.SetRoomRegTime(fields.Text(fRoomRegDate));
    room.SetRoomProfileImage(fields.Text(fRoomProfileImage));
    room.SetRoomShortID(fields.Text(fRoomShortid));
    room.SetLastMessage(fields.Text(fTitle));
    room.SetLastChatID(fields.Text(fLastMsgId));
    room.SetLastTime(fields.Text(fLastMsgDate));
    room.SetUnreadCount(fields.Int(fUnread, 0));
    room.SetOwnerUserID(fields.Text(fOwnerId));
    // Notification and action settings default to 1, so an entry that lacks them counts as
    // switched on.
    room.SetUseNoti(fields.Int(fUseNoti, 1));
    room.SetUseAction(fields.Int(fUseAction, 1));
    room.SetDestUserID(destUserId);
    room.SetEntered(fields.Value(fEntered) == u"1");
    room.SetUserCount(fields.Int(fUsercount, 0));
    room.SetUserCountOpenType(fields.Int(fUserCountOpenType, 1) == 1);
    room.SetRoomMember(GetRoomMemberIds(fields.Text(fRoomMember), myUserId));
    row.SetTag2(roomType == 3 ? 0 : 1);
    // The cell holds the raw room name, while the title with a possible alias lives in the record.
    // An unchanged name is not written again.
    if (row.text(0) != roomName)
        row.setText(0, roomName);
}

std::unique_ptr<TVqListItemEx> newRoomRow(const TEntryFields& fields, const TUserDirectory& directory,
                                          const QString& myUserId)
{
    // The row has no record until SetItemData, so fillRow gets the two separately; chatRoomOf on
    // this row would return null before that. The caller owns the row until a tree item takes it.
    auto row = std::make_unique<TVqListItemEx>(static_cast<int>(rltRoom));
    row->setData(0, RowTagRole, int(rltRoom));
    auto room = std::make_unique<TItemChatRoom>();
    fillRow(*row, *room, fields, directory, myUserId);
    row->SetItemData(std::move(room));
    row->setSizeHint(0, QSize(0, RoomRowHeight));
    return row;
}

// Maps room id to anchor id, so a build looks up each room's pin directly instead of walking the
// anchors per room. If an id occurs twice, the later anchor wins.
QHash<QString, QString> pinsOf(const TStringListEx& anchors)
{
    QHash<QString, QString> pins;
    pins.reserve(anchors.Count());
    for (int index = 0; index < anchors.Count(); ++index)
        pins.insert(anchors.Names(index), anchors.ValueFromIndex(index));
    return pins;
}

// Accepts 1 to 8 and guards the indexing of the header slots; 0 and the room tag 20 fall outside.
// A new header tag must keep this range unbroken, with the highest one sizing the arrays.
bool isHeaderTag(int tag)
{
    return tag >= rltPlusId && tag <= rltGroupNote;
}

} // namespace

// The room type decides alone except for 2 and 3, where the channel type is asked first and the id
// prefix only afterwards. Type 2 with no channel type and an id beginning with "STOCK" gives the
// stock header, but the same id with "PER" gives the personal one. Unknown types fall under
// general chat.
TRoomListTag RoomHeaderTag(qint32 roomType, QStringView chnlType, QStringView roomId)
{
    switch (roomType) {
    case 5:
        return rltPlusId;
    case 9:
        return rltChatbot;
    case 6:
        return rltGroupNote;
    case 8:
        return rltStockChannel;
    case 2:
    case 3:
        if (chnlType == u"PER")
            return rltPersonalChannel;
        if (chnlType == u"SPL")
            return rltExpertChannel;
        if (chnlType == u"ORG")
            return rltInstitutionChannel;
        return roomId.startsWith(u"STOCK") ? rltStockChannel : rltGeneralChat;
    default:
        return rltGeneralChat;
    }
}

QString RoomHeaderCaption(int tag)
{
    switch (tag) {
    case rltPlusId:
        return QStringLiteral("Plus ID");
    case rltChatbot:
        return QStringLiteral("챗봇");
    case rltPersonalChannel:
        return QStringLiteral("개인 채널");
    case rltExpertChannel:
        return QStringLiteral("전문가 채널");
    case rltInstitutionChannel:
        return QStringLiteral("기관 채널");
    case rltStockChannel:
        return QStringLiteral("종목 채널");
    case rltGeneralChat:
        return QStringLiteral("일반 채팅");
    case rltGroupNote:
        return QStringLiteral("그룹쪽지");
    default:
        return {};
    }
}

// Uses the same title routine as the rows, so a title asked for from an entry agrees with the one
// in the list.
QString GetRoomTitle(const TVqStringItem& entry, const TUserDirectory& directory)
{
    return RoomDisplayTitle(entry.GetInt(u"room_type", 0), entry.GetValues(u"room_name"),
                            entry.GetValues(u"dest_userid"), directory);
}

// 99 gives "99" and 100 gives "99+". Zero and negative counts give an empty text, which is what
// hides the badge.
QString ChatUnreadCaption(qint32 count)
{
    if (count <= 0)
        return {};
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

// ---- list ----

TRoomList::TRoomList(QWidget& parent, TChatRoomHandler& rooms, TUserDirectory directory)
    : lvChatRoomList(new TVqListView(&parent)), FRooms(rooms), FDirectory(std::move(directory))
{
    // Makes this object a child of its own list widget, so destroying the widget destroys it too.
    setParent(lvChatRoomList);
    lvChatRoomList->setObjectName(QStringLiteral("lvChatRoomList"));
    if (parent.layout())
        parent.layout()->addWidget(lvChatRoomList);
    FRooms.SetRoomListView(this);
}

// The registry may be gone already when the main window frees its widgets.
TRoomList::~TRoomList()
{
    // Only the address of the registry is compared at first; the reference is used only once the
    // current registry proves to be the same object. A view registered in the meantime is left in
    // place.
    if (ChatRoomHandler() == &FRooms && FRooms.RoomListView() == this)
        FRooms.SetRoomListView(nullptr);
}

// Unlike the overload with a filter, this does not ask the registry to rebuild its row order.
void TRoomList::BuildChatRoomList()
{
    Build(QString());
}

void TRoomList::BuildChatRoomList(const QString& filter)
{
    Build(filter);
    FRooms.RebuildRowOrder();
}

// The rows are made and sorted apart from the tree and join it in one batch per
// parent, so the tree sees one insertion per header instead of one per room.
void TRoomList::Build(const QString& filter)
{
    lvChatRoomList->BeginUpdate();
    // Runs however the build ends, so BeginUpdate is always matched. Headers are expanded here
    // because by then they have their children and the empty ones have been dropped.
    const auto finish = qScopeGuard([this] {
        for (TVqListItemEx* header : FHeaders) {
            if (header)
                header->setExpanded(true);
        }
        lvChatRoomList->EndUpdate();
        ShowChatUnreadCount(-1);
    });
    // The blink handler, the id map and the header slots refer to items that clear() deletes, so
    // they are emptied first.
    FBlinking.Clear();
    FRows.clear();
    FHeaders.fill(nullptr);
    lvChatRoomList->clear();

    const TChatListMode mode = Properties().Data.Main.ChatListMode;
    const bool byKind = mode == tclmType;
    if (byKind)
        BuildRoomHeaders();
    const QHash<QString, QString> pins = pinsOf(GetRoomAnchors());
    const QString& myUserId = FRooms.UserID();

    // Index 0 holds the top-level rows, 1 to 8 the rows of each kind header.
    std::array<std::vector<std::unique_ptr<TVqListItemEx>>, rltGroupNote + 1> parents;
    const TVqStringList& list = FRooms.List();
    for (int index = 0; index < list.Count(); ++index) {
        const TEntryFields fields(*list.GetData(index));
        if (!fields.Matches(filter) || fields.Hidden())
            continue;
        std::unique_ptr<TVqListItemEx> row = newRoomRow(fields, FDirectory, myUserId);
        TItemChatRoom& room = *chatRoomOf(row.get());
        const auto pin = pins.constFind(room.RoomID());
        // The pin is set before the sort below, because the sort compares these records.
        room.SetAnchor(pin != pins.constEnd());
        room.SetAnchorID(pin != pins.constEnd() ? pin.value() : QString());
        // By kind, a room of type 9 lands at index 2; in the other modes every row goes to index
        // 0.
        parents[byKind ? fields.HeaderTag() : 0].push_back(std::move(row));
    }

    for (int tag = 0; tag <= rltGroupNote; ++tag) {
        std::vector<std::unique_ptr<TVqListItemEx>>& rows = parents[tag];
        std::sort(rows.begin(), rows.end(), [mode](const auto& left, const auto& right) {
            return TChatRoomOrder::RowLess(mode, *chatRoomOf(left.get()), *chatRoomOf(right.get()));
        });
        QList<QTreeWidgetItem*> items;
        items.reserve(qsizetype(rows.size()));
        for (const auto& row : rows)
            items.append(row.get());
        // The tree takes the items here, and the unique pointers give them up just below. The last
        // branch meets only empty groups: by kind all eight headers exist, and otherwise only
        // index 0 is filled.
        if (tag == 0)
            lvChatRoomList->addTopLevelItems(items);
        else if (FHeaders[tag])
            FHeaders[tag]->addChildren(items);
        else
            continue;
        for (auto& row : rows) {
            TVqListItemEx* added = row.release();
            // If two entries share a room id, both rows stay in the tree and the map points to the
            // one inserted last.
            FRows.insert(chatRoomOf(added)->RoomID(), added);
        }
    }

    for (TVqListItemEx*& header : FHeaders) {
        if (header && header->childCount() == 0) {
            // Deleting a tree item also takes it out of the tree. The slot must become null with
            // it, since later code treats a filled slot as a header that is present.
            delete header;
            header = nullptr;
        }
    }
}

void TRoomList::BuildRoomHeaders()
{
    // The order of this list does not matter, as each header finds its own place: the chatbot
    // header is made last here but goes in right after Plus ID.
    for (const int tag : {rltPlusId, rltPersonalChannel, rltExpertChannel, rltInstitutionChannel,
                          rltStockChannel, rltGeneralChat, rltGroupNote, rltChatbot})
        GetOrAddRoomHeader(tag, RoomHeaderCaption(tag));
}

// Counts the filled slots below the tag. With headers 1, 3 and 6 present, tag 5 gets index 2,
// between 3 and 6. This holds only while the headers are the only top-level rows.
int TRoomList::TopLevelHeaderIndex(int tag) const
{
    return int(std::count_if(FHeaders.begin() + 1, FHeaders.begin() + tag,
                             [](const TVqListItemEx* header) { return header != nullptr; }));
}

// Headers stand in the order of their tags, which is their sort id.
TVqListItemEx* TRoomList::GetOrAddRoomHeader(int tag, const QString& caption)
{
    if (!isHeaderTag(tag))
        return nullptr;
    if (FHeaders[tag])
        return FHeaders[tag];
    auto* header = new TVqListItemEx(tag);
    header->setData(0, RowTagRole, tag);
    header->setText(0, caption);
    header->setSizeHint(0, QSize(0, RoomHeaderHeight));
    header->setForeground(0, QColor(0x66, 0x66, 0x66));
    header->setBackground(0, Qt::white);
    auto group = std::make_unique<TItemGroup>();
    group->SetSortID(tag);
    header->SetItemData(std::move(group));
    // The stock rooms' header leads to the list of every stock room.
    if (tag == rltStockChannel && FStockRoomList)
        header->AddButton(QStringLiteral("more_stockchat"), QStringLiteral("더보기"));
    lvChatRoomList->insertTopLevelItem(TopLevelHeaderIndex(tag), header);
    FHeaders[tag] = header;
    return header;
}

TVqListItemEx* TRoomList::FindRoomHeader(int tag) const
{
    return isHeaderTag(tag) ? FHeaders[tag] : nullptr;
}

// Null when the registry has no such entry. A new row is appended at the end of its parent without
// sorting; putting it in its place is left to a later move.
TVqListItemEx* TRoomList::UpdateChatRoomItem(const QString& roomId)
{
    const TVqStringItem* entry = FRooms.RoomEntry(roomId);
    if (!entry)
        return nullptr;
    lvChatRoomList->BeginUpdate();
    const auto finish = qScopeGuard([this] { lvChatRoomList->EndUpdate(); });
    const TEntryFields fields(*entry);
    // A row that exists is refilled where it stands, so its position and pin survive.
    if (TVqListItemEx* row = FindChatRoomItem(roomId)) {
        if (TItemChatRoom* room = chatRoomOf(row))
            fillRow(*row, *room, fields, FDirectory, FRooms.UserID());
        return row;
    }
    std::unique_ptr<TVqListItemEx> row = newRoomRow(fields, FDirectory, FRooms.UserID());
    TVqListItemEx* added = row.get();
    if (Properties().Data.Main.ChatListMode == tclmType) {
        const TRoomListTag tag = fields.HeaderTag();
        // Never null, because RoomHeaderTag gives only tags from 1 to 8. The header may have been
        // dropped while empty, in which case it is made again here.
        TVqListItemEx* header = GetOrAddRoomHeader(tag, RoomHeaderCaption(tag));
        header->addChild(row.release());
        header->setExpanded(true);
    } else {
        lvChatRoomList->addTopLevelItem(row.release());
    }
    FRows.insert(roomId, added);
    return added;
}

// Null for an id without a row.
TVqListItemEx* TRoomList::FindChatRoomItem(const QString& roomId) const
{
    return FRows.value(roomId);
}

void TRoomList::DeleteChatRoomItem(TVqListItemEx& row, bool dropEmptyHeader)
{
    // The blink handler and the map must let go of the row while it is still alive, and its parent
    // has to be read before the delete. The caller's reference is dead afterwards.
    FBlinking.Remove(&row);
    if (const TItemChatRoom* room = chatRoomOf(&row)) {
        const auto found = FRows.constFind(room->RoomID());
        // With two rows of one id the map may point to the other row, whose entry must stay.
        if (found != FRows.constEnd() && found.value() == &row)
            FRows.erase(found);
    }
    auto* header = dynamic_cast<TVqListItemEx*>(row.parent());
    delete &row;
    // The deleted row has already left its parent, so the count covers only the remaining rooms. A
    // top-level row has no header and ends here.
    if (!dropEmptyHeader || !header || header->childCount() > 0)
        return;
    if (isHeaderTag(header->type()) && FHeaders[header->type()] == header)
        FHeaders[header->type()] = nullptr;
    delete header;
}

// Taking a row out of the tree drops its selection; a moved row keeps it.
void TRoomList::MoveChatRoomItem(TVqListItemEx& row, TVqListItemEx* before)
{
    const bool selected = row.isSelected();
    const bool current = lvChatRoomList->currentItem() == &row;
    QTreeWidgetItem* parent = row.parent() ? row.parent() : lvChatRoomList->invisibleRootItem();
    parent->takeChild(parent->indexOfChild(&row));
    // Looked up after the row is taken out, because that shifts the later siblings. Moving A
    // before C in A, B, C finds C at 1 and gives B, A, C; the earlier index 2 would have put A
    // last. A null or foreign "before" appends the row.
    const int at = before ? parent->indexOfChild(before) : -1;
    parent->insertChild(at < 0 ? parent->childCount() : at, &row);
    // NoUpdate moves only the current item; selection is restored separately, so a row that was
    // current but not selected stays that way.
    if (current)
        lvChatRoomList->setCurrentItem(&row, 0, QItemSelectionModel::NoUpdate);
    if (selected)
        row.setSelected(true);
}

void TRoomList::RepaintChatRoomList()
{
    // Changes to a row's record do not notify the tree, so the visible area is asked to paint
    // again.
    lvChatRoomList->viewport()->update();
}

// The badge keeps its right edge where the tab bar placed it as its text widens.
void TRoomList::ShowChatUnreadCount(qint32 count)
{
    // The total is 64 bits wide and is capped at the largest 32-bit value before narrowing, so it
    // cannot turn negative and hide the badge.
    if (count == -1)
        count = qint32(std::min<qint64>(FRooms.TotalUnreadCount(), std::numeric_limits<qint32>::max()));
    if (!FBadge)
        return;
    const QString caption = ChatUnreadCaption(count);
    if (caption.isEmpty()) {
        FBadge->hide();
        return;
    }
    if (FBadge->text() != caption) {
        // A badge at x 40 with width 20 ends at 60; if the new text makes it 26 wide, it moves to
        // x 34 and still ends at 60.
        const int right = FBadge->x() + FBadge->width();
        FBadge->setText(caption);
        FBadge->adjustSize();
        FBadge->move(right - FBadge->width(), FBadge->y());
    }
    FBadge->show();
}

void TRoomList::PinChatRoomItem(TVqListItemEx& row, bool pin)
{
    TItemChatRoom* room = chatRoomOf(&row);
    if (!room)
        return;
    // The stored pin is changed first and yields the anchor id for the record. Both fields must be
    // set before the search below, which compares this record with its siblings.
    room->SetAnchorID(SetRoomAnchor(room->RoomID(), pin));
    room->SetAnchor(pin);
    const TChatListMode mode = Properties().Data.Main.ChatListMode;
    QTreeWidgetItem* parent = row.parent() ? row.parent() : lvChatRoomList->invisibleRootItem();
    TVqListItemEx* before = nullptr;
    // Finds the first sibling that this room should precede, relying on the others being in order
    // already. Headers carry no room record and are passed over; if nothing is found, the row goes
    // to the end.
    for (int index = 0; index < parent->childCount() && !before; ++index) {
        QTreeWidgetItem* sibling = parent->child(index);
        const TItemChatRoom* other = chatRoomOf(sibling);
        if (sibling != &row && other && TChatRoomOrder::RowLess(mode, *room, *other))
            before = static_cast<TVqListItemEx*>(sibling);
    }
    MoveChatRoomItem(row, before);
    // The registry's order is rebuilt only after the move, so that it reflects the new position.
    FRooms.RebuildRowOrder();
    RepaintChatRoomList();
}

// One card at a time; the one open may be asking, so it goes once the event loop is back.
void TRoomList::ShowRoomProfile(const QString& roomId, bool isShortId)
{
    // The guarded pointer is null when the card has already been destroyed. An open card is closed
    // even if no factory is set or the factory then returns none.
    if (FRoomProfile) {
        FRoomProfile->hide();
        FRoomProfile->deleteLater();
        FRoomProfile = nullptr;
    }
    if (!FRoomProfileFactory)
        return;
    FRoomProfile = FRoomProfileFactory(FRooms.UserID(), roomId, isShortId);
    if (FRoomProfile) {
        if (isShortId)
            FRoomProfile->ShowOwner(nullptr, fdCenter);
        else
            FRoomProfile->ShowOwner(lvChatRoomList->window(), fdLeft);
    }
}
