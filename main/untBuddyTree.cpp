/*
 * Keeps the buddy list as a two-level tree: the own row and the headers on top, user rows below
 * them. A directory object supplies users and groups as plain values, so the tree code does not
 * touch the messenger core. A full build makes sorted headers first, then collects rows per header
 * and attaches them in one go; later single changes go in by binary search under the same
 * ordering, which is why both paths share the comparison functions and a cache of collation keys.
 * Expanded headers are stored in the user's configuration and restored after an unfiltered fill.
 */
#include "untBuddyTree.h"

#include "VqUtils.h"
#include "untListPainting.h"
#include "untMainHandler.h"
#include "untMessengerClient.h"
#include "untProperties.h"
#include "untTypes.h"
#include "untVqListView.h"

#include <QLayout>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace {

const QString FavoritesCaption = QStringLiteral("즐겨찾기");
const QString PlusIdCaption = QStringLiteral("플러스ID");
const QString MyFriendsCaption = QStringLiteral("내 친구");
const QString GroupSection = QString::fromLatin1(Settings::GroupSection);
// Places the favorites and plus-ID headers after the groups with a positive type (0 or 1) and
// before everything that has DefaultSortId.
constexpr qint32 FixedHeaderSortId = 2;
constexpr qint32 DefaultSortId = std::numeric_limits<qint32>::max();
constexpr int TypeThreeGroup = 3;

// Anything that is no decimal number counts as type 0.
int groupTypeOf(const QString& text)
{
    return StrToIntDef(text, 0);
}

// The member count of the last group of that type; 0 without one.
int lastMemberCount(const std::vector<TBuddyGroup>& groups, int groupType)
{
    // A later group of the type replaces the count instead of adding to it: two such groups with 4
    // and 7 members give 7.
    int count = 0;
    for (const TBuddyGroup& group : groups) {
        if (groupTypeOf(group.Type) == groupType)
            count = int(group.Members.size());
    }
    return count;
}

// Type 3 sorts first with 0, other positive types follow with 1, and type 0 or a negative type
// falls to the end, level with the own-buddies header.
qint32 sortIdOfType(int groupType)
{
    if (groupType == TypeThreeGroup)
        return 0;
    return groupType > 0 ? 1 : DefaultSortId;
}

// Null for a row of another item class as well as for a row without data; the casts in userOf and
// groupOf pass that null on, so callers test one result.
TBaseItem* dataOf(const QTreeWidgetItem& row)
{
    const auto* item = dynamic_cast<const TVqListItemEx*>(&row);
    return item ? item->ItemData() : nullptr;
}

TItemUser* userOf(const QTreeWidgetItem& row)
{
    return dynamic_cast<TItemUser*>(dataOf(row));
}

TItemGroup* groupOf(const QTreeWidgetItem& row)
{
    return dynamic_cast<TItemGroup*>(dataOf(row));
}

QString keyOf(const QTreeWidgetItem& row)
{
    const TBaseItem* data = dataOf(row);
    return data ? data->KeyID() : QString();
}

// A user row counts 0, so the own row goes before the groups that have sort ids.
qint32 sortIdOf(const QTreeWidgetItem& row)
{
    if (const TItemGroup* group = groupOf(row))
        return group->SortID();
    return 0;
}

void setHeight(QTreeWidgetItem& row, int height)
{
    row.setSizeHint(0, QSize(0, height));
}

int heightOf(const QTreeWidgetItem& row)
{
    return row.sizeHint(0).height();
}

void addGroupButtons(TVqListItemEx& row)
{
    row.AddButton(QStringLiteral("groupchat"), QStringLiteral("그룹쪽지"));
    row.AddButton(QStringLiteral("groupchat_add"), QStringLiteral("+"))
        .SetValues(QStringLiteral("icon_index"), QStringLiteral("15"));
}

TBuddyUser userFrom(IMessengerUserItem& item)
{
    return BuddyUserFromValues(
        [&item](const char* name) { return QString::fromStdString(item.Values(name)); });
}

TBuddyGroup groupFrom(IMessengerGroupItem& item)
{
    TBuddyGroup group;
    group.GroupID = QString::fromStdString(item.Values("gId"));
    group.Name = QString::fromStdString(item.Values("grpNm"));
    group.Type = QString::fromStdString(item.Values("grpTy"));
    const int32_t count = item.UserCount();
    group.Members.reserve(count);
    for (int32_t index = 0; index < count; ++index)
        group.Members.append(QString::fromStdString(item.UserItem(index)));
    return group;
}

} // namespace

// The caller supplies the lookup, so the field names stand in one place whatever the values come
// from. A flag is set by exactly "1"; an empty or different text leaves it false.
TBuddyUser BuddyUserFromValues(const std::function<QString(const char* name)>& value)
{
    TBuddyUser user;
    user.UserID = value("userid");
    user.UserName = value("username");
    user.Bid = value("bId");
    user.Phone = value("phone");
    user.BranchName = value("branchName");
    user.Alias = value("alias");
    user.RealUserName = value("real_userName");
    user.EmailCrtfc = value("email_crtfc") == u"1";
    user.Customer = value("iscustomer") == u"1";
    user.Hidden = value("buddy_hidden") == u"1";
    user.Blocked = value("buddy_blocked") == u"1";
    user.Favorite = value("buddy_favorite") == u"1";
    return user;
}

// ---- the core's directory ----

TBuddyOwner TCoreBuddyDirectory::Owner() const
{
    // Without a connection the owner is empty, and the other messenger lookups below likewise
    // answer with nothing instead of asking the core.
    if (!FMessenger.Connected())
        return {};
    const MessengerMyInfo info = FMessenger.MyInfo();
    return {QString::fromStdString(info.UserID), QString::fromStdString(info.UserName),
            DispatchData().LoginInfo.Values(u"email_crtfc") == u"1"};
}

