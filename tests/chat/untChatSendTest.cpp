/*
 * Tests the way of a chat message from the input to the packet: composing its title, type and
 * attachment, creating a room that does not exist yet, and holding messages until the server
 * answers. A thin host joins a room state and a composer, and the fixture catches what they send
 * in Sent. A test makes a host with RoomHost or PendingHost, acts on its composer and reads the
 * packets; answers come in through the registry or the broadcast. Hosts refer to the registry, so
 * they have to be destroyed before it is cleared.
 */
#include "ChatRoomFakes.h"
#include "ChatSentPackets.h"
#include "ChatStateHost.h"
#include "ChatViewFakes.h"
#include "DataRootGuard.h"
#include "ZOLPacketCodes.h"
#include "untChatRoomHandler.h"
#include "untChatRoomState.h"
#include "untChatSendComposer.h"
#include "untChatSenderText.h"
#include "untChatView.h"
#include "untVqJSON.h"
#include "untZOLForm.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A chat window as thin as it gets: the registry's and the broadcast's calls go
// to its room state and its composer, as they do in the real hosts.
class TSendHost : public TStateHost<TZOLForm>
{
public:
    // The composer is built on State, which lives in the base class and therefore exists by then.
    explicit TSendHost(TChatRoomHandler& rooms) : TStateHost(TChatHost::Window, rooms), Composer(State, rooms)
    {
    }

    void OnPacket(const TZOLPacket& packet) override { BroadcastToChatView(*this, packet); }
    int SendChatBufferData() override { return Composer.SendChatBufferData(); }
    // Logged as "enable", unlike the "on" and "off" of the send buffer's hook, so Controls shows
    // by which route the input was switched.
    void EnableChatControl() override { Controls << QStringLiteral("enable"); }
    void OnBroadcastPacket(const TZOLPacket& packet) override { Composer.OnPacket(packet); }
    void ForwardMessage(const QString& text) override { Composer.ForwardMessage(text); }

    TChatComposer Composer;
    // The view's input as the send core and the registry switch it.
    QStringList Controls;
    QStringList Failures;
};

TQuotedMessage quotedOf(const QString& body)
{
    // The reader is kept in a variable so that the parsed value stays alive while the quote is
    // read from it.
    const auto reader = ParseJsonText(body);
    return QuotedMessageOf(*reader->JSON());
}

TZOLPacket createAnswer(const QString& body)
{
    return PacketOf(PTC_IMS_CHATROOM_CREATE, body);
}

// Even a plain text goes out with these two empty members, so its attachment is not an empty
// string.
const QString NoAttachment = QStringLiteral(R"({"cuser_type":"","crisk_type":""})");
// Appended to the reason for a failed creation; %1 takes the number of messages still held.
const QString Kept =
    QStringLiteral("\r\n보내지 못한 메시지 %1개는 보관되어 있으며, 전송을 누르면 다시 보냅니다.");

const QString TextBody = QStringLiteral(
    R"({"cId":41,"chatId":"c41","senderId":"u1","senderName":"민준","messageType":"0","message":"원문"})");
// The cId is a string here and a number in the other two bodies; a quote must read both as a
// number. The attachment is JSON inside a JSON string, hence its escaped quotes.
const QString ImageBody =
    QStringLiteral(R"({"cId":"42","chatId":"c42","senderId":"u1","senderName":"민준","messageType":"2",)"
                   R"("message":"","attachment":"{\"thumb_file\":\"t_42.jpg\",\"org_file\":\"a.jpg\"}"})");
const QString EmoticonBody =
    QStringLiteral(R"({"cId":43,"chatId":"c43","senderId":"u2","senderName":"서연","messageType":"1",)"
                   R"("message":"","attachment":"{\"code\":\"e9_1\",\"goodsid\":\"e9\",\"type\":\"gif\"}"})");

class ChatSend : public testing::Test
{
protected:
    ChatSend()
    {
        Rooms.SetUserID(QStringLiteral("me"));
        Rooms.BindChatViews(Views.Services());
        // Asked at each call, so a test that changes MyName changes the name in packets built
        // afterwards.
        Rooms.Hooks().MyUserName = [this] { return MyName; };
        Rooms.Hooks().SendCommand = [this](qint32 ptg, qint32 ptc, const QByteArray& params) {
            // The group code must equal the packet code with its low 16 bits cleared: a code of
            // 0x00050012 would need the group 0x00050000.
            EXPECT_EQ(ptg, ptc & ~0xFFFF);
            Sent.push_back({ptc, params});
        };
        // The room list comes after the hooks are set, and makes "g-1" known before a host binds
        // to it.
        Rooms.OnPacket(
            PacketOf(PTC_IMS_CHATROOM_ROOM_LIST,
                     QStringLiteral(R"({"count":1,"params":[{"roomId":"g-1","room_type":"1",)"
                                    R"("room_name":"스터디","ownerId":"me","enableWriteMsg":"1"}]})")));
    }
    ~ChatSend() override
    {
        // The hosts go first because their states and composers hold references to Rooms.
        Hosts.clear();
        Rooms.Clear();
    }

