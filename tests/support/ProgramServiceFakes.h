/*
 * Stands in for the program's windows and services, so code that opens them can be tested without
 * building one. A single object implements all six interfaces, which puts calls made through
 * different ones into one list, in the order they came. A test sets Built and SelectedSender
 * beforehand and compares Calls afterwards. Queries, IsBuilt and SelectedNoteSender, add no entry.
 */
#pragma once

#include "VqList.h"
#include "untProgramServices.h"

#include <QString>
#include <QStringList>

#include <memory>

// The windows other folders build, for tests: each call is written down as
// "name argument...", and Built answers every IsBuilt.
class TFakeWindows : public IPeopleWindows,
                     public IRoomWindows,
                     public INoteWindows,
                     public IStockWindows,
                     public IMediaServices,
                     public ISettingsWindow
{
public:
    // One switch for all windows: a test cannot have one built and another not.
    bool Built = true;
    // Never cleared here; a test that checks in stages clears it itself.
    QStringList Calls;
    // The note box's selected sender: a user list of one, or none when empty.
    QString SelectedSender;

    bool IsBuilt(TPeopleWindow) const override { return Built; }
    bool IsBuilt(TRoomWindow) const override { return Built; }
    // This one override answers for every base that declares IsBuilt without an argument.
    bool IsBuilt() const override { return Built; }
    bool IsBuilt(TStockWindow) const override { return Built; }

    void ShowSearchUser() override { Calls.append(QStringLiteral("search user")); }
    void ShowGroupManager() override { Calls.append(QStringLiteral("group manager")); }
    // The widget is left out of the entry, so a test sees just the user and direction: "profile u1
    // 2" for user "u1" and direction 2.
    void ShowUserProfile(const QString& userId, QWidget*, int direction) override
    {
        Calls.append(QStringLiteral("profile %1 %2").arg(userId).arg(direction));
    }
    void ShowUserAdd(const QString& userId, QWidget*, int direction, QObject*) override
    {
        Calls.append(QStringLiteral("add %1 %2").arg(userId).arg(direction));
    }
    void ShowInvite() override { Calls.append(QStringLiteral("invite")); }
    void ShowCreateChannel() override { Calls.append(QStringLiteral("create channel")); }
    void ShowChannelSearch() override { Calls.append(QStringLiteral("channel search")); }
    void ShowRoomLeaveConfirm(const QString& roomId, bool closesRoom) override
    {
        // The bool is written as a number: "leave R1 1" when the room is to be closed, "leave R1
        // 0" when not.
        Calls.append(QStringLiteral("leave %1 %2").arg(roomId).arg(closesRoom));
    }
    // The list belongs to this call and is freed on return, so its keys are copied into the entry
    // at once. Users "a" and "b" give "note to a,b"; an empty list leaves "note to " with its
    // trailing space.
    void OpenNoteWriterForUsers(std::unique_ptr<TVqStringList> users) override
    {
        Calls.append(QStringLiteral("note to ") + Keys(*users));
    }
    void AddNoteRecipients(std::unique_ptr<TVqStringList> users) override
    {
        Calls.append(QStringLiteral("note add ") + Keys(*users));
    }
    // Each call builds a new list that the caller owns, so changing it does not affect the next
    // answer. Null, not an empty list, means that no sender is selected.
    std::unique_ptr<TVqStringList> SelectedNoteSender() override
    {
        if (SelectedSender.isEmpty())
            return nullptr;
        auto users = std::make_unique<TVqStringList>();
        users->Add(SelectedSender);
        return users;
    }
    void ShowReceivedNotes() override { Calls.append(QStringLiteral("received notes")); }
    void ShowSentNotes() override { Calls.append(QStringLiteral("sent notes")); }
    // The ids arrive as one string and are written unchanged, followed by 1 for blocked or 0 for
    // not.
    void BlockNotesOf(const QString& userIds, bool blocked) override
    {
        Calls.append(QStringLiteral("block notes %1 %2").arg(userIds).arg(blocked));
    }
    void DeleteAllNotes() override { Calls.append(QStringLiteral("delete notes")); }
    void ReloadNoteBox() override { Calls.append(QStringLiteral("reload note box")); }
    void CloseNoteStore() override { Calls.append(QStringLiteral("close note store")); }
    void CloseNewNoteIcon() override { Calls.append(QStringLiteral("close new note icon")); }
    void ShowCustomerList() override { Calls.append(QStringLiteral("customer list")); }
    void ShowStockRoomList() override { Calls.append(QStringLiteral("stock room list")); }
    void ShowStockInfo(const QString& stockCode) override
    {
        Calls.append(QStringLiteral("stock ") + stockCode);
    }
    void LoadEmoticons() override { Calls.append(QStringLiteral("emoticons")); }
    void PlayNotifySound(int entry) override { Calls.append(QStringLiteral("sound %1").arg(entry)); }
    void ShowSettings() override { Calls.append(QStringLiteral("settings")); }

private:
    // Joins the users' keys with commas in list order. Each index must have data behind it, since
    // the pointer is used without a check.
    static QString Keys(const TVqStringList& users)
    {
        QStringList keys;
        for (int index = 0; index < users.Count(); ++index)
            keys.append(users.GetData(index)->Key());
        return keys.join(u',');
    }
};