std::vector<TBuddyUser> TCoreBuddyDirectory::Users() const
{
    std::vector<TBuddyUser> users;
    if (!FMessenger.Connected())
        return users;
    const ZOLPtr<IMessengerUserList> list = FMessenger.UserList();
    const int32_t count = list->Count();
    // A negative count would turn into a huge size in the cast, so it is raised to 0 first.
    users.reserve(std::size_t(std::max(count, 0)));
    for (int32_t index = 0; index < count; ++index) {
        // Null items are skipped, so the result can be shorter than the count.
        if (const ZOLPtr<IMessengerUserItem> item = list->UserItem(index))
            users.push_back(userFrom(*item));
    }
    return users;
}

std::optional<TBuddyUser> TCoreBuddyDirectory::User(const QString& userId) const
{
    if (!FMessenger.Connected())
        return std::nullopt;
    const ZOLPtr<IMessengerUserItem> item = FMessenger.UserList()->User(userId.toStdString());
    return item ? std::optional(userFrom(*item)) : std::nullopt;
}

QString TCoreBuddyDirectory::UserIdOfBid(const QString& bid) const
{
    if (!FMessenger.Connected())
        return {};
    const ZOLPtr<IMessengerUserItem> item = FMessenger.UserList()->UserBid(bid.toStdString());
    return item ? QString::fromStdString(item->Values("userid")) : QString();
}

std::vector<TBuddyGroup> TCoreBuddyDirectory::Groups() const
{
    std::vector<TBuddyGroup> groups;
    if (!FMessenger.Connected())
        return groups;
    const ZOLPtr<IMessengerGroup> list = FMessenger.Group();
    const int32_t count = list->GroupCount();
    for (int32_t index = 0; index < count; ++index) {
        if (const ZOLPtr<IMessengerGroupItem> item = list->GroupItem(index))
            groups.push_back(groupFrom(*item));
    }
    return groups;
}

std::optional<TBuddyGroup> TCoreBuddyDirectory::Group(const QString& groupId) const
{
    if (!FMessenger.Connected())
        return std::nullopt;
    const ZOLPtr<IMessengerGroupItem> item = FMessenger.Group()->Group(groupId.toStdString());
    return item ? std::optional(groupFrom(*item)) : std::nullopt;
}

QString TCoreBuddyDirectory::GroupUserBuddyId(const QString& bid) const
{
    // Asks the dispatch data, not the messenger, and so needs no connection check. FillAddrList
    // takes an empty answer as a sign to look the member up by bid.
    return DispatchData().GroupUserList.GetValues(bid, u"buddyId");
}

void TCoreBuddyDirectory::SetUserAlias(const QString& userId, const QString& alias)
{
    if (!FMessenger.Connected())
        return;
    // Writes into the core's own item, so a later read of the user brings the new alias. An
    // unknown user is ignored.
    if (const ZOLPtr<IMessengerUserItem> item = FMessenger.UserList()->User(userId.toStdString()))
        item->SetValues("alias", alias.toStdString());
}

// ---- the tree ----

// Holds the list's repaints; rows go in at their place, so nothing is left to sort
// when it closes, an exception included.
class TBuddyTree::TUpdate
{
public:
    explicit TUpdate(TVqListView& list) : FList(list) { FList.BeginUpdate(); }
    ~TUpdate() { FList.EndUpdate(); }
    // A copy would call EndUpdate a second time for one BeginUpdate.
    TUpdate(const TUpdate&) = delete;
    TUpdate& operator=(const TUpdate&) = delete;

private:
    TVqListView& FList;
};

TBuddyTree::TBuddyTree(QWidget& parent, std::unique_ptr<IBuddyDirectory> directory)
    : QObject(&parent), FAddrList(new TVqListView(&parent)), FDirectory(std::move(directory)),
      FCollator(QLocale(QLocale::Korean, QLocale::SouthKorea))
{
    FAddrList->setObjectName(QStringLiteral("lvAddrList"));
    if (parent.layout())
        parent.layout()->addWidget(FAddrList);
    // Names that differ just in case, such as "kim" and "Kim", compare as equal, and the user id
    // then decides their order.
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
}

TBuddyTree::~TBuddyTree()
{
    // The list was created under the parent widget, not under this object, so it would outlive the
    // tree if it were not deleted here.
    delete FAddrList.data();
}

TVqListView& TBuddyTree::lvAddrList() const
{
    return *FAddrList;
}

int TBuddyTree::RowTag(const QTreeWidgetItem& row)
{
    return row.type();
}

// ---- builders ----

void TBuddyTree::BuildAddrGroups()
{
    TUpdate update(*FAddrList);
    // Deletes the rows as well, so row pointers obtained before a build must not be used after it.
    FAddrList->clear();
    const std::vector<TBuddyGroup> groups = FDirectory->Groups();
    const int typeThreeCount = lastMemberCount(groups, TypeThreeGroup);
    std::vector<std::unique_ptr<TVqListItemEx>> headers;
    // The favorites header is not made here. EnsureFavoritesHeader adds it when the first favorite
    // turns up, so an empty one never comes from a build.
    headers.push_back(NewHeader(rtPlusId, PlusIdCaption, FixedHeaderSortId));
    headers.push_back(NewHeader(rtMyFriends, MyFriendsCaption, DefaultSortId));
    for (const TBuddyGroup& group : groups)
        headers.push_back(NewGroupHeader(group, typeThreeCount));
    // Headers are sorted before they enter the list, by the same rule InsertTopLevel uses later.
    // Stability keeps groups that compare equal in the directory's order.
    std::stable_sort(headers.begin(), headers.end(),
                     [this](const auto& left, const auto& right) { return TopLess(*left, *right); });
    QList<QTreeWidgetItem*> rows;
    // Space is reserved before ownership is released, so appending need not allocate while a
    // header belongs to nobody.
    rows.reserve(qsizetype(headers.size()));
    for (auto& header : headers)
        rows.append(header.release());
    FAddrList->addTopLevelItems(rows);
}

