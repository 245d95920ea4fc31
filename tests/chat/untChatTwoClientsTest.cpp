/*
 * Drives one or two complete chat clients in a single process against a loopback test server, so a
 * message typed in one window passes through that client's messenger, the server and the other
 * client's messenger before a test sees it. Commands leave through the room registry's hooks, and
 * incoming events come back through one delivery function that feeds the registry first, then the
 * windows, then the embedded view. Answers arrive asynchronously, so the tests poll with WaitUntil
 * before they judge any state that depends on the server. The order is server start, client
 * construction, sign-in, then opening views.
 */
#include "ChatViewFakes.h"
#include "DataRootGuard.h"
#include "EventWait.h"
#include "TestPictures.h"
#include "TestServerProcess.h"
#include "VqButton.h"
#include "VqHTTP.h"
#include "VqRichEditPlus.h"
#include "ZOLPacketCodes.h"
#include "untAddressConfig.h"
#include "untCBListControl.h"
#include "untChat.h"
#include "untChatFrame.h"
#include "untChatItem.h"
#include "untChatLayout.h"
#include "untChatPictureQueue.h"
#include "untChatRoomHandler.h"
#include "untChatView.h"
#include "untChatViewCore.h"
#include "untChatWindowSettings.h"
#include "untMessageDialogs.h"
#include "untMessengerClient.h"
#include "untVqDialog.h"
#include "untVqJSON.h"
#include "untZOLPacket.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// One signed-in program's chat side on the loopback test server: its
// messenger, its room registry and its chat windows, with the packets routed
// as the program's dispatcher routes them.
class ChatClient
{
public:
    // The callbacks capture this, so a client has to stay at one address for its whole life.
    // FProgram takes its SendCommand from the registry after BindMessengerHooks has run, which
    // makes windows and registry send through the same messenger.
    explicit ChatClient(const QString& userId)
    {
        FRooms.SetUserID(userId);
        FRooms.BindChatViews(FViews.Services());
        BindMessengerHooks(FRooms.Hooks(), FMessenger);
        FProgram.SendCommand = FRooms.Hooks().SendCommand;
        FProgram.ServerConfig = [this](const QString& name) { return FMessenger.ServerConfig(name); };
        // Result 1 alone counts as signed in. Any other result leaves the flag false, and SignIn
        // then runs out its wait and reports failure.
        FMessenger.OnLogin = [this](int32_t result) { FSignedIn = result == 1; };
        FMessenger.OnEvent = [this](IZOLData* data) { Deliver(*data); };
    }
    // Views go first, while the registry and hooks they were created with still exist. A window
    // that was already destroyed has a null QPointer, and deleting null does nothing. The
    // messenger is closed before any member is destroyed, because its callbacks reach into them.
    ~ChatClient()
    {
        for (const QPointer<TfmChat>& window : FWindows)
            delete window.data();
        delete FFrame.data();
        FMessenger.Close();
    }

    // Signs in and loads the room list, returning false if either wait times out. The properties
    // and the server address have to be set before Login, which uses them to connect.
    bool SignIn(const TestServerProcess& server)
    {
        FMessenger.SetProperties(QStringLiteral("TLS_CA_FILE"), server.CaFile());
        FMessenger.SetProperties(QStringLiteral("LOGIN_USERID"), FRooms.UserID());
        FMessenger.SetProperties(QStringLiteral("LOGIN_PASSWORD"), QStringLiteral("demo1234!"));
        FMessenger.SetServerAddress(QString::fromStdString(server.ServerList()));
        FMessenger.Login();
        if (!WaitUntil([this] { return FSignedIn; }))
            return false;
        // Being signed in does not fill the registry; the room list has to be asked for. Its
        // answer comes back through OnEvent and Deliver, and IsInit turns true once the registry
        // has taken it in.
        FRooms.Hooks().SendCommand(PTG_IMS_CHATROOM, PTC_IMS_CHATROOM_ROOM_LIST,
                                   QStringLiteral(R"({"userId":"%1"})").arg(FRooms.UserID()).toUtf8());
        return WaitUntil([this] { return FRooms.IsInit(); });
    }

    TChatRoomHandler& Rooms() { return FRooms; }

    TfmChat& Open(const QString& roomId) { return Show(TfmChat::Create(FRooms, FProgram, roomId, nullptr)); }

