#pragma once

#include "untChatViewHost.h"
#include "untZOLForm.h"

#include <memory>

class TChatRoomHandler;

// The chat room window: one room or one conversation without a room yet,
// owned by the main window and freed when closed. It binds its room through
// TChatRoomState, shows the shared chat view body, and keeps its placement,
// transparency, colour and unsent text in the room's INFO.
class TfmChat : public TChatViewHost<TZOLForm>
{
    Q_OBJECT

public:
    static TfmChat* Create(TChatRoomHandler& rooms, const TChatRoomStateHooks& program, const QString& roomId,
                           QWidget* owner = MainForm());
    static TfmChat* CreateFromUserList(TChatRoomHandler& rooms, const TChatRoomStateHooks& program,
                                       std::unique_ptr<TVqStringList> users, QWidget* owner = MainForm());
    ~TfmChat() override;

    // The room's saved placement, transparency, colour and unsent text.
    void LoadWindowSettings();
    void SetAlphaBlend(int value);
    // The background colour chooser's choice; it also keeps it as the room's "bgcolor".
    void SetBGColor(const QColor& color, bool preview);
    // The room turned out empty: the notice, unless the user closed it in this room.
    void ShowEmptyNotice();

    void WindowAction(TWindowAction action) override;
    // Esc closes an open mention picker before the window.
    void OnEscape(bool& canClose) override;

Q_SIGNALS:
    // The clipboard holds a picture to send.
    void PasteImage();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfmChat(TChatRoomHandler& rooms, const TChatRoomStateHooks& program, QWidget* owner);
    void InitChatView(TChatRoomHandler& rooms);
    void ApplyRoomState();
    void SaveWindowSettings();
    void FormActivate();
    void FormDeactivate();

    // The send button was switched off by the window's deactivation.
    bool FSendGuarded = false;
    // Dragging by the top bar where the window system cannot move the window.
    bool FDragging = false;
    QPoint FDragOffset;
};