int TBuddyTree::GroupMemberCountByType(int groupType) const
{
    return lastMemberCount(FDirectory->Groups(), groupType);
}

void TBuddyTree::BuildAddrList(const QString& filter)
{
    // If filling fails, the headers still get their expanded state and the panel is updated before
    // the exception goes on. The inner scope closes the list update before that finishing step.
    try {
        TUpdate update(*FAddrList);
        TPendingRows pending;
        FillAddrList(filter, pending);
        for (auto& [parent, rows] : pending)
            AddChildren(*parent, std::move(rows));
    } catch (...) {
        FinishAddrList(filter);
        throw;
    }
    FinishAddrList(filter);
}

// The users are read once per unfiltered build; typing in the search box reuses them.
void TBuddyTree::ReadUsers()
{
    // Read before the old entries are cleared, so an exception from the directory leaves the
    // previous users and indexes usable.
    std::vector<TBuddyUser> users = FDirectory->Users();
    FUsers.clear();
    FUsers.reserve(users.size());
    FUsersById.clear();
    FUsersById.reserve(qsizetype(users.size()));
    FUsersByBid.clear();
    FUsersByBid.reserve(qsizetype(users.size()));
    // Keys of names no longer listed are dropped now and then, not on every build.
    if (FSortKeys.size() > 4 * users.size() + 1024)
        FSortKeys.clear();
    // The key cache may be emptied just above, for 500 users once it exceeds 4 * 500 + 1024 = 3024
    // keys. That has to happen before this loop, because the entries made here point into the
    // cache.
    for (TBuddyUser& user : users) {
        const int index = int(FUsers.size());
        // For a repeated user id the last entry wins, while for a repeated bid the first one
        // stays. Users without a bid are left out of the bid index.
        FUsersById.insert(user.UserID, index);
        if (!user.Bid.isEmpty() && !FUsersByBid.contains(user.Bid))
            FUsersByBid.insert(user.Bid, index);
        const QCollatorSortKey* nameKey = &SortKey(user.UserName);
        const QCollatorSortKey* idKey = &SortKey(user.UserID);
        // Built before the user is moved away. Name and id are joined without a separator, so a
        // search can match across the seam: "Kim" and "min7" give "Kimmin7", which contains
        // "mmin".
        QString filterText = user.UserName + user.UserID;
        FUsers.push_back({std::move(user), std::move(filterText), nameKey, idKey});
    }
    FUsersRead = true;
}

const TBuddyTree::TUserEntry* TBuddyTree::UserEntry(const QHash<QString, int>& index,
                                                    const QString& key) const
{
    // The result points into FUsers and is good until the next ReadUsers. An unknown key gives
    // null.
    const auto found = index.constFind(key);
    return found == index.constEnd() ? nullptr : &FUsers[std::size_t(found.value())];
}

// Rows wait by header until every one is made, then each header takes its rows at once.
void TBuddyTree::FillAddrList(const QString& filter, TPendingRows& pending)
{
    // A filtered build reads too when no read has succeeded yet, since there is nothing to reuse.
    // Owner and groups are asked for afresh on every build.
    if (filter.isEmpty() || !FUsersRead)
        ReadUsers();
    const QString ownId = FDirectory->Owner().UserID;
    // The own row is left out of search results. Nothing here removes older rows, so
    // BuildAddrGroups has to run first; a second unfiltered fill alone would add another own row.
    if (filter.isEmpty())
        InsertTopLevel(NewOwnRow());
    TVqListItemEx* friends = FindAddrHeader(rtMyFriends);
    if (!friends)
        return;
    // Makes the row detached from the list and files it under its header. The sort keys come from
    // the entry, so AddChildren can sort without looking names up again.
    const auto add = [this, &pending](TVqListItemEx* parent, int tag, const TUserEntry& entry,
                                      bool withSubject) {
        pending[parent].emplace_back(TChildKey{tag, entry.NameKey, entry.IdKey},
                                     NewUserRow(tag, entry.User, withSubject));
    };
    // Search is case-sensitive, unlike the ordering of the rows.
    const auto passes = [&filter](const TUserEntry& entry) {
        return filter.isEmpty() || entry.FilterText.contains(filter, Qt::CaseSensitive);
    };
    TVqListItemEx* plusId = FindAddrHeader(rtPlusId);
    for (const TUserEntry& entry : FUsers) {
        const TBuddyUser& user = entry.User;
        if (!passes(entry) || user.Customer || user.Hidden || user.Blocked || user.UserID == ownId)
            continue;
        // Ids starting with "##" belong under the plus-ID header. If that header is absent they go
        // to the own buddies but keep their own tag, so they form a separate block there.
        if (user.UserID.startsWith(QLatin1String("##")))
            add(plusId ? plusId : friends, rtPlusIdBuddy, entry, false);
        else
            add(friends, rtBuddy, entry, false);
        // A favorite gets a second row in addition to the one above. While searching, that copy is
        // left out so a match does not appear twice for this reason.
        if (filter.isEmpty() && user.Favorite) {
            EnsureFavoritesHeader();
            add(FindAddrHeader(rtFavorites), rtBuddy, entry, false);
        }
    }
    for (const TBuddyGroup& group : FDirectory->Groups()) {
        const int groupType = groupTypeOf(group.Type);
        // A type 3 group gets no rows from this fill; its header carries a number in the caption
        // instead.
        TVqListItemEx* header = groupType == TypeThreeGroup ? nullptr : FindAddrGroup(group.GroupID);
        if (!header)
            continue;
        for (const QString& member : group.Members) {
            // A buddy id, when there is one, decides alone: if no user has it, the member is
            // skipped and the bid is not tried.
            const QString buddyId = FDirectory->GroupUserBuddyId(member);
            const TUserEntry* entry =
                buddyId.isEmpty() ? UserEntry(FUsersByBid, member) : UserEntry(FUsersById, buddyId);
            // Customers are not excluded here, so a customer can appear in a group although the
            // loop above keeps them out of the own buddies.
            if (!entry || entry->User.UserID == ownId || !passes(*entry) || entry->User.Hidden ||
                entry->User.Blocked)
                continue;
            // Rows in type 1 groups may also carry the real name as subject; see NewUserRow for
            // when it is set.
            add(header, rtBuddy, *entry, groupType == 1);
        }
    }
}

