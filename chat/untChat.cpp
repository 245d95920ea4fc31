/*
 * Builds the chat room window around the shared view body and connects it to the room's state, the
 * chat core and the window system. A factory constructs the window, which installs the hooks, then
 * binds the room, then loads the settings, since these come from the bound room's store. From then
 * on state changes repaint the header and controls, and activation governs the send button and the
 * read mark. The destructor writes placement, transparency and unsent text back to the store.
 */
#include "untChat.h"

#include "VqButton.h"
#include "VqRichEditPlus.h"
#include "untCBListControl.h"
#include "untChatHandler.h"
#include "untChatItem.h"
#include "untChatLayout.h"
#include "untChatRoomHandler.h"
#include "untChatViewCore.h"
#include "untChatViewServices.h"
#include "untChatWindowSettings.h"
#include "untToast.h"
#include "untUiFonts.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const QString DefaultCaption = QStringLiteral("채팅");

QRect monitorOf(const QWidget* widget)
{
    const QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    // With no screen at all the default window size at (0, 0) stands in, so placement still has a
    // rectangle to work with.
    return screen ? screen->geometry() : QRect(0, 0, ChatWindowWidth, ChatWindowHeight);
}

QList<QRect> monitors()
{
    QList<QRect> result;
    for (const QScreen* screen : QGuiApplication::screens())
        result << screen->geometry();
    return result;
}

} // namespace

TfmChat::TfmChat(TChatRoomHandler& rooms, const TChatRoomStateHooks& program, QWidget* owner)
    : TChatViewHost(TChatHost::Window, rooms, program, owner, TFormBorderStyle::Sizeable)
{
    setObjectName(QStringLiteral("TfmChat"));
    // Closing the window deletes it, and the destructor then saves the settings; a plain pointer
    // from a factory is not valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    LoadSkin(QStringLiteral("skin\\default\\chat.skin"));
    setWindowTitle(DefaultCaption);
    setFont(KoreanFont(12));
    setMinimumSize(ChatWindowMinWidth, ChatWindowMinHeight);
    InitChatView(rooms);
}

TfmChat* TfmChat::Create(TChatRoomHandler& rooms, const TChatRoomStateHooks& program, const QString& roomId,
                         QWidget* owner)
{
    auto* window = new TfmChat(rooms, program, owner);
    // The Changed hook is already installed by the constructor, so a change reported while the
    // room binds reaches ApplyRoomState.
    window->FState.Create(roomId);
    window->LoadWindowSettings();
    return window;
}

TfmChat* TfmChat::CreateFromUserList(TChatRoomHandler& rooms, const TChatRoomStateHooks& program,
                                     std::unique_ptr<TVqStringList> users, QWidget* owner)
{
    auto* window = new TfmChat(rooms, program, owner);
    // The window's state takes over the user list. Where it has no store yet, LoadWindowSettings
    // just applies the default placement.
    window->FState.CreateFromUserList(std::move(users));
    window->LoadWindowSettings();
    return window;
}

TfmChat::~TfmChat()
{
    // This must stay in the destructor's body: the state and the child widgets it reads are
    // destroyed only after the body ends.
    SaveWindowSettings();
}

void TfmChat::InitChatView(TChatRoomHandler& rooms)
{
    resize(ChatWindowWidth, ChatWindowHeight);
    FBody = new TChatViewBody(TChatHost::Window, ClientArea());
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FBody);
    FBody->pnlTopMain->installEventFilter(this);
    connect(FBody->sliderAlphaBT, &QSlider::valueChanged, this, &TfmChat::SetAlphaBlend);
    connect(FBody, &TChatViewBody::PasteImage, this, &TfmChat::PasteImage);

    TChatRoomStateHooks& hooks = FState.Hooks();
    hooks.Changed = [this] { ApplyRoomState(); };
    FCore = std::make_unique<TChatViewCore>(FState, rooms, *FBody, this, [this](const QString& text, int ms) {
        Toast::MakeText(text, this, ms);
    });
    BindMentionPicker();
    FCore->ReadMarks().SetIsActive([this] { return isActiveWindow() && !isMinimized(); });
    // The toast is not tied to this window, unlike the core's toasts above, because close() leads
    // to the window's deletion.
    FCore->Receiver().Hooks().CloseWithToast = [this](const QString& text, int ms) {
        Toast::MakeText(text, ms);
        close();
    };
    // Shows the starting state, before any change has been reported.
    ApplyRoomState();
}

void TfmChat::ApplyRoomState()
{
    const TChatRoomHeader header = FState.Header();
    setWindowTitle(header.Caption.isEmpty() ? DefaultCaption : header.Caption);
    FBody->ApplyHeader(header);
    FBody->ApplyControls(FState.Controls());
}

// ---- saved settings ----

