/*
 * Ties the chat cores to one view body, mostly by filling hook tables with lambdas, so that after
 * construction control arrives through hooks and signals. Changes in the history model come in as
 * row hooks and are mirrored in the list control, where the list index equals the model index. A
 * packet is offered to the composer first and then to the receiver, while typed text goes out
 * through the composer. Work that finishes later, such as a download or a picture, finds its row
 * again by chat id. The destructor cuts the list's ties to the core, because the list lives
 * longer.
 */
#include "untChatViewCore.h"

#include "VqButton.h"
#include "VqRichEditPlus.h"
#include "untCBListControl.h"
#include "untChatItem.h"
#include "untChatLayout.h"
#include "untChatLinkPreview.h"
#include "untChatRoomHandler.h"
#include "untChatRoomPicture.h"
#include "untChatRoomState.h"
#include "untChatWindowSettings.h"
#include "untListPictures.h"
#include "untMainHandler.h"
#include "untMasterManager.h"
#include "untSharedRoutines.h"

#include <QApplication>
#include <QClipboard>
#include <QObject>
#include <QTimer>

#include <iterator>

namespace {

// The nine offsets below at this interval make a shake last about 270 ms.
constexpr int ShakeStepMs = 30;

// The window steps left and right around where it stands, less each time, and
// ends where it started. A shake already running is left to finish.
void ShakeWindow(QWidget& window)
{
    // The named child timer is itself the mark of a running shake; once it is deleted, the next
    // shake can start.
    if (window.findChild<QTimer*>(QStringLiteral("shakeTimer"), Qt::FindDirectChildrenOnly))
        return;
    static constexpr int Offsets[] = {-8, 8, -6, 6, -4, 4, -2, 2, 0};
    auto* timer = new QTimer(&window);
    timer->setObjectName(QStringLiteral("shakeTimer"));
    timer->setInterval(ShakeStepMs);
    // Taken once, so each offset counts from the start and not from the last step: a window at x
    // 100 goes to 92, 108, 94 and so on, back to 100.
    const QPoint origin = window.pos();
    QObject::connect(timer, &QTimer::timeout, &window, [&window, timer, origin, step = 0]() mutable {
        window.move(origin + QPoint(Offsets[step], 0));
        // After the ninth move step is 9, the size of the table, so the timer stops before an
        // index past 8 could be read.
        if (++step < int(std::size(Offsets)))
            return;
        timer->stop();
        // The running lambda belongs to this timer's connection, so the timer may only go once
        // control is back in the event loop.
        timer->deleteLater();
    });
    timer->start();
}

} // namespace

