/*
 * Shows a floating list of a chat room's members, narrows it to the typed fragment and hands the
 * chosen member back to the chat view. SetChatForm has to come first, since the room id and type
 * it copies decide where members come from. SetSearchStr then starts a short timer, whose timeout
 * fills the member cache from the local store or by a server request. BuildRows filters and sorts
 * that cache into rows and shows or hides the window by their number. Closing drops the
 * program-wide pointer at once, while the object itself is freed later.
 */
#include "untTagUserList.h"

#include "untTypes.h"

#include "VqGDIUtil.h"
#include "ZOLPacketCodes.h"
#include "untChatHandler.h"
#include "untChatRoomHandler.h"
#include "untListPictures.h"
#include "untSingleWindow.h"
#include "untUiFonts.h"
#include "untVqJSON.h"
#include "untVqLogger.h"
#include "untZOLPacket.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCollator>
#include <QGuiApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

using TTheTagUserList = TSingleWindow<TfmTagUserList>;

constexpr quint32 FormColor = 11908533; // 0x00BBGGRR
constexpr QRgb RowFill = qRgb(0xFF, 0xFF, 0xFF);
constexpr QRgb SelectedFill = qRgb(0xEE, 0xEE, 0xEE);
constexpr QRgb HoverFill = qRgb(0xF5, 0xF5, 0xF5);
constexpr QRgb NameText = qRgb(0x33, 0x33, 0x33);
constexpr int FormWidth = 250;
constexpr int PhotoLeft = 10;
constexpr int PhotoSize = 42;
constexpr int OwnIconLeft = 60;
constexpr int NameLeft = 65;
constexpr int NameRightMargin = 10;
constexpr int CaretLineGap = 20;
constexpr int Mask42 = 3;
constexpr int DefaultProfile42 = 1;
constexpr int OwnRowIcon = 7;

// Channel rooms and rooms of type 7 ask the server for their members.
bool isServerListedRoom(qint32 roomType)
{
    return roomType == 2 || roomType == 3 || roomType == 7;
}

// Ids of the system's own accounts are never offered.
bool isHiddenUser(const QString& userId)
{
    return userId.startsWith(u'$');
}

const QFont& nameFont()
{
    // Built at the first call and then shared by every row painted.
    static const QFont font = KoreanFont(13, true); // 10 pt at 96 dots per inch
    return font;
}

TTagUserItem& rowOf(TCBListItem& item)
{
    // The cast holds because the constructor sets TTagUserItem as the list's item class.
    return static_cast<TTagUserItem&>(item);
}

} // namespace

TfmTagUserList* TagUserList()
{
    return TTheTagUserList::Instance();
}

TfmTagUserList::TfmTagUserList(QWidget* owner) : TZOLForm(owner, TFormBorderStyle::None)
{
    TTheTagUserList::Set(this);
    setWindowTitle(QStringLiteral("참여자 리스트"));
    // Together with WA_ShowWithoutActivating this leaves the keyboard focus in the chat input, so
    // that typing goes on narrowing the list.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("TfmTagUserList { background: %1; border: none; }")
                      .arg(QColor::fromRgb(ColorToARGB(FormColor)).name()));
    resize(FormWidth, MaxHeight);

    FList = new TCBListControl(ClientArea());
    FList->setObjectName(QStringLiteral("lstUser"));
    FList->SetItemClass(TCBListControl::ItemClassOf<TTagUserItem>());
    FList->SetStopUpdate(true);
    // With its size hint ignored, the list cannot keep ShowRows from shrinking the window to a
    // single row.
    FList->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The scroll bar's strip stays blank while the rows fit.
    QPalette palette = FList->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(RowFill));
    FList->setPalette(palette);
    FList->SetOnItemDraw([this](TCBListItem& item, QPainter& canvas) { DrawRow(item, canvas); });
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FList);

    // One left click only moves the highlight; a double click picks the member and closes.
    connect(FList, &TCBListControl::OnMouseDown, this, [this](TCBListItem* item, Qt::MouseButton button) {
        if (item && button == Qt::LeftButton)
            SelectRow(item);
    });
    connect(FList, &TCBListControl::OnMouseDblClick, this, [this](TCBListItem* item, Qt::MouseButton button) {
        if (item && button == Qt::LeftButton)
            PickRow(item);
    });
    // DrawRow takes the hover fill from the row's mouse status, so entering and leaving must each
    // repaint the row.
    connect(FList, &TCBListControl::OnMouseEnter, this, [](TCBListItem* item) { item->Invalidate(); });
    connect(FList, &TCBListControl::OnMouseLeave, this, [](TCBListItem* item) { item->Invalidate(); });
    // Once the user clicked into the picker, the keys reach its list directly.
    connect(FList, &TCBListControl::OnKeyDown, this, [this](int key) { KeyDown(key); });

    // Every start() begins the delay anew, so letters typed less than 100 ms apart lead to one
    // search, for the last text.
    FSearchTimer.setSingleShot(true);
    FSearchTimer.setInterval(SearchDelayMs);
    connect(&FSearchTimer, &QTimer::timeout, this, &TfmTagUserList::SearchTimerTimer);

    // Installed on the application, the filter sees presses in all of the program's windows. Qt
    // removes it when the picker is destroyed.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            close();
    });
}