    // Opens a window for a person instead of a room. Where the two share no room yet, its RoomID
    // stays empty until the first message has created one. The user list is moved into the
    // factory.
    TfmChat& OpenWith(const QString& userId)
    {
        auto users = std::make_unique<TVqStringList>();
        users->Add(userId);
        return Show(TfmChat::CreateFromUserList(FRooms, FProgram, std::move(users), nullptr));
    }

    // The embedded view over the given tile area, bound to no room yet.
    TfmChatFrame& PlaceFrame(QWidget& tileClient)
    {
        // Kept in a QPointer: if the tile widget is destroyed first and takes the view with it,
        // the destructor and Deliver see null instead of a dangling pointer.
        FFrame = TfmChatFrame::Create(FRooms, FProgram, &tileClient);
        FFrame->show();
        return *FFrame;
    }

private:
    TfmChat& Show(TfmChat* window)
    {
        // Closing must not destroy the window, since the tests hold plain references to it and the
        // client's destructor deletes it.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        FWindows << window;
        return *window;
    }

    // Chat store packets go through the registry to the room's view; the rest
    // is broadcast to the windows.
    void Deliver(IZOLData& data)
    {
        TZOLPacket packet;
        packet.SetPTG(data.PTG());
        packet.SetPTC(data.PTC());
        packet.SetBody(QByteArray::fromStdString(data.Body()));
        // There is no return after the registry: a packet it takes also goes on to the windows and
        // the frame below.
        if (TChatRoomHandler::PacketCodes().contains(packet.PTC()))
            FRooms.OnPacket(packet);
        for (const QPointer<TfmChat>& window : FWindows) {
            if (window)
                BroadcastToChatView(*window, packet);
        }
        // After the windows, as the chat frame broadcast serves it.
        if (FFrame)
            FFrame->OnPacket(packet);
    }

    bool FSignedIn = false; // first, so it outlives the messenger that sets it
    // The fakes stand before the registry that binds their services, and both stand before the
    // messenger. Destruction runs in reverse, so the messenger is gone before the registry its
    // callbacks use.
    TFakeChatViews FViews;
    TChatRoomHandler FRooms;
    TChatRoomStateHooks FProgram;
    TMessengerClient FMessenger{QStringLiteral(ZOLCORE_LIBRARY)};
    QList<QPointer<TfmChat>> FWindows;
    QPointer<TfmChatFrame> FFrame;
};

// Works for windows and the embedded view alike, as both offer Core(). The result is null for an
// empty history and otherwise belongs to the history row, so use it at once instead of keeping it
// across events.
template <typename THost> const TChatData* LastMessage(THost& view)
{
    const TChatHistory& history = view.Core().History();
    return history.Count() > 0 ? history.Row(history.Count() - 1).Data.get() : nullptr;
}

// An empty history gives false, not a failure, so this can be polled while messages are still on
// their way.
template <typename THost> bool LastMessageIs(THost& view, const QString& text)
{
    const TChatData* last = LastMessage(view);
    return last && last->MessageText == text;
}

// Gives -1 for an empty history, which keeps "no message yet" apart from 0, "read by everyone".
template <typename THost> qint32 LastUnreadCount(THost& view)
{
    const TChatHistory& history = view.Core().History();
    return history.Count() > 0 ? history.Row(history.Count() - 1).UnreadCount : -1;
}

// Reading depends on the active window, so tests use this to decide when a side reads. A timeout
// is recorded as a failure, but the test goes on.
void Activate(TfmChat& window)
{
    window.activateWindow();
    EXPECT_TRUE(WaitUntil([&window] { return window.isActiveWindow(); }));
}

// Bringing the sending window to the front also takes activation away from the other side's
// window. That is why a message sent this way arrives unread even when the receiver has the room
// open.
void SendFrom(TfmChat& window, const QString& text)
{
    Activate(window);
    window.Body().edtChatText->setPlainText(text);
    window.Body().btnSend->Click();
}

} // namespace