void TBuddyTree::FinishAddrList(const QString& filter)
{
    // The stored state applies to the full list. Search results are opened completely so that
    // every match is visible, and the stored state is not touched.
    if (filter.isEmpty()) {
        RestoreAddrGroupState();
    } else {
        TUpdate update(*FAddrList);
        ExpandTopLevel();
    }
    UpdateIntroFriendPanel();
}

void TBuddyTree::AddAddrUser(const QString& userId)
{
    TUpdate update(*FAddrList);
    const auto finish = [this] { UpdateIntroFriendPanel(); };
    // Filled at the first step that needs it and reused by the later ones. It stays empty at first
    // when the user already has an own-buddies row.
    std::optional<TBuddyUser> user;
    if (!FindAddrFriend(userId)) {
        TVqListItemEx* friends = FindAddrHeader(rtMyFriends);
        // A missing header and an unknown user end the same way: nothing is added, not even to
        // groups or favorites.
        user = friends ? FDirectory->User(userId) : std::nullopt;
        if (!user)
            return finish();
        InsertChild(*friends, NewUserRow(rtBuddy, *user, false));
    }
    for (const TBuddyGroup& group : FDirectory->Groups()) {
        TVqListItemEx* header = FindAddrGroup(group.GroupID);
        // Groups without a header are skipped, and so are those that already show the user, which
        // lets the call be repeated without doubling rows.
        if (!header || GroupHasUser(*header, userId))
            continue;
        for (const QString& member : group.Members) {
            // Members are listed by bid, so each is translated to a user id before comparing.
            if (FDirectory->UserIdOfBid(member) != userId)
                continue;
            if (!user)
                user = FDirectory->User(userId);
            if (user && !user->Hidden && !user->Blocked)
                InsertChild(*header, NewUserRow(rtBuddy, *user, false));
        }
    }
    if (!FindAddrFavorite(userId)) {
        if (!user)
            user = FDirectory->User(userId);
        if (!user)
            return finish();
        if (user->Favorite) {
            // The header has to exist before the next line, which uses the search result without a
            // null check.
            EnsureFavoritesHeader();
            InsertChild(*FindAddrHeader(rtFavorites), NewUserRow(rtBuddy, *user, false));
        }
    }
    finish();
}

void TBuddyTree::AddAddrGroupUser(const QString& groupId, const QString& bid, const QString& userId)
{
    TVqListItemEx* header = FindAddrGroup(groupId);
    if (!header)
        return;
    // With an empty user id both the duplicate check and the lookup below go by bid; otherwise the
    // id decides and the bid is not used.
    if (userId.isEmpty() ? FindAddrGroupUserByBid(groupId, bid) : FindAddrGroupUser(groupId, userId))
        return;
    const std::optional<TBuddyUser> user =
        FDirectory->User(userId.isEmpty() ? FDirectory->UserIdOfBid(bid) : userId);
    if (!user || user->Hidden || user->Blocked)
        return;
    TUpdate update(*FAddrList);
    // The subject comes with the next full build.
    InsertChild(*header, NewUserRow(rtBuddy, *user, false));
}

void TBuddyTree::UpdateAddrGroup(const QString& groupId)
{
    TUpdate update(*FAddrList);
    const std::optional<TBuddyGroup> group = FDirectory->Group(groupId);
    if (TVqListItemEx* header = FindAddrGroup(groupId)) {
        // A group the directory no longer knows keeps its header here as it is.
        if (!group)
            return;
        header->setText(0, group->Name);
        // A new caption may move the header among the groups.
        const bool expanded = header->isExpanded();
        // Taking the header out hands its ownership over and loses its expanded state, which the
        // view keeps. Hence the state is read before and set again after the insertion; the rows
        // below travel with the header.
        FAddrList->takeTopLevelItem(FAddrList->indexOfTopLevelItem(header));
        InsertTopLevel(std::unique_ptr<TVqListItemEx>(header));
        header->setExpanded(expanded);
        return;
    }
    if (!group)
        return;
    // A group that turns up between builds gets the default sort id and is placed by name among
    // the groups sharing it. The next BuildAddrGroups derives the position from its type.
    std::unique_ptr<TVqListItemEx> header = NewHeader(rtGroup, group->Name, DefaultSortId);
    // FindAddrGroup recognizes a header by this key, so without it later changes to the group
    // would not reach the row.
    header->ItemData()->SetKeyID(group->GroupID);
    if (FGroupNotes)
        addGroupButtons(*header);
    // Kept because the insertion takes the pointer away. Expanding has to wait until the row is in
    // the list, as a detached item ignores it.
    TVqListItemEx* added = header.get();
    InsertTopLevel(std::move(header));
    added->setExpanded(true);
}