TfmTagUserList::~TfmTagUserList()
{
    // closeEvent may have cleared the pointer long before this runs, and a newer picker may hold
    // it by now; that one must stay registered.
    if (TagUserList() == this)
        TTheTagUserList::Set(nullptr);
}

void TfmTagUserList::SetChatForm(ITagUserChatForm* chatForm)
{
    // Id and type are copied and do not follow the view if its room changes, whereas owner,
    // directory and monitor are asked of the view when needed. Without a view the type is -1.
    FChatForm = chatForm;
    FRoomID = chatForm ? chatForm->RoomID() : QString();
    FRoomType = chatForm ? chatForm->RoomType() : -1;
}

QRect TfmTagUserList::WorkArea() const
{
    QWidget* view = FChatForm ? FChatForm->Widget() : nullptr;
    QScreen* screen = view ? view->screen() : QGuiApplication::primaryScreen();
    // The empty rectangle for no screen is not valid, which makes SetLeft and SetTop skip their
    // fitting.
    return screen ? screen->availableGeometry() : QRect();
}

void TfmTagUserList::SetLeft(int left)
{
    const QRect area = WorkArea();
    // With a work area 1920 wide from 0 and a picker 250 wide, left 1800 would end at 2050, so the
    // picker goes to 1550. The edge is x plus width because QRect::right() lies one pixel short of
    // it.
    const bool beyondRight = area.isValid() && left + width() > area.x() + area.width();
    move(beyondRight ? left - width() : left, y());
}

void TfmTagUserList::SetTop(int top)
{
    // The wanted top is kept, not the one finally used, so that ShowRows can decide anew between
    // below and above once the height changes.
    FTop = top;
    const QRect area = WorkArea();
    const bool belowBottom = area.isValid() && top + height() > area.y() + area.height();
    // In a work area ending at 1040, top 900 with height 277 would reach 1177, so the picker moves
    // up to 603, clear of the caret's line.
    move(x(), belowBottom ? top - height() - CaretLineGap : top);
}

void TfmTagUserList::SetSearchStr(const QString& value)
{
    const QString text = value.startsWith(u'@') ? value.mid(1) : value;
    // An unchanged fragment needs no new search. An empty one is let through, because FSearchStr
    // starts out empty and a bare "@" must still open the list.
    if (text == FSearchStr && !text.isEmpty())
        return;
    FSearchStr = text;
    FSearchTimer.start();
}

void TfmTagUserList::SearchTimerTimer()
{
    FSearchTimer.stop();
    // An empty cache means no members were obtained yet, so each further search tries the source
    // again until some arrive.
    if (!FMemberCache.isEmpty()) {
        BuildRows();
        return;
    }
    if (!isServerListedRoom(FRoomType)) {
        FillFromStore();
        BuildRows();
        return;
    }
    // No rows are built here; MembersAnswer does that when the reply comes, using the search text
    // of that moment.
    RequestMembers();
}