// demo03 has no room with demo02 yet: its first message makes one. demo02 sees
// the new room, opens it and reads, and demo03's count goes; then demo02
// answers into demo03's open window, which reads it in turn.
TEST(ChatTwoClients, FirstMessageMakesTheRoomAndBothSidesSeeMessagesAndReadCounts)
{
    // Declared first and so destroyed last: the clients go before the server, and the server
    // before its data root.
    DataRootGuard root;
    TestServerProcess server;
    ASSERT_TRUE(server.Start());
    ChatClient receiver(QStringLiteral("demo02"));
    ChatClient sender(QStringLiteral("demo03"));
    ASSERT_TRUE(receiver.SignIn(server));
    ASSERT_TRUE(sender.SignIn(server));
    // A precondition on the demo data. If the pair already had a room, the window would open on it
    // and the test would not cover room creation.
    ASSERT_TRUE(sender.Rooms().FindChatRoomIDFromUserID(QStringLiteral("demo02")).isEmpty());

    TfmChat& asking = sender.OpenWith(QStringLiteral("demo02"));
    EXPECT_TRUE(asking.RoomID().isEmpty());
    SendFrom(asking, QStringLiteral("안녕하세요, 삼성전자 어떻게 보세요?"));
    // The id turns up when the server has answered the creation request. It is copied out here
    // because the other client needs it to open the same room.
    ASSERT_TRUE(WaitUntil([&asking] { return !asking.RoomID().isEmpty(); }));
    const QString roomId = asking.RoomID();
    EXPECT_TRUE(asking.Body().edtChatText->toPlainText().isEmpty());
    ASSERT_TRUE(WaitUntil(
        [&asking] { return LastMessageIs(asking, QStringLiteral("안녕하세요, 삼성전자 어떻게 보세요?")); }));
    // The count is of members who have yet to read: demo03 wrote the message, demo02 is
    // outstanding, which leaves 1.
    EXPECT_TRUE(WaitUntil([&asking] { return LastUnreadCount(asking) == 1; }));

    // The new room reaches the other side, unread, and opening it reads it.
    ASSERT_TRUE(WaitUntil([&receiver, &roomId] { return receiver.Rooms().RoomUnreadCount(roomId) == 1; }));
    TfmChat& answering = receiver.Open(roomId);
    Activate(answering);
    ASSERT_TRUE(WaitUntil([&answering] {
        return LastMessageIs(answering, QStringLiteral("안녕하세요, 삼성전자 어떻게 보세요?"));
    }));
    EXPECT_EQ(LastMessage(answering)->SenderId, QStringLiteral("demo03"));
    // One read lowers two counters, the message's count in demo03's history and the room's count
    // in demo02's registry. They are awaited separately because one falling says nothing about the
    // other.
    EXPECT_TRUE(WaitUntil([&asking] { return LastUnreadCount(asking) == 0; }));
    EXPECT_TRUE(WaitUntil([&receiver, &roomId] { return receiver.Rooms().RoomUnreadCount(roomId) == 0; }));

    // The answer shows in the asker's open window at once, unread by the asker
    // until that window comes to the front.
    SendFrom(answering, QStringLiteral("저는 장기적으로 봅니다 :)"));
    // SendFrom has just put the answering window in front, so the asker's window shows the message
    // without being active.
    ASSERT_TRUE(
        WaitUntil([&asking] { return LastMessageIs(asking, QStringLiteral("저는 장기적으로 봅니다 :)")); }));
    EXPECT_EQ(LastMessage(asking)->SenderId, QStringLiteral("demo02"));
    EXPECT_TRUE(WaitUntil([&answering] { return LastUnreadCount(answering) == 1; }));
    Activate(asking);
    EXPECT_TRUE(WaitUntil([&answering] { return LastUnreadCount(answering) == 0; }));
}