void TBuddyTree::EnsureFavoritesHeader()
{
    TUpdate update(*FAddrList);
    // Makes the call repeatable: callers may run it before each favorite they add.
    if (FindAddrHeader(rtFavorites))
        return;
    std::unique_ptr<TVqListItemEx> header = NewHeader(rtFavorites, FavoritesCaption, FixedHeaderSortId);
    TVqListItemEx* added = header.get();
    InsertTopLevel(std::move(header));
    added->setExpanded(true);
}

// Returns user ids with the name attached, for selected rows whose tag is in the list. Headers
// hold no user and drop out. A user selected under two headers is added once for each row.
std::unique_ptr<TVqStringList> TBuddyTree::SelectedUsers(std::initializer_list<int> tags) const
{
    auto users = std::make_unique<TVqStringList>();
    for (QTreeWidgetItem* item : FAddrList->selectedItems()) {
        const TVqListItemEx* row = TVqListView::Row(item);
        const auto* user = row ? dynamic_cast<const TItemUser*>(row->ItemData()) : nullptr;
        if (user && std::find(tags.begin(), tags.end(), RowTag(*item)) != tags.end())
            users->Add(user->UserID()).SetValues(QStringLiteral("username"), user->UserName());
    }
    return users;
}

// Looks at direct children and ignores their tags, so any kind of user row with the id counts.
bool TBuddyTree::GroupHasUser(const QTreeWidgetItem& row, const QString& userId)
{
    for (int index = 0; index < row.childCount(); ++index) {
        const TItemUser* user = userOf(*row.child(index));
        if (user && user->UserID() == userId)
            return true;
    }
    return false;
}

// ---- rows ----

// The tag is the row's type and, for the row painters, its RowTagRole.
std::unique_ptr<TVqListItemEx> TBuddyTree::NewRow(int tag)
{
    auto row = std::make_unique<TVqListItemEx>(tag);
    row->setData(0, RowTagRole, tag);
    return row;
}

std::unique_ptr<TVqListItemEx> TBuddyTree::NewHeader(int tag, const QString& caption, qint32 sortId) const
{
    std::unique_ptr<TVqListItemEx> row = NewRow(tag);
    // Every header carries group data from the start; the callers that add a key or a group type
    // rely on it being there.
    auto group = std::make_unique<TItemGroup>();
    group->SetSortID(sortId);
    row->SetItemData(std::move(group));
    row->setText(0, caption);
    setHeight(*row, HeaderHeight);
    row->setForeground(0, QColor(0x66, 0x66, 0x66));
    row->setBackground(0, QColor(Qt::white));
    return row;
}

std::unique_ptr<TVqListItemEx> TBuddyTree::NewGroupHeader(const TBuddyGroup& group, int typeThreeCount) const
{
    const int groupType = groupTypeOf(group.Type);
    QString caption = group.Name;
    // The number appears on type 3 groups when it is above 0: name "Team" with 7 becomes "Team
    // (7)". The count comes from the last such group and is the same on each of them.
    if (groupType == TypeThreeGroup && typeThreeCount > 0)
        caption += QStringLiteral(" (%1)").arg(typeThreeCount);
    std::unique_ptr<TVqListItemEx> row = NewHeader(rtGroup, caption, sortIdOfType(groupType));
    // The static cast holds because NewHeader has just stored a TItemGroup in the row.
    auto* data = static_cast<TItemGroup*>(row->ItemData());
    data->SetKeyID(group.GroupID);
    data->SetGroupType(groupType);
    // Group types below 2 get the buttons, and then just when group notes are switched on.
    if (groupType < 2 && FGroupNotes)
        addGroupButtons(*row);
    return row;
}

std::unique_ptr<TVqListItemEx> TBuddyTree::NewUserRow(int tag, const TBuddyUser& user, bool withSubject) const
{
    std::unique_ptr<TVqListItemEx> row = NewRow(tag);
    auto data = std::make_unique<TItemUser>();
    data->SetUserID(user.UserID);
    data->SetUserName(user.UserName);
    data->SetBid(user.Bid);
    data->SetTel(user.Phone);
    data->SetBranchName(user.BranchName);
    data->SetIsCrtfc(user.EmailCrtfc);
    data->SetAlias(user.Alias);
    // The subject is set when the caller asks for it and the shown name differs from the real one,
    // so it never repeats the caption.
    if (withSubject && user.UserName != user.RealUserName)
        data->SetSubject(user.RealUserName);
    row->SetItemData(std::move(data));
    row->setText(0, user.UserName);
    // The height follows the list mode at this moment; after a mode change RefreshAddrItemHeights
    // brings existing rows up to date.
    setHeight(*row, GetAddrItemHeight());
    return row;
}

std::unique_ptr<TVqListItemEx> TBuddyTree::NewOwnRow() const
{
    const TBuddyOwner owner = FDirectory->Owner();
    std::unique_ptr<TVqListItemEx> row = NewRow(rtOwn);
    auto data = std::make_unique<TItemUser>();
    // The user id also serves as the key, by which SetOwnRowName finds this row again.
    data->SetKeyID(owner.UserID);
    data->SetUserID(owner.UserID);
    data->SetUserName(owner.UserName);
    data->SetIsCrtfc(owner.EmailCrtfc);
    row->SetItemData(std::move(data));
    row->setText(0, owner.UserName);
    setHeight(*row, GetAddrItemHeight());
    return row;
}