void TfmChat::LoadWindowSettings()
{
    QRect placement = DefaultChatPlacement(monitorOf(MainForm()));
    if (TChatHandler* store = FState.ChatHandler()) {
        store->SetIsOnlyStaffMsg(false);
        FBody->sliderAlphaBT->setValue(ReadAlphaBlend(store->GetInfo(ChatInfoKey::AlphaBlend)));
        // The slider does not emit valueChanged when it is set to the value it already has, so the
        // opacity is applied here in any case.
        SetAlphaBlend(FBody->sliderAlphaBT->value());
        const QString position = store->GetInfo(ChatInfoKey::Position);
        if (!position.isEmpty())
            placement = ChatWindowPlacement(position, placement, monitors());
        FCore->SetBackgroundColor(ReadBgColor(store->GetInfo(ChatInfoKey::BgColor)));
        FBody->edtChatText->setPlainText(store->GetInfo(ChatInfoKey::Message).trimmed());
        // The restored text is selected, so typing replaces it.
        FBody->edtChatText->selectAll();
    }
    // Outside the store block, so a window without a store or a saved position still gets the
    // default placement.
    setGeometry(placement);
}

void TfmChat::SaveWindowSettings()
{
    TChatHandler* store = FState.ChatHandler();
    if (!store)
        return;
    // geometry() leaves out the window frame, as setGeometry() does on loading; mixing in pos()
    // would shift the window by the frame at every reopening. The colour is not saved here, as
    // SetBGColor stores it when it is chosen.
    store->SaveInfo(ChatInfoKey::Position, PositionText(geometry()));
    store->SaveInfo(ChatInfoKey::AlphaBlend, QString::number(FBody->sliderAlphaBT->value()));
    store->SaveInfo(ChatInfoKey::Message, FBody->ChatText());
}

void TfmChat::SetAlphaBlend(int value)
{
    // The cast keeps the fraction: half of MaxAlphaBlend gives 0.5, where whole-number division
    // would give 0.
    setWindowOpacity(qreal(value) / MaxAlphaBlend);
}

void TfmChat::SetBGColor(const QColor& color, bool preview)
{
    FCore->SetBackgroundColor(color);
    // A preview changes just the view; the store keeps the last confirmed colour.
    if (preview)
        return;
    if (TChatHandler* store = FState.ChatHandler())
        store->SaveInfo(ChatInfoKey::BgColor, BgColorText(color));
}

void TfmChat::ShowEmptyNotice()
{
    FBody->ShowEmptyNotice();
}

void TfmChat::WindowAction(TWindowAction)
{
    // The shake belongs to the room actions, not built here yet.
}

void TfmChat::OnEscape(bool& canClose)
{
    // When no picker was closed, canClose keeps the value the caller gave it.
    if (FMentionPicker->ClosePicker())
        canClose = false;
}

// ---- showing, activation and dragging ----

// The user's stay-on-top setting holds for chat windows too.
void TfmChat::showEvent(QShowEvent* event)
{
    TZOLForm::showEvent(event);
    if (StayOnTop())
        PostTopMost();
}

void TfmChat::changeEvent(QEvent* event)
{
    TZOLForm::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // The event announces a change in either direction, so the new state has to be asked for.
    if (isActiveWindow())
        FormActivate();
    else
        FormDeactivate();
}

// Another application in front: the send button stays off until the window is back.
void TfmChat::FormDeactivate()
{
    // A button already off for another reason is left unmarked, so that FormActivate does not
    // switch it on.
    if (!FBody->btnSend->isEnabled())
        return;
    FBody->btnSend->setEnabled(false);
    FSendGuarded = true;
}

// The room is in front: its messages count as read and its row in the room list stops asking.
void TfmChat::FormActivate()
{
    // Reads and clears the mark in one step: the button comes back once, and only if deactivation
    // had switched it off.
    if (std::exchange(FSendGuarded, false))
        FBody->btnSend->setEnabled(true);
    // A minimized window shows no messages, so they must not be reported as read.
    if (isMinimized())
        return;
    FCore->Receiver().SendReadMark();
    FState.Rooms().ChatViews().Tile.StopRoomBlinking(FState.RoomID());
}

// The top bar drags the window: the window system moves it where it can,
// else the window follows the mouse.
bool TfmChat::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FBody->pnlTopMain)
        return TZOLForm::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The offset runs from the window's own corner, which move() sets too. Pressing at (500,
        // 300) with the window at (400, 250) stores (100, 50); a mouse at (520, 310) then puts the
        // window at (420, 260).
        FDragOffset = mouse->globalPosition().toPoint() - pos();
        // When the window system takes over the move, FDragging stays false and the mouse-move
        // branch below does nothing.
        FDragging = !(windowHandle() && windowHandle()->startSystemMove());
        return true;
    }
    if (event->type() == QEvent::MouseMove && FDragging) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() & Qt::LeftButton)
            move(mouse->globalPosition().toPoint() - FDragOffset);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease)
        FDragging = false;
    return TZOLForm::eventFilter(watched, event);
}
