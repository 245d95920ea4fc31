/*
 * Checks how a chat message is decoded from its three sources: a server push, a history answer and
 * a row of the room's store. The first tests feed JSON texts through fromText and look at single
 * fields, defaults and odd values. The later ones write a message into a store, select the last
 * row and decode it again, so that writing and reading are checked as a pair. Decoding does not
 * fail on bad input: a value that cannot be used leaves its field at the default.
 */
#include "untChatData.h"

#include "OpenRoomStore.h"
#include "untVqJSON.h"

#include <gtest/gtest.h>

namespace {

// A parsed JSON value that lives as long as the expression that uses it.
struct TJsonText
{
    // The parser is kept in Reader because the value handed out belongs to it; the reference must
    // not be used after this object is gone.
    explicit TJsonText(const char* text) : Reader(ParseJsonText(QByteArray(text))) {}
    // Needs a text that was parsed: JSON() is dereferenced unchecked, so fromText tests it first.
    operator const TJsonValue&() const { return *Reader->JSON(); }

    std::unique_ptr<TVqJSONParser> Reader;
};

// A push body; a text the parser refuses gives no message to decode, so an empty one.
TChatData fromText(const char* json)
{
    const TJsonText body(json);
    return body.Reader->JSON() ? TChatData::FromPush(body) : TChatData();
}

// The state of a message that received nothing: empty texts, zero numbers and the kinds for a
// plain text message from a non-staff sender.
void expectEmpty(const TChatData& data)
{
    EXPECT_TRUE(data.RoomId.isEmpty());
    EXPECT_EQ(data.cId, 0);
    EXPECT_TRUE(data.ChatID.isEmpty());
    EXPECT_TRUE(data.SenderId.isEmpty());
    EXPECT_EQ(data.MessageType, TMessageType::Text);
    EXPECT_EQ(data.ChatType, TChatType::Message);
    EXPECT_EQ(data.IsStaffMsg, TStaffMsg::No);
    EXPECT_TRUE(data.MessageText.isEmpty());
    EXPECT_TRUE(data.Attachment().isEmpty());
    EXPECT_EQ(data.MessageMore, 0);
    EXPECT_FALSE(data.IsHtml());
    EXPECT_FALSE(data.IsRecall);
}

// Numbers come both bare and as texts here, such as messageType "2" and staffMsg "1", and the
// attachment is a text that itself holds JSON and must be kept unparsed.
TEST(ChatData, FillsEveryFieldOfANewMessagePacket)
{
    const TChatData data = fromText(R"({"roomId":"R1","cId":1234567890123,"chatId":"C9","senderId":"demo02",
        "senderName":"둘","chatType":0,"messageType":"2","message":"안녕","title":"제목",
        "attachment":"{\"thumb_width\":360}","regDate":"2024-05-02 15:05:09","message_more":1,
        "txtType":1,"staffMsg":"1"})");
    EXPECT_EQ(data.RoomId, QStringLiteral("R1"));
    EXPECT_EQ(data.cId, 1234567890123);
    EXPECT_EQ(data.ChatID, QStringLiteral("C9"));
    EXPECT_EQ(data.SenderId, QStringLiteral("demo02"));
    EXPECT_EQ(data.SenderName, QStringLiteral("둘"));
    EXPECT_EQ(data.ChatType, TChatType::Message);
    EXPECT_EQ(data.MessageType, TMessageType::Image);
    EXPECT_EQ(data.MessageKind(), 2);
    EXPECT_EQ(data.MessageText, QStringLiteral("안녕"));
    EXPECT_EQ(data.Title, QStringLiteral("제목"));
    EXPECT_EQ(data.Attachment(), QStringLiteral("{\"thumb_width\":360}"));
    EXPECT_EQ(data.ChatDate, QStringLiteral("2024-05-02 15:05:09"));
    // The date part of the message's time, without the clock time.
    EXPECT_EQ(data.DateKey(), QStringLiteral("2024-05-02"));
    EXPECT_EQ(data.MessageMore, 1);
    EXPECT_TRUE(data.IsHtml());
    EXPECT_TRUE(data.IsStaff());
    // The push carries none of these three, so they stay empty; in the store they are set by calls
    // of their own.
    EXPECT_TRUE(data.SiteInfo.isEmpty());
    EXPECT_TRUE(data.StockInfo.isEmpty());
    EXPECT_TRUE(data.SaveFile.isEmpty());
}