// The members are built in the order the header declares them. FReceiver takes FHistory and
// FReadMarks, FSearch takes FHistory and FUpload takes FComposer, so these must stay declared
// after the cores they are given.
TChatViewCore::TChatViewCore(TChatRoomState& state, TChatRoomHandler& rooms, TChatViewBody& body,
                             QWidget* chatForm, std::function<void(const QString& text, int ms)> toast,
                             std::unique_ptr<IChatReadTimer> timer)
    : FState(state), FRooms(rooms), FBody(body), FHistory(state, rooms),
      FReadMarks(state, rooms, std::move(timer)), FReceiver(state, rooms, FHistory, FReadMarks),
      FComposer(state, rooms), FSearch(state, FHistory, body), FUpload(state, FComposer, &body),
      FDownload(state, body)
{
    // The program's hooks must be set before the core is built: the size limit is read once here,
    // and without a ServerConfig hook it is worked out from an empty string.
    const TChatRoomStateHooks& program = state.Hooks();
    body.SetMaxMsgSize(ReadMaxMsgSize(
        program.ServerConfig ? program.ServerConfig(QStringLiteral("max_msg_size")) : QString()));
    TChatRowContext& rows = body.RowContext();
    rows.MyUserID = rooms.UserID();
    // Asked through the state at each call, so a row sees the room type of that moment; the user
    // id above is set once.
    rows.RoomType = [&state] { return state.RoomType(); };
    rows.ServerConfig = state.Hooks().ServerConfig;
    body.ChatHandler = [&state] { return state.ChatHandler(); };
    rows.LinkTags = [] { return &DispatchData().ChatLinkList; };
    rows.Keywords = [] { return DispatchData().KeywordList; };
    rows.StockMatcher = [] { return &TStockMasterManager::GetInstance().Matcher(); };
    BindLinkPreviews(rows, FPainter.Context());
    WireList();
    WirePainter(state, rooms);

    TChatReceiverHooks& receiver = FReceiver.Hooks();
    receiver.Toast = toast;
    FSearch.Toast = toast;
    WireFiles(toast, chatForm);
    QObject::connect(body.btnShowSearchPanel, &TVqButton::OnClick, &FSearch,
                     &TChatSearch::btnShowSearchPanelClick);
    receiver.RelayoutList = [&body] { body.RequestListLayout(); };
    receiver.ShowChatEmpty = [&body] { body.ShowEmptyNotice(); };
    receiver.ShowLeader = [&body](const QString& caption) { body.ShowLeader(caption); };
    receiver.RefreshRoomPicture = [this](const QString& key) { ShowRoomPicture(key); };
    receiver.ShowFriendBar = [&body](bool visible) {
        body.pnlFriendAddMain->setVisible(visible);
        body.RequestListLayout();
    };
    // A message behind other windows makes the taskbar entry ask for attention.
    receiver.FlashTaskbar = [chatForm] {
        if (chatForm)
            QApplication::alert(chatForm->window());
    };
    // The window's deactivation switches the send button alone, so the input box tells.
    receiver.IsInputEnabled = [&body] { return body.edtChatText->isEnabled(); };
    receiver.DisableInput = [this] { SetInputEnabled(false); };
    receiver.EnableChatControl = [this] { SetInputEnabled(true); };

    // A shake shakes the window the view lies in; its toast carries the room's counter.
    receiver.Shake = [chatForm] {
        if (chatForm)
            ShakeWindow(*chatForm->window());
    };
    // The text "Hello" with the counter "3" shows as "Hello (3)", with no counter as "Hello". Both
    // values go into one arg call, so a "%2" inside the text is not taken for a placeholder.
    receiver.ShowShakeToast = [toast](const QString& counter, const QString& text, int ms) {
        if (toast)
            toast(counter.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, counter), ms);
    };
    WireNoticeWindows();

    QObject::connect(&body, &TChatViewBody::ChatTextSubmitted, [this](const QString& text) { Submit(text); });
    // The same table that was read as program above. The host supplies entries such as
    // ServerConfig and Directory; the view's own entries are added here and in WireNoticeWindows.
    TChatRoomStateHooks& hooks = state.Hooks();
    hooks.StartLoading = [&body] { body.StartLoading(); };
    hooks.StopLoading = [&body] { body.StopLoading(); };
    hooks.HasRows = [this] { return FHistory.HasAnsweredRows(); };
    hooks.ShowStoredRows = [this] { FHistory.LoadStoredRows(); };
    hooks.ShowRoomPicture = [this](const QString& key) { ShowRoomPicture(key); };

    TChatSendBufferHooks& buffer = FComposer.Buffer().Hooks();
    buffer.SetChatControlEnabled = [this](bool enabled) { SetInputEnabled(enabled); };
    buffer.ShowCreateFailure = [toast](const QString& message) {
        if (toast)
            toast(message, TChatHistoryReceiver::ToastMs);
    };
}

// Files go up from the attach button or a drop, come down to a row's saved
// file, and pictures come into the view's cache for the rows that show them.
void TChatViewCore::WireFiles(const std::function<void(const QString& text, int ms)>& toast,
                              QWidget* chatForm)
{
    TChatUploadHooks& upload = FUpload.Hooks();
    upload.Toast = toast;
    // The embedded view's dialogs belong to the main window it lies in.
    upload.DialogOwner = [chatForm] { return chatForm ? chatForm->window() : nullptr; };
    upload.ClearInput = [this] { FBody.edtChatText->clear(); };
    QObject::connect(FBody.btnAttachImage, &TVqButton::OnClick, &FUpload, &TChatUpload::AttachFiles);
    QObject::connect(&FBody, &TChatViewBody::FilesDropped, &FUpload, &TChatUpload::DropFiles);
    FReceiver.Hooks().UploadedFile = [this](const QString& chatId) { return FUpload.UploadedFile(chatId); };
    FDownload.Hooks().Toast = toast;
    // The path is stored by chat id and not by index, since rows may be inserted or removed while
    // a download runs.
    FDownload.Hooks().SavedFile = [this](const QString& chatId, const QString& path) {
        FHistory.SetSaveFile(chatId, path);
    };
    // The picture hooks look the row up at each call and keep no row pointer, so a picture that
    // arrives after its row has gone is simply not drawn.
    FPictures.RowLoaded = [this](const QString& chatId) { return RowOf(chatId) != nullptr; };
    FPictures.Repaint = [this](const QString& chatId) {
        if (TCBChatItem* row = RowOf(chatId))
            row->Invalidate();
    };
    FPictures.ForceInvalidate = [this](const QString& chatId) {
        if (TCBChatItem* row = RowOf(chatId))
            row->ForceInvalidate();
    };
}