// The demo community's rooms as demo01 sees them: Korean text, own and
// others' bubbles, date lines, an invite and an entry line.
TEST(ChatTwoClients, DemoRoomsShowTheirConversations)
{
    DataRootGuard root;
    TestServerProcess server;
    ASSERT_TRUE(server.Start());
    ChatClient client(QStringLiteral("demo01"));
    ASSERT_TRUE(client.SignIn(server));
    // Picture names the screenshot to save. An empty SystemLine means the room has no system line
    // to look for.
    struct TCase
    {
        QString RoomID;
        QString Picture;
        QString SystemLine;
    };
    // System lines are compared by their ending, so the invite line can begin in mid-sentence and
    // leave out who invited.
    const std::vector<TCase> cases{
        {QStringLiteral("r-1001"), QStringLiteral("chat-demo-one-to-one"), QString()},
        {QStringLiteral("r-1002"), QStringLiteral("chat-demo-group"),
         QStringLiteral("님이 정도윤님을 초대하였습니다")},
        {QStringLiteral("r-1015"), QStringLiteral("chat-demo-open"),
         QStringLiteral("신지유님이 들어왔습니다.")},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.RoomID.toStdString());
        TfmChat& window = client.Open(test.RoomID);
        Activate(window);
        const TChatHistory& history = window.Core().History();
        ASSERT_TRUE(WaitUntil([&history] { return history.Count() >= 4; }));
        // History rows can be there before the list has finished with them. Waiting for its timer
        // to stop means the rows and the picture below come from a list at rest.
        ASSERT_TRUE(WaitUntil([&window] { return !window.Body().TimerListControl.isActive(); }));
        QStringList kinds;
        bool own = false;
        bool others = false;
        for (int index = 0; index < history.Count(); ++index) {
            // The conditional picks which flag to set by the sender, and just kind 0 sets it.
            // Divider and system rows have other kinds and so cannot pass for someone's bubble.
            // The collected kinds serve the check below and its failure text.
            const TChatData& data = *history.Row(index).Data;
            kinds << QString::number(data.MessageKind());
            (data.SenderId == u"demo01" ? own : others) |= data.MessageKind() == 0;
        }
        EXPECT_TRUE(kinds.contains(QStringLiteral("54"))) << kinds.join(u' ').toStdString();
        EXPECT_TRUE(own && others);
        if (!test.SystemLine.isEmpty()) {
            const TCBListItems& rows = window.Body().ChatListControl->Items();
            bool shown = false;
            for (int index = 0; index < rows.Count(); ++index) {
                // The cast relies on the chat list holding TCBChatItem rows. Rows without chat
                // data are passed over before their text is looked at.
                const auto* row = static_cast<TCBChatItem*>(rows[index]);
                shown |= row->ChatData() && row->State().MessageTextEx.endsWith(test.SystemLine);
            }
            EXPECT_TRUE(shown);
        }
        EXPECT_FALSE(SaveTestPicture(window, test.Picture).isEmpty());
    }
}

// demo01 works in the main window's tile area and switches its embedded view
// between rooms while demo02 writes into their 1:1 room from a window. The
// view shows one room at a time: a message for the room it left waits in the
// store and shows when the view comes back, with the draft typed there, and
// the view marks it read although no window of its own is active.
TEST(ChatTwoClients, TheEmbeddedViewSwitchesRoomsAndKeepsEachRoomsOwnState)
{
    DataRootGuard root;
    TestServerProcess server;
    ASSERT_TRUE(server.Start());
    ChatClient tileUser(QStringLiteral("demo01"));
    ChatClient partner(QStringLiteral("demo02"));
    ASSERT_TRUE(tileUser.SignIn(server));
    ASSERT_TRUE(partner.SignIn(server));
    // Declared after the clients and so destroyed before them, while the registry behind the
    // embedded view still exists.
    QWidget tileClient;
    tileClient.resize(640, 680);
    tileClient.show();
    TfmChatFrame& frame = tileUser.PlaceFrame(tileClient);

    frame.SetRoomID(QStringLiteral("r-1001"));
    ASSERT_TRUE(WaitUntil([&frame] { return frame.Core().History().Count() >= 4; }));
    // Typed but not sent. The draft belongs to this room and has to be there again after the visit
    // to the other one.
    frame.Body().edtChatText->setPlainText(QStringLiteral("쓰다 만 글"));
    frame.SetRoomID(QStringLiteral("r-1002"));
    ASSERT_TRUE(WaitUntil([&frame] { return frame.Core().History().Count() >= 4; }));
    // A count of four does not tell whose rows they are, so each row's room is checked to show
    // that the first room's history has left.
    for (int index = 0; index < frame.Core().History().Count(); ++index)
        EXPECT_NE(frame.Core().History().Row(index).Data->RoomId, QStringLiteral("r-1001"));

    TfmChat& window = partner.Open(QStringLiteral("r-1001"));
    SendFrom(window, QStringLiteral("지금 시장 보고 계세요?"));
    ASSERT_TRUE(
        WaitUntil([&window] { return LastMessageIs(window, QStringLiteral("지금 시장 보고 계세요?")); }));
    // This wait gives the next check its meaning: once the registry has counted the message, it
    // has reached demo01, so its absence from the view is due to the other room being shown and
    // not to a late packet.
    ASSERT_TRUE(
        WaitUntil([&tileUser] { return tileUser.Rooms().RoomUnreadCount(QStringLiteral("r-1001")) >= 1; }));
    EXPECT_FALSE(LastMessageIs(frame, QStringLiteral("지금 시장 보고 계세요?")));
    EXPECT_EQ(LastUnreadCount(window), 1);

    frame.SetRoomID(QStringLiteral("r-1001"));
    ASSERT_TRUE(
        WaitUntil([&frame] { return LastMessageIs(frame, QStringLiteral("지금 시장 보고 계세요?")); }));
    EXPECT_EQ(frame.Body().edtChatText->toPlainText(), QStringLiteral("쓰다 만 글"));
    EXPECT_TRUE(WaitUntil([&window] { return LastUnreadCount(window) == 0; }));
    EXPECT_TRUE(
        WaitUntil([&tileUser] { return tileUser.Rooms().RoomUnreadCount(QStringLiteral("r-1001")) == 0; }));
    // Gives the event loop a moment to paint before the picture is taken.
    RunEventsFor(50ms);
    EXPECT_FALSE(SaveTestPicture(tileClient, QStringLiteral("chat-tile-embedded")).isEmpty());
}