// ---- order ----

const QCollatorSortKey& TBuddyTree::SortKey(const QString& text)
{
    // Computing a collation key is costly next to comparing two, so each text gets its key once.
    // Callers keep the address of the result, so the container must not move its elements when
    // others are added.
    const auto found = FSortKeys.find(text);
    if (found != FSortKeys.end())
        return found->second;
    return FSortKeys.emplace(text, FCollator.sortKey(text)).first->second;
}

bool TBuddyTree::TopLess(const QTreeWidgetItem& left, const QTreeWidgetItem& right)
{
    const qint32 leftSortId = sortIdOf(left);
    const qint32 rightSortId = sortIdOf(right);
    if (leftSortId != rightSortId)
        return leftSortId < rightSortId;
    // With equal sort ids the tag decides, and captions are compared just between two groups.
    // Other rows with the same tag count as equal and keep their order.
    if (RowTag(left) != RowTag(right))
        return RowTag(left) < RowTag(right);
    if (RowTag(left) != rtGroup)
        return false;
    return SortKey(left.text(0)).compare(SortKey(right.text(0))) < 0;
}

TBuddyTree::TChildKey TBuddyTree::ChildKeyOf(const QTreeWidgetItem& row)
{
    const TItemUser* user = userOf(row);
    // The name key comes from the row's text, which is the user name. The temporary id string is
    // no problem, since the returned key lives in the cache and not in the string.
    return {RowTag(row), &SortKey(row.text(0)), &SortKey(user ? user->UserID() : QString())};
}

// Users by the name the directory gives (an alias does not move a row), then by id.
bool TBuddyTree::ChildKeyLess(const TChildKey& left, const TChildKey& right)
{
    // Rows of different kinds under one header form separate blocks, each sorted by name.
    if (left.Tag != right.Tag)
        return left.Tag < right.Tag;
    const int byName = left.Name->compare(*right.Name);
    if (byName != 0)
        return byName < 0;
    return left.Id->compare(*right.Id) < 0;
}

void TBuddyTree::InsertTopLevel(std::unique_ptr<TVqListItemEx> row)
{
    // Binary search for the first row the new one sorts before, so an equal row goes after those
    // present. Example: an own row with sort id 0 meets headers with 2, max, max; it is compared
    // with the second, then the first, and lands at 0. The list must already be in TopLess order.
    int first = 0;
    int count = FAddrList->topLevelItemCount();
    while (count > 0) {
        const int step = count / 2;
        if (!TopLess(*row, *FAddrList->topLevelItem(first + step))) {
            first += step + 1;
            count -= step + 1;
        } else {
            count = step;
        }
    }
    FAddrList->insertTopLevelItem(first, row.release());
}

void TBuddyTree::InsertChild(TVqListItemEx& parent, std::unique_ptr<TVqListItemEx> row)
{
    // Same search as in InsertTopLevel. For "C" among "A", "B", "D": "B" is not after it, so first
    // becomes 2 with one row left; "D" is after it, and "C" goes in at 2.
    const TChildKey key = ChildKeyOf(*row);
    int first = 0;
    int count = parent.childCount();
    while (count > 0) {
        const int step = count / 2;
        if (!ChildKeyLess(key, ChildKeyOf(*parent.child(first + step)))) {
            first += step + 1;
            count -= step + 1;
        } else {
            count = step;
        }
    }
    parent.insertChild(first, row.release());
}

// An empty header takes the rows in one insertion; the view lays out once.
void TBuddyTree::AddChildren(TVqListItemEx& parent, TKeyedRows rows)
{
    if (parent.childCount() > 0) {
        for (auto& row : rows)
            InsertChild(parent, std::move(row.second));
        return;
    }
    // The stable sort keeps equal rows in order of arrival, the same result as inserting them one
    // by one.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& left, const auto& right) {
        return ChildKeyLess(left.first, right.first);
    });
    QList<QTreeWidgetItem*> children;
    children.reserve(qsizetype(rows.size()));
    for (auto& row : rows)
        children.append(row.second.release());
    parent.addChildren(children);
}

// ---- finding ----

TVqListItemEx* TBuddyTree::FindListHeader(const QTreeWidget& list, int tag)
{
    // Returns the first top-level row with the tag. That fits headers that exist once; a
    // particular group needs FindAddrGroup, which compares the key too.
    for (int index = 0; index < list.topLevelItemCount(); ++index) {
        QTreeWidgetItem* row = list.topLevelItem(index);
        if (RowTag(*row) == tag)
            return TVqListView::Row(row);
    }
    return nullptr;
}

TVqListItemEx* TBuddyTree::FindAddrHeader(int tag) const
{
    return FindListHeader(*FAddrList, tag);
}

TVqListItemEx* TBuddyTree::FindAddrGroup(const QString& groupId) const
{
    for (int index = 0; index < FAddrList->topLevelItemCount(); ++index) {
        QTreeWidgetItem* row = FAddrList->topLevelItem(index);
        if (RowTag(*row) == rtGroup && keyOf(*row) == groupId)
            return TVqListView::Row(row);
    }
    return nullptr;
}

// Checks each top-level row before its own children and stops at the first match, so with a
// repeated key the upper row wins.
TVqListItemEx* TBuddyTree::FindAddrItemByKey(const QString& key) const
{
    for (int index = 0; index < FAddrList->topLevelItemCount(); ++index) {
        QTreeWidgetItem* row = FAddrList->topLevelItem(index);
        if (keyOf(*row) == key)
            return TVqListView::Row(row);
        for (int child = 0; child < row->childCount(); ++child) {
            if (keyOf(*row->child(child)) == key)
                return TVqListView::Row(row->child(child));
        }
    }
    return nullptr;
}

