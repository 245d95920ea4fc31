#include "untProgramServices.h"

#include "VqList.h"
#include "untVqLogger.h"

namespace {

// Callers hide what would open an unbuilt window; reaching one is a caller's fault.
void refuse(const char* window)
{
    Logger().e(QStringLiteral("%1 is not built yet").arg(QLatin1String(window)));
}

} // namespace

void TUnbuiltPeopleWindows::ShowSearchUser()
{
    refuse("the user search");
}

void TUnbuiltPeopleWindows::ShowGroupManager()
{
    refuse("the group manager");
}

void TUnbuiltPeopleWindows::ShowUserProfile(const QString&, QWidget*, int)
{
    refuse("the profile card");
}

void TUnbuiltPeopleWindows::ShowUserAdd(const QString&, QWidget*, int, QObject*)
{
    refuse("the add-buddy dialog");
}

void TUnbuiltRoomWindows::ShowInvite()
{
    refuse("the invite window");
}

void TUnbuiltRoomWindows::ShowCreateChannel()
{
    refuse("the channel creation window");
}

void TUnbuiltRoomWindows::ShowChannelSearch()
{
    refuse("the channel search");
}

void TUnbuiltRoomWindows::ShowRoomLeaveConfirm(const QString&, bool)
{
    refuse("the room leave window");
}

void TUnbuiltNoteWindows::OpenNoteWriterForUsers(std::unique_ptr<TVqStringList>)
{
    refuse("the note writer");
}

void TUnbuiltNoteWindows::AddNoteRecipients(std::unique_ptr<TVqStringList>)
{
    refuse("the note writer");
}

std::unique_ptr<TVqStringList> TUnbuiltNoteWindows::SelectedNoteSender()
{
    return nullptr;
}

void TUnbuiltNoteWindows::ShowReceivedNotes()
{
    refuse("the note box");
}

void TUnbuiltNoteWindows::ShowSentNotes()
{
    refuse("the note box");
}

void TUnbuiltNoteWindows::BlockNotesOf(const QString&, bool)
{
    refuse("the note block list");
}

void TUnbuiltStockWindows::ShowCustomerList()
{
    refuse("the customer list");
}

void TUnbuiltStockWindows::ShowStockRoomList()
{
    refuse("the stock room list");
}

void TUnbuiltMediaServices::LoadEmoticons()
{
    refuse("the emoticon store");
}

void TUnbuiltStockWindows::ShowStockInfo(const QString&)
{
    refuse("the stock quote panel");
}

void TUnbuiltMediaServices::PlayNotifySound(int)
{
    refuse("the notification sound player");
}
