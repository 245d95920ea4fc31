#pragma once

#include "untZOLFormPlacement.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QAction;
class QVBoxLayout;
class TSkinTitleBar;
class TZOLPacket;

// The frame style a window asks for. Sizeable and single windows get the
// border resize zones; dialog-style windows show only a close button.
enum class TFormBorderStyle
{
    Sizeable,
    Single,
    Dialog,
    None
};

// Base of every program window: skin, Esc closes, registry membership, lock
// mode, placement beside an owner and the five hooks the dispatcher and the
// core binding call. The window draws its own frame: derived windows put their
// controls into ClientArea().
class TZOLForm : public QWidget
{
    Q_OBJECT

public:
    // Locked, and "may the base hide or show the window itself".
    using TOnLockMode = std::function<void(bool locked, bool& useDefault)>;
    using TOnSkinMouseDown = std::function<void(const QString& objectName, int x, int y,
                                                const QRect& objectRect, Qt::MouseButton)>;

    explicit TZOLForm(QWidget* owner = nullptr, TFormBorderStyle borderStyle = TFormBorderStyle::Sizeable);
    ~TZOLForm() override;

    // Hooks. The broadcasts call the first two on every registered window.
    virtual void OnPacket(const TZOLPacket& packet);
    virtual void OnMessage(int event, const QString& dataStr, const QString& dataStr2, QObject* dataObj);
    virtual void OnCloseButton();
    virtual void OnEscape(bool& canClose);
    virtual void ShowOwner(QWidget* owner, TFormDirection direction);

    // The skin is a style sheet under data/: "skin/default/white.skin" reads
    // data/skin/default/white.qss. A missing file leaves the window unskinned.
    void LoadSkin(const QString& skinName);
    QString SkinName() const { return FSkinName; }

    QWidget* ClientArea() const { return FClient; }
    // The client area as a dialog: the fields on top, the buttons side by side
    // along the bottom edge, no gaps between them.
    void SetFieldsAndButtons(QLayout* fields, const QList<QWidget*>& buttons);
    TSkinTitleBar* TitleBar() const { return FTitleBar; }
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }

    // Shows the window; a program in stay-on-top mode keeps it on top.
    void Show();
    void SetLockMode(bool isLocked);
    bool IsLocked() const { return FisLocked; }
    bool OrgVisible() const { return FOrgVisible; }
    QRect SaveRect() const { return FSaveRect; }
    void SetOnLockMode(TOnLockMode onLockMode) { FOnLockMode = std::move(onLockMode); }

    // Lock-aware visibility: while the program is locked a window other than the
    // main form stays hidden; SetVisibleTrue makes it appear at the unlock.
    void setVisible(bool visible) override;
    void SetVisibleTrue();

    // Deferred to the event loop, so a window can close itself from its own handlers.
    void PostClose();
    void PostTopMost();
    void NonTopMost();
    void BringToFront();

    bool ActionEnabled() const { return FActionEnabled; }
    void SetActionEnabled(bool enabled);
    QList<QAction*> ActionList() const { return FActionList; }
    void AddAction(QAction* action);
    QAction* EscAction() const { return FActionEsc; }

    void SetOnSkinMouseDown(TOnSkinMouseDown handler) { FOnSkinMouseDown = std::move(handler); }
    // The title bar reports a button released over one of its objects.
    void SkinObjectMouseUp(const QString& objectName, const QPoint& at, const QRect& objectRect,
                           Qt::MouseButton button);

private:
    void EscapePressed();
    void MakeTopMost(bool topMost);

    bool FisLocked = false;
    bool FOrgVisible = false;
    QRect FSaveRect;
    TOnLockMode FOnLockMode;
    QString FSkinName;
    TFormBorderStyle FBorderStyle;
    TSkinTitleBar* FTitleBar = nullptr;
    QWidget* FClient = nullptr;
    QList<QAction*> FActionList;
    QAction* FActionEsc = nullptr;
    bool FActionEnabled = true;
    TOnSkinMouseDown FOnSkinMouseDown;
};

// The windows that show received notes are plain windows, not TZOLForms, but
// the packet broadcast serves them after the registered windows.
class TRecvNoteWindowBase : public QWidget
{
    Q_OBJECT

public:
    explicit TRecvNoteWindowBase(QWidget* parent = nullptr);
    ~TRecvNoteWindowBase() override;
    virtual void OnPacket(const TZOLPacket& packet) = 0;

    // Set before the program frees the window (sign-out), not the user.
    bool ClosedByProgram = false;
};

// Frees every received-note window, the last first, marked as closed by the program.
void CloseAllRecvNoteWindows();

// Sizeable and single-border program windows and received-note windows resize
// from their border.
bool IsBorderResizable(const QWidget* window);

// The registry of open windows, in the order they were made.
class TZOLFormList
{
public:
    void Add(TZOLForm* form);
    void Remove(TZOLForm* form);
    int Count() const { return int(FForms.size()); }
    TZOLForm* At(int index) const { return FForms.at(index); }
    QList<QPointer<TZOLForm>> Snapshot() const;

    // Frees every window from the last to the first; a failure is logged and the next goes on.
    void CloseAllForm();
    // The same at exit; a failure is logged and ends the loop.
    void FreeAllForm();

private:
    QList<QPointer<TZOLForm>> FForms;
};

TZOLFormList& ZOLFormList();

// The program's main window: never locked, and the reference window of
// placements beside a chat frame.
void SetMainForm(QWidget* mainForm);
QWidget* MainForm();
// The main window switches its tile area off when the program locks.
void SetOnAllLocked(std::function<void()> onAllLocked);

bool ProgramLocked();
bool StayOnTop();
void SetStayOnTop(bool stayOnTop);

void BroadcastPacket(const TZOLPacket& packet);
void BroadcastEvent(int event, const QString& dataStr, const QString& dataStr2, QObject* dataObj = nullptr);
void SetAllLockMode(bool isLocked);
void NonTopMostAll();
void BringAllToForeground();