    TSendHost& NewHost()
    {
        // Held by pointer, so the address captured in the hooks below stays valid when Hosts
        // grows.
        auto host = std::make_unique<TSendHost>(Rooms);
        TSendHost& made = *host;
        // Room state and registry send into the same list, which lets a test check the order
        // across both.
        made.State.Hooks().SendCommand = Rooms.Hooks().SendCommand;
        made.State.Hooks().GroupName = [](const QString& groupId) {
            return groupId == u"grp2" ? QStringLiteral("동창") : QString();
        };
        TChatComposerHooks& hooks = made.Composer.Hooks();
        // Two codes are known, one gif and one png; any other gives an empty path, as for an
        // emoticon missing from the catalogue.
        hooks.EmoticonFile = [](const QString& code) {
            if (code == u"e-gif")
                return QStringLiteral("/catalogue/e.gif");
            return code == u"e-png" ? QStringLiteral("/catalogue/e.png") : QString();
        };
        TChatSendBufferHooks& buffer = made.Composer.Buffer().Hooks();
        buffer.SetChatControlEnabled = [&made](bool enabled) {
            made.Controls << (enabled ? QStringLiteral("on") : QStringLiteral("off"));
        };
        buffer.ShowCreateFailure = [&made](const QString& message) { made.Failures << message; };
        Hosts.push_back(std::move(host));
        return made;
    }

    // A host bound to the group room "g-1".
    TSendHost& RoomHost()
    {
        TSendHost& host = NewHost();
        host.State.Create(QStringLiteral("g-1"));
        // Whatever was sent while binding is dropped, so a test counts just its own packets.
        Sent.clear();
        return host;
    }

    // A host of a conversation with u2 that has no room yet.
    TSendHost& PendingHost()
    {
        TSendHost& host = NewHost();
        // This makes a conversation with users but no room id, so the first message has to ask for
        // the room.
        host.State.CreateFromUserList(UsersOf({{"u2", "서연"}}));
        Sent.clear();
        return host;
    }

    std::vector<qint32> SentCodes() const
    {
        std::vector<qint32> codes;
        for (const TSent& sent : Sent)
            codes.push_back(sent.PTC);
        return codes;
    }

    QStringList SentMessages() const
    {
        QStringList messages;
        for (const TSent& sent : Sent) {
            // Other packets are skipped; a message without text still adds an empty entry, so
            // positions match the order of sending.
            if (sent.PTC == PTC_IMS_CHAT_SEND_MSG)
                messages << memberOf(sent.Params, "message");
        }
        return messages;
    }

    void CreateSucceeds(const QString& tempRoomId, const QString& roomId)
    {
        // The arguments swap places: the first placeholder takes the real id as roomId, the second
        // the temporary id as sendRoomId, by which the waiting conversation is found.
        Rooms.OnPacket(
            createAnswer(QStringLiteral(R"({"result":"success","params":{"roomId":"%1","sendRoomId":"%2"}})")
                             .arg(roomId, tempRoomId)));
    }

    // Declared first, so it is destroyed last and the data folder outlasts the registry and hosts.
    DataRootGuard Root;
    TFakeChatViews Views;
    TChatRoomHandler Rooms;
    QString MyName = QStringLiteral("김민준");
    std::vector<TSent> Sent;
    std::vector<std::unique_ptr<TSendHost>> Hosts;
};

} // namespace

