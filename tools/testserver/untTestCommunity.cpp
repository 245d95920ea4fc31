/*
 * Fills the server data with one benchmark account, its buddies and its rooms, drawing the variety
 * from a single seeded number sequence. The users come first, because that step leaves behind the
 * lists of buddies, Plus IDs and groups from which the rooms take their members. Each room is then
 * built, given a short history and moved into the data. As the draws share one sequence, adding,
 * removing or reordering a single draw changes what is generated after it.
 */
#include "untTestCommunity.h"

#include "VqUtils.h"

#include <QSet>

namespace {

// The ids are padded to five digits, but that is only a minimum width: number 100000 gets six
// digits and stays unique.
constexpr int MaxCount = 100000;
// At most Topics.size() * GroupKinds.size(), here 10 * 5, or the lookup of the group names in
// AddUsers runs past the end of Topics.
constexpr int GroupCount = 50;
constexpr int HistoryMinutes = 30 * 24 * 60;
constexpr quint64 Seed = 20250310;
const QString BenchId = QStringLiteral("bench");
const QString BenchPassword = QStringLiteral("bench1234!");
const QString SharedPhoto = QStringLiteral("photo.jpg");

// splitmix64: the same numbers on every platform, which the standard distributions do not promise.
class TSequence
{
public:
    explicit TSequence(quint64 seed) : FState(seed) {}

