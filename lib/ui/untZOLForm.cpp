/*
 * Implements the base of the program's windows and the shared state that ties them together: the
 * window registry, the received-note windows, the main form, and the lock and stay-on-top flags. A
 * window registers itself while it is constructed and leaves the registry when destroyed;
 * broadcasts, locking and raising walk a copy of the registry, whose pointers turn null for
 * windows freed on the way. Visibility requests pass through an override that consults the lock
 * flag, so that flag has to change before the windows are hidden or restored.
 */
#include "untZOLForm.h"

#include "VqUtils.h"
#include "untBorderResizeHook.h"
#include "untGuardedCalls.h"
#include "untSkinTitleBar.h"
#include "untZOLChatFrame.h"
#include "untZOLPacket.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {

struct TProgramState
{
    TZOLFormList Forms;
    QList<QPointer<TRecvNoteWindowBase>> RecvNoteWindows;
    QPointer<QWidget> MainForm;
    std::function<void()> OnAllLocked;
    bool Locked = false;
    bool StayOnTop = false;
};

TProgramState& state()
{
    static TProgramState programState;
    return programState;
}

bool isMainForm(const QWidget* widget)
{
    return widget == state().MainForm.data();
}

QString skinFilePath(const QString& skinName)
{
    // Maps "skin\default\chat.skin" to "skin/default/chat.qss": the slashes are turned, the five
    // characters of ".skin" are cut and the style sheet suffix is added. A name without ".skin"
    // just gains ".qss".
    QString relative = skinName;
    relative.replace(u'\\', u'/');
    if (relative.endsWith(QStringLiteral(".skin")))
        relative.chop(5);
    return ShippedDataPath(relative + QStringLiteral(".qss"));
}

QString defaultSkinOf(const QObject& form)
{
    const QByteArray className = form.metaObject()->className();
    if (className == "TfmZOLMain")
        return QStringLiteral("skin\\default\\main.skin");
    if (className == "TfmChat")
        return QStringLiteral("skin\\default\\chat.skin");
    return QStringLiteral("skin\\default\\default.skin");
}

} // namespace

// ---- TZOLForm ----

TZOLForm::TZOLForm(QWidget* owner, TFormBorderStyle borderStyle)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), FBorderStyle(borderStyle)
{
    InstallBorderResizeHook(IsBorderResizable);
    // A QWidget subclass without its own painting needs this attribute for a style sheet
    // background to be drawn.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QString::fromLatin1(metaObject()->className()));
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(1, 1, 1, 1);
    frame->setSpacing(0);
    // A window with border style None gets no title bar, so TitleBar() returns null for it.
    if (borderStyle != TFormBorderStyle::None) {
        FTitleBar = new TSkinTitleBar(*this, borderStyle == TFormBorderStyle::Dialog);
        connect(FTitleBar, &TSkinTitleBar::ObjectMouseUp, this, &TZOLForm::SkinObjectMouseUp);
        frame->addWidget(FTitleBar);
    }
    FClient = new QWidget(this);
    FClient->setObjectName(QStringLiteral("clientArea"));
    frame->addWidget(FClient, 1);

    LoadSkin(defaultSkinOf(*this));

    FActionEsc = new QAction(this);
    FActionEsc->setShortcut(QKeySequence(Qt::Key_Escape));
    FActionEsc->setShortcutContext(Qt::WindowShortcut);
    // EscapePressed compares this value and does nothing when it differs, so changing the action's
    // data switches the Esc handling off for one window.
    FActionEsc->setData(27);
    connect(FActionEsc, &QAction::triggered, this, &TZOLForm::EscapePressed);
    // Goes through the window's own list, so SetActionEnabled(false) disables Esc along with the
    // other actions.
    AddAction(FActionEsc);

    ZOLFormList().Add(this);
}

TZOLForm::~TZOLForm()
{
    ZOLFormList().Remove(this);
}

void TZOLForm::OnPacket(const TZOLPacket&) {}

void TZOLForm::OnMessage(int, const QString&, const QString&, QObject*) {}

void TZOLForm::OnCloseButton() {}

void TZOLForm::OnEscape(bool&) {}

void TZOLForm::SetFieldsAndButtons(QLayout* fields, const QList<QWidget*>& buttons)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (QWidget* button : buttons)
        row->addWidget(button);
    // Installs the layout on the client area. A widget accepts only one layout, so call this once
    // per window, and not after giving the client area another layout.
    auto* client = new QVBoxLayout(FClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    client->addLayout(fields, 1);
    client->addLayout(row);
}

void TZOLForm::LoadSkin(const QString& skinName)
{
    QFile file(skinFilePath(skinName));
    // The name and the style sheet change only once the file is open, so a failed load keeps the
    // previous pair.
    if (!file.open(QIODevice::ReadOnly))
        return;
    FSkinName = skinName;
    setStyleSheet(QString::fromUtf8(file.readAll()));
}

void TZOLForm::Show()
{
    show();
    if (StayOnTop())
        PostTopMost();
}

