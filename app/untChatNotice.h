#pragma once

#include <QString>

// What decides how the user hears of a new chat message: the message, where
// the user is, the settings, the alert keywords and the room's own flags.
struct TChatNotifyInput
{
    qint32 ChatType = 0;
    qint32 MessageType = 0;
    QString SenderID;
    // "staffMsg", "grpMsg" and "txtType" are "1".
    bool StaffMsg = false;
    bool GrpMsg = false;
    bool HtmlText = false;
    QString Title;
    QString Message;

    QString MyUserID;
    // The bound view is the room's active window.
    bool ViewIsActive = false;
    bool Locked = false;

    bool UseAlarm = true;
    bool UseAction = false;
    qint32 AlarmPopupMode = 0;
    qint32 AlarmPopupMsg = 0;
    bool GrpMsgUseYn = false;
    // The message text holds one of the user's alert keywords.
    bool KeywordHit = false;

    qint32 RoomUseNoti = 1;
    qint32 RoomUseAction = 1;
    bool OnlyStaffMsg = false;

    // The sender as the popup names them (the alias, the room's sender name or
    // the directory's name); empty when none is known.
    QString SenderDisplayName;
};

// How the user hears of it; all false: not at all.
struct TChatNotice
{
    // The popup part runs: the main window comes up minimised when hidden and flashes.
    bool Alert = false;
    bool DesktopPopup = false;
    QString Title;
    QString Text;
    bool IsKeyword = false;
    bool GroupPopup = false;
    QString GroupSenderName;
    QString GroupMessage;
    // The received-note window (a note posted into the room).
    bool NoteWindow = false;
    // The room's row joins the blinking set.
    bool Blink = false;
    // One message sound per burst.
    bool Sound = false;

    bool operator==(const TChatNotice&) const = default;
};

TChatNotice DecideChatNotice(const TChatNotifyInput& input);

// The popup text of a message: its first line, at most 40 characters, "..."
// when the trimmed text is longer.
QString ChatPopupText(const QString& text);