// demo01 attaches three pictures and a PDF in their 1:1 room and bundles the
// pictures. demo02's open window gets two messages, the bundle and the file;
// demo01's own file message opens from its local copy, and demo02 saves the
// file byte for byte.
TEST(ChatTwoClients, PicturesAndFilesGoBetweenTwoUsers)
{
    DataRootGuard root;
    TestServerProcess server;
    ASSERT_TRUE(server.Start());
    // The messenger got the CA file as a property of its own. The HTTPS transfers do not go
    // through it and need the file trusted separately.
    ASSERT_TRUE(TrustExtraCaFile(server.CaFile()));
    const QString oldFileUrl = AddressConfig().FileUrl;
    AddressConfig().FileUrl = QStringLiteral("https://127.0.0.1:%1/file/api").arg(server.HttpPort());
    QStringList dialogs;
    // Answers dialogs in place of a user: yes to the bundle question, OK to anything else. The
    // titles are recorded so that the test can prove no other dialog appeared.
    SetDialogPresenter([&dialogs](TfmDialog& dialog) {
        dialogs << dialog.Title();
        return static_cast<int>(dialog.Title() == u"사진 묶어보내기" ? mrYes : mrOk);
    });
    // Both settings are shared by the whole process, and the presenter refers to a local list. The
    // guard is declared after that list and before the clients, so it runs once the clients are
    // gone and while the list still exists.
    const auto restore = qScopeGuard([&oldFileUrl] {
        SetDialogPresenter({});
        AddressConfig().FileUrl = oldFileUrl;
    });
    ChatClient sender(QStringLiteral("demo01"));
    ChatClient receiver(QStringLiteral("demo02"));
    ASSERT_TRUE(sender.SignIn(server));
    ASSERT_TRUE(receiver.SignIn(server));
    TfmChat& sending = sender.Open(QStringLiteral("r-1001"));
    TfmChat& receiving = receiver.Open(QStringLiteral("r-1001"));
    ASSERT_TRUE(WaitUntil(
        [&] { return sending.Core().History().Count() >= 4 && receiving.Core().History().Count() >= 4; }));
    // Taken after both histories have loaded; otherwise older messages arriving later would count
    // as new ones.
    const int before = receiving.Core().History().Count();

    QTemporaryDir folder;
    QStringList chosen;
    // Writes three real PNG files and a PDF of 300009 bytes, a 9-byte header and 300000 filler
    // bytes.
    for (const char* name : {"차트1.png", "차트2.png", "차트3.png", "보고서.pdf"}) {
        chosen << folder.filePath(QString::fromUtf8(name));
        QFile file(chosen.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        if (chosen.last().endsWith(u".png")) {
            QImage picture(320, 160, QImage::Format_RGB32);
            picture.fill(QColor(40, 90, 160));
            ASSERT_TRUE(picture.save(&file, "PNG"));
        } else {
            file.write(QByteArray("%PDF-1.4\n") + QByteArray(300000, 'q'));
        }
    }
    sending.Core().Upload().Hooks().ChooseFiles = [&chosen](const QString&) { return chosen; };
    Activate(sending);
    sending.Body().btnAttachImage->Click();

    const TChatHistory& arrived = receiving.Core().History();
    // The messages that came, without the day's divider.
    const auto messages = [&arrived, before] {
        // Built anew on each call, since the history grows between polls.
        std::vector<const TChatData*> found;
        for (int index = before; index < arrived.Count(); ++index) {
            if (arrived.Data(index).MessageType != TMessageType::DateLine)
                found.push_back(&arrived.Data(index));
        }
        return found;
    };
    // Waiting for the upload to go idle as well lets the exact count below catch a missed bundle:
    // four files sent singly would give four messages, while the bundle and the PDF give two.
    ASSERT_TRUE(
        WaitUntil([&] { return messages().size() >= 2 && !sending.Core().Upload().IsFileUploading(); }));
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("사진 묶어보내기")});
    ASSERT_EQ(messages().size(), 2u);
    // Copied, because the pointers lead into a history that can change while later waits run
    // events.
    const TChatData bundle = *messages()[0];
    const TChatData file = *messages()[1];
    EXPECT_EQ(bundle.MessageType, TMessageType::Image);
    EXPECT_EQ(JsonTextValue(bundle.Attachment(), "type"), u"multi");
    EXPECT_EQ(JsonTextValue(bundle.Attachment(), "count"), u"3");
    EXPECT_EQ(file.MessageType, TMessageType::File);
    EXPECT_EQ(JsonTextValue(file.Attachment(), "org_file"), u"보고서.pdf");

    // The bundle's thumbnails come into demo02's picture cache, one tile each.
    TChatPictureQueue& pictures = receiving.Core().Pictures();
    // The parser owns the tree that tiles points into, so it has to live until the loop is done.
    const std::unique_ptr<TVqJSONParser> contents = ParseJsonText(bundle.Attachment());
    const TJsonValue* tiles =
        contents && contents->JSON() ? JsonFindMember(*contents->JSON(), "contents") : nullptr;
    ASSERT_TRUE(tiles && tiles->IsArray());
    ASSERT_EQ(tiles->Size(), 3u);
    QStringList keys;
    for (rapidjson::SizeType tile = 0; tile < tiles->Size(); ++tile) {
        // The key joins the message id and the tile's index, which keeps the three tiles of one
        // message apart in the cache.
        const QString key = QStringLiteral("%1_%2").arg(bundle.ChatID).arg(tile);
        keys << key;
        pictures.RequestChatImage(bundle.ChatID, key, key + QStringLiteral(".png"),
                                  AddressConfig().FileDownloadUrl() +
                                      QStringLiteral("?type=1&savefile=&serverfile=") +
                                      HTTPEncode(JsonObjectValue(&(*tiles)[tile], "thumb_file")));
    }
    // The downloads finish in no set order, so the wait is for every key to hold a picture.
    ASSERT_TRUE(WaitUntil([&pictures, &keys] {
        return std::all_of(keys.cbegin(), keys.cend(), [&pictures](const QString& key) {
            const TImageItem* item = pictures.Images().GetItem(key);
            return item && item->Status() == isImage;
        });
    })) <<
        [&] {
            // Evaluated just when the wait fails: lists each key with its status, or -1 if the
            // cache has no entry for it.
            QStringList states;
            for (const QString& key : keys) {
                const TImageItem* item = pictures.Images().GetItem(key);
                states << key + u'=' + QString::number(item ? int(item->Status()) : -1);
            }
            return states.join(u' ').toStdString();
        }();

    const TChatHistory& own = sending.Core().History();
    ASSERT_TRUE(
        WaitUntil([&] { return own.Count() > 0 && own.Row(own.Count() - 1).Data->ChatID == file.ChatID; }));
    // The sender's message points at the file that was chosen, so opening it needs no download.
    EXPECT_EQ(own.Row(own.Count() - 1).Data->SaveFile, chosen.last());

    const QString saved = folder.filePath(QStringLiteral("받음.pdf"));
    TChatDownload& download = receiving.Core().Download();
    download.Hooks().ChooseSavePath = [&saved](const QString&, const QString&) { return saved; };
    download.SaveChatFileAs(JsonTextValue(file.Attachment(), "save_file"),
                            JsonTextValue(file.Attachment(), "org_file"), file.ChatID);
    ASSERT_TRUE(WaitUntil([&download] { return !download.IsDownloading(); }));
    QFile sent(chosen.last());
    QFile got(saved);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly) && got.open(QIODevice::ReadOnly));
    // Comparing digests keeps a failure readable, where the raw contents would print some 300000
    // bytes.
    EXPECT_EQ(QCryptographicHash::hash(got.readAll(), QCryptographicHash::Sha256),
              QCryptographicHash::hash(sent.readAll(), QCryptographicHash::Sha256));
    // The download also records the path on the message, found again by its chat id.
    EXPECT_EQ(arrived.Data(arrived.IndexOfChatID(file.ChatID)).SaveFile, saved);
}