TEST(ChatData, MissingMembersGiveClearDefaults)
{
    expectEmpty(fromText("{}"));
}

TEST(ChatData, AValueThatIsNoObjectGivesAnEmptyMessage)
{
    // Each is valid JSON but no object, so there are no members to read.
    for (const char* text : {"[1,2,3]", "\"text\"", "42", "null"})
        expectEmpty(fromText(text));
}

TEST(ChatData, NumbersAreReadByTheProtocolsIntegerRule)
{
    // Digits inside a text are read like a bare number, for all three number fields.
    const TChatData texts = fromText(R"({"cId":"77","message_more":"1","txtType":"1","messageType":21})");
    EXPECT_EQ(texts.cId, 77);
    EXPECT_EQ(texts.MessageMore, 1);
    EXPECT_TRUE(texts.IsHtml());
    EXPECT_EQ(texts.MessageKind(), 21);
    // message_more stands here twice, and the result 0 comes from the first, "x"; had the last one
    // counted, it would be 99. "1.5" gives 0 and is not cut to 1, and a txtType of 2 is kept
    // though only 1 means HTML. A number where a text belongs becomes its digits.
    const TChatData junk = fromText(
        R"({"cId":"abc","message_more":"x","txtType":2,"messageType":"1.5","senderId":7,"message_more":99})");
    EXPECT_EQ(junk.cId, 0);
    EXPECT_EQ(junk.MessageMore, 0);
    EXPECT_FALSE(junk.IsHtml());
    EXPECT_EQ(junk.TxtType, 2);
    EXPECT_EQ(junk.MessageKind(), 0);
    EXPECT_EQ(junk.SenderId, QStringLiteral("7"));
    // Values too large for their field give 0 and are not clamped to the largest one.
    const TChatData huge = fromText(R"({"cId":1e400,"message_more":99999999999})");
    EXPECT_EQ(huge.cId, 0);
    EXPECT_EQ(huge.MessageMore, 0);
}

TEST(ChatData, NullsAndObjectsWhereTextsBelong)
{
    // An object is treated differently by field: as message it gives an empty text, as attachment
    // it is written back to compact JSON with its members in the same order. Null gives an empty
    // text in either case.
    const TChatData data = fromText(
        R"({"title":null,"message":{"a":1},"attachment":{"thumb_width":360,"img":"a\"b"},"regDate":null})");
    EXPECT_TRUE(data.Title.isEmpty());
    EXPECT_TRUE(data.MessageText.isEmpty());
    EXPECT_TRUE(data.ChatDate.isEmpty());
    EXPECT_EQ(data.Attachment(), QStringLiteral("{\"thumb_width\":360,\"img\":\"a\\\"b\"}"));
    EXPECT_TRUE(fromText(R"({"attachment":null})").Attachment().isEmpty());
}

TEST(ChatData, OtherSpellingsOfTheListAnswer)
{
    // The list answer names the sender ownerId and uses reg_date and txt_type; they must fill the
    // same fields as the push's names.
    const TChatData data = fromText(R"({"ownerId":"kim","reg_date":"2024-01-01 00:00:00","txt_type":1})");
    EXPECT_EQ(data.SenderId, QStringLiteral("kim"));
    EXPECT_EQ(data.ChatDate, QStringLiteral("2024-01-01 00:00:00"));
    EXPECT_TRUE(data.IsHtml());
}

TEST(ChatData, MessageTypeReadsDecimalTextAndKeepsUnknownKinds)
{
    // A leading blank and a minus sign are accepted. Exponents, hexadecimal and a number beyond 32
    // bits give 0, while a whole number without a known kind, such as 77, is kept so that it is
    // not lost.
    const std::pair<const char*, int> cases[] = {{"0", 0},    {"55", 55},       {" 12", 12}, {"-3", -3},
                                                 {"77", 77},  {"", 0},          {"abc", 0},  {"1e2", 0},
                                                 {"0x10", 0}, {"9999999999", 0}};
    for (const auto& [text, kind] : cases) {
        const QByteArray json = QByteArray(R"({"messageType":")") + text + "\"}";
        EXPECT_EQ(fromText(json.constData()).MessageKind(), kind) << text;
    }
}