    quint64 Next()
    {
        quint64 z = (FState += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // From 0 to bound - 1. The bound must be above zero, so callers check that a list has entries
    // before they draw an index into it.
    int Below(qsizetype bound) { return static_cast<int>(Next() % static_cast<quint64>(bound)); }
    // Both ends are included: Between(2, 7) is 2 + Below(6), so 2 to 7.
    int Between(int low, int high) { return low + Below(high - low + 1); }
    // The result refers into the list, which must not be empty and must outlive the use of the
    // reference.
    const QString& Pick(const QStringList& list) { return list.at(Below(list.size())); }

private:
    quint64 FState;
};

// With 30 family names and 40 given names there are 1200 combinations, so names repeat in a large
// community and only the ids tell buddies apart.
const QStringList FamilyNames = {
    QStringLiteral("김"), QStringLiteral("이"), QStringLiteral("박"), QStringLiteral("최"),
    QStringLiteral("정"), QStringLiteral("강"), QStringLiteral("조"), QStringLiteral("윤"),
    QStringLiteral("장"), QStringLiteral("임"), QStringLiteral("한"), QStringLiteral("오"),
    QStringLiteral("서"), QStringLiteral("신"), QStringLiteral("권"), QStringLiteral("황"),
    QStringLiteral("안"), QStringLiteral("송"), QStringLiteral("류"), QStringLiteral("전"),
    QStringLiteral("홍"), QStringLiteral("고"), QStringLiteral("문"), QStringLiteral("양"),
    QStringLiteral("손"), QStringLiteral("배"), QStringLiteral("백"), QStringLiteral("허"),
    QStringLiteral("유"), QStringLiteral("남"),
};

const QStringList GivenNames = {
    QStringLiteral("민준"), QStringLiteral("서연"), QStringLiteral("지호"), QStringLiteral("하은"),
    QStringLiteral("도윤"), QStringLiteral("수아"), QStringLiteral("서준"), QStringLiteral("지우"),
    QStringLiteral("예준"), QStringLiteral("하윤"), QStringLiteral("주원"), QStringLiteral("지아"),
    QStringLiteral("시우"), QStringLiteral("서윤"), QStringLiteral("준우"), QStringLiteral("채원"),
    QStringLiteral("현우"), QStringLiteral("지민"), QStringLiteral("건우"), QStringLiteral("소율"),
    QStringLiteral("우진"), QStringLiteral("다은"), QStringLiteral("선우"), QStringLiteral("예린"),
    QStringLiteral("연우"), QStringLiteral("수빈"), QStringLiteral("유준"), QStringLiteral("지유"),
    QStringLiteral("정우"), QStringLiteral("윤서"), QStringLiteral("승현"), QStringLiteral("민서"),
    QStringLiteral("준서"), QStringLiteral("하린"), QStringLiteral("지환"), QStringLiteral("은서"),
    QStringLiteral("승민"), QStringLiteral("가은"), QStringLiteral("태윤"), QStringLiteral("나연"),
};

// The empty last entry leaves about one buddy in sixteen without a subject.
const QStringList Subjects = {
    QStringLiteral("장기 투자 중"),           QStringLiteral("배당주 모으는 중"),
    QStringLiteral("비트코인 적립식"),        QStringLiteral("차트 공부 3년차"),
    QStringLiteral("반도체 사이클을 봅니다"), QStringLiteral("미국 ETF 월 적립"),
    QStringLiteral("알트코인은 소액만"),      QStringLiteral("공모주 청약 알림"),
    QStringLiteral("재무제표부터 봅니다"),    QStringLiteral("이더리움 스테이킹"),
    QStringLiteral("2차전지 밸류체인 정리"),  QStringLiteral("리츠로 월세 받기"),
    QStringLiteral("금리와 환율 체크"),       QStringLiteral("단타는 쉬어갑니다"),
    QStringLiteral("매일 시황 일기"),         QString(),
};

const QStringList Topics = {
    QStringLiteral("반도체"),   QStringLiteral("2차전지"),  QStringLiteral("바이오"),
    QStringLiteral("배당주"),   QStringLiteral("미국주식"), QStringLiteral("비트코인"),
    QStringLiteral("이더리움"), QStringLiteral("알트코인"), QStringLiteral("공모주"),
    QStringLiteral("리츠"),
};

const QStringList GroupKinds = {QStringLiteral("스터디"), QStringLiteral("정보방"), QStringLiteral("모임"),
                                QStringLiteral("동호회"), QStringLiteral("연구회")};

const QStringList ChannelTypes = {QStringLiteral("PER"), QStringLiteral("SPL"), QStringLiteral("ORG")};

// Stock rooms take these in order before they turn to made-up codes.
const QList<QPair<QString, QString>> ListedStocks = {
    {QStringLiteral("005930"), QStringLiteral("삼성전자")},
    {QStringLiteral("000660"), QStringLiteral("SK하이닉스")},
    {QStringLiteral("035420"), QStringLiteral("NAVER")},
    {QStringLiteral("035720"), QStringLiteral("카카오")},
    {QStringLiteral("373220"), QStringLiteral("LG에너지솔루션")},
    {QStringLiteral("005380"), QStringLiteral("현대차")},
    {QStringLiteral("000270"), QStringLiteral("기아")},
    {QStringLiteral("068270"), QStringLiteral("셀트리온")},
    {QStringLiteral("005490"), QStringLiteral("POSCO홀딩스")},
};

const QStringList Phrases = {
    QStringLiteral("오늘 장 분위기 어때요?"),
    QStringLiteral("외국인 순매수가 계속 들어오네요."),
    QStringLiteral("비트코인 다시 반등하는 것 같아요."),
    QStringLiteral("실적 발표 일정 공유드립니다."),
    QStringLiteral("분할 매수로 대응 중입니다."),
    QStringLiteral("배당락일 전에 정리할까 고민이에요."),
    QStringLiteral("차트상 지지선 확인했습니다."),
    QStringLiteral("금리 발표 전이라 관망합니다."),
    QStringLiteral("이번 주 스터디 자료 올렸어요."),
    QStringLiteral("거래량이 평소의 세 배네요."),
    QStringLiteral("손절 라인은 지키는 걸로!"),
    QStringLiteral("좋은 정보 감사합니다 :)"),
};

// NewRoom turns each kind into the room's type code. Self is given to the first room only;
// RollKind does not return it.
enum class TRoomKind
{
    Self,
    OneToOne,
    Group,
    OpenChannel,
    Channel,
    Stock,
    PlusId,
    GroupNote
};

struct TBuddy
{
    QString Id;
    QString Name;
};

class TCommunityBuilder
{
public:
    TCommunityBuilder(TTestServerData& data, const QDateTime& now) : FData(data), FNow(now) {}

    // The account is filled in beside the loop and kept last, when its buddy, group and mark lists
    // are complete. With a count of 0 it is still added, with 50 empty groups.
    void AddUsers(int count)
    {
        TTestUser bench = NewUser(BenchId, QStringLiteral("김벤치"));
        bench.ProfileSubject = QStringLiteral("성능 측정용 계정");
        bench.Photo = SharedPhoto;
        for (int group = 0; group < GroupCount; ++group) {
            // Each topic is paired with every kind in turn: group 7 takes topic 7 / 5 = 1 and kind
            // 7 % 5 = 2, giving "2차전지 모임", and no two groups share a name.
            const QString name =
                Topics.at(group / GroupKinds.size()) + u' ' + GroupKinds.at(group % GroupKinds.size());
            bench.Groups.append({QStringLiteral("bg%1").arg(group + 1, 2, 10, QLatin1Char('0')),
                                 name,
                                 QStringLiteral("0"),
                                 {}});
        }
        for (int number = 1; number <= count; ++number) {
            // With 250 users, numbers 100 and 200 become Plus IDs and the other 248 are ordinary
            // buddies.
            const bool plus = number % 100 == 0;
            TBuddy buddy;
            buddy.Id = QStringLiteral("%1%2")
                           .arg(plus ? QStringLiteral("##plus") : QStringLiteral("bu"))
                           .arg(number, 5, 10, QLatin1Char('0'));
            // A Plus ID is named from its number without a draw: 300 gives topic 3 and "배당주 소식 3".
            buddy.Name =
                plus ? Topics.at(number / 100 % Topics.size()) + QStringLiteral(" 소식 %1").arg(number / 100)
                     : FSequence.Pick(FamilyNames) + FSequence.Pick(GivenNames);
            TTestUser user = NewUser(buddy.Id, buddy.Name);
            user.ProfileSubject = FSequence.Pick(Subjects);
            if (FSequence.Below(4) != 0)
                user.Photo = SharedPhoto;
            user.Buddies = {BenchId};
            Keep(user);
            bench.Buddies.append(buddy.Id);
            // One draw decides all the marks, so a buddy gets at most one: 0 hides, 1 blocks, 2 to
            // 6 make a favourite and 7 sets an alias. The alias of an ordinary buddy is the given
            // name, as each family name is one character long.
            const int mark = FSequence.Below(200);
            if (mark == 0)
                bench.HiddenBuddies.append(buddy.Id);
            else if (mark == 1)
                bench.BlockedBuddies.append(buddy.Id);
            else if (mark < 7)
                bench.Favorites.append(buddy.Id);
            else if (mark == 7)
                bench.Aliases.insert(buddy.Id, buddy.Name.mid(1));
            // Plus IDs stay out of the groups and out of FBuddies, so they are drawn as members of
            // Plus ID rooms only.
            if (plus) {
                FPlusBuddies.append(buddy);
                continue;
            }
            bench.Groups[FSequence.Below(GroupCount)].Members.append(buddy.Id);
            FBuddies.append(buddy);
        }
        // Copied after the loop, so that the group note rooms find the groups with their members.
        FGroups = bench.Groups;
        Keep(bench);
    }

    void AddRooms(int count)
    {
        for (int number = 1; number <= count; ++number) {
            // The first room is the one with oneself and uses no roll.
            TTestRoom room = NewRoom(number == 1 ? TRoomKind::Self : RollKind(), number);
            AddHistory(room);
            // The id is copied because the room has been moved from by the time the error text
            // needs it.
            const QString roomId = room.RoomId;
            if (!FData.AddRoomWithId(std::move(room)))
                throw ETestSeedError(QStringLiteral("room %1 is taken").arg(roomId).toStdString());
        }
    }

private:
    TTestUser NewUser(const QString& id, const QString& name)
    {
        TTestUser user;
        user.UserId = id;
        user.UserName = name;
        user.UserType = QStringLiteral("0");
        user.SetPassword(BenchPassword);
        return user;
    }

    void Keep(const TTestUser& user)
    {
        if (!FData.AddUser(user))
            throw ETestSeedError(QStringLiteral("user %1 is taken").arg(user.UserId).toStdString());
    }

    // Kinds that need buddies fall back to an open channel of one's own.
    TRoomKind RollKind()
    {
        // The roll is drawn before the check for buddies, so a call takes one number from the
        // sequence whatever it returns. Of 100 rolls, 35 stand for one-to-one rooms, 23 for
        // groups, 14 for open channels, 4 for channels, 12 for stocks, 5 for Plus IDs and 7 for
        // group notes.
        const int roll = FSequence.Below(100);
        if (FBuddies.size() < 2)
            return TRoomKind::OpenChannel;
        if (roll < 35)
            return TRoomKind::OneToOne;
        if (roll < 58)
            return TRoomKind::Group;
        if (roll < 72)
            return TRoomKind::OpenChannel;
        if (roll < 76)
            return TRoomKind::Channel;
        if (roll < 88)
            return TRoomKind::Stock;
        // Plus IDs exist only from 100 users on; below that their share goes to one-to-one rooms.
        if (roll < 93)
            return FPlusBuddies.isEmpty() ? TRoomKind::OneToOne : TRoomKind::PlusId;
        return TRoomKind::GroupNote;
    }

    // Adds up to count different buddies to a room that holds only the account so far. FBuddies
    // must not be empty.
    void AddRandomMembers(TTestRoom& room, int count)
    {
        // The account itself is the first member, hence "<=". The limit on tries ends the loop
        // when draws keep hitting members already there: with two buddies and a count of 7 it
        // stops after 28 tries with at most three members.
        for (int tries = 0; room.Members.size() <= count && tries < count * 4; ++tries) {
            const QString& id = FBuddies.at(FSequence.Below(FBuddies.size())).Id;
            if (!room.HasMember(id))
                room.Members.append(id);
        }
    }

    // Every room starts with the account as first member and owner, and the kind changes the rest.
    // The kinds that index into FBuddies or FPlusBuddies count on RollKind to have checked that
    // these have entries.
    TTestRoom NewRoom(TRoomKind kind, int number)
    {
        TTestRoom room;
        room.RoomId = QStringLiteral("bench-r%1").arg(number, 5, 10, QLatin1Char('0'));
        room.Members = {BenchId};
        room.OwnerId = BenchId;
        // Drawn for every kind, also for those that leave it unused, so removing it from one of
        // them would shift the later draws.
        const QString topic = FSequence.Pick(Topics);
        switch (kind) {
        case TRoomKind::Self:
            room.Type = QStringLiteral("4");
            break;
        case TRoomKind::OneToOne:
            room.Type = QStringLiteral("0");
            // Walks through the buddies in order, so a buddy gets a second one-to-one room only
            // after each has had a first.
            room.Members.append(FBuddies.at(FOneToOne++ % FBuddies.size()).Id);
            break;
        case TRoomKind::Group:
            room.Type = QStringLiteral("1");
            // About half of the groups stay without a name.
            if (FSequence.Below(2) == 0)
                room.Name = topic + QStringLiteral(" 투자 모임");
            AddRandomMembers(room, FSequence.Between(2, 7));
            break;
        case TRoomKind::OpenChannel:
        case TRoomKind::Channel:
            room.Type = kind == TRoomKind::Channel ? QStringLiteral("2") : QStringLiteral("3");
            room.ChnlType = FSequence.Pick(ChannelTypes);
            room.Name = topic + QStringLiteral(" 이야기 채널 %1").arg(number);
            // RollKind also picks an open channel when there are no buddies at all; the account is
            // then its only member and owner.
            if (!FBuddies.isEmpty()) {
                AddRandomMembers(room, FSequence.Between(3, 15));
                // Member 0 is the account, so member 1 is the first buddy added, who owns four
                // channels in five. Only an open channel owned by somebody else can be left not
                // entered, which comes to about one open channel in five.
                if (FSequence.Below(5) != 0 && room.Members.size() > 1) {
                    room.OwnerId = room.Members.at(1);
                    if (kind == TRoomKind::OpenChannel && FSequence.Below(4) == 0)
                        room.NotEntered.insert(BenchId);
                }
            }
            break;
        case TRoomKind::Stock: {
            // A stock room of the seed keeps its code; the next one is taken.
            QString code;
            bool listed = false;
            do {
                // The index moves on even when the code is taken, so no code is tried twice. After
                // the nine listed stocks, index 9 gives "100009".
                const int index = FStockRooms++;
                listed = index < ListedStocks.size();
                code = listed ? ListedStocks.at(index).first : QString::number(100000 + index);
            } while (FData.FindRoom(QStringLiteral("STC_") + code));
            room.RoomId = QStringLiteral("STC_") + code;
            room.Type = QStringLiteral("8");
            // FStockRooms already points past the code that was found, so the name is at one less.
            room.Name =
                listed ? ListedStocks.at(FStockRooms - 1).second : QStringLiteral("종목 %1").arg(code);
            AddRandomMembers(room, FSequence.Between(3, 12));
            break;
        }
        case TRoomKind::PlusId:
            room.Type = QStringLiteral("5");
            room.Members.append(FPlusBuddies.at(FSequence.Below(FPlusBuddies.size())).Id);
            break;
        case TRoomKind::GroupNote: {
            const TTestGroup& group = FGroups.at(FSequence.Below(FGroups.size()));
            room.Type = QStringLiteral("6");
            room.GroupId = group.GroupId;
            room.Name = group.Name;
            // At most ten members of the group join the account; an empty group leaves the account
            // alone in the room.
            room.Members += group.Members.mid(0, 10);
            break;
        }
        }
        return room;
    }

    // One to three messages ending within the history span; the account has read some of them.
    void AddHistory(TTestRoom& room)
    {
        const int count = FSequence.Between(1, 3);
        // The newest message is placed first, 0 to 43199 minutes before now. The earlier ones are
        // counted back from it by one to 180 minutes each.
        QList<QDateTime> times{FNow.addSecs(-60LL * FSequence.Below(HistoryMinutes))};
        // Prepending keeps the times oldest first, so the messages are appended in the order of
        // their dates.
        while (times.size() < count)
            times.prepend(times.constFirst().addSecs(-60LL * FSequence.Between(1, 180)));
        // The room is dated one to 60 days before its first message, so no message is older than
        // its room.
        room.RegDate = ServerDateText(times.constFirst().addDays(-FSequence.Between(1, 60)));
        for (const QDateTime& time : times) {
            TTestMessage message;
            message.SenderId = room.Members.at(FSequence.Below(room.Members.size()));
            // The result is used unchecked: every member must be a user that AddUsers has kept.
            message.SenderName = FData.FindUser(message.SenderId)->UserName;
            message.Message = FSequence.Pick(Phrases);
            message.RegDate = ServerDateText(time);
            // Numbered from 1 within the room, as in "bench-r00002-1", so the id must be built
            // before the message is appended.
            message.ChatId = QStringLiteral("%1-%2").arg(room.RoomId).arg(room.Messages.size() + 1);
            message.FillDefaults();
            room.Append(std::move(message));
        }
        // First everybody has read everything; there is always a last message, as the count is at
        // least one.
        for (const QString& member : room.Members)
            room.MarkRead(member, *room.LastMessage());
        if (FSequence.Below(10) < 4) {
            // The number of messages the account has read, always less than all, so at least one
            // stays unread. Of three messages, 2 puts the mark on the second, and 0 leaves no mark
            // at all.
            const int readCid = FSequence.Below(room.Messages.size());
            room.ReadMarks.remove(BenchId);
            if (readCid > 0)
                room.MarkRead(BenchId, room.Messages.at(readCid - 1));
        }
    }

    TTestServerData& FData;
    // Fixed for the whole run, so that all dates are counted from the same moment.
    const QDateTime FNow;
    TSequence FSequence{Seed};
    QList<TBuddy> FBuddies;     // in groups
    QList<TBuddy> FPlusBuddies; // "##" ids
    QList<TTestGroup> FGroups;
    // One-to-one rooms made so far; picks the next buddy.
    int FOneToOne = 0;
    // Stock codes tried so far, including those that were already taken.
    int FStockRooms = 0;
};

} // namespace

// "500, 40" gives 500 users and 40 rooms, as blanks around the numbers are trimmed. A count out of
// range is refused, not cut down to the limit.
std::optional<TTestCommunitySize> ParseCommunitySize(const QString& text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<qint32> users = TryStrToInt(parts.at(0).trimmed());
    const std::optional<qint32> rooms = TryStrToInt(parts.at(1).trimmed());
    if (!users || !rooms || *users < 0 || *rooms < 0 || *users > MaxCount || *rooms > MaxCount)
        return std::nullopt;
    return TTestCommunitySize{*users, *rooms};
}

void GenerateCommunity(TTestServerData& data, TTestCommunitySize size, const QDateTime& now)
{
    TCommunityBuilder builder(data, now);
    // Must run before AddRooms, even for no users: the histories look up their senders, and the
    // account is one of them.
    builder.AddUsers(size.Users);
    builder.AddRooms(size.Rooms);
}