TVqListItemEx* TBuddyTree::FindChild(const TVqListItemEx* parent, int tag,
                                     const std::function<bool(const TVqListItemEx&)>& match) const
{
    // A null parent is allowed, so the finders below can pass on the result of a header search
    // that failed.
    if (!parent)
        return nullptr;
    for (int index = 0; index < parent->childCount(); ++index) {
        TVqListItemEx* row = TVqListView::Row(parent->child(index));
        if (row && RowTag(*row) == tag && match(*row))
            return row;
    }
    return nullptr;
}

namespace {

std::function<bool(const TVqListItemEx&)> withUserId(const QString& userId)
{
    // Captures the id by value, so the predicate does not depend on the caller's string staying
    // alive.
    return [userId](const TVqListItemEx& row) {
        const TItemUser* user = userOf(row);
        return user && user->UserID() == userId;
    };
}

std::function<bool(const TVqListItemEx&)> withBid(const QString& bid)
{
    return [bid](const TVqListItemEx& row) {
        const TItemUser* user = userOf(row);
        return user && user->Bid() == bid;
    };
}

} // namespace

TVqListItemEx* TBuddyTree::FindAddrFriend(const QString& userId) const
{
    return FindChild(FindAddrHeader(rtMyFriends), rtBuddy, withUserId(userId));
}

TVqListItemEx* TBuddyTree::FindAddrFriendByBid(const QString& bid) const
{
    return FindChild(FindAddrHeader(rtMyFriends), rtBuddy, withBid(bid));
}

TVqListItemEx* TBuddyTree::FindAddrFavorite(const QString& userId) const
{
    return FindChild(FindAddrHeader(rtFavorites), rtBuddy, withUserId(userId));
}

TVqListItemEx* TBuddyTree::FindAddrGroupUser(const QString& groupId, const QString& userId) const
{
    return FindChild(FindAddrGroup(groupId), rtBuddy, withUserId(userId));
}

TVqListItemEx* TBuddyTree::FindAddrGroupUserByBid(const QString& groupId, const QString& bid) const
{
    return FindChild(FindAddrGroup(groupId), rtBuddy, withBid(bid));
}

// ---- changing rows ----

void TBuddyTree::DeleteAddrUser(const QString& userId)
{
    TUpdate update(*FAddrList);
    // Both loops run backwards because deleting a row shifts those after it. Favorites are left
    // alone here; DeleteAddrFavorite removes that row.
    for (int index = FAddrList->topLevelItemCount() - 1; index >= 0; --index) {
        QTreeWidgetItem* header = FAddrList->topLevelItem(index);
        if (RowTag(*header) != rtGroup && RowTag(*header) != rtMyFriends)
            continue;
        for (int child = header->childCount() - 1; child >= 0; --child) {
            QTreeWidgetItem* row = header->child(child);
            const TItemUser* user = userOf(*row);
            if (RowTag(*row) == rtBuddy && user && user->UserID() == userId)
                delete row;
        }
    }
}

// Changes the alias in the row data of every matching row. Text and position stay, as rows are
// ordered by user name, and no repaint is requested here.
void TBuddyTree::SetAddrUserAlias(const QString& userId, const QString& alias)
{
    for (int index = 0; index < FAddrList->topLevelItemCount(); ++index) {
        QTreeWidgetItem* header = FAddrList->topLevelItem(index);
        if (RowTag(*header) != rtGroup && RowTag(*header) != rtMyFriends)
            continue;
        for (int child = 0; child < header->childCount(); ++child) {
            TItemUser* user = userOf(*header->child(child));
            if (RowTag(*header->child(child)) == rtBuddy && user && user->UserID() == userId)
                user->SetAlias(alias);
        }
    }
}

void TBuddyTree::DeleteAddrRow(TVqListItemEx* row)
{
    if (!row)
        return;
    TUpdate update(*FAddrList);
    // Deleting an item takes it out of the list together with its children, so the caller's
    // pointer is invalid afterwards.
    delete row;
}

void TBuddyTree::DeleteAddrFavorite(const QString& userId)
{
    TUpdate update(*FAddrList);
    // Deleting null does nothing, so a user without a favorite row needs no check. The header goes
    // with its last row, the counterpart of EnsureFavoritesHeader.
    delete FindAddrFavorite(userId);
    TVqListItemEx* favorites = FindAddrHeader(rtFavorites);
    if (favorites && favorites->childCount() == 0)
        delete favorites;
}

void TBuddyTree::SetOwnRowName(const QString& userName)
{
    TVqListItemEx* row = FindAddrItemByKey(FDirectory->Owner().UserID);
    TItemUser* user = row ? userOf(*row) : nullptr;
    // Covers both a key that was not found and a row without user data, such as a header.
    if (!user)
        return;
    // The name is held twice, as the row's text and in its data, and both must change together.
    row->setText(0, userName);
    user->SetUserName(userName);
}

// ---- heights ----

// A mode the program never writes gets the default mode's height.
int TBuddyTree::GetAddrItemHeight() const
{
    switch (Properties().Data.Main.AddressListMode) {
    case 1:
        return 35;
    case 2:
        return 23;
    default:
        return 55;
    }
}