// Counts on the list holding only TCBChatItem rows, as the cast is unchecked.
TCBChatItem* TChatViewCore::RowOf(const QString& chatId) const
{
    const int index = FHistory.IndexOfChatID(chatId);
    TCBListItems& rows = FBody.ChatListControl->Items();
    // The model can be ahead of the list while InsertRows is still filling it: with 50 model rows
    // and 10 list rows, index 30 gives null instead of a read past the end.
    return index >= 0 && index < rows.Count() ? static_cast<TCBChatItem*>(rows[index]) : nullptr;
}

// The list outlives the core inside its host's widget tree.
TChatViewCore::~TChatViewCore()
{
    FUpload.HideUploadProgress();
    // The core is no QObject and the lambdas were connected without a context object, so Qt does
    // not cut these connections when the core goes; the stored handles do.
    QObject::disconnect(FScrollTop);
    QObject::disconnect(FCopyKey);
    // The painter is a member and dies with the core, so the list must stop calling it for its
    // rows.
    FBody.ChatListControl->SetOnItemDraw(nullptr);
}

void TChatViewCore::WirePainter(TChatRoomState& state, TChatRoomHandler& rooms)
{
    // The context is filled before BindList at the end, so the first row drawn already finds its
    // colour, pictures and search hit.
    TChatPaintContext& paint = FPainter.Context();
    paint.Color = FBody.BackgroundColor().rgb();
    paint.Rooms = &rooms;
    paint.Directory = state.Hooks().Directory;
    paint.UserPhoto = &CachedPhoto;
    paint.ProfileImage = GetProfileImage(0);
    paint.ProfileMask = GetProfileMaskImage(0);
    paint.SearchHit = [this] { return FSearch.CurrentHit(); };
    FGifPlayback.Bind(paint);
    FPainter.BindList(*FBody.ChatListControl);
}

// The view's bars and toasts that the notice windows build, told which room they show.
void TChatViewCore::WireNoticeWindows()
{
    // Both helpers look up their value at each call, so a hook follows the state when its room id
    // changes. The hooks below capture them by value, because these locals are gone once the
    // method returns.
    const auto windows = [this]() -> IChatNoticeWindows& { return FRooms.ChatViews().NoticeWindows; };
    const auto room = [this] { return FState.RoomID(); };
    TChatReceiverHooks& receiver = FReceiver.Hooks();
    receiver.ShowBlockButton = [=](bool blocked) { windows().ShowBlockButton(room(), blocked); };
    receiver.ShowVoiceStatus = [=](const QString& attachment) {
        windows().ShowVoiceStatus(room(), attachment);
    };
    receiver.ShowVoiceCast = [=](bool casting, const QString& userId, const QString& device) {
        windows().ShowVoiceCast(room(), casting, userId, device);
    };
    receiver.ShowVoiceCount = [=](const QString& text) { windows().ShowVoiceCount(room(), text); };
    receiver.ShowGiftToast = [=](const QString& senderId, const QString& html, int ms) {
        windows().ShowGiftToast(room(), senderId, html, ms);
    };
    receiver.ShowNotice = [=](const TJsonValue* notice) { windows().ShowNotice(room(), notice); };
    receiver.ShowMemoCount = [=](const QString& count) { windows().ShowMemoCount(room(), count); };
    receiver.GiftUsers = [=] { return windows().GiftUsers(room()); };
    receiver.RefreshGiftUsers = [=] { windows().RefreshGiftUsers(room()); };
    TChatRoomStateHooks& state = FState.Hooks();
    state.ShowAlarmState = [=](const QString& useNoti) { windows().ShowAlarmState(room(), useNoti); };
    state.ShowRoomStatus = [=](const QString& roomStatus) { windows().ShowRoomStatus(room(), roomStatus); };
    state.RequestRoomPoint = [=] { windows().RequestRoomPoint(room()); };
    state.LoadMemoCount = [=] { windows().LoadMemoCount(room()); };
    FHistory.Hooks().ShowCurrentMessage = [=](const TChatCurrentMessage& message) {
        windows().ShowCurrentMessage(room(), message);
    };
}