TEST(ChatData, RecallAndBlindMakeNewTextMessages)
{
    TChatData data = fromText(R"({"messageType":"2","message":"사진","message_more":1,"title":"t"})");
    // Set by hand so that the checks below can show it is dropped from both new messages.
    data.SiteInfo = QStringLiteral("{\"IsSite\":1}");
    // Recalled() and Blinded() return new messages. An image with more text to fetch becomes a
    // plain text message with the fixed notice, and the recalled one also has its MessageMore set
    // back to 0.
    const TChatData recalled = data.Recalled();
    EXPECT_EQ(recalled.MessageType, TMessageType::Text);
    EXPECT_EQ(recalled.MessageText, QStringLiteral("삭제된 메시지 입니다."));
    EXPECT_EQ(recalled.MessageMore, 0);
    EXPECT_TRUE(recalled.SiteInfo.isEmpty());
    EXPECT_TRUE(recalled.IsRecall);
    EXPECT_TRUE(recalled.IsWithdrawn());
    const TChatData blinded = data.Blinded();
    EXPECT_EQ(blinded.MessageType, TMessageType::Text);
    EXPECT_EQ(blinded.MessageText, QStringLiteral("이 메시지는 블라인드 처리 되었습니다."));
    EXPECT_EQ(blinded.Title, QStringLiteral("t"));
    EXPECT_TRUE(blinded.SiteInfo.isEmpty());
    EXPECT_TRUE(blinded.IsBlind);
    // The message they came from stays as it was.
    EXPECT_EQ(data.MessageText, QStringLiteral("사진"));
    EXPECT_FALSE(data.IsWithdrawn());
}

// Changing a copy's attachment goes through a setter, so it is checked apart from the plain text
// field.
TEST(ChatData, CopiesAreIndependent)
{
    TChatData data = fromText(R"({"message":"a","attachment":"{}"})");
    TChatData copy = data;
    copy.MessageText = QStringLiteral("b");
    copy.SetAttachment(QStringLiteral("[]"));
    EXPECT_EQ(data.MessageText, QStringLiteral("a"));
    EXPECT_EQ(data.Attachment(), QStringLiteral("{}"));
}

// ---- From the room's store ----

class ChatDataFromStore : public testing::Test
{
protected:
    TOpenRoomStore Room;
    // Refers into Room, so it must be declared after it.
    TChatHandler& Store = Room.Store;
};

TEST_F(ChatDataFromStore, FillsTheFieldsOfAStoredRow)
{
    TChatData record;
    record.cId = 42;
    record.ChatID = QStringLiteral("C42");
    record.SenderId = QStringLiteral("kim");
    // Raw numbers are used on purpose: the checks after reading expect 0, 3 and 1 to come back as
    // Message, File and Yes.
    record.ChatType = TChatType(0);
    record.MessageType = TMessageType(3);
    record.MessageText = QStringLiteral("파일");
    record.IsStaffMsg = TStaffMsg(1);
    record.SenderName = QStringLiteral("김");
    record.Title = QStringLiteral("t");
    record.SetAttachment(QStringLiteral("{\"save_file\":\"/a/b.txt\"}"));
    record.ChatDate = QStringLiteral("2024-05-02 15:05:09");
    record.MessageMore = 1;
    record.TxtType = 1;
    ASSERT_TRUE(Store.InsertMessage(record));
    // These three are not part of the inserted record; they are set afterwards by chat id, so the
    // row has to exist first.
    Store.SetSaveFile(QStringLiteral("C42"), QStringLiteral("/home/me/b.txt"));
    Store.SetSaveSiteInfo(QStringLiteral("C42"), QStringLiteral("{\"IsSite\":0}"));
    Store.SetSaveStockInfo(QStringLiteral("C42"), QStringLiteral("NULL"));
    // FromStoreRow reads the store's current row, so a row must be selected and Eof() false before
    // each decode.
    Store.SelectMessageLast();
    ASSERT_FALSE(Store.Eof());

    // The room id is passed in by the caller; the record above was stored without one.
    const TChatData data = TChatData::FromStoreRow(Store, QStringLiteral("R1"));
    EXPECT_EQ(data.RoomId, QStringLiteral("R1"));
    EXPECT_EQ(data.cId, 42);
    EXPECT_EQ(data.ChatID, QStringLiteral("C42"));
    EXPECT_EQ(data.SenderId, QStringLiteral("kim"));
    EXPECT_EQ(data.SenderName, QStringLiteral("김"));
    EXPECT_EQ(data.ChatType, TChatType::Message);
    EXPECT_EQ(data.MessageType, TMessageType::File);
    EXPECT_EQ(data.MessageText, QStringLiteral("파일"));
    EXPECT_EQ(data.Attachment(), record.Attachment());
    EXPECT_EQ(data.ChatDate, record.ChatDate);
    EXPECT_EQ(data.MessageMore, 1);
    EXPECT_TRUE(data.IsHtml());
    EXPECT_EQ(data.IsStaffMsg, TStaffMsg::Yes);
    EXPECT_EQ(data.SaveFile, QStringLiteral("/home/me/b.txt"));
    EXPECT_EQ(data.SiteInfo, QStringLiteral("{\"IsSite\":0}"));
    // The text NULL is kept as four letters and not turned into an empty value.
    EXPECT_EQ(data.StockInfo, QStringLiteral("NULL"));
    EXPECT_FALSE(data.IsRecall);

    Store.RecallMessage(QStringLiteral("C42"), true);
    // Selected again so that the row is read with the recall mark.
    Store.SelectMessageLast();
    ASSERT_FALSE(Store.Eof());
    EXPECT_TRUE(TChatData::FromStoreRow(Store, QStringLiteral("R1")).IsRecall);
}

