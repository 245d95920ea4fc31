#pragma once

#include "untChatViewHost.h"
#include "untZOLChatFrame.h"

#include <memory>

class QAction;
class QColor;
class QMenu;
class TChatRoomHandler;

// The chat view embedded in the main window's tile area: at most one, held by
// the openers (ChatFrame()). It lies over the tile client panel and follows its
// size. Unlike the chat window it is never closed: leaving a room frees it, and
// taking another room resets it in place. Packets reach it through the chat
// frame broadcast, after every window.
class TfmChatFrame : public TChatViewHost<TZOLChatFrame>
{
    Q_OBJECT

public:
    static constexpr int MinWidth = 320;
    static constexpr int MinHeight = 240;

    // Bound to no room yet: the opener assigns the room once the view is placed.
    static TfmChatFrame* Create(TChatRoomHandler& rooms, const TChatRoomStateHooks& program,
                                QWidget* tileClient);
    static TfmChatFrame* CreateFromUserList(TChatRoomHandler& rooms, const TChatRoomStateHooks& program,
                                            std::unique_ptr<TVqStringList> users, QWidget* tileClient);
    // Keeps the unsent text, leaves the room's store and gives the tile area
    // its intro back unless another view has taken it.
    ~TfmChatFrame() override;

    // The bound room's colour and unsent text; the standard colour and an
    // empty box without a room.
    void LoadRoomSettings();
    // The background colour chooser's choice, kept as the room's "bgcolor".
    void SetBGColor(const QColor& color, bool preview);
    // "새창(독립창)으로 열기": the room moves to a chat window of its own.
    void N_PopmMain_NewWindowClick();
    // The room menu of the header's menu button; its items follow the room.
    QMenu* popmMain = nullptr;
    QAction* N_PopmMain_NewWindow = nullptr;

    void WindowAction(TWindowAction action) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfmChatFrame(TChatRoomHandler& rooms, const TChatRoomStateHooks& program, QWidget* tileClient);
    void InitChatView(TChatRoomHandler& rooms);
    void ApplyRoomState();
    // Another room or conversation: as if freshly opened.
    void ResetFormControl();
    void ApplyColor(const QColor& color);
    void SaveUnsentText();
    void popmMainPopup();
};
