/*
 * Checks DecideChatNotice row by row and ChatPopupText on its own. input() builds a message that
 * earns a notice and popup() builds the notice it earns. A row passes each of them a small change,
 * so the row shows only what differs from the ordinary case. Rows that must stay silent expect
 * None, a default-constructed notice.
 */
#include "untChatNotice.h"

#include <gtest/gtest.h>

#include <functional>

struct TNoticeCase
{
    // Becomes the last part of the test's name through the generator at the end of the suite, so
    // it must be unique in the table and hold only letters, digits and underscores.
    const char* Name;
    TChatNotifyInput Input;
    TChatNotice Expected;
};

class ChatNotice : public testing::TestWithParam<TNoticeCase>
{
};

TEST_P(ChatNotice, FollowsSettingsRoomFlagsAndKeywords)
{
    // The whole notice is compared at once, so a row has to spell out each field in which it
    // departs from popup() or None.
    EXPECT_EQ(DecideChatNotice(GetParam().Input), GetParam().Expected);
}

namespace {

const QString Me = QStringLiteral("me");

// A message from u1 to me, every notice on.
TChatNotifyInput input(std::function<void(TChatNotifyInput&)> change = {})
{
    TChatNotifyInput in;
    in.SenderID = QStringLiteral("u1");
    in.Title = QStringLiteral("제목");
    in.Message = QStringLiteral("본문");
    in.MyUserID = Me;
    // The rows read this value as two bits: 1 is the sound, 2 the popup. So 3 gives both, 1 and 2
    // give one each, and 0 gives no notice at all.
    in.AlarmPopupMode = 3;
    // Two bits again: 1 shows the sender's name, 2 the message text. With 2 alone the title falls
    // back to the fixed heading; with 0 the text is replaced by a fixed sentence as well.
    in.AlarmPopupMsg = 3;
    in.SenderDisplayName = QStringLiteral("민준");
    // The default argument is an empty std::function, and calling that would throw.
    if (change)
        change(in);
    return in;
}

TChatNotice popup(std::function<void(TChatNotice&)> change = {})
{
    TChatNotice notice;
    notice.Alert = true;
    notice.DesktopPopup = true;
    notice.Title = QStringLiteral("민준");
    // The popup text comes from the message's Title, not from its Message; only the group popup
    // carries the Message.
    notice.Text = QStringLiteral("제목");
    notice.Sound = true;
    if (change)
        change(notice);
    return notice;
}

const TChatNotice None;

void action(TChatNotifyInput& in)
{
    // Chat type 4 is announced only with message type 55 in these rows, and the notice then also
    // sets Blink. The same chat type with message type 1 stays silent.
    in.ChatType = 4;
    in.MessageType = 55;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Decision, ChatNotice,
    testing::Values(
        TNoticeCase{"Ordinary", input(), popup()},
        TNoticeCase{"OwnMessage", input([](auto& in) { in.SenderID = Me; }), None},
        TNoticeCase{"ActiveWindow", input([](auto& in) { in.ViewIsActive = true; }), None},
        TNoticeCase{"Locked", input([](auto& in) { in.Locked = true; }), None},
        TNoticeCase{"SystemRow", input([](auto& in) { in.ChatType = 1; }), None},
        TNoticeCase{"OtherAction", input([](auto& in) {
                        in.ChatType = 4;
                        in.MessageType = 1;
                    }),
                    None},
        TNoticeCase{"AlarmOff", input([](auto& in) { in.UseAlarm = false; }), None},
        TNoticeCase{"AlarmOffKeywordStillSilent", input([](auto& in) {
                        // A keyword hit does not get past UseAlarm, although it does get past a
                        // muted room further down.
                        in.UseAlarm = false;
                        in.KeywordHit = true;
                    }),
                    None},
        TNoticeCase{"AlarmOffActionOn", input([](auto& in) {
                        // UseAction is a switch of its own: with UseAlarm off it still lets an
                        // action through. The next row leaves it at its default and gets nothing.
                        in.UseAlarm = false;
                        in.UseAction = true;
                        action(in);
                    }),
                    popup([](auto& n) { n.Blink = true; })},
        TNoticeCase{"AlarmOffActionOffAction", input([](auto& in) {
                        in.UseAlarm = false;
                        action(in);
                    }),
                    None},
        TNoticeCase{"RoomMutedOrdinary", input([](auto& in) { in.RoomUseNoti = 0; }), None},
        TNoticeCase{"RoomMutedAction", input([](auto& in) {
                        // RoomUseNoti 0 silences ordinary messages but not actions; those stop
                        // only when RoomUseAction is 0 too, as in the next row.
                        in.RoomUseNoti = 0;
                        action(in);
                    }),
                    popup([](auto& n) { n.Blink = true; })},
        TNoticeCase{"RoomMutedActionRefused", input([](auto& in) {
                        in.RoomUseNoti = 0;
                        in.RoomUseAction = 0;
                        action(in);
                    }),
                    None},
        TNoticeCase{"RoomMutedKeyword", input([](auto& in) {
                        // The keyword overrides the room's mute, and IsKeyword records that it was
                        // a keyword hit.
                        in.RoomUseNoti = 0;
                        in.KeywordHit = true;
                    }),
                    popup([](auto& n) { n.IsKeyword = true; })},
        TNoticeCase{"StaffOnlyRoomPlainMessage", input([](auto& in) { in.RoomUseNoti = 2; }), None},
        TNoticeCase{"StaffOnlyRoomStaffMessage", input([](auto& in) {
                        // With RoomUseNoti 2 a plain message is dropped, while a staff message or
                        // a keyword hit passes.
                        in.RoomUseNoti = 2;
                        in.StaffMsg = true;
                    }),
                    popup()},
        TNoticeCase{"StaffOnlyRoomKeyword", input([](auto& in) {
                        in.RoomUseNoti = 2;
                        in.KeywordHit = true;
                    }),
                    popup([](auto& n) { n.IsKeyword = true; })},
        TNoticeCase{"ViewShowsStaffOnly", input([](auto& in) { in.OnlyStaffMsg = true; }), None},
        TNoticeCase{"ViewShowsStaffOnlyStaffMessage", input([](auto& in) {
                        // OnlyStaffMsg filters in the same way as RoomUseNoti 2, but as a separate
                        // input.
                        in.OnlyStaffMsg = true;
                        in.StaffMsg = true;
                    }),
                    popup()},
        TNoticeCase{"SoundOnly", input([](auto& in) { in.AlarmPopupMode = 1; }),
                    [] {
                        // Starts from an empty notice rather than popup(), because Alert, Title
                        // and Text must stay unset when only the sound is wanted.
                        TChatNotice n;
                        n.Sound = true;
                        return n;
                    }()},
        TNoticeCase{"PopupOnly", input([](auto& in) { in.AlarmPopupMode = 2; }),
                    popup([](auto& n) { n.Sound = false; })},
        TNoticeCase{"NeitherPart", input([](auto& in) { in.AlarmPopupMode = 0; }), None},
        TNoticeCase{"NoNameNoText", input([](auto& in) { in.AlarmPopupMsg = 0; }), popup([](auto& n) {
                        n.Title = QStringLiteral("대화도착알림");
                        n.Text = QStringLiteral("메시지가 도착했습니다.");
                    })},
        TNoticeCase{"NameUnknown", input([](auto& in) { in.SenderDisplayName.clear(); }),
                    popup([](auto& n) { n.Title = QStringLiteral("대화도착알림"); })},
        TNoticeCase{"LongTitle", input([](auto& in) { in.Title = QString(45, u'가'); }),
                    popup([](auto& n) { n.Text = QString(40, u'가') + QStringLiteral("..."); })},
        TNoticeCase{"GroupMessage", input([](auto& in) {
                        // Both flags are needed: with GrpMsg alone, a later row gets the ordinary
                        // desktop popup.
                        in.GrpMsg = true;
                        in.GrpMsgUseYn = true;
                    }),
                    popup([](auto& n) {
                        n.DesktopPopup = false;
                        n.GroupPopup = true;
                        n.GroupSenderName = QStringLiteral("민준");
                        n.GroupMessage = QStringLiteral("본문");
                    })},
        TNoticeCase{"GroupMessageWithoutName", input([](auto& in) {
                        // Without the name bit GroupSenderName stays empty, while GroupMessage is
                        // still filled.
                        in.GrpMsg = true;
                        in.GrpMsgUseYn = true;
                        in.AlarmPopupMsg = 2;
                    }),
                    popup([](auto& n) {
                        n.Title = QStringLiteral("대화도착알림");
                        n.DesktopPopup = false;
                        n.GroupPopup = true;
                        n.GroupMessage = QStringLiteral("본문");
                    })},
        TNoticeCase{"GroupMessageSettingOff", input([](auto& in) { in.GrpMsg = true; }), popup()},
        TNoticeCase{"NoteInRoom", input([](auto& in) { in.MessageType = 24; }), popup([](auto& n) {
                        // The note window takes the place of the desktop popup; alert, sound and
                        // texts stay as they were.
                        n.DesktopPopup = false;
                        n.NoteWindow = true;
                    })}),
    [](const testing::TestParamInfo<TNoticeCase>& info) { return std::string(info.param.Name); });

TEST(ChatPopupText, TakesTheFirstLineAndCutsAtFortyCharacters)
{
    // The cut is made at the line break and the blanks around the first line go too.
    EXPECT_EQ(ChatPopupText(QStringLiteral("  첫 줄\r\n둘째 줄  ")), QStringLiteral("첫 줄"));
    // Forty characters is the last length left whole. At 41 the first forty are kept and three
    // dots added, so the result is 43 long.
    EXPECT_EQ(ChatPopupText(QString(40, u'a')), QString(40, u'a'));
    EXPECT_EQ(ChatPopupText(QString(41, u'a')), QString(40, u'a') + QStringLiteral("..."));
}