void TfmTagUserList::FillFromStore()
{
    TChatRoomHandler* rooms = ChatRoomHandler();
    if (!rooms || FRoomID.isEmpty())
        return;
    try {
        const TChatHandler* store = rooms->GetChatHandler(FRoomID);
        const TVqStringList& members = store->UserList();
        for (int index = 0; index < members.Count(); ++index) {
            const TVqStringItem& member = *members.GetData(index);
            if (!isHiddenUser(member.Key()))
                AddMember(member.Key(), store->GetUserName(member.Key()), member.GetValues(u"STAFF"));
        }
    } catch (const std::exception& error) {
        // Members added before the failure stay in the cache, and the caller still builds rows
        // from them.
        Logger().e(QStringLiteral("TfmTagUserList members of ") + FRoomID, error);
    }
}

void TfmTagUserList::RequestMembers()
{
    TChatRoomHandler* rooms = ChatRoomHandler();
    if (!rooms || !rooms->Hooks().SendCommand)
        return;
    rooms->Hooks().SendCommand(PTG_IMS_CHATROOM, PTC_IMS_CHATROOM_USERLIST,
                               TVqJson().Put("userId", rooms->UserID()).Put("roomId", FRoomID).ToUtf8());
}

void TfmTagUserList::OnPacket(const TZOLPacket& packet)
{
    if (packet.PTC() == PTC_IMS_CHATROOM_USERLIST)
        MembersAnswer(packet);
    else if (packet.PTC() == PTC_IMS_CHATROOM_USEROUT)
        MemberKicked(packet);
}

void TfmTagUserList::MembersAnswer(const TZOLPacket& packet)
{
    // Replies for other rooms may pass through here as well; taking one would offer people who are
    // not in this room.
    if (!packet.IsSuccess() || JsonObjectValue(packet.Json().JSON(), "roomId") != FRoomID)
        return;
    // The reply replaces the whole cache. A successful one without a member array therefore leaves
    // no rows, and the picker hides.
    FMemberCache.clear();
    if (const TJsonValue* members = packet.JsonParamArray()) {
        for (const TJsonValue& member : members->GetArray()) {
            const QString userId = JsonObjectValue(&member, "userId");
            if (!isHiddenUser(userId))
                AddMember(userId, JsonObjectValue(&member, "userName"), JsonObjectValue(&member, "staff"));
        }
    }
    BuildRows();
}

void TfmTagUserList::MemberKicked(const TZOLPacket& packet)
{
    if (!packet.IsSuccess() || packet.GetJsonParamValues("roomId") != FRoomID)
        return;
    const QString userId = packet.GetJsonParamValues("userOutId");
    // A later fragment must not bring the member back.
    FMemberCache.remove(userId);
    // A member the current filter leaves out has no row, and removing the cache entry was enough.
    TTagUserItem* row = FindRow(userId);
    if (!row)
        return;
    FList->Items().DeleteItem(row);
    // If the deleted row was the highlighted one, the first row takes over so that Enter still has
    // something to pick.
    if (!FList->SelectItem())
        SelectRow(FList->Items().First());
    // Only a visible picker is resized; ShowRows would otherwise pop up one that is hidden.
    if (isVisible())
        ShowRows(FList->Items().Count());
}

void TfmTagUserList::AddMember(const QString& userId, const QString& userName, const QString& staff)
{
    // A user id that comes twice keeps the later name and staff mark.
    FMemberCache.insert(userId, TMember{userName, staff});
}