// A push and a history answer decode into the same message, and the store gives
// back what was written from it: unknown kinds and a cId beyond 32 bits included.
TEST_F(ChatDataFromStore, EverySourceDecodesTheSameMessageAndTheStoreKeepsIt)
{
    // The same message in both spellings: the push gives its numbers as texts and uses senderId
    // and regDate, the history gives bare numbers and uses ownerId and reg_date. The cId is 2^53 +
    // 1, which a double cannot hold; a detour through one would give 9007199254740992.
    const struct
    {
        const char* Name;
        TChatData Data;
    } sources[] = {
        {"push", fromText(R"({"cId":"9007199254740993","chatId":"P1","senderId":"kim","chatType":"7",
            "messageType":"77","staffMsg":"2","txtType":"1","message":"m","title":"t","senderName":"김",
            "attachment":"{\"a\":1}","regDate":"2024-05-02 15:05:09","message_more":"1"})")},
        {"history", TChatData::FromHistory(TJsonText(R"({"cId":9007199254740993,"chatId":"P1","ownerId":"kim",
            "chatType":7,"messageType":77,"staffMsg":2,"txtType":1,"message":"m","title":"t","senderName":"김",
            "attachment":"{\"a\":1}","reg_date":"2024-05-02 15:05:09","message_more":1})"))},
    };
    for (const auto& [name, data] : sources) {
        SCOPED_TRACE(name);
        EXPECT_EQ(data.cId, 9007199254740993);
        // 7, 77 and 2 match no named value, yet the enum fields must carry them unchanged, through
        // the store as well.
        EXPECT_EQ(static_cast<qint32>(data.ChatType), 7);
        EXPECT_EQ(data.MessageKind(), 77);
        EXPECT_EQ(static_cast<qint32>(data.IsStaffMsg), 2);
        // Staff means exactly the value 1, so 2 is kept but does not count.
        EXPECT_FALSE(data.IsStaff());
        EXPECT_TRUE(data.IsHtml());
        // Both sources use chat id P1, so the room is cleared first and the row read back comes
        // from this round's insert.
        Store.RoomClear(-1);
        ASSERT_TRUE(Store.InsertMessage(data));
        Store.SelectMessageLast();
        ASSERT_FALSE(Store.Eof());
        const TChatData stored = TChatData::FromStoreRow(Store, QStringLiteral("R1"));
        EXPECT_EQ(stored.cId, data.cId);
        EXPECT_EQ(stored.ChatID, QStringLiteral("P1"));
        EXPECT_EQ(stored.SenderId, QStringLiteral("kim"));
        EXPECT_EQ(stored.SenderName, QStringLiteral("김"));
        EXPECT_EQ(stored.ChatType, data.ChatType);
        EXPECT_EQ(stored.MessageType, data.MessageType);
        EXPECT_EQ(stored.IsStaffMsg, data.IsStaffMsg);
        EXPECT_EQ(stored.TxtType, 1);
        EXPECT_EQ(stored.MessageMore, 1);
        EXPECT_EQ(stored.Title, QStringLiteral("t"));
        EXPECT_EQ(stored.MessageText, QStringLiteral("m"));
        EXPECT_EQ(stored.Attachment(), QStringLiteral("{\"a\":1}"));
        EXPECT_EQ(stored.ChatDate, QStringLiteral("2024-05-02 15:05:09"));
    }
}

} // namespace