void TZOLForm::ShowOwner(QWidget* owner, TFormDirection direction)
{
    // A child widget's geometry is relative to its parent, not the desktop. For an embedded chat
    // frame the main form is therefore measured instead, if there is one.
    QWidget* reference = owner;
    if (owner && qobject_cast<TZOLChatFrame*>(owner) && MainForm())
        reference = MainForm();
    TOwnerPlacementInput input;
    input.Own = frameGeometry().size();
    input.Direction = direction;
    QScreen* primary = QGuiApplication::primaryScreen();
    input.Screen = primary ? primary->geometry().size() : QSize();
    QScreen* screen = primary;
    if (reference) {
        input.Reference = reference->frameGeometry();
        // The screen the reference stands on, which need not be the one its handle was made for.
        screen = QGuiApplication::screenAt(input.Reference->center());
        // No screen contains the centre when the reference has been dragged mostly off the
        // desktop; the screen Qt associates with the widget is used then.
        if (!screen)
            screen = reference->screen();
    }
    input.WorkArea = screen ? screen->availableGeometry() : QRect(QPoint(), input.Screen);
    move(OwnerPlacement(input));
    // Runs through the lock-aware override, so a window placed while the program is locked gets
    // its position but stays hidden.
    setVisible(true);
    if (StayOnTop())
        PostTopMost();
}

void TZOLForm::SetLockMode(bool isLocked)
{
    // A repeated lock must stop here: it would record the already hidden window as not visible,
    // and the unlock would then leave it hidden.
    if (isLocked == FisLocked)
        return;
    FisLocked = isLocked;
    bool useDefault = true;
    if (isLocked) {
        // Saved before the handler runs, so the position survives even if the handler moves the
        // window.
        FSaveRect = QRect(pos(), size());
        if (FOnLockMode)
            FOnLockMode(true, useDefault);
        if (useDefault) {
            // Has to be read before hiding. The override reads visibility again when the program
            // is locked, but also before it hides, so both store the same answer.
            FOrgVisible = isVisible();
            setVisible(false);
        }
        return;
    }
    if (FOnLockMode)
        FOnLockMode(false, useDefault);
    if (!useDefault)
        return;
    // Only the position is restored, and only for a window that will reappear; the saved size is
    // not applied.
    if (FOrgVisible)
        move(FSaveRect.topLeft());
    setVisible(FOrgVisible);
}

void TZOLForm::setVisible(bool visible)
{
    // The requested value is ignored while locked. What counts for the unlock is whether the
    // window was visible at this moment. Setting FisLocked matters for windows made during the
    // lock, since SetLockMode(false) would otherwise return early.
    if (ProgramLocked() && !isMainForm(this)) {
        FisLocked = true;
        FOrgVisible = isVisible();
        QWidget::setVisible(false);
        return;
    }
    QWidget::setVisible(visible);
}

void TZOLForm::SetVisibleTrue()
{
    if (ProgramLocked() && !isMainForm(this)) {
        FisLocked = true;
        // Unlike setVisible(true), this records the wish to be seen, and the current position with
        // it, so SetLockMode(false) shows the window there.
        FOrgVisible = true;
        FSaveRect = QRect(pos(), size());
        QWidget::setVisible(false);
        return;
    }
    QWidget::setVisible(true);
}

void TZOLForm::PostClose()
{
    // The queued call belongs to this window: if the window is destroyed before the event loop
    // gets to it, Qt drops the call.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TZOLForm::PostTopMost()
{
    QMetaObject::invokeMethod(
        this, [this] { MakeTopMost(true); }, Qt::QueuedConnection);
}

void TZOLForm::NonTopMost()
{
    MakeTopMost(false);
}

void TZOLForm::BringToFront()
{
    raise();
}

// Changing a window flag hides the window: show it again without activating it.
void TZOLForm::MakeTopMost(bool topMost)
{
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == topMost)
        return;
    const bool wasVisible = isVisible();
    const bool noActivate = testAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
    // Calls QWidget directly, because the override would refuse to show the window while the
    // program is locked.
    if (wasVisible)
        QWidget::setVisible(true);
    setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
}

void TZOLForm::SetActionEnabled(bool enabled)
{
    FActionEnabled = enabled;
    for (QAction* action : std::as_const(FActionList))
        action->setEnabled(enabled);
}

void TZOLForm::AddAction(QAction* action)
{
    FActionList.append(action);
    addAction(action);
}

void TZOLForm::EscapePressed()
{
    if (FActionEsc->data().toInt() != 27)
        return;
    // Closing is the default; an OnEscape override keeps the window open by setting this to false.
    bool canClose = true;
    OnEscape(canClose);
    if (canClose)
        PostClose();
}

void TZOLForm::SkinObjectMouseUp(const QString& objectName, const QPoint& at, const QRect& objectRect,
                                 Qt::MouseButton button)
{
    // OnCloseButton may destroy the window, so the pointer is checked before the handler member is
    // touched. If the window survives, the handler hears about the close button too.
    QPointer<TZOLForm> self(this);
    if (objectName == u"closebutton")
        OnCloseButton();
    if (self && FOnSkinMouseDown)
        FOnSkinMouseDown(objectName, at.x(), at.y(), objectRect, button);
}

// ---- received-note windows ----