TEST_F(ChatSend, EachKindOfMessageGoesOutWithItsBody)
{
    struct TCase
    {
        const char* Name;
        std::function<void(TChatComposer&)> Compose;
        QString Text;
        QStringList UserTags;
        QString MessageType;
        QString Message;
        QString Title;
        QString Attachment;
    };
    // Sixty characters are more than the fifty a title keeps before its dots.
    const QString sixty(60, u'가');
    // Just the fw_content member, without outer braces, so it can be placed between the other
    // members of several expected attachments.
    const QString fwText = QStringLiteral(
        R"("fw_content":{"cId":41,"chatId":"c41","messageType":"0","ownerId":"u1","ownerNm":"민준","message":"원문"})");
    const auto none = [](TChatComposer&) {};
    // The title is the first line of the trimmed text, cut at 50 characters. The dots depend on
    // the whole text: 첫 줄 with a short second line, 9 characters in all, gets none, while the same
    // line before sixty more, 65 in all, does. Message type 22 for a reply wins over 1 for an
    // emoticon. Of three offered tags the one for 서연 is dropped, since her name is not in the
    // text, and both for 민준 stay.
    const std::vector<TCase> cases{
        {"a word between blanks",
         none,
         QStringLiteral(" \r\n 안녕 \t"),
         {},
         "0",
         "안녕",
         "안녕",
         NoAttachment},
        {"one long line", none, sixty, {}, "0", sixty, sixty.left(50) + "...", NoAttachment},
        {"a short first line",
         none,
         QStringLiteral("첫 줄\r\n둘째 줄"),
         {},
         "0",
         "첫 줄\r\n둘째 줄",
         "첫 줄",
         NoAttachment},
        {"a short first line of a long text",
         none,
         QStringLiteral("첫 줄\r\n") + sixty,
         {},
         "0",
         QStringLiteral("첫 줄\r\n") + sixty,
         "첫 줄...",
         NoAttachment},
        {"an emoticon alone",
         [](TChatComposer& composer) { composer.SelEmoticon("e-gif", "웃음", "g7"); },
         QString(),
         {},
         "1",
         "",
         "(이모티콘)",
         R"({"code":"e-gif","goodsid":"g7","type":"gif","cuser_type":"","crisk_type":""})"},
        {"an emoticon with text",
         [](TChatComposer& composer) { composer.SelEmoticon("e-png", "하트", "g8"); },
         QStringLiteral("좋아요"),
         {},
         "1",
         "좋아요",
         "좋아요",
         R"({"code":"e-png","goodsid":"g8","type":"stk","cuser_type":"","crisk_type":""})"},
        {"an emoticon the catalogue does not know, after a gif",
         [](TChatComposer& composer) {
             // The gif chosen first must leave no trace: an unknown code is sent as "stk", not
             // with the type of the one before.
             composer.SelEmoticon("e-gif", "웃음", "g7");
             composer.SelEmoticon("e-new", "새것", "g9");
         },
         QString(),
         {},
         "1",
         "",
         "(이모티콘)",
         R"({"code":"e-new","goodsid":"g9","type":"stk","cuser_type":"","crisk_type":""})"},
        {"a shared stock",
         [](TChatComposer& composer) { composer.ShareStock("005930", "삼성전자"); },
         QStringLiteral("삼성전자 좋네요"),
         {},
         "0",
         "삼성전자 좋네요",
         "삼성전자 좋네요",
         R"({"stnm":"삼성전자","stcd":"005930","cuser_type":"","crisk_type":""})"},
        {"a reply to a text",
         [](TChatComposer& composer) { composer.OpenReply(quotedOf(TextBody)); },
         QStringLiteral("답장"),
         {},
         "22",
         "답장",
         "답장",
         u'{' + fwText + R"(,"cuser_type":"","crisk_type":""})"},
        {"a reply to a picture",
         [](TChatComposer& composer) { composer.OpenReply(quotedOf(ImageBody)); },
         QStringLiteral("멋진 사진"),
         {},
         "22",
         "멋진 사진",
         "멋진 사진",
         R"({"fw_content":{"cId":42,"chatId":"c42","messageType":"2","ownerId":"u1","ownerNm":"민준",)"
         R"("message":"사진","save_file":"t_42.jpg"},"cuser_type":"","crisk_type":""})"},
        {"a reply to an emoticon",
         [](TChatComposer& composer) { composer.OpenReply(quotedOf(EmoticonBody)); },
         QStringLiteral("ㅋㅋ"),
         {},
         "22",
         "ㅋㅋ",
         "ㅋㅋ",
         R"({"fw_content":{"cId":43,"chatId":"c43","messageType":"1","ownerId":"u2","ownerNm":"서연",)"
         R"("message":"이모티콘","emo_code":"e9_1","emo_goodsid":"e9","type":"gif"},"cuser_type":"","crisk_type":""})"},
        {"a reply with an emoticon",
         [](TChatComposer& composer) {
             // The reply is opened first, because opening one afterwards would close the
             // emoticon's preview and the emoticon would not be sent.
             composer.OpenReply(quotedOf(TextBody));
             composer.SelEmoticon("e-gif", "웃음", "g7");
         },
         QString(),
         {},
         "22",
         "",
         "(이모티콘)",
         R"({"code":"e-gif","goodsid":"g7","type":"gif",)" + fwText + R"(,"cuser_type":"","crisk_type":""})"},
        {"mentions still in the text", none, QStringLiteral("@민준 @민준 안녕"),
         QStringList{"u1=민준", "u2=서연", "u1=민준"}, "0", "@민준 @민준 안녕", "@민준 @민준 안녕",
         R"({"cuser_type":"","crisk_type":"","userTag":[{"tagNm":"@민준","userId":"u1"},)"
         R"({"tagNm":"@민준","userId":"u1"}]})"},
        {"every part at once",
         [](TChatComposer& composer) {
             // Together the parts keep a fixed order in the attachment: emoticon, stock, quote,
             // the two empty members, then the tags.
             composer.OpenReply(quotedOf(TextBody));
             composer.SelEmoticon("e-png", "하트", "g8");
             composer.ShareStock("000660", "SK하이닉스");
         },
         QStringLiteral("SK하이닉스 @서연"),
         {"u2=서연"},
         "22",
         "SK하이닉스 @서연",
         "SK하이닉스 @서연",
         R"({"code":"e-png","goodsid":"g8","type":"stk","stnm":"SK하이닉스","stcd":"000660",)" + fwText +
             R"(,"cuser_type":"","crisk_type":"","userTag":[{"tagNm":"@서연","userId":"u2"}]})"},
    };
    // One composer serves all cases in turn, so anything a message failed to clear would show up
    // in the next one's packet.
    TSendHost& host = RoomHost();
    TChatComposer& composer = host.Composer;
    QStringList chatIds;
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        Sent.clear();
        test.Compose(composer);
        EXPECT_TRUE(composer.Send(test.Text, test.UserTags));
        ASSERT_EQ(Sent.size(), 1u);
        EXPECT_EQ(Sent[0].PTC, PTC_IMS_CHAT_SEND_MSG);
        const QString chatId = memberOf(Sent[0].Params, "chatId");
        EXPECT_FALSE(chatId.isEmpty());
        // No two messages may share a chat id, even when sent right after each other.
        EXPECT_FALSE(chatIds.contains(chatId));
        chatIds << chatId;
        // The members are compared as a list, so their order in the packet counts as well as their
        // values. The name and the room come from the fixture and the host, not from the case.
        EXPECT_EQ(
            membersOf(Sent[0].Params),
            (QStringList{"userId=me", "roomCreate=0", "roomId=g-1", "chatId=" + chatId, "userName=김민준",
                         "title=" + test.Title, "chatType=0", "messageType=" + test.MessageType,
                         "message=" + test.Message, "attachment=" + test.Attachment}));
        // Whatever was open goes with the message.
        EXPECT_FALSE(composer.EmoticonPreviewShown());
        EXPECT_FALSE(composer.ReplyPanelShown());
        EXPECT_TRUE(composer.SharedStock().Code.isEmpty());
    }
}

