#pragma once

#include <QCollator>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TIniConfig;
class TMessengerClient;
class TVqListItemEx;
class TVqListView;
class TVqStringList;

// What the tree reads of one directory user.
struct TBuddyUser
{
    QString UserID;          // "userid"
    QString UserName;        // "username"
    QString Bid;             // "bId"
    QString Phone;           // "phone"
    QString BranchName;      // "branchName"
    QString Alias;           // "alias"
    QString RealUserName;    // "real_userName"
    bool EmailCrtfc = false; // the flags are the values "1"
    bool Customer = false;   // "iscustomer"
    bool Hidden = false;     // "buddy_hidden"
    bool Blocked = false;    // "buddy_blocked"
    bool Favorite = false;   // "buddy_favorite"
};

struct TBuddyGroup
{
    QString GroupID;     // "gId"
    QString Name;        // "grpNm"
    QString Type;        // "grpTy" as written
    QStringList Members; // member bids in the group's order
};

// The signed-in user.
struct TBuddyOwner
{
    QString UserID;
    QString UserName;
    bool EmailCrtfc = false;
};

// The buddy directory as the tree sees it: the core's (TCoreBuddyDirectory) or a
// test's. Lists come in the directory's index order.
// A buddy from a directory user's values by name.
TBuddyUser BuddyUserFromValues(const std::function<QString(const char* name)>& value);

class IBuddyDirectory
{
public:
    virtual ~IBuddyDirectory() = default;

    virtual TBuddyOwner Owner() const = 0;
    virtual std::vector<TBuddyUser> Users() const = 0;
    virtual std::optional<TBuddyUser> User(const QString& userId) const = 0;
    // The "userid" of the user the bid names; empty when none.
    virtual QString UserIdOfBid(const QString& bid) const = 0;
    virtual std::vector<TBuddyGroup> Groups() const = 0;
    virtual std::optional<TBuddyGroup> Group(const QString& groupId) const = 0;
    // The "buddyId" of the bid's entry in the address list's group-user list; empty when none.
    virtual QString GroupUserBuddyId(const QString& bid) const = 0;
    virtual void SetUserAlias(const QString& userId, const QString& alias) = 0;
};

// The core's directory through the messenger client, the group-user list and the
// login answer of the dispatcher. Knows nobody while the client has no core object.
class TCoreBuddyDirectory : public IBuddyDirectory
{
public:
    explicit TCoreBuddyDirectory(TMessengerClient& messenger) : FMessenger(messenger) {}

    TBuddyOwner Owner() const override;
    std::vector<TBuddyUser> Users() const override;
    std::optional<TBuddyUser> User(const QString& userId) const override;
    QString UserIdOfBid(const QString& bid) const override;
    std::vector<TBuddyGroup> Groups() const override;
    std::optional<TBuddyGroup> Group(const QString& groupId) const override;
    QString GroupUserBuddyId(const QString& bid) const override;
    void SetUserAlias(const QString& userId, const QString& alias) override;

private:
    TMessengerClient& FMessenger;
};

// What the tree asks of windows built elsewhere; an empty hook does nothing.
struct TBuddyTreeHooks
{
    // The main window's intro panel ("친구추가") for an empty tree.
    std::function<void()> UpdateIntroFriendPanel;
};

// The main window's buddy tree lvAddrList: headers and buddy rows built from the
// directory and kept current by the address and group packets
// (RegisterBuddyTreeCases). A row's tag is its QTreeWidgetItem::type(), also kept
// under RowTagRole for the painters. Rows go in at their place in the order, so
// the view never sorts.
class TBuddyTree : public QObject
{
public:
    enum TRowTag : int
    {
        rtFavorites = 1,
        rtGroup = 2,
        rtPlusId = 3,
        rtMyFriends = 4,
        rtOwn = 10,
        rtBuddy = 12,
        rtPlusIdBuddy = 13
    };
    static constexpr int HeaderHeight = 38;

    // The tree owns lvAddrList, a child of the parent that fills its layout when it has one.
    TBuddyTree(QWidget& parent, std::unique_ptr<IBuddyDirectory> directory);
    ~TBuddyTree() override;

    TVqListView& lvAddrList() const;
    IBuddyDirectory& Directory() const { return *FDirectory; }
    TBuddyTreeHooks& Hooks() { return FHooks; }
    // Section "GROUP" lives here; null means the signed-in user's settings file.
    void SetUserConfig(const TIniConfig* config) { FUserConfig = config; }
    // Group headers offer a group note ("그룹쪽지", "+") while notes can be written; set before the first
    // build.
    void SetGroupNotes(bool offered) { FGroupNotes = offered; }

    static int RowTag(const QTreeWidgetItem& row);