// Rows under a header change their heights outside the view: one new height per
// attached row would re-measure the whole list each time.
void TBuddyTree::RefreshAddrItemHeights()
{
    const int height = GetAddrItemHeight();
    // Headers and other tags are never stale and keep their heights. A row that already has the
    // right height does not count either, so a repeated call leaves the tree attached.
    const auto stale = [height](const QTreeWidgetItem& row) {
        return (RowTag(row) == rtOwn || RowTag(row) == rtBuddy) && heightOf(row) != height;
    };
    {
        TUpdate update(*FAddrList);
        for (int index = 0; index < FAddrList->topLevelItemCount(); ++index) {
            QTreeWidgetItem* header = FAddrList->topLevelItem(index);
            if (stale(*header)) // the own row
                setHeight(*header, height);
            bool any = false;
            // Stops at the first stale child; one is enough to justify detaching the whole set.
            for (int child = 0; child < header->childCount() && !any; ++child)
                any = stale(*header->child(child));
            if (!any)
                continue;
            // Detaching the children loses the header's expanded state and the rows' selection,
            // since the view holds both. They are recorded first and restored once the rows are
            // back.
            const bool expanded = header->isExpanded();
            QList<QTreeWidgetItem*> selected;
            for (int child = 0; child < header->childCount(); ++child) {
                if (header->child(child)->isSelected())
                    selected.append(header->child(child));
            }
            const QList<QTreeWidgetItem*> children = header->takeChildren();
            for (QTreeWidgetItem* row : children) {
                if (stale(*row))
                    setHeight(*row, height);
            }
            // The rows return in the order they were taken, so no sorting is needed.
            header->addChildren(children);
            header->setExpanded(expanded);
            for (QTreeWidgetItem* row : selected)
                row->setSelected(true);
        }
    }
    Repaint();
}

// ---- expanded state ----

// Empty headers too: a header open now stays open when rows come later.
void TBuddyTree::ExpandTopLevel()
{
    for (int index = 0; index < FAddrList->topLevelItemCount(); ++index)
        FAddrList->topLevelItem(index)->setExpanded(true);
}

const TIniConfig& TBuddyTree::UserConfig() const
{
    // A configuration set on the tree takes precedence over the program-wide one.
    return FUserConfig ? *FUserConfig : Properties().UserConfig();
}

// Every write rewrites the file, so a toggled header writes only its own key;
// the section is rewritten whole when the headers themselves changed.
void TBuddyTree::SaveAddrGroupState()
{
    try {
        const TIniConfig& config = UserConfig();
        QList<std::pair<QString, QString>> wanted;
        for (int index = 0; index < FAddrList->topLevelItemCount(); ++index) {
            const QTreeWidgetItem* row = FAddrList->topLevelItem(index);
            // Keys have the form tag:key, for instance "5:g1" for a row with tag 5 and key g1. A
            // header without a key ends in the colon, and RestoreAddrGroupState tells the two
            // apart by that.
            wanted.append({QStringLiteral("%1:%2").arg(RowTag(*row)).arg(keyOf(*row)),
                           row->isExpanded() ? QStringLiteral("1") : QStringLiteral("0")});
        }
        const QStringList lines = config.ReadSectionValues(GroupSection);
        QHash<QString, QString> stored; // the file's keys compare without regard to case
        for (const QString& line : lines) {
            const qsizetype equals = line.indexOf(u'=');
            // Without an equals sign the index is -1, and left(-1) returns the whole line, so such
            // a line becomes a key with an empty value.
            stored.insert(line.left(equals).toLower(), equals < 0 ? QString() : line.mid(equals + 1));
        }
        // Fewer stored entries than lines means two keys differed just in case. Equal sizes
        // together with every wanted key being present mean the file has no leftover keys.
        bool sameKeys = stored.size() == lines.size() && stored.size() == wanted.size();
        for (const auto& [key, value] : wanted)
            sameKeys = sameKeys && stored.contains(key.toLower());
        // Erasing gets rid of keys for headers that are gone; the loop below then writes every key
        // again.
        if (!sameKeys)
            config.EraseSection(GroupSection);
        for (const auto& [key, value] : wanted) {
            if (!sameKeys || stored.value(key.toLower()) != value)
                config.SetValue(GroupSection, key, value);
        }
    } catch (...) {
        // The tree keeps its state; the file is only a memory of it.
    }
}

void TBuddyTree::RestoreAddrGroupState()
{
    TUpdate update(*FAddrList);
    // Open is the starting point, so headers the file does not mention, such as new groups, stay
    // expanded.
    ExpandTopLevel();
    try {
        for (const QString& line : UserConfig().ReadSectionValues(GroupSection)) {
            const qsizetype equals = line.indexOf(u'=');
            const QString key = equals < 0 ? line : line.left(equals);
            const QString value = equals < 0 ? QString() : line.mid(equals + 1);
            const qsizetype colon = key.indexOf(u':');
            const QString after = colon < 0 ? QString() : key.mid(colon + 1);
            // "5:g1" looks for the group g1 and ignores the 5, while "5:" looks for the header
            // with tag 5. A tag that is no number becomes -1. Lines that match no row are skipped,
            // so old entries do no harm.
            TVqListItemEx* row =
                after.isEmpty() ? FindAddrHeader(StrToIntDef(key.left(colon), -1)) : FindAddrGroup(after);
            if (row)
                row->setExpanded(FlagFromText(value, true));
        }
    } catch (...) {
        // An unreadable file leaves every header expanded.
    }
}

// ---- windows of others ----

void TBuddyTree::UpdateIntroFriendPanel()
{
    // The hook is optional; a tree used without the screen simply has none to call.
    if (FHooks.UpdateIntroFriendPanel)
        FHooks.UpdateIntroFriendPanel();
}

void TBuddyTree::Repaint()
{
    // Rows are drawn on the viewport, a widget of its own inside the list, so that is the one to
    // update.
    FAddrList->viewport()->update();
}