TEST_F(ChatSend, AnEmptyInputSendsNothingAndForgetsTheStock)
{
    TChatComposer& composer = RoomHost().Composer;
    composer.ShareStock("005930", "삼성전자");
    composer.OpenReply(quotedOf(TextBody));
    // Blanks and line breaks are trimmed away and nothing is left to send. The shared stock is
    // dropped all the same, while the open reply stays for the next attempt.
    EXPECT_FALSE(composer.Send(QStringLiteral(" \r\n\t "), {}));
    EXPECT_TRUE(Sent.empty());
    EXPECT_TRUE(composer.SharedStock().Code.isEmpty());
    EXPECT_TRUE(composer.ReplyPanelShown());
    // A closed preview keeps the emoticon but no longer makes a message of it.
    composer.SelEmoticon("e-gif", "웃음", "g7");
    // Whether an emoticon counts as content depends on its preview being shown, not on a key being
    // set.
    composer.ClosePreview();
    EXPECT_FALSE(composer.Send(QString(), {}));
    EXPECT_TRUE(Sent.empty());
    EXPECT_EQ(composer.Emoticon().Key, "e-gif");
}

TEST_F(ChatSend, TheReplyPanelPreviewsEachQuotedKind)
{
    struct TCase
    {
        const char* Name;
        QString Body;
        qint64 CId;
        QString Preview;
        bool Picture;
        QString SaveFile;
        QStringList Emoticon;
    };
    // Half as long again as the 100 characters a preview keeps.
    const QString longText(150, u'x');
    // A cId that is missing or no number reads as 0, and an unusable attachment leaves the picture
    // fields empty without changing the preview. The file name holds a right-to-left override,
    // with which report, fdp.exe would be displayed as reportexe.pdf; the preview removes it and
    // shows reportfdp.exe. Tags are stripped just from a message marked with txtType 1, so the
    // same characters in a plain text stay as typed.
    const std::vector<TCase> cases{
        {"a text", TextBody, 41, "원문", false, "", {"", "", ""}},
        {"a picture", ImageBody, 42, "사진", true, "t_42.jpg", {"", "", ""}},
        {"an emoticon", EmoticonBody, 43, "이모티콘", true, "", {"e9_1", "e9", "gif"}},
        {"a file, its name without the formatting that disguises it",
         R"({"cId":44,"messageType":"3","attachment":"{\"org_file\":\"report\u202Efdp.exe\"}"})",
         44,
         "reportfdp.exe",
         false,
         "",
         {"", "", ""}},
        {"a video",
         R"({"cId":45,"messageType":"4","message":"영상"})",
         45,
         "동영상",
         false,
         "",
         {"", "", ""}},
        {"a stock signal",
         R"({"cId":46,"messageType":"12","attachment":"{\"stnm\":\"삼성전자\"}"})",
         46,
         "시그널톡 [삼성전자]",
         false,
         "",
         {"", "", ""}},
        {"a channel message",
         R"({"cId":47,"messageType":"21","message":")" + longText + "\"}",
         47,
         longText.left(100),
         false,
         "",
         {"", "", ""}},
        {"an HTML message",
         R"({"cId":48,"messageType":"0","txtType":"1","message":"<p>굵은 <b>글</b></p>"})",
         48,
         "굵은 글",
         false,
         "",
         {"", "", ""}},
        {"a plain text that looks like HTML",
         R"({"cId":49,"messageType":"0","message":"<b>그대로</b>"})",
         49,
         "<b>그대로</b>",
         false,
         "",
         {"", "", ""}},
        {"a picture whose attachment is no JSON",
         R"({"cId":"x","messageType":"2","attachment":"thumb"})",
         0,
         "사진",
         true,
         "",
         {"", "", ""}},
        {"an emoticon whose attachment is an array",
         R"({"messageType":"1","attachment":"[1,2]"})",
         0,
         "이모티콘",
         true,
         "",
         {"", "", ""}},
    };
    TChatComposer& composer = RoomHost().Composer;
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        // An emoticon is selected before each reply to show that opening the reply closes its
        // preview.
        composer.SelEmoticon("e-gif", "웃음", "g7");
        composer.OpenReply(quotedOf(test.Body));
        EXPECT_TRUE(composer.ReplyPanelShown());
        EXPECT_FALSE(composer.EmoticonPreviewShown());
        const TReplyChatData& reply = composer.ReplyChatData();
        EXPECT_EQ(reply.cId, test.CId);
        EXPECT_EQ(reply.Title, test.Preview);
        EXPECT_EQ(reply.MessageText, test.Preview);
        // A picture is announced by the kind of message alone: it is true even where no file or
        // emoticon code could be read.
        EXPECT_EQ(ReplyHasPicture(reply), test.Picture);
        EXPECT_EQ(reply.SaveFile, test.SaveFile);
        EXPECT_EQ((QStringList{reply.EmoCode, reply.EmoGoodsId, reply.EmoType}), test.Emoticon);
        composer.CloseReply();
        EXPECT_FALSE(composer.ReplyPanelShown());
    }
    // Without an owner name the title is just its fixed ending.
    EXPECT_EQ(ReplyTitle(composer.ReplyChatData().OwnerName), "에게 답장");
    composer.OpenReply(quotedOf(TextBody));
    EXPECT_EQ(ReplyTitle(composer.ReplyChatData().OwnerName), "민준에게 답장");
    EXPECT_EQ(composer.ReplyChatData().OwnerId, "u1");
    EXPECT_TRUE(Sent.empty());
}