    void BuildAddrGroups();
    void BuildAddrList(const QString& filter);
    void AddAddrUser(const QString& userId);
    void AddAddrGroupUser(const QString& groupId, const QString& bid, const QString& userId);
    void UpdateAddrGroup(const QString& groupId);
    void EnsureFavoritesHeader();
    int GroupMemberCountByType(int groupType) const;
    static bool GroupHasUser(const QTreeWidgetItem& row, const QString& userId);
    // The selected user rows of the tags, as a user list (keyed by id, "username" the name).
    std::unique_ptr<TVqStringList> SelectedUsers(std::initializer_list<int> tags) const;

    TVqListItemEx* FindAddrHeader(int tag) const;
    static TVqListItemEx* FindListHeader(const QTreeWidget& list, int tag);
    TVqListItemEx* FindAddrGroup(const QString& groupId) const;
    TVqListItemEx* FindAddrItemByKey(const QString& key) const;
    TVqListItemEx* FindAddrFriend(const QString& userId) const;
    TVqListItemEx* FindAddrFriendByBid(const QString& bid) const;
    TVqListItemEx* FindAddrFavorite(const QString& userId) const;
    TVqListItemEx* FindAddrGroupUser(const QString& groupId, const QString& userId) const;
    TVqListItemEx* FindAddrGroupUserByBid(const QString& groupId, const QString& bid) const;

    void DeleteAddrUser(const QString& userId);
    void SetAddrUserAlias(const QString& userId, const QString& alias);
    // Deletes the row with its children; none does nothing.
    void DeleteAddrRow(TVqListItemEx* row);
    // The user's favourites row, and the favourites header once it is empty.
    void DeleteAddrFavorite(const QString& userId);
    // The own row's caption and stored name.
    void SetOwnRowName(const QString& userName);

    int GetAddrItemHeight() const;
    void RefreshAddrItemHeights();
    void SaveAddrGroupState();
    void RestoreAddrGroupState();

    void UpdateIntroFriendPanel();
    void Repaint();

    // Filtered builds reuse the users the last build read until this is called;
    // every packet case calls it.
    void DirectoryChanged() { FUsersRead = false; }

private:
    class TUpdate;
    struct TUserEntry
    {
        TBuddyUser User;
        QString FilterText; // "username" directly followed by "userid"
        const QCollatorSortKey* NameKey = nullptr;
        const QCollatorSortKey* IdKey = nullptr;
    };
    // Where a row goes among its siblings.
    struct TChildKey
    {
        int Tag;
        const QCollatorSortKey* Name;
        const QCollatorSortKey* Id;
    };
    using TKeyedRows = std::vector<std::pair<TChildKey, std::unique_ptr<TVqListItemEx>>>;
    using TPendingRows = std::map<TVqListItemEx*, TKeyedRows>;

    void ReadUsers();
    void FillAddrList(const QString& filter, TPendingRows& pending);
    void FinishAddrList(const QString& filter);
    const TUserEntry* UserEntry(const QHash<QString, int>& index, const QString& key) const;

    static std::unique_ptr<TVqListItemEx> NewRow(int tag);
    std::unique_ptr<TVqListItemEx> NewHeader(int tag, const QString& caption, qint32 sortId) const;
    std::unique_ptr<TVqListItemEx> NewGroupHeader(const TBuddyGroup& group, int typeThreeCount) const;
    std::unique_ptr<TVqListItemEx> NewUserRow(int tag, const TBuddyUser& user, bool withSubject) const;
    std::unique_ptr<TVqListItemEx> NewOwnRow() const;

    const QCollatorSortKey& SortKey(const QString& text);
    bool TopLess(const QTreeWidgetItem& left, const QTreeWidgetItem& right);
    TChildKey ChildKeyOf(const QTreeWidgetItem& row);
    static bool ChildKeyLess(const TChildKey& left, const TChildKey& right);
    void InsertTopLevel(std::unique_ptr<TVqListItemEx> row);
    void InsertChild(TVqListItemEx& parent, std::unique_ptr<TVqListItemEx> row);
    void AddChildren(TVqListItemEx& parent, TKeyedRows rows);
    TVqListItemEx* FindChild(const TVqListItemEx* parent, int tag,
                             const std::function<bool(const TVqListItemEx&)>& match) const;
    const TIniConfig& UserConfig() const;
    void ExpandTopLevel();

    // The list lives among the parent's children; whichever of the two goes first, it goes once.
    QPointer<TVqListView> FAddrList;
    std::unique_ptr<IBuddyDirectory> FDirectory;
    TBuddyTreeHooks FHooks;
    const TIniConfig* FUserConfig = nullptr;
    bool FGroupNotes = true;
    QCollator FCollator;
    // Collation keys by text; a node map, so a key stays put while others are added.
    std::unordered_map<QString, QCollatorSortKey> FSortKeys;
    std::vector<TUserEntry> FUsers;
    QHash<QString, int> FUsersById;
    QHash<QString, int> FUsersByBid;
    bool FUsersRead = false;
};