void TChatViewCore::WireList()
{
    TCBListControl& list = *FBody.ChatListControl;
    TChatHistoryHooks& hooks = FHistory.Hooks();
    // The model must already hold the new rows when it reports them, as ShowRow reads each one
    // back by its index.
    hooks.RowsInserted = [this](int index, int count) { InsertRows(index, count); };
    hooks.RowsRemoved = [&list](int index, int count) {
        // Each deletion moves the later rows up by one, so the index stays the same: index 4 with
        // count 3 removes the former rows 4, 5 and 6.
        for (int row = 0; row < count; ++row)
            list.Items().Delete(index);
    };
    // The new content can change the row's height, so it is laid out again before it is repainted.
    hooks.RowChanged = [this, &list](int index) {
        TCBListItem& item = *list.Items()[index];
        ShowRow(item, index);
        item.Invalidate();
    };
    hooks.RowsReset = [this] { ResetRows(); };
    hooks.IsLastVisible = [&list] { return list.isLastVisible(); };
    hooks.ScrollBottom = [&list] {
        // Releases the hold that KeepPosition sets, before the list moves.
        list.SetStopUpdate(false);
        list.ScrollBottom();
    };
    hooks.KeepPosition = [&list] { list.SetStopUpdate(true); };
    FScrollTop = QObject::connect(&list, &TCBListControl::OnScrollTop, [this] { FHistory.OnScrollTop(); });
    // Ctrl+C copies the text selected in a row; with none the clipboard keeps what it holds.
    FCopyKey = QObject::connect(&list, &TCBListControl::OnKeyDown,
                                [&list](int key, Qt::KeyboardModifiers modifiers) {
                                    // The cast gives null when no row is selected, which the
                                    // condition tests before it asks for the text.
                                    const auto* row = dynamic_cast<const TCBChatItem*>(list.SelectItem());
                                    if (key == Qt::Key_C && modifiers.testFlag(Qt::ControlModifier) && row &&
                                        !row->SelectedText().isEmpty())
                                        QApplication::clipboard()->setText(row->SelectedText());
                                });
}

void TChatViewCore::InsertRows(int index, int count)
{
    TCBListItems& items = FBody.ChatListControl->Items();
    // Goes upwards so that each row lands at its model index: index 2 with count 2 fills rows 2
    // and 3, and the former row 2 ends up at 4.
    for (int row = index; row < index + count; ++row)
        ShowRow(*items.Insert(row), row);
}

void TChatViewCore::ResetRows()
{
    // The rows are rebuilt from the whole model; an empty model leaves the list empty.
    FBody.ChatListControl->Clear();
    InsertRows(0, FHistory.Count());
}

// The row shares the model's message and lays itself out for the list's width.
void TChatViewCore::ShowRow(TCBListItem& item, int index)
{
    auto& row = static_cast<TCBChatItem&>(item);
    const TChatHistoryRow& model = FHistory.Row(index);
    row.SetChatData(model.Data, FState.ChatHandler(), model.UnreadCount);
    // Must follow SetChatData, since the size depends on the content just set.
    row.CalcRect();
}

void TChatViewCore::OnBroadcastPacket(const TZOLPacket& packet)
{
    // True means the composer has dealt with the packet, and the receiver then never sees it.
    if (!FComposer.OnPacket(packet))
        FReceiver.OnPacket(packet);
}

void TChatViewCore::Submit(const QString& text)
{
    // When the composer does not take the text, the box keeps it and the list stays where it is.
    if (!FComposer.Send(text, FMentions.UserTags()))
        return;
    FBody.edtChatText->clear();
    // Sending overrides a kept reading position, so the hold is released before scrolling.
    FBody.ChatListControl->SetStopUpdate(false);
    FBody.ChatListControl->ScrollBottom();
}

void TChatViewCore::SetBackgroundColor(const QColor& color)
{
    // Set before the body's colour, so a repaint caused by the body already uses the new one.
    FPainter.Context().Color = color.rgb();
    FBody.SetBackgroundColor(color);
}

void TChatViewCore::ShowRoomPicture(const QString& key)
{
    TRoomPictureRequest request;
    request.RoomType = FState.RoomType();
    request.RoomID = FState.RoomID();
    request.Key = key;
    // For a room without an entry no member ids are passed on, and the picture is chosen from the
    // room's type, its id and the key alone.
    if (const TVqStringItem* entry = FRooms.RoomEntry(request.RoomID)) {
        request.HasEntry = true;
        request.MemberIds = GetRoomMemberIds(entry->GetValues(u"roomMember"), FRooms.UserID());
    }
    FBody.imgMoreMyProfile->SetPicture(ChatRoomPicture(request, CachedPhoto));
}

void TChatViewCore::SetInputEnabled(bool enabled)
{
    FBody.SetInputEnabled(enabled);
}