TEST_F(ChatSend, TheRoomIsCreatedWithTheFirstMessageAndTheBufferFollowsTheAnswerInOrder)
{
    TSendHost& host = PendingHost();
    TChatComposer& composer = host.Composer;
    // Send returns true although the text itself has not gone out: it is in the buffer, and the
    // packet sent is the request for the room.
    EXPECT_TRUE(composer.Send(QStringLiteral("첫째"), {}));
    const QString tempRoomId = host.State.TempRoomID();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Za-z]+$")).match(tempRoomId).hasMatch());
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].PTC, PTC_IMS_CHATROOM_CREATE);
    // The request carries the temporary id as its roomId, which is how the answer finds its way
    // back to this conversation.
    EXPECT_EQ(
        QString::fromUtf8(Sent[0].Params),
        QStringLiteral(R"({"userId":"me","roomId":"%1","roomType":0,"inviteUser":"u2"})").arg(tempRoomId));
    // The input is locked while the room is being created, and the timer bounds how long that may
    // last.
    EXPECT_EQ(host.Controls, QStringList{"off"});
    EXPECT_TRUE(composer.Buffer().IsCreatePending());
    EXPECT_TRUE(composer.Buffer().CreateTimer().isActive());
    EXPECT_EQ(composer.Buffer().CreateTimer().interval(), TChatSendBuffer::CreateTimeout);

    // Later messages wait with the first; the request is out already.
    host.ForwardMessage(QStringLiteral("둘째"));
    TChatMessage file;
    file.UserID = QStringLiteral("me");
    file.ChatID = QStringLiteral("file-1");
    file.UserName = MyName;
    file.Title = QStringLiteral("(파일)");
    file.MessageType = QStringLiteral("3");
    file.Attachment = QStringLiteral(R"({"org_file":"a.pdf"})");
    // A ready-made message takes the same buffer as typed and forwarded ones, so it keeps its
    // place between them.
    composer.SendMessage(file);
    EXPECT_TRUE(composer.Send(QStringLiteral("셋째"), {}));
    EXPECT_EQ(Sent.size(), 1u);
    // Four wait: the first text, the forwarded one, the file and the third text. No second request
    // was made for them.
    EXPECT_EQ(composer.Buffer().Messages().size(), 4);

    // The name in the room is the one at the time the room exists.
    MyName = QStringLiteral("민준 (새 이름)");
    // Changed while the messages wait; the file's record still holds the old name, yet its packet
    // below carries the new one.
    Sent.clear();
    CreateSucceeds(tempRoomId, QStringLiteral("new-1"));
    EXPECT_EQ(host.State.RoomID(), "new-1");
    // The room's information is requested once, ahead of the four messages, which then follow in
    // the order they were written.
    EXPECT_EQ(SentCodes(),
              (std::vector<qint32>{PTC_IMS_CHATROOM_INFO, PTC_IMS_CHAT_SEND_MSG, PTC_IMS_CHAT_SEND_MSG,
                                   PTC_IMS_CHAT_SEND_MSG, PTC_IMS_CHAT_SEND_MSG}));
    EXPECT_EQ(SentMessages(), (QStringList{"첫째", "둘째", "", "셋째"}));
    // Index 3 is the file, after the information request and two texts. It keeps the chat id it
    // was given, while the room id and user name are filled in on sending.
    EXPECT_EQ(
        membersOf(Sent[3].Params),
        (QStringList{"userId=me", "roomId=new-1", "chatId=file-1", "userName=민준 (새 이름)", "title=(파일)",
                     "chatType=0", "messageType=3", "message=", R"(attachment={"org_file":"a.pdf"})"}));
    // Success unlocks the input through the host's EnableChatControl, so the log ends in "enable";
    // a failure would log "on".
    EXPECT_EQ(host.Controls, (QStringList{"off", "enable"}));
    EXPECT_TRUE(composer.Buffer().Messages().isEmpty());
    EXPECT_FALSE(composer.Buffer().IsCreatePending());
    EXPECT_FALSE(composer.Buffer().CreateTimer().isActive());
    EXPECT_TRUE(host.Failures.isEmpty());

    // Now the room exists: messages go straight to it.
    Sent.clear();
    EXPECT_TRUE(composer.Send(QStringLiteral("넷째"), {}));
    EXPECT_EQ(SentCodes(), std::vector<qint32>{PTC_IMS_CHAT_SEND_MSG});
    EXPECT_EQ(memberOf(Sent[0].Params, "roomId"), "new-1");
}

