#pragma once

#include <QString>

// The two hosts of a chat view: the chat room window and the view embedded in
// the main window's tile area. Both run the same view core; a few rules differ.
enum class TChatHost
{
    Window,
    Frame
};

// What the room's tool buttons, point bar and input area depend on.
struct TChatControlInput
{
    TChatHost Host = TChatHost::Window;
    // -1 while the room type has not been read.
    qint32 RoomType = -1;
    bool IsRoomOwner = false;
    bool IsRoomStaff = false;
    bool IsEnableWriteMsg = true;
    // The server settings "use_point_yn" (1) and "use_voice_mode" ("1").
    bool UsePoint = false;
    bool UseVoice = false;
    // Stock channels (ids beginning with "STOCK") have no point bar.
    QString RoomID;
    // A chatbot room in consultation mode has no input area.
    bool Consultation = false;
    // The 1:1 partner is blocked.
    bool Blocked = false;
};

// Where btnRoomAction ("흔들기") stands.
enum class TRoomActionPlace
{
    AsDesigned,
    // In the place of btnRoomWriteBlock, which 1:1 and group rooms do not show.
    WriteBlockPlace,
    // The embedded view's channels: left 94.
    FrameChannelPlace
};

// btnRoundLeft reaches 10 pixels past the right edge of btnRoomAction.
constexpr int RoundLeftToRoomAction = 0;

// The tool buttons of pnlButtonMain, the point and memo bars and the input
// area of one room, as plain data: the host shows, enables and sizes its
// widgets after it, and lays the message list out again.
struct TChatRoomControls
{
    bool RoomAction = false;
    bool RoomActionEnabled = true;
    TRoomActionPlace RoomActionPlace = TRoomActionPlace::AsDesigned;
    // btnRoomWriteBlock ("잡담금지"): down while writing is blocked, with the hint that undoes it.
    bool RoomWriteBlock = false;
    bool WriteBlockDown = false;
    QString WriteBlockHint;
    bool RoomClear = false;
    bool RoomClearEnabled = true;
    // btnRoomOnlyStaffMsg ("스탭글만 보기") stands in the place of btnRoomClear.
    bool RoomOnlyStaffMsg = false;
    bool VoiceBroad = false;
    bool RoundLeft = false;
    int RoundLeftWidth = RoundLeftToRoomAction;
    bool RoundRight = false;
    bool JJogJiMsg = false;
    // btnAlarmConfig switches on and off with each click, except in channels.
    bool AlarmToggle = true;

    // pnlPointMain; lblPointToday stands 5 pixels left of btnPointGift, or
    // 20 pixels from the bar's right edge when there is no gift button.
    bool PointBar = false;
    bool PointGift = false;
    // pnlMemoMain (chatbot rooms).
    bool MemoBar = false;

    // pnlBottomMain and its parts; the heights leave out the reply preview.
    bool BottomMain = true;
    int BottomHeight = 0;
    bool ButtonMain = true;
    // pnlChatMain, and the window's pnlChatBtnMain with it.
    bool ChatMain = true;
    int AttachHeight = 0;
    // The input box, the send, attach, emoticon and capture buttons, and dropped files.
    bool InputEnabled = true;
    // lblWriteBlock ("잡담 금지 중 입니다.").
    bool WriteBlockLabel = false;
    bool Emoticon = true;
    // btnCapture moves into the place of the hidden btnEmoticon.
    bool CaptureInEmoticonPlace = false;
    bool Attach = true;
    bool Capture = true;
    // pnlBlockedMsg ("차단한 사용자와 대화할 수 없습니다."); the host empties the input box when it comes up.
    bool BlockedMsg = false;
};

TChatRoomControls ChatRoomControls(const TChatControlInput& input);
