#include "untProgramServices.h"

#include "VqList.h"
#include "untVqLogger.h"

#include <QSet>

// The text itself is the key, so methods that pass the same text share one log line: after
// ShowReceivedNotes has reported the note box, ShowSentNotes logs nothing.
void ReportNotBuilt(const QString& window)
{
    // Packets reach some of these on every room opened: once per run is enough to tell.
    static QSet<QString> reported;
    if (!reported.contains(window)) {
        reported.insert(window);
        Logger().e(QStringLiteral("%1 is not built yet; what reaches it is dropped").arg(window));
    }
}

void TUnbuiltPeopleWindows::ShowSearchUser()
{
    ReportNotBuilt(QStringLiteral("the user search"));
}

void TUnbuiltPeopleWindows::ShowGroupManager()
{
    ReportNotBuilt(QStringLiteral("the group manager"));
}

void TUnbuiltPeopleWindows::ShowUserProfile(const QString&, QWidget*, int)
{
    ReportNotBuilt(QStringLiteral("the profile card"));
}

void TUnbuiltPeopleWindows::ShowUserAdd(const QString&, QWidget*, int, QObject*)
{
    ReportNotBuilt(QStringLiteral("the add-buddy dialog"));
}

void TUnbuiltRoomWindows::ShowInvite()
{
    ReportNotBuilt(QStringLiteral("the invite window"));
}

void TUnbuiltRoomWindows::ShowCreateChannel()
{
    ReportNotBuilt(QStringLiteral("the channel creation window"));
}

void TUnbuiltRoomWindows::ShowChannelSearch()
{
    ReportNotBuilt(QStringLiteral("the channel search"));
}

void TUnbuiltRoomWindows::ShowRoomLeaveConfirm(const QString&, bool)
{
    ReportNotBuilt(QStringLiteral("the room leave window"));
}

// The list is owned by the parameter and freed when the call ends, which needs the full definition
// of TVqStringList.
void TUnbuiltNoteWindows::OpenNoteWriterForUsers(std::unique_ptr<TVqStringList>)
{
    ReportNotBuilt(QStringLiteral("the note writer"));
}

// Shares its text with OpenNoteWriterForUsers, so whichever is called first is the one logged.
void TUnbuiltNoteWindows::AddNoteRecipients(std::unique_ptr<TVqStringList>)
{
    ReportNotBuilt(QStringLiteral("the note writer"));
}

// Null is the interface's normal answer for no selected note, so nothing is logged.
std::unique_ptr<TVqStringList> TUnbuiltNoteWindows::SelectedNoteSender()
{
    return nullptr;
}

void TUnbuiltNoteWindows::ShowReceivedNotes()
{
    ReportNotBuilt(QStringLiteral("the note box"));
}

void TUnbuiltNoteWindows::ShowSentNotes()
{
    ReportNotBuilt(QStringLiteral("the note box"));
}

void TUnbuiltNoteWindows::BlockNotesOf(const QString&, bool)
{
    ReportNotBuilt(QStringLiteral("the note block list"));
}

void TUnbuiltStockWindows::ShowCustomerList()
{
    ReportNotBuilt(QStringLiteral("the customer list"));
}

void TUnbuiltStockWindows::ShowStockRoomList()
{
    ReportNotBuilt(QStringLiteral("the stock room list"));
}

void TUnbuiltMediaServices::LoadEmoticons()
{
    ReportNotBuilt(QStringLiteral("the emoticon store"));
}

void TUnbuiltStockWindows::ShowStockInfo(const QString&)
{
    ReportNotBuilt(QStringLiteral("the stock quote panel"));
}

void TUnbuiltMediaServices::PlayNotifySound(int)
{
    ReportNotBuilt(QStringLiteral("the notification sound player"));
}