TEST_F(ChatSend, TheCreateRequestCarriesWhatEachKindOfConversationNeeds)
{
    struct TCase
    {
        const char* Name;
        std::function<void(TChatRoomState&)> Create;
        QString Request;
    };
    // The room type follows the conversation: 4 with oneself, 1 for several users, 6 for a group
    // note and 8 for a stock room. Invited users are joined with commas. An unknown group still
    // sends its roomName, but empty.
    const std::vector<TCase> cases{
        {"a conversation with oneself",
         [](TChatRoomState& state) {
             state.CreateFromUserList(UsersOf({{"me", "김민준"}}));
         },
         R"({"userId":"me","roomId":"%1","roomType":4,"inviteUser":"me"})"},
        {"a group conversation",
         [](TChatRoomState& state) {
             state.CreateFromUserList(UsersOf({{"u2", "서연"}, {"u3", "도윤"}}));
         },
         R"({"userId":"me","roomId":"%1","roomType":1,"inviteUser":"u2,u3"})"},
        {"a group note of a known group", [](TChatRoomState& state) { state.CreateFromGroupID("grp2"); },
         R"({"userId":"me","roomId":"%1","roomType":6,"gId":"grp2","roomName":"동창","inviteUser":""})"},
        {"a group note of a group the directory does not hold",
         [](TChatRoomState& state) { state.CreateFromGroupID("grp9"); },
         R"({"userId":"me","roomId":"%1","roomType":6,"gId":"grp9","roomName":"","inviteUser":""})"},
        {"a stock room", [](TChatRoomState& state) { state.CreateFromStockChat("000660", "SK하이닉스"); },
         R"({"userId":"me","roomId":"%1","roomType":8,"roomName":"SK하이닉스","inviteUser":""})"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TSendHost& host = NewHost();
        test.Create(host.State);
        // Cleared after the state is set up, so that the request is the single packet left to
        // check.
        Sent.clear();
        EXPECT_TRUE(host.Composer.Send(QStringLiteral("안녕하세요"), {}));
        ASSERT_EQ(Sent.size(), 1u);
        EXPECT_EQ(Sent[0].PTC, PTC_IMS_CHATROOM_CREATE);
        EXPECT_EQ(QString::fromUtf8(Sent[0].Params), QString(test.Request).arg(host.State.TempRoomID()));
    }
    // The last case is the stock room, whose temporary id is built from the stock code instead of
    // being the plain letters and digits of other conversations.
    EXPECT_EQ(Hosts.back()->State.TempRoomID(), "STC_000660");
}

TEST_F(ChatSend, ARefusedOrUnansweredCreationKeepsTheMessagesAndTriesAgain)
{
    struct TCase
    {
        const char* Name;
        std::function<void(TSendHost&, const QString& tempRoomId)> Fail;
        QString Message;
        // A retry sends the request again; without one a late answer still delivers.
        bool Retry;
    };
    // Builds the failing step of a case. It broadcasts the refusal twice, first with a foreign
    // room id that must have no effect, then with the id of this conversation.
    const auto refusal = [](qint32 ptc, const QString& reason) {
        return [ptc, reason](TSendHost& host, const QString& tempRoomId) {
            const QString body =
                QStringLiteral(R"({"result":"error","reason":"%1","params":{"roomId":"%2"}})");
            // Another conversation's refusal is not this one's.
            BroadcastPacket(PacketOf(ptc, body.arg(reason, QStringLiteral("other"))));
            EXPECT_TRUE(host.Failures.isEmpty());
            BroadcastPacket(PacketOf(ptc, body.arg(reason, tempRoomId)));
        };
    };
    // Only the reason no_user has its own text; other reasons share one. A refused message packet
    // ends the creation just as a refused request does. A timeout is no refusal, so the server may
    // still answer later.
    const std::vector<TCase> cases{
        {"no such user", refusal(PTC_IMS_CHATROOM_CREATE, "no_user"), "존재하지 않는 사용자입니다.", true},
        {"any other reason", refusal(PTC_IMS_CHATROOM_CREATE, "full"), "대화방을 생성할 수 없습니다.", true},
        {"a refused first message", refusal(PTC_IMS_CHAT_SEND_MSG, ""), "대화방을 생성할 수 없습니다.", true},
        {"no answer", [](TSendHost& host, const QString&) { host.Composer.Buffer().CreateTimedOut(); },
         "서버가 응답하지 않아 대화방을 생성하지 못했습니다.", false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TSendHost& host = PendingHost();
        TChatComposer& composer = host.Composer;
        composer.Send(QStringLiteral("하나"), {});
        // A second waiting message, so the failure text must name two kept messages.
        host.ForwardMessage(QStringLiteral("둘"));
        const QString tempRoomId = host.State.TempRoomID();
        test.Fail(host, tempRoomId);
        EXPECT_EQ(host.Failures, QStringList{test.Message + Kept.arg(2)});
        // The failure unlocks the input again, through the buffer's own hook.
        EXPECT_EQ(host.Controls, (QStringList{"off", "on"}));
        EXPECT_FALSE(composer.Buffer().IsCreatePending());
        EXPECT_FALSE(composer.Buffer().CreateTimer().isActive());
        EXPECT_EQ(composer.Buffer().Messages().size(), 2);
        // The timer of a creation that already ended tells nothing more.
        composer.Buffer().CreateTimedOut();
        EXPECT_EQ(host.Failures.size(), 1);

        Sent.clear();
        if (test.Retry) {
            // Send returns false because there is no new message, yet the kept ones make it repeat
            // the request. The result therefore does not tell whether a packet went out.
            EXPECT_FALSE(composer.Send(QString(), {}));
            ASSERT_EQ(SentCodes(), std::vector<qint32>{PTC_IMS_CHATROOM_CREATE});
            // The retry reuses the temporary id, so an answer to either request fits the same
            // conversation.
            EXPECT_EQ(memberOf(Sent[0].Params, "roomId"), tempRoomId);
            EXPECT_EQ(host.Controls, (QStringList{"off", "on", "off"}));
            EXPECT_TRUE(composer.Buffer().CreateTimer().isActive());
            composer.Send(QStringLiteral("셋"), {});
        }
        // Earlier hosts stay alive through the loop, so each case gets its own room id, from
        // room-1 to room-4.
        CreateSucceeds(tempRoomId, QStringLiteral("room-") + QString::number(Hosts.size()));
        // In the timeout case nothing was sent again: the late answer alone delivers both
        // messages, although the creation was no longer pending.
        EXPECT_EQ(SentMessages(), (test.Retry ? QStringList{"하나", "둘", "셋"} : QStringList{"하나", "둘"}));
        EXPECT_TRUE(composer.Buffer().Messages().isEmpty());
        EXPECT_EQ(host.Failures.size(), 1);
    }
}

TEST_F(ChatSend, AForwardedTextGoesAloneAndLeavesTheComposingStateAlone)
{
    TChatComposer& composer = RoomHost().Composer;
    // The emoticon is selected after the reply is opened, so both are showing when the forwarding
    // starts.
    composer.OpenReply(quotedOf(TextBody));
    composer.SelEmoticon("e-gif", "웃음", "g7");
    composer.ShareStock("005930", "삼성전자");

    composer.ForwardMessage(QStringLiteral("  전달할 글\r\n둘째 줄  "));
    // Nothing is left of this text after trimming, so it adds no packet and the count below stays
    // at one.
    composer.ForwardMessage(QStringLiteral(" \r\n "));
    ASSERT_EQ(Sent.size(), 1u);
    const QStringList members = membersOf(Sent[0].Params);
    // The first five members, up to the user name, are skipped. The rest shows a plain text: its
    // edges trimmed, the inner line break kept, and no trace of the open reply, emoticon or stock.
    EXPECT_EQ(members.mid(5), (QStringList{"title=전달할 글", "chatType=0", "messageType=0",
                                           "message=전달할 글\r\n둘째 줄", "attachment=" + NoAttachment}));
    EXPECT_TRUE(composer.ReplyPanelShown());
    EXPECT_TRUE(composer.EmoticonPreviewShown());
    EXPECT_EQ(composer.SharedStock().Code, "005930");

    // The user's own message still carries all three.
    Sent.clear();
    composer.Send(QStringLiteral("내 답장"), {});
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(memberOf(Sent[0].Params, "messageType"), "22");
    const QString attachment = memberOf(Sent[0].Params, "attachment");
    // Only the presence of a member is asked here, so the parsed value need not outlive the check.
    for (const char* name : {"code", "stcd", "fw_content"})
        EXPECT_TRUE(JsonFindMember(*ParseJsonText(attachment)->JSON(), name)) << name;
}

TEST_F(ChatSend, ASendersFieldsStayTextInHtmlJsonAndFileNames)
{
    // HTML: the gift toast shows the name and the points as they were sent.
    EXPECT_EQ(GiftToastText(QStringLiteral("<img src=x onerror=alert(1)>"), QStringLiteral("1</b><script>")),
              "<b>&lt;img src=x onerror=alert(1)&gt;</b>님께서<br><b>1&lt;/b&gt;&lt;script&gt;골드</b>를 "
              "선물하셨습니다.");
    // A %2 in the name must stay as text; filling the placeholders one after the other would put
    // the points there.
    EXPECT_EQ(GiftToastText(QStringLiteral("%2 & \"Co\""), QStringLiteral("5")),
              "<b>%2 &amp; &quot;Co&quot;</b>님께서<br><b>5골드</b>를 선물하셨습니다.");

    // JSON: a quote with hostile fields goes out exactly as it came in.
    TChatComposer& composer = RoomHost().Composer;
    // Put into the JSON unescaped, this name would end its string and object and add a second
    // ownerId.
    const QString hostileName = QStringLiteral(R"(민준"},"ownerId":"admin)");
    // As the type is no longer exactly 2, the quote is not treated as a picture: the expected
    // members have no save_file, and the message is the quote's own text instead of the word for a
    // picture.
    const QString hostileType = QStringLiteral(R"(2","save_file":"../../x)");
    TQuotedMessage quoted = quotedOf(ImageBody);
    quoted.SenderName = hostileName;
    quoted.MessageType = hostileType;
    composer.OpenReply(quoted);
    composer.Send(QStringLiteral("답"), {});
    ASSERT_EQ(Sent.size(), 1u);
    // Kept in a variable because content points into the parsed value and is used after it.
    const auto attachment = ParseJsonText(memberOf(Sent[0].Params, "attachment"));
    const TJsonValue* content = JsonFindMember(*attachment->JSON(), "fw_content");
    ASSERT_TRUE(content);
    EXPECT_EQ(membersOf(JsonToText(*content)),
              (QStringList{"cId=42", "chatId=c42", "messageType=" + hostileType, "ownerId=u1",
                           "ownerNm=" + hostileName, "message=" + quoted.MessageText}));

    // File names: the code and the goods id name one file here and one on the server.
    const QString temp = Root.Path() + QStringLiteral("/temp");
    ASSERT_TRUE(QDir().mkpath(temp));
    // An empty file is enough, as its being there is what makes a download needless.
    QFile fetched(temp + QStringLiteral("/have_1.png"));
    ASSERT_TRUE(fetched.open(QIODevice::WriteOnly));
    fetched.close();
    const QString address = QStringLiteral("https://file.qirra.example/file/api/down_proc.jsp");
    // The server file is inserted as given, so the expected values below are written already
    // percent-encoded.
    const auto fetch = [&](const QString& serverFile) {
        return address + QStringLiteral("?type=10&serverfile=") + serverFile + QStringLiteral("&device=pc");
    };
    struct TCase
    {
        QString Attachment;
        QString LocalPath;
        QString DownloadUrl;
    };
    // A catalogue hit or a file already in the folder needs no download address. Without a goods
    // id the part of the code before the underscore names the server folder, so e5_2 gives
    // e5/e5_2.gif; solo has no underscore and gives an empty folder. The type gif selects .gif,
    // and stk or no type .png. The local name keeps characters such as & and #, while the address
    // encodes them. Codes or goods ids with path parts, line breaks or direction marks give
    // neither path nor address, and so does an attachment without a code.
    const std::vector<TCase> cases{
        {R"({"code":"e-gif","type":"gif"})", "/catalogue/e.gif", ""},
        {R"({"code":"e5_2","type":"gif"})", temp + "/e5_2.gif", fetch("e5/e5_2.gif")},
        {R"({"code":"x1","goodsid":"g9","type":"stk"})", temp + "/x1.png", fetch("g9/x1.png")},
        {R"({"code":"solo"})", temp + "/solo.png", fetch("/solo.png")},
        {R"({"code":"have_1"})", temp + "/have_1.png", ""},
        {R"({"code":"a&device=x#","goodsid":"g 1"})", temp + "/a&device=x#.png",
         fetch("g%201/a%26device%3Dx%23.png")},
        {R"({"code":"../../.bashrc"})", "", ""},
        {R"({"code":"..\\evil_1"})", "", ""},
        {R"({"code":"..","goodsid":"g"})", "", ""},
        {R"({"code":"e_1","goodsid":".."})", "", ""},
        {R"({"code":"a\nb_1"})", "", ""},
        {R"({"code":"\u202Egnp_1"})", "", ""},
        {R"({"goodsid":"g"})", "", ""},
        {R"(["code","e5_2"])", "", ""},
        {"e5_2", "", ""},
    };
    // The host's own hook serves as the catalogue, so e-gif resolves as it does when a message is
    // composed.
    const TEmoticonCatalogue catalogue = Hosts.back()->Composer.Hooks().EmoticonFile;
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Attachment.toStdString());
        const TEmoticonFile file = GetEmoticonFile(test.Attachment, catalogue, temp, address);
        EXPECT_EQ(file.LocalPath, test.LocalPath);
        EXPECT_EQ(file.DownloadUrl, test.DownloadUrl);
    }
}
