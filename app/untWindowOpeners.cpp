/*
 * Opens chats for a room, a list of users or a stock, either in the one embedded frame or in a
 * separate window. An opener gathers the current state, passes it to a Decide function without
 * side effects, and then carries out the returned action through the chat view services. The frame
 * is shared through ChatFrame, SetChatFrame and FreeChatFrame, so a frame pointer read earlier
 * must not be used once the frame is freed. Without a room handler the openers do nothing. User
 * lists are moved into the view that takes them, so anything needed from a list is read first.
 */
#include "untWindowOpeners.h"

#include "VqList.h"
#include "ZOLPacketCodes.h"
#include "untChatRoomHandler.h"
#include "untChatView.h"
#include "untChatViewServices.h"
#include "untMasterManager.h"
#include "untToast.h"
#include "untTypes.h"
#include "untVqJSON.h"
#include "untZOLForm.h"

#include <QUuid>
#include <QWidget>

namespace {

constexpr int UploadRefusalMs = 1000;
constexpr qint32 StockRoomType = 8;

// Nothing is queued for later: the toast asks the user to choose the room again once the upload is
// done.
void refuseWhileUploading()
{
    Toast::MakeText(QStringLiteral("파일업로드 완료 후 대화방을 선택해주세요."), MainForm(), UploadRefusalMs);
}

// Visible, in front, restored when minimised, and the foreground window.
void activate(IChatView& view)
{
    QWidget* widget = view.Widget();
    // Only the minimised bit is cleared, so a maximised window stays maximised.
    widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    widget->show();
    widget->raise();
    widget->activateWindow();
}

// In front of the other windows, but the user's focus stays where it is.
void bringUpWithoutActivation(IChatView& view)
{
    QWidget* widget = view.Widget();
    if (widget->isMinimized()) {
        // The attribute is set just around this show and cleared after it; left on, later calls to
        // show would not activate the window either.
        widget->setAttribute(Qt::WA_ShowWithoutActivating);
        widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
        widget->show();
        widget->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    widget->raise();
}

IChatView* showNewFrame(IChatView* frame)
{
    // The frame is registered before it is shown. A null from the factory is registered too and
    // handed back, so callers must check the result.
    SetChatFrame(frame);
    if (frame)
        frame->Widget()->show();
    return frame;
}

IChatView* newWindowFromUsers(const TChatRoomHandler& rooms, std::unique_ptr<TVqStringList> users)
{
    IChatView* window = rooms.ChatViews().Factory.CreateChatWindowFromUsers(std::move(users));
    if (window)
        window->Widget()->show();
    return window;
}

// The key of the only entry. Empty for no users or several, which callers take to mean that there
// is no one-to-one partner.
QString singleUserId(const TVqStringList& users)
{
    return users.Count() == 1 ? users.GetData(0)->Key() : QString();
}

TOpenUsersState usersState(const TChatRoomHandler& rooms, const TVqStringList& users)
{
    const QString userId = singleUserId(users);
    const IChatView* frame = ChatFrame();
    TOpenUsersState state;
    state.TileMode = rooms.ChatViews().Tile.IsTileMode();
    state.UserCount = users.Count();
    state.HasOneToOneRoom = !rooms.FindChatRoomIDFromUserID(userId).isEmpty();
    // The empty id is ruled out first, as it would otherwise match a chat window whose invited
    // user text is empty.
    state.WindowForUser = !userId.isEmpty() && FindChatWindowForUsers(userId);
    state.FrameExists = frame != nullptr;
    state.FrameUploading = frame && frame->GetIsFileUploading();
    return state;
}

const char Base62Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

} // namespace

// The first branch covers the embedded view, the last line a window of its own. FreeFrame and
// ShowTileNotice are separate from the action, and the caller applies them before it.
TOpenRoomDecision DecideOpenChatRoom(const TOpenRoomState& state)
{
    if (state.TileMode && !state.SeparateWindow) {
        if (state.WindowRegistered)
            return {TOpenRoomAction::ShowWindowBesideTile, state.FrameExists, true};
        // Another room must not take the view while it uploads; the same room may.
        if (state.FrameExists && state.FrameUploading && !state.FrameShowsRoom)
            return {TOpenRoomAction::RefuseWhileUploading, false, false};
        return {TOpenRoomAction::ShowInFrame, false, false};
    }
    // A room must not stay in the frame while it opens in a window. With the room in the frame and
    // tile mode on, the result is ShowInWindow with both flags true; with another room in the
    // frame, both are false and the frame stays.
    return {TOpenRoomAction::ShowInWindow, state.FrameShowsRoom, state.FrameShowsRoom && state.TileMode};
}

// The order of the tests is the priority: an existing one-to-one room wins over an open window,
// and that over the frame. In tile mode, one user with neither room nor window gives NewFrame
// without a frame and FrameTakesUsers with an idle one; three users give ReplaceFrame.
TOpenUsersAction DecideOpenChatWithUsers(const TOpenUsersState& state)
{
    if (!state.TileMode)
        return DecideOpenChatWindowWithUsers(state);
    if (state.UserCount == 1 && state.HasOneToOneRoom)
        return TOpenUsersAction::OpenRoom;
    if (state.UserCount != 1)
        return TOpenUsersAction::ReplaceFrame;
    if (state.WindowForUser)
        return TOpenUsersAction::BringUpWindowBesideTile;
    if (!state.FrameExists)
        return TOpenUsersAction::NewFrame;
    return state.FrameUploading ? TOpenUsersAction::RefuseWhileUploading : TOpenUsersAction::FrameTakesUsers;
}

TOpenUsersAction DecideOpenChatWindowWithUsers(const TOpenUsersState& state)
{
    if (state.UserCount == 1 && state.HasOneToOneRoom)
        return TOpenUsersAction::OpenRoom;
    if (state.UserCount == 1 && state.WindowForUser)
        return TOpenUsersAction::BringUpWindow;
    // Reached also for an empty list or several users, since both reuse tests need exactly one.
    return TOpenUsersAction::NewWindow;
}

bool OpensAsRoom(bool rowExists, qint32 roomType, bool entered)
{
    // An unentered room of type 1 opens, an unentered one of type 2 does not. Callers without a
    // row may pass any type, as rowExists is tested first.
    return rowExists && ((roomType != 2 && roomType != 3) || entered);
}

IChatView* OpenChatRoom(const QString& roomId, bool separateWindow)
{
    TChatRoomHandler* rooms = ChatRoomHandler();
    if (!rooms)
        return nullptr;
    const TChatViewServices& views = rooms->ChatViews();
    IChatView* window = rooms->FindChatWindow(roomId);
    IChatView* frame = ChatFrame();
    // The fields are filled by position, so their order must match TOpenRoomState. The frame tests
    // short-circuit when there is no frame.
    const TOpenRoomDecision decision =
        DecideOpenChatRoom({views.Tile.IsTileMode(), separateWindow, window != nullptr, frame != nullptr,
                            frame && frame->RoomID() == roomId, frame && frame->GetIsFileUploading()});
    // The local frame pointer is stale after this. That does no harm, because only ShowInFrame
    // uses it and that decision never asks to free the frame.
    if (decision.FreeFrame)
        FreeChatFrame();
    if (decision.ShowTileNotice)
        views.Tile.ShowTileNotice(roomId);
    switch (decision.Action) {
    case TOpenRoomAction::ShowWindowBesideTile:
        activate(*window);
        return window;
    case TOpenRoomAction::RefuseWhileUploading:
        refuseWhileUploading();
        return nullptr;
    case TOpenRoomAction::ShowInFrame:
        views.Tile.HideTileNotice();
        // An existing frame is reused and merely given the new room; one is created only when
        // there is none.
        if (!frame && !(frame = showNewFrame(views.Factory.CreateChatFrame())))
            return nullptr;
        frame->Widget()->show();
        frame->SetRoomID(roomId);
        views.Tile.BringMainWindowToFront();
        return frame;
    case TOpenRoomAction::ShowInWindow:
        rooms->GetChatHandler(roomId);
        // A window already registered for the room is reused, so the factory runs only when the
        // lookup found none.
        if (!window)
            window = views.Factory.CreateChatWindow(roomId);
        if (window)
            activate(*window);
        return window;
    }
    return nullptr;
}

// The match is on the whole text, so for several ids their order and separators count. Forms that
// are gone or are not chat views give a null cast and are skipped.
IChatView* FindChatWindowForUsers(const QString& userIds)
{
    const auto forms = ZOLFormList().Snapshot();
    for (const QPointer<TZOLForm>& form : forms) {
        auto* window = dynamic_cast<IChatView*>(form.data());
        if (window && window->GetInviteUserIDs() == userIds)
            return window;
    }
    return nullptr;
}

std::unique_ptr<TVqStringList> OneUserList(const QString& key, const QString& userName)
{
    auto users = std::make_unique<TVqStringList>();
    users->Add(key).SetValues(QStringLiteral("username"), userName);
    return users;
}

void OpenChatWithUsers(std::unique_ptr<TVqStringList> users)
{
    TChatRoomHandler* rooms = ChatRoomHandler();
    if (!rooms || !users)
        return;
    const TChatViewServices& views = rooms->ChatViews();
    // Taken before the list is moved away, as the cases below still need it.
    const QString userId = singleUserId(*users);
    switch (DecideOpenChatWithUsers(usersState(*rooms, *users))) {
    case TOpenUsersAction::OpenRoom:
        OpenChatRoom(rooms->FindChatRoomIDFromUserID(userId), false);
        return;
    case TOpenUsersAction::BringUpWindowBesideTile: {
        // Not null here: the decision was reached only because the same search with the same id
        // had just found a window.
        IChatView* window = FindChatWindowForUsers(userId);
        FreeChatFrame();
        views.Tile.ShowTileNotice(window->RoomID());
        bringUpWithoutActivation(*window);
        return;
    }
    case TOpenUsersAction::BringUpWindow:
        bringUpWithoutActivation(*FindChatWindowForUsers(userId));
        return;
    case TOpenUsersAction::FrameTakesUsers:
        ChatFrame()->SetChatUserList(std::move(users));
        return;
    case TOpenUsersAction::RefuseWhileUploading:
        refuseWhileUploading();
        return;
    case TOpenUsersAction::ReplaceFrame:
        FreeChatFrame();
        [[fallthrough]];
    case TOpenUsersAction::NewFrame:
        // Shared by both cases: ReplaceFrame differs only in freeing the old frame first.
        showNewFrame(views.Factory.CreateChatFrameFromUsers(std::move(users)));
        return;
    case TOpenUsersAction::NewWindow:
        newWindowFromUsers(*rooms, std::move(users));
        return;
    }
}

void OpenChatWindowWithUsers(std::unique_ptr<TVqStringList> users)
{
    TChatRoomHandler* rooms = ChatRoomHandler();
    if (!rooms || !users)
        return;
    const QString userId = singleUserId(*users);
    switch (DecideOpenChatWindowWithUsers(usersState(*rooms, *users))) {
    case TOpenUsersAction::OpenRoom:
        OpenChatRoom(rooms->FindChatRoomIDFromUserID(userId), true);
        return;
    case TOpenUsersAction::BringUpWindow:
        bringUpWithoutActivation(*FindChatWindowForUsers(userId));
        return;
    // Only NewWindow arrives here, as the window decision returns just three actions.
    default:
        newWindowFromUsers(*rooms, std::move(users));
        return;
    }
}

void OpenRoomOrProfile(const QString& roomId)
{
    const TChatRoomHandler* rooms = ChatRoomHandler();
    if (!rooms)
        return;
    const IRoomListView* list = rooms->RoomListView();
    const TVqListItemEx* row = list ? list->FindChatRoomItem(roomId) : nullptr;
    // A row whose data is not a chat room counts as no row and leads to the profile card.
    const auto* room = row ? dynamic_cast<const TItemChatRoom*>(row->ItemData()) : nullptr;
    if (OpensAsRoom(room != nullptr, room ? room->RoomType() : 0, room && room->Entered()))
        OpenChatRoom(roomId, false);
    else if (IChatNoticeWindows& windows = rooms->ChatViews().NoticeWindows; windows.IsBuilt())
        windows.ShowRoomProfile(roomId);
}

// An existing one-to-one room is opened in its own window, otherwise a new window is made for the
// users. The text is dropped if no view results.
void ForwardMessageToUsers(std::unique_ptr<TVqStringList> users, const QString& text)
{
    TChatRoomHandler* rooms = ChatRoomHandler();
    if (!rooms || !users)
        return;
    const QString roomId = rooms->FindChatRoomIDFromUserID(singleUserId(*users));
    IChatView* window =
        roomId.isEmpty() ? newWindowFromUsers(*rooms, std::move(users)) : OpenChatRoom(roomId, true);
    if (window)
        window->ForwardMessage(text);
}

void OpenStockChatRoom(const QString& stockCode, const QString& stockName)
{
    TChatRoomHandler* rooms = ChatRoomHandler();
    if (!rooms)
        return;
    const QString roomId = QStringLiteral("STC_") + stockCode;
    // The flag is kept as text, so anything but "1" counts as not entered and leads to the request
    // below.
    if (rooms->CheckChatRoom(roomId) && rooms->List().GetValues(roomId, u"entered") == u"1") {
        OpenChatRoom(roomId, false);
        return;
    }
    const TChatRoomHooks& hooks = rooms->Hooks();
    // Without the send hook the request is silently dropped.
    if (!hooks.SendCommand)
        return;
    const QString userId = rooms->UserID();
    TVqJson params;
    // The user's own id goes out both as the user and as the invited user.
    params.Put("userId", userId)
        .Put("roomId", stockCode)
        .Put("inviteUser", userId)
        .Put("roomUserName", hooks.MyUserName ? hooks.MyUserName() : QString())
        .Put("roomName", stockName)
        .Put("roomType", StockRoomType);
    hooks.SendCommand(PTG_IMS_CHATROOM, PTC_IMS_CHATROOM_ENTER, params.ToUtf8());
}

void OpenPendingStockRoom(const QString& stockCode)
{
    const TVqStringItem* stock =
        TStockMasterManager::GetInstance().StockCodeList().GetItem(stockCode.trimmed());
    if (!stockCode.isEmpty() && stock)
        OpenStockChatRoom(stockCode, stock->GetValues(u"name"));
}

// Call once per registry: a lambda connection cannot be recognised as a duplicate, so a second
// call would open each entered room twice. With the registry as context, the connection ends with
// it.
void ConnectOpeners(TChatRoomHandler& rooms)
{
    QObject::connect(&rooms, &TChatRoomHandler::RoomEntered, &rooms,
                     [](const QString& roomId) { OpenChatRoom(roomId, false); });
}

// Repeated division by 62 yields the lowest digit first, hence the prepend. The value 61 gives "z"
// and 62 gives "10". There is no padding, so the length varies, up to 22 characters.
QString ChatIdFromGuid(const QUuid& guid)
{
    const QByteArray bytes = guid.toRfc4122();
    unsigned __int128 number = 0;
    // The cast to unsigned keeps a byte of 0x80 or more from being sign-extended over the bits
    // already gathered.
    for (const char byte : bytes)
        number = (number << 8) | static_cast<quint8>(byte);
    // The loop below would produce an empty id for zero.
    if (number == 0)
        return guid.toString(QUuid::WithoutBraces).toLower();
    QString digits;
    while (number != 0) {
        digits.prepend(QLatin1Char(Base62Digits[static_cast<int>(number % 62)]));
        number /= 62;
    }
    return digits;
}

QString NewChatId()
{
    return ChatIdFromGuid(QUuid::createUuid());
}