TRecvNoteWindowBase::TRecvNoteWindowBase(QWidget* parent) : QWidget(parent, Qt::Window)
{
    InstallBorderResizeHook(IsBorderResizable);
    state().RecvNoteWindows.append(this);
}

TRecvNoteWindowBase::~TRecvNoteWindowBase()
{
    state().RecvNoteWindows.removeOne(this);
}

void CloseAllRecvNoteWindows()
{
    // Works on a copy because each destructor removes its note from the shared list. An entry
    // reads null if an earlier deletion took that window along.
    const QList<QPointer<TRecvNoteWindowBase>> notes = state().RecvNoteWindows;
    for (auto note = notes.crbegin(); note != notes.crend(); ++note) {
        if (!*note)
            continue;
        (*note)->ClosedByProgram = true;
        delete note->data();
    }
}

bool IsBorderResizable(const QWidget* window)
{
    if (const auto* form = qobject_cast<const TZOLForm*>(window)) {
        const TFormBorderStyle style = form->BorderStyle();
        return style == TFormBorderStyle::Sizeable || style == TFormBorderStyle::Single;
    }
    // Any other widget, and a null pointer, yields false.
    return qobject_cast<const TRecvNoteWindowBase*>(window) != nullptr;
}

// ---- registry ----

void TZOLFormList::Add(TZOLForm* form)
{
    if (!FForms.contains(form))
        FForms.append(form);
}

void TZOLFormList::Remove(TZOLForm* form)
{
    FForms.removeOne(form);
}

QList<QPointer<TZOLForm>> TZOLFormList::Snapshot() const
{
    return FForms;
}

void TZOLFormList::CloseAllForm()
{
    FreeFromLast(Snapshot(), "CloseAllForm", false);
}

void TZOLFormList::FreeAllForm()
{
    FreeFromLast(Snapshot(), "FreeAllForm", true);
}

TZOLFormList& ZOLFormList()
{
    return state().Forms;
}

void SetMainForm(QWidget* mainForm)
{
    state().MainForm = mainForm;
}

QWidget* MainForm()
{
    return state().MainForm.data();
}

void SetOnAllLocked(std::function<void()> onAllLocked)
{
    state().OnAllLocked = std::move(onAllLocked);
}

bool ProgramLocked()
{
    return state().Locked;
}

bool StayOnTop()
{
    return state().StayOnTop;
}

void SetStayOnTop(bool stayOnTop)
{
    // Only stores the mode. Windows already open are not changed here; Show and ShowOwner read it
    // the next time they run.
    state().StayOnTop = stayOnTop;
}

// Windows made during a broadcast wait for the next one; windows closed during
// it are skipped.
void BroadcastPacket(const TZOLPacket& packet)
{
    for (const QPointer<TZOLForm>& form : ZOLFormList().Snapshot()) {
        if (form)
            GuardedCall("BroadcastPacket", [&] { form->OnPacket(packet); });
    }
    // Copied after the forms have run, so a note window made by a form's OnPacket still receives
    // this packet, while one made by another note's hook does not. Notes are served newest first.
    const QList<QPointer<TRecvNoteWindowBase>> notes = state().RecvNoteWindows;
    for (auto note = notes.crbegin(); note != notes.crend(); ++note) {
        if (*note)
            GuardedCall("BroadcastPacket note", [&] { (*note)->OnPacket(packet); });
    }
}

void BroadcastEvent(int event, const QString& dataStr, const QString& dataStr2, QObject* dataObj)
{
    for (const QPointer<TZOLForm>& form : ZOLFormList().Snapshot()) {
        if (form)
            GuardedCall("BroadcastEvent", [&] { form->OnMessage(event, dataStr, dataStr2, dataObj); });
    }
    BroadcastChatFrameEvent(event, dataStr, dataStr2, dataObj);
}

// Hidden from the last window to the first, shown again from the first to the last.
void SetAllLockMode(bool isLocked)
{
    // Must come first. On unlock, SetLockMode ends in setVisible, which would keep every window
    // hidden if the flag were still set.
    state().Locked = isLocked;
    const QList<QPointer<TZOLForm>> forms = ZOLFormList().Snapshot();
    if (isLocked) {
        for (auto form = forms.crbegin(); form != forms.crend(); ++form) {
            if (*form && !isMainForm(*form))
                (*form)->SetLockMode(true);
        }
        // Called after the other windows have been told to lock; there is no matching call on
        // unlock.
        if (state().OnAllLocked)
            state().OnAllLocked();
        return;
    }
    for (const QPointer<TZOLForm>& form : forms) {
        if (form && !isMainForm(form))
            form->SetLockMode(false);
    }
}

void NonTopMostAll()
{
    for (const QPointer<TZOLForm>& form : ZOLFormList().Snapshot()) {
        if (form)
            form->NonTopMost();
    }
}

void BringAllToForeground()
{
    // Raising in creation order puts the newest visible window in front and asks for activation
    // for it last.
    for (const QPointer<TZOLForm>& form : ZOLFormList().Snapshot()) {
        if (form && form->isVisible()) {
            form->raise();
            form->activateWindow();
        }
    }
}
