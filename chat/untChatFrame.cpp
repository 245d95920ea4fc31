/*
 * Lays one chat view over a tile panel and keeps it in step with the room held in FState. The two
 * factories build the frame, create the room state, then load colour and draft. Later changes come
 * through hooks set in InitChatView: LeaveRoom stores the draft, ResetFormControl empties the view
 * and Changed refreshes header and controls. Colour and draft are kept in the room's store, so
 * nothing is saved without one.
 */
#include "untChatFrame.h"

#include "VqButton.h"
#include "untChatHandler.h"
#include "untChatRoomHandler.h"
#include "untChatViewServices.h"
#include "untChatWindowSettings.h"
#include "untToast.h"
#include "untUiFonts.h"
#include "untWindowOpeners.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

TfmChatFrame::TfmChatFrame(TChatRoomHandler& rooms, const TChatRoomStateHooks& program, QWidget* tileClient)
    : TChatViewHost(TChatHost::Frame, rooms, program, tileClient)
{
    setObjectName(QStringLiteral("TfmChatFrame"));
    setFont(KoreanFont(12));
    setMinimumSize(MinWidth, MinHeight);
    setAutoFillBackground(true);
    InitChatView(rooms);
    // The filter lets eventFilter see the panel's later resizes; its present size is taken over
    // directly.
    if (tileClient) {
        tileClient->installEventFilter(this);
        setGeometry(tileClient->rect());
    }
}

TfmChatFrame* TfmChatFrame::Create(TChatRoomHandler& rooms, const TChatRoomStateHooks& program,
                                   QWidget* tileClient)
{
    auto* frame = new TfmChatFrame(rooms, program, tileClient);
    frame->FState.Create(QString());
    frame->LoadRoomSettings();
    return frame;
}

TfmChatFrame* TfmChatFrame::CreateFromUserList(TChatRoomHandler& rooms, const TChatRoomStateHooks& program,
                                               std::unique_ptr<TVqStringList> users, QWidget* tileClient)
{
    auto* frame = new TfmChatFrame(rooms, program, tileClient);
    frame->FState.Create(QString());
    frame->SetChatUserList(std::move(users));
    frame->LoadRoomSettings();
    return frame;
}

TfmChatFrame::~TfmChatFrame()
{
    // Runs first, while the text box and FState still exist.
    SaveUnsentText();
    // Another registered frame already uses the tile area, and resetting it here would wipe that
    // view. With no frame registered the clean-up still runs.
    if (ChatFrame() != this && ChatFrame())
        return;
    SetChatFrame(nullptr);
    FState.Rooms().ChatViews().Tile.ResetTileClient();
}

void TfmChatFrame::InitChatView(TChatRoomHandler& rooms)
{
    FBody = new TChatViewBody(TChatHost::Frame, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FBody);

    popmMain = new QMenu(this);
    N_PopmMain_NewWindow = popmMain->addAction(QStringLiteral("새창(독립창)으로 열기"));
    connect(N_PopmMain_NewWindow, &QAction::triggered, this, &TfmChatFrame::N_PopmMain_NewWindowClick);
    connect(FBody->btnMainMenu, &TVqButton::OnClick, this, &TfmChatFrame::popmMainPopup);

    TChatRoomStateHooks& hooks = FState.Hooks();
    hooks.Changed = [this] { ApplyRoomState(); };
    hooks.ResetFormControl = [this] { ResetFormControl(); };
    // The draft stays with its room when the view takes another.
    hooks.LeaveRoom = [this] { SaveUnsentText(); };
    FCore = std::make_unique<TChatViewCore>(FState, rooms, *FBody, this, [this](const QString& text, int ms) {
        Toast::MakeTextFrame(text, this, nullptr, ms);
    });
    BindMentionPicker();
    // A refused room or first message: the view goes once the notice has shown.
    FCore->Receiver().Hooks().CloseWithToast = [this](const QString& text, int ms) {
        Toast::MakeTextFrame(text, this, nullptr, ms);
        // An unregistered frame is deleted from the event loop, not here: the receiver calling
        // this hook is reached through FCore and would be destroyed in mid-call.
        if (ChatFrame() == this)
            FreeChatFrame();
        else
            deleteLater();
    };
    ApplyRoomState();
}

void TfmChatFrame::ApplyRoomState()
{
    FBody->ApplyHeader(FState.Header());
    FBody->ApplyControls(FState.Controls());
}

void TfmChatFrame::ResetFormControl()
{
    for (QWidget* label : {static_cast<QWidget*>(FBody->lblChnlName), static_cast<QWidget*>(FBody->lblLeader),
                           static_cast<QWidget*>(FBody->lblUserCount)})
        label->hide();
    for (QWidget* bar : {FBody->pnlFriendAddMain, FBody->pnlLeaderMsgViewMain, FBody->pnlVoiceMain})
        bar->hide();
    // isVisibleTo ignores whether the frame itself is hidden; isVisible would then report false
    // and leave an open search behind.
    if (FBody->pnlSearchMain->isVisibleTo(this))
        FCore->Search().btnSearchCloseClick();
    FCore->History().Clear();
    LoadRoomSettings();
    FState.Rooms().ChatViews().Tile.StopRoomBlinking(FState.RoomID());
}

void TfmChatFrame::LoadRoomSettings()
{
    if (FState.RoomID().isEmpty()) {
        ApplyColor(ReadBgColor(QString()));
        FBody->edtChatText->clear();
        return;
    }
    TChatHandler* store = FState.ChatHandler();
    if (!store)
        return;
    store->SetIsOnlyStaffMsg(false);
    ApplyColor(ReadBgColor(store->GetInfo(ChatInfoKey::BgColor)));
    FBody->edtChatText->setPlainText(store->GetInfo(ChatInfoKey::Message).trimmed());
    // The restored draft is selected, so typing replaces it.
    FBody->edtChatText->selectAll();
}

// An emptied box is written too and overwrites an older draft.
void TfmChatFrame::SaveUnsentText()
{
    if (TChatHandler* store = FState.ChatHandler())
        store->SaveInfo(ChatInfoKey::Message, FBody->ChatText());
}

// A preview is painted but not stored, so LoadRoomSettings can bring the kept colour back.
void TfmChatFrame::SetBGColor(const QColor& color, bool preview)
{
    ApplyColor(color);
    if (preview)
        return;
    if (TChatHandler* store = FState.ChatHandler())
        store->SaveInfo(ChatInfoKey::BgColor, BgColorText(color));
}

// The palette colour fills the frame because the constructor turned on autoFillBackground. The
// tile panel behind gets the same colour.
void TfmChatFrame::ApplyColor(const QColor& color)
{
    FCore->SetBackgroundColor(color);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color);
    setPalette(palette);
    FState.Rooms().ChatViews().Tile.SetTileClientColor(color);
}

void TfmChatFrame::N_PopmMain_NewWindowClick()
{
    if (!FState.RoomID().isEmpty())
        OpenChatRoom(FState.RoomID(), true);
}

// The item's visibility is decided at each opening. The menu drops from the button's lower left
// corner, in the global coordinates popup expects.
void TfmChatFrame::popmMainPopup()
{
    N_PopmMain_NewWindow->setVisible(!FState.RoomID().isEmpty());
    QWidget* button = FBody->btnMainMenu;
    popmMain->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void TfmChatFrame::WindowAction(TWindowAction)
{
    // The shake belongs to the room actions, not built here yet.
}

bool TfmChatFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The minimum size still holds: in a panel 300 wide the frame stays 320 wide and is clipped.
    // The event is not consumed.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return TChatViewHost::eventFilter(watched, event);
}
