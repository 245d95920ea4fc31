/*
 * Checks how a chat row picks member names when it has a room's store behind it, and how a link
 * preview is written to JSON and read back. The row test puts a member into the store, loads it
 * and then adds a row whose message names the same user differently; the preview tests work on
 * plain TChatSiteInfo values without a store.
 */
#include "OpenRoomStore.h"
#include "untChatItemTestKit.h"
#include "untChatSiteInfo.h"
#include "untVqJSON.h"

#include <gtest/gtest.h>

namespace {

using namespace chat_item_test;

// Rows of a view on a room's store: what they read of it.
class ChatRowOfAStore : public ChatItemRow
{
protected:
    TOpenRoomStore Room;
    TChatHandler& Store = Room.Store;
};

TEST_F(ChatRowOfAStore, MemberNamesComeFromTheStoreFirst)
{
    // The member has to be saved and loaded before the row is added, since the row's text is built
    // from these names.
    Store.SaveMember(*ParseJsonText(QByteArray(R"({"userId":"u1","userName":"저장된 이름"})"))->JSON());
    Store.LoadUserData();
    TChatData data =
        Message("51", false, "",
                R"({"user":[{"userId":"u1","userName":"보낸 이름"},{"userId":"u2","userName":"둘"}]})");
    data.SenderName.clear();
    data.SenderId = QStringLiteral("u1");
    TCBChatItem& row = Add(data, &Store);
    EXPECT_EQ(row.GetMemberName(QStringLiteral("u1")), QStringLiteral("저장된 이름"));
    // An id found neither in the store nor in the message comes back as the name itself.
    EXPECT_EQ(row.GetMemberName(QStringLiteral("u9")), QStringLiteral("u9"));
    EXPECT_EQ(row.State().MessageTextEx,
              QStringLiteral("저장된 이름님이 \"저장된 이름님\",둘님을 초대하였습니다"));
}

// ---- Stored link preview ----

TEST(ChatSiteInfo, WritesTheStoredPreviewInOrder)
{
    TChatSiteInfo info;
    info.ImageURL = QStringLiteral("https://a.example/i.png");
    info.Title = QStringLiteral("제목 \"따옴표\"");
    info.Description = QStringLiteral("설명");
    info.URL = QStringLiteral("a.example");
    info.IsSite = true;
    // The text is compared whole, so member order, the escaped slashes and IsSite as the number 1
    // are all fixed.
    EXPECT_EQ(
        info.GetSiteInfoJson(),
        QStringLiteral("{\"ImageURL\":\"https:\\/\\/a.example\\/i.png\",\"Title\":\"제목 \\\"따옴표\\\"\","
                       "\"Description\":\"설명\",\"URL\":\"a.example\",\"IsSite\":1}"));
    TChatSiteInfo read;
    ASSERT_TRUE(read.ReadStored(info.GetSiteInfoJson()));
    EXPECT_TRUE(read.IsSite);
    EXPECT_EQ(read.Title, info.Title);
    EXPECT_EQ(read.URL, info.URL);
}

TEST(ChatSiteInfo, StoredPreviewThatIsNoJsonChangesNothing)
{
    TChatSiteInfo info;
    info.Title = QStringLiteral("keep");
    EXPECT_FALSE(info.ReadStored(QStringLiteral("not json")));
    EXPECT_FALSE(info.ReadStored(QStringLiteral("[1]")));
    EXPECT_EQ(info.Title, QStringLiteral("keep"));
    // A successful read replaces the whole record: the missing Title becomes empty, and IsSite is
    // accepted as the string "1" too.
    EXPECT_TRUE(info.ReadStored(QStringLiteral("{\"IsSite\":\"1\"}")));
    EXPECT_TRUE(info.IsSite);
    EXPECT_TRUE(info.Title.isEmpty());
}

} // namespace
