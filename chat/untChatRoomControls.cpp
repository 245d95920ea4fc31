/*
 * Works out which buttons, bars and input parts a chat view shows, and how tall its bottom area
 * is, from the room type, the user's role and the server settings. ChatRoomControls starts from
 * the struct's defaults, then placeToolButtons and placeInputArea adjust the same struct in turn.
 * Later rules overwrite earlier ones, so the order of the blocks decides which rule wins. The
 * result depends on the input alone.
 */
#include "untChatRoomControls.h"

#include "untTypes.h"

namespace {

constexpr int WindowBottomHeight = 140;
constexpr int FrameBottomHeight = 175;
constexpr int WindowAttachHeight = 28;
constexpr int FrameAttachHeight = 38;
constexpr int ButtonRowHeight = 41;
constexpr int ChannelBottomHeight = 140;
// The attach row alone, once the input box is gone.
constexpr int ClosedAttachHeight = 36;
constexpr int ChannelRoundLeft = 120;
constexpr int ChannelRoundLeftWithVoice = 160;

bool isManager(const TChatControlInput& input)
{
    return input.IsRoomOwner || input.IsRoomStaff;
}

void placeToolButtons(const TChatControlInput& input, TChatRoomControls& controls)
{
    // A type that matches no branch, such as the unread -1, keeps the defaults and shows none of
    // these tool buttons.
    if (input.RoomType == 0 || input.RoomType == 1) {
        controls.RoomClear = true;
        controls.RoomAction = true;
        controls.RoomActionPlace = TRoomActionPlace::WriteBlockPlace;
        controls.RoundLeft = true;
        controls.RoundRight = true;
        controls.JJogJiMsg = true;
    } else if (IsChannelRoomType(input.RoomType)) {
        if (isManager(input)) {
            controls.RoomClear = true;
            controls.RoomAction = true;
            controls.RoomWriteBlock = true;
            controls.VoiceBroad = input.UseVoice;
            controls.RoundLeft = true;
            // With the voice button the width is 160, without it 120; rooms outside the channels
            // keep RoundLeftToRoomAction.
            controls.RoundLeftWidth = input.UseVoice ? ChannelRoundLeftWithVoice : ChannelRoundLeft;
            controls.RoundRight = true;
            controls.JJogJiMsg = true;
            if (input.Host == TChatHost::Frame)
                controls.RoomActionPlace = TRoomActionPlace::FrameChannelPlace;
        } else {
            controls.RoomOnlyStaffMsg = true;
        }
        controls.AlarmToggle = false;
        controls.PointBar = input.UsePoint && !input.RoomID.startsWith(QStringLiteral("STOCK"));
        // Follows the role alone, so it can be true while PointBar is false.
        controls.PointGift = !input.IsRoomOwner;
    } else if (input.RoomType == 9) {
        controls.MemoBar = true;
        controls.Emoticon = false;
        controls.CaptureInEmoticonPlace = true;
    }
}

void placeInputArea(const TChatControlInput& input, TChatRoomControls& controls)
{
    const bool frame = input.Host == TChatHost::Frame;
    const bool writable = input.IsEnableWriteMsg;
    controls.BottomHeight = frame ? FrameBottomHeight : WindowBottomHeight;
    controls.AttachHeight = frame ? FrameAttachHeight : WindowAttachHeight;
    // Owner and staff keep writing while members are held back.
    controls.InputEnabled = writable || isManager(input);
    controls.WriteBlockLabel = !writable;
    controls.WriteBlockDown = !writable;
    controls.WriteBlockHint = writable ? QStringLiteral("잡담금지") : QStringLiteral("잡담금지 해제");
    // An open channel has height 140 in both hosts, in place of the frame's 175. A closed one
    // loses the input box and keeps the button row and the attach row: 41 + 36 = 77.
    if (IsChannelRoomType(input.RoomType)) {
        if (controls.InputEnabled) {
            controls.BottomHeight = ChannelBottomHeight;
        } else {
            controls.ChatMain = false;
            controls.AttachHeight = ClosedAttachHeight;
            controls.BottomHeight = ButtonRowHeight + ClosedAttachHeight;
        }
    }
    if (input.RoomType == 9) {
        controls.ButtonMain = false;
        // Comes after the general writing rule because consultation shuts the input even for an
        // owner or staff, and takes the write-block label away with it.
        if (input.Consultation) {
            controls.Emoticon = false;
            controls.Attach = false;
            controls.Capture = false;
            controls.InputEnabled = false;
            controls.WriteBlockLabel = false;
            controls.ChatMain = false;
            controls.AttachHeight = ClosedAttachHeight;
            controls.BottomHeight = 0;
        }
    }
    if (input.RoomType == 5)
        controls.BottomMain = false;
    // Must stay last: a blocked partner overrides the writing right granted above. The action and
    // clear buttons keep their visibility and are only disabled.
    if (input.Blocked) {
        controls.InputEnabled = false;
        controls.RoomActionEnabled = false;
        controls.RoomClearEnabled = false;
        controls.BlockedMsg = true;
    }
}

} // namespace

TChatRoomControls ChatRoomControls(const TChatControlInput& input)
{
    TChatRoomControls controls;
    placeToolButtons(input, controls);
    placeInputArea(input, controls);
    return controls;
}