void TfmTagUserList::BuildRows()
{
    struct TCandidate
    {
        QString UserID;
        // Points into FMemberCache, which must not change until the rows are filled.
        const TMember* Member;
        int Mark;
    };
    std::vector<TCandidate> candidates;
    if (!FRoomID.isEmpty()) {
        const QLocale locale;
        // Both sides are lowered by the user's locale and the text may stand anywhere in the name:
        // "im" finds "Kim". The alias is not searched, even though the row may show it.
        const QString search = locale.toLower(FSearchStr);
        const QString myUserId = MyUserID();
        for (auto member = FMemberCache.cbegin(); member != FMemberCache.cend(); ++member) {
            const QString& userName = member->UserName;
            if (isHiddenUser(member.key()) || userName.trimmed().isEmpty())
                continue;
            if (!search.isEmpty() && !locale.toLower(userName).contains(search))
                continue;
            candidates.push_back({member.key(), &*member, member.key() == myUserId ? 0 : 1});
        }
    }
    // The order of the room side dialogs' user rows: own row first, then by
    // name and by id, case ignored.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(candidates.begin(), candidates.end(),
              [&collator](const TCandidate& left, const TCandidate& right) {
                  if (left.Mark != right.Mark)
                      return left.Mark < right.Mark;
                  if (const int byName = collator.compare(left.Member->UserName, right.Member->UserName))
                      return byName < 0;
                  return collator.compare(left.UserID, right.UserID) < 0;
              });

    // Fetched once for the whole fill. Without a directory the rows get no alias and DrawRow shows
    // the caption.
    const TUserDirectory directory = FChatForm ? FChatForm->Directory() : TUserDirectory();
    FList->BeginUpdate();
    FList->Clear();
    for (const TCandidate& candidate : candidates) {
        TTagUserItem& row = rowOf(*FList->Items().Add());
        row.SetVHeight(RowHeight);
        row.SetCaption(candidate.Member->UserName);
        row.SetMark(candidate.Mark);
        TItemUser& user = row.User();
        user.SetUserID(candidate.UserID);
        user.SetUserName(candidate.Member->UserName);
        user.SetIsStaff(candidate.Member->Staff == u"1");
        if (directory)
            user.SetAlias(GetRoomUserDisplayName(FRoomType, candidate.UserID, QString(), directory));
    }
    FList->EndUpdate();
    FList->ScrollTop();
    // The best-placed match is highlighted after each search, so Enter can pick it straight away;
    // with no rows this clears the highlight.
    SelectRow(FList->Items().First());
    ShowRows(FList->Items().Count());
}

void TfmTagUserList::ShowRows(int count)
{
    if (count <= 0) {
        // Hidden, not closed: the next fragment may match again and bring the picker back.
        hide();
        return;
    }
    // Three rows give 167 pixels. Five give exactly the maximum of 277, and from six on the list
    // scrolls.
    resize(width(), std::min(RowHeight * count + 2, MaxHeight));
    // The list takes its new height now, so a key pressed at once pages by it.
    layout()->activate();
    // Has to follow the resize, as the choice between below and above depends on the new height. A
    // picker above the caret would otherwise drift away from its line as the rows grow fewer.
    SetTop(FTop);
    setVisible(true);
    raise();
}

void TfmTagUserList::SelectRow(TCBListItem* item)
{
    // The list's selected item and the row's own selected flag are set separately. DrawRow reads
    // the flag, so the old row's must be cleared first.
    FList->ClearSelection();
    FList->SetSelectItem(item);
    if (!item)
        return;
    item->SetSelected(true);
}

void TfmTagUserList::MoveSelection(int step)
{
    TCBListItems& items = FList->Items();
    if (items.IsEmpty())
        return;
    const int current = items.IndexOf(FList->SelectItem());
    // Without a highlight any key goes to the first row. Steps stop at the ends: with 8 rows, a
    // page of 5 from index 6 lands on index 7.
    const int target = current < 0 ? 0 : std::clamp(current + step, 0, items.Count() - 1);
    SelectRow(items.Items(target));
    FList->MakeVisibleItem(items.Items(target));
}

void TfmTagUserList::KeyDown(int key)
{
    // At the full height of 277 a page is 5 rows; the lower limit of 1 keeps the page keys working
    // in a list shorter than a row.
    const int page = std::max(1, FList->ClientHeight() / RowHeight);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        PickRow(FList->SelectItem());
        // PickRow does nothing without a highlighted row, so this is what ends the picker then.
        close();
        break;
    case Qt::Key_Up:
        MoveSelection(-1);
        break;
    case Qt::Key_Down:
        MoveSelection(1);
        break;
    case Qt::Key_PageUp:
        MoveSelection(-page);
        break;
    case Qt::Key_PageDown:
        MoveSelection(page);
        break;
    default:
        break;
    }
}

void TfmTagUserList::PickRow(TCBListItem* item)
{
    if (!item)
        return;
    const TTagUserItem& row = rowOf(*item);
    // Id and name are copied before the view is called, so they do not depend on the row still
    // being there.
    const QString userId = row.User().UserID();
    // The mention gets the member's name, not the alias the row may be showing.
    const QString userName = row.Caption();
    if (FChatForm)
        FChatForm->AddUserTag(userId, userName);
    close();
}

