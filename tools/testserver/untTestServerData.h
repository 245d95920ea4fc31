#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <stdexcept>

class ETestSeedError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A buddy group of one user; members are buddies of that user.
struct TTestGroup
{
    QString GroupId;
    QString Name;
    QString Type;
    QStringList Members;
};

class TTestUser
{
public:
    QString UserId;
    QString UserName;
    QString ProfileSubject;
    QString ProfileImage;
    QString Photo; // shipped picture served as the profile photo; empty: none
    QString Email;
    QString Tel;
    QString UserType;
    bool Blocked = false;
    bool Unauthorized = false;
    bool Agreed = true;
    QStringList Buddies;
    QStringList Favorites;
    QStringList HiddenBuddies;
    QStringList BlockedBuddies;
    QHash<QString, QString> Aliases; // by buddy: the name the owner gave
    QList<TTestGroup> Groups;
    QStringList Keywords; // alert keywords

    // Only a salted digest is kept, never the text.
    void SetPassword(const QString& password);
    bool CheckPassword(const QString& password) const;
    TTestGroup* FindGroup(const QString& groupId);
    const TTestGroup* FindGroup(const QString& groupId) const;
    // Takes the buddy out of every list, mark and group of the user.
    void RemoveBuddy(const QString& buddyId);

private:
    QByteArray FSalt;
    QByteArray FDigest;
};

// The id of the buddy relation owner -> buddy ("bid" on the wire).
QString BuddyBid(const QString& ownerId, const QString& buddyId);

struct TTestMessage
{
    qint64 CId = 0;
    QString ChatId;
    QString SenderId;
    QString SenderName;
    QString ChatType;
    QString MessageType;
    QString Message;
    QString Title;
    QString Attachment;
    QString RegDate;
    bool StaffMsg = false; // written by the room's owner

    // Chat and message type "0" and a title from the text when the sender gave none.
    void FillDefaults();
};
// Moved by memmove when a room's message list grows.
Q_DECLARE_TYPEINFO(TTestMessage, Q_RELOCATABLE_TYPE);

struct TTestReadMark
{
    qint64 Cid = 0;
    QString ChatId;
};

// A message of the room registered as a notice, and who registered it.
struct TTestRoomNotice
{
    QString ChatId;
    QString OwnerId;
};

struct TTestRoom
{
    QString RoomId;
    QString Type;
    QString Name;
    QString OwnerId;
    QString GroupId;
    QString ChnlType;
    QString RegDate;
    QStringList Members;
    QSet<QString> NotEntered;                // members who know an open channel without having entered it
    QSet<QString> Muted;                     // members who turned the room's notifications off
    QHash<QString, TTestReadMark> ReadMarks; // by member; a member without one has read nothing
    QList<TTestMessage> Messages;            // ascending cId; added only through Append
    QSet<QString> ChatIds;                   // of Messages, so a resent chat id is found at once
    QList<TTestRoomNotice> Notices;          // oldest first

    bool HasMember(const QString& userId) const { return Members.contains(userId); }
    const TTestMessage* LastMessage() const { return Messages.isEmpty() ? nullptr : &Messages.constLast(); }
    // Null when the room holds no message of that chat id.
    const TTestMessage* FindChat(const QString& chatId) const;
    bool HasChat(const QString& chatId) const { return ChatIds.contains(chatId); }
    // Messages of others after the member's read mark.
    int Unread(const QString& userId) const;
    // Keeps the message under the room's next sequence number; the owner's messages are staff messages.
    const TTestMessage& Append(TTestMessage message);
    // Moves the member's mark forward to the message; false when it was there already.
    bool MarkRead(const QString& userId, const TTestMessage& message);
    // The member and everything the room keeps of them go; an owner who leaves
    // hands the room to the next member.
    void RemoveMember(const QString& userId);
};

// The server's whole state, loaded from a seed file and kept in memory.
class TTestServerData
{
public:
    // Both throw ETestSeedError naming what is wrong with the seed. Relative
    // dates of the seed count back from now.
    void LoadFile(const QString& fileName, const QDateTime& now = QDateTime::currentDateTime());
    void LoadText(QByteArrayView utf8, const QDateTime& now = QDateTime::currentDateTime());

    // Server settings sent with every login answer, as (cname, cvalue).
    const QList<QPair<QString, QString>>& Config() const { return FConfig; }
    // One setting as a client reads it: the last of that name in any case; empty when none.
    QString ConfigValue(const QString& name) const;
    const QString& AddressServiceResult() const { return FAddressServiceResult; }
    // Lists every user gets after sign-in, each the JSON text of an array of objects.
    const QByteArray& Links() const { return FLinks; }
    const QByteArray& Plugins() const { return FPlugins; }
    const QByteArray& Advertisements() const { return FAdvertisements; }

    TTestUser* FindUser(const QString& userId);
    // Every user, in id order.
    QList<const TTestUser*> Users() const;
    // False when the id is taken.
    bool AddUser(const TTestUser& user);

    TTestRoom* FindRoom(const QString& roomId);
    // The room when the user is one of its members, else null.
    TTestRoom* FindRoomOf(const QString& roomId, const QString& userId);
    QList<TTestRoom*> RoomsOf(const QString& userId);
    // Gives the room a new id and keeps it.
    TTestRoom& AddRoom(TTestRoom room);
    // Keeps the room under its own id; false when the id is taken.
    bool AddRoomWithId(TTestRoom room);

private:
    QList<QPair<QString, QString>> FConfig;
    QString FAddressServiceResult = QStringLiteral("success");
    QByteArray FLinks = "[]";
    QByteArray FPlugins = "[]";
    QByteArray FAdvertisements = "[]";
    std::map<QString, TTestUser> FUsers;
    std::map<QString, TTestRoom> FRooms;
    int FRoomNumber = 0;
};

// "yyyy-MM-dd HH:mm:ss" of the local time now.
QString ServerDateNow();
// The same text of any local time.
QString ServerDateText(const QDateTime& time);