TTagUserItem* TfmTagUserList::FindRow(const QString& userId) const
{
    for (TCBListItem* item = FList->Items().First(); item; item = item->NextItem()) {
        if (rowOf(*item).User().UserID() == userId)
            return &rowOf(*item);
    }
    // Null also stands for a member whom the current filter leaves out, not just for a stranger to
    // the room.
    return nullptr;
}

void TfmTagUserList::DrawRow(TCBListItem& item, QPainter& canvas)
{
    const TTagUserItem& row = rowOf(item);
    const QRect rect(0, 0, item.VWidth(), item.VHeight());
    QRgb fill = RowFill;
    // Selection wins over hover, so the highlighted row keeps its colour under the mouse.
    if (item.Selected())
        fill = SelectedFill;
    else if (item.MouseStatus() == msEnter)
        fill = HoverFill;
    canvas.fillRect(rect, QColor::fromRgb(fill));

    // A row 55 high leaves 6 pixels above the 42 pixel photo.
    const QPoint photoAt(PhotoLeft, (rect.height() - PhotoSize) / 2);
    DrawPhotoOrDefault(canvas, photoAt, CachedPhoto(row.User().UserID(), FRoomID), Mask42, DefaultProfile42);

    int nameLeft = NameLeft;
    if (row.User().UserID() == MyUserID()) {
        const QImage icon = GetIconImage(OwnRowIcon);
        canvas.drawImage(OwnIconLeft, (rect.height() - icon.height()) / 2, icon);
        // The own row's name starts 5 pixels after the icon, however wide that is.
        nameLeft = OwnIconLeft + icon.width() + 5;
    }

    QString name = row.User().Alias().isEmpty() ? row.Caption() : row.User().Alias();
    if (IsChannelRoomType(FRoomType)) {
        // The owner's mark comes first: an owner who is also staff shows only that one.
        if (FChatForm && row.User().UserID() == FChatForm->OwnerID())
            name.prepend(QStringLiteral("방장·"));
        else if (row.User().IsStaff())
            name.prepend(QStringLiteral("스탭·"));
    }
    canvas.setFont(nameFont());
    canvas.setPen(QColor::fromRgb(NameText));
    // In a very narrow list the width stops at 0 instead of turning negative.
    const QRect nameRect(nameLeft, 0, std::max(0, rect.width() - nameLeft - NameRightMargin), rect.height());
    // Measured with the canvas's font, so setFont must come before this.
    const QString shown = canvas.fontMetrics().elidedText(name, Qt::ElideRight, nameRect.width());
    canvas.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

QString TfmTagUserList::MyUserID() const
{
    const TChatRoomHandler* rooms = ChatRoomHandler();
    return rooms ? rooms->UserID() : QString();
}

bool TfmTagUserList::event(QEvent* event)
{
    // A picker that hides itself for want of matches loses the activation too.
    if (event->type() == QEvent::WindowDeactivate && !isHidden())
        close();
    return TZOLForm::event(event);
}

// A press anywhere else in the program ends the mention; the press itself is
// swallowed, as the user only meant to dismiss the picker.
bool TfmTagUserList::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // A closing picker still exists until Qt frees it and would go on swallowing presses without
    // the FClosing test.
    if (FClosing || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick))
        return false;
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    // Middle clicks and right double clicks pass through and leave the picker open.
    const bool dismissing =
        button == Qt::LeftButton || (type == QEvent::MouseButtonPress && button == Qt::RightButton);
    // Some window systems activate a window on show whatever it asks: the
    // picker is the user's window only once they clicked into it.
    if (!dismissing || (FClickedInto && isActiveWindow()))
        return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    // Qt hands a press to the native window first and to the widget under it afterwards, so both
    // have to be recognised as the picker's own. Once it is active, a press elsewhere deactivates
    // it and event() closes it.
    if (watched == windowHandle() || (widget && widget->window() == this)) {
        FClickedInto = true;
        activateWindow();
        return false;
    }
    close();
    return true;
}

void TfmTagUserList::closeEvent(QCloseEvent* event)
{
    TZOLForm::closeEvent(event);
    // A refused close leaves the picker registered and working.
    if (!event->isAccepted())
        return;
    // Freed later; the view must not find it again meanwhile.
    FClosing = true;
    // A search still waiting could otherwise show the window again before it is freed.
    FSearchTimer.stop();
    if (TagUserList() == this)
        TTheTagUserList::Set(nullptr);
}
