/*
 * Follows a file from selection to the chat message that announces it, through the checks, the
 * queue, the bundle question, the progress panel and cancelling. A thin host joins a room state, a
 * composer and the upload unit, while the fixture supplies a room registry whose commands land in
 * a list instead of on a network. Files do travel, over HTTPS to a test server whose way of
 * answering can be switched. A typical test drops or chooses files, waits until the upload unit is
 * idle and then reads the recorded commands, toasts and dialogs.
 */
#include "untChatUpload.h"
#include "ChatRoomFakes.h"
#include "ChatSentPackets.h"
#include "ChatStateHost.h"
#include "ChatViewFakes.h"
#include "DataRootGuard.h"
#include "EventWait.h"
#include "TestPictures.h"
#include "TrustedServerSuite.h"
#include "ZOLPacketCodes.h"
#include "untAddressConfig.h"
#include "untChatRoomHandler.h"
#include "untChatSendComposer.h"
#include "untMessageDialogs.h"
#include "untVqJSON.h"
#include "untZOLForm.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// A chat view as thin as it gets for uploads: its room state, its composer and
// the upload unit, wired as the hosts wire them.
template <typename TBase> class TUploadHost : public TStateHost<TBase>
{
public:
    // The base builds State first, then Composer takes State, and Upload takes both. The members
    // have to stay declared in that order, as each is handed references to the ones before it.
    TUploadHost(TChatHost host, TChatRoomHandler& rooms)
        : TStateHost<TBase>(host, rooms), Composer(this->State, rooms), Upload(this->State, Composer, this)
    {
        this->resize(600, 480);
        // Toasts are logged as text, slash and duration, so one comparison covers both: a notice
        // shown for 1000 ms ends in "/1000".
        Upload.Hooks().Toast = [this](const QString& text, int ms) {
            Toasts << text + u'/' + QString::number(ms);
        };
        Upload.Hooks().ClearInput = [this] { Cleared = true; };
        // Logs each switch of the input controls as "on" or "off", in order, so a test can see
        // that they were locked and not released.
        Composer.Buffer().Hooks().SetChatControlEnabled = [this](bool enabled) {
            Controls << (enabled ? QStringLiteral("on") : QStringLiteral("off"));
        };
    }

    // These answer the base class's virtual calls from this host's own composer and upload unit,
    // so the room state and the uploads share one view of what is waiting and what is running.
    int SendChatBufferData() override { return Composer.SendChatBufferData(); }
    bool GetIsFileUploading() const override { return Upload.IsFileUploading(); }

    TChatComposer Composer;
    TChatUpload Upload;
    QStringList Toasts;
    QStringList Controls;
    bool Cleared = false;
};

// Ignores packets broadcast to windows. What these tests feed in goes to the registry's OnPacket,
// which passes it on to the room state.
class TUploadWindowHost : public TUploadHost<TZOLForm>
{
public:
    explicit TUploadWindowHost(TChatRoomHandler& rooms) : TUploadHost(TChatHost::Window, rooms) {}
    void OnPacket(const TZOLPacket&) override {}
};

using TUploadFrameHost = TUploadHost<QWidget>;

// Copied out while the dialog is being presented, because the tests look at it after the dialog
// has closed. A null Owner means the dialog was not tied to a chat view.
struct TShownDialog
{
    QString Title;
    QString Text;
    QWidget* Owner = nullptr;
};

// Encodes a real PNG in memory, so uploads of pictures carry content that can be decoded.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each test gets its own registry, records and folder, but the server is shared by the suite and
// the address configuration by the process. Those two are set in the constructor, and the address
// is put back in the destructor.
class ChatUpload : public TrustedServerSuite<testing::Test>
{
protected:
    ChatUpload()
    {
        FOldFileUrl = AddressConfig().FileUrl;
        AddressConfig().FileUrl = QStringLiteral("https://127.0.0.1:%1/file/api").arg(Server->HttpPort());
        // The server keeps its mode between tests, so each test starts by putting it back to
        // ordinary answers.
        SetUploadMode("answer");
        Rooms.SetUserID(QStringLiteral("demo01"));
        Rooms.BindChatViews(Views.Services());
        Rooms.Hooks().MyUserName = [] { return QStringLiteral("김민준"); };
        // Commands are recorded instead of sent. A test that needs the server's reply to one feeds
        // it to the registry by hand.
        Rooms.Hooks().SendCommand = [this](qint32, qint32 ptc, const QByteArray& params) {
            Sent.push_back({ptc, params});
        };
        // Seeds the registry with two writable group rooms: one for the windows to open, and a
        // second for the embedded view to switch to.
        Rooms.OnPacket(PacketOf(
            PTC_IMS_CHATROOM_ROOM_LIST,
            QStringLiteral(R"({"count":2,"params":[)"
                           R"({"roomId":"g-1","room_type":"1","room_name":"스터디","enableWriteMsg":"1"},)"
                           R"({"roomId":"g-2","room_type":"1","room_name":"모임","enableWriteMsg":"1"}]})")));
        // The dialog is recorded before OnDialog answers it, so it is listed even when the answer
        // has side effects. Without an OnDialog the answer is OK.
        SetDialogPresenter([this](TfmDialog& dialog) {
            Dialogs.push_back({dialog.Title(), dialog.MessageText(), dialog.parentWidget()});
            return OnDialog ? OnDialog(dialog) : static_cast<int>(mrOk);
        });
        // Lets any kind of file through. With this setting removed, selections are limited to
        // pictures.
        Config.insert(QStringLiteral("use_file_mode"), QStringLiteral("1"));
    }
    // The presenter captures this and is removed first. The hosts go next, before the registry
    // they refer to is cleared.
    ~ChatUpload() override
    {
        SetDialogPresenter({});
        Hosts.clear();
        Frames.clear();
        Rooms.Clear();
        AddressConfig().FileUrl = FOldFileUrl;
    }

    // The request blocks, so the new mode is in force when this returns. A failed assertion leaves
    // just this function: the failure is recorded, but the calling test continues.
    static void SetUploadMode(const char* mode)
    {
        TVqHTTP http;
        http.SetBlockMode(true);
        http.SetURL(QStringLiteral("https://127.0.0.1:%1/test/upload").arg(Server->HttpPort()));
        http.SetPostData(QStringLiteral("mode=") + QString::fromLatin1(mode));
        http.RequestHTTPData();
        ASSERT_EQ(http.ReturnStr(), QByteArray(R"({"result":"success"})"));
    }

    // The configuration is looked up at the moment of the call, so a test may still change Config
    // after its host exists. Wiring has to come before the room state is created, since that may
    // already send commands.
    template <typename THost> void Wire(THost& host)
    {
        host.State.Hooks().SendCommand = Rooms.Hooks().SendCommand;
        host.State.Hooks().ServerConfig = [this](const QString& name) { return Config.value(name); };
    }

    // A chat window of the group room "g-1".
    TUploadWindowHost& RoomHost()
    {
        auto host = std::make_unique<TUploadWindowHost>(Rooms);
        Wire(*host);
        host->State.Create(QStringLiteral("g-1"));
        Hosts.push_back(std::move(host));
        // Opening the room can send commands of its own. They are dropped here, so a test finds
        // just what it caused itself.
        Sent.clear();
        return *Hosts.back();
    }

    // A chat window of a conversation with demo02 that has no room yet.
    TUploadWindowHost& PendingHost()
    {
        auto host = std::make_unique<TUploadWindowHost>(Rooms);
        Wire(*host);
        // Gives the state a conversation partner but no room. The first thing sent has to create
        // one.
        host->State.CreateFromUserList(UsersOf({{"demo02", "이서연"}}));
        Hosts.push_back(std::move(host));
        Sent.clear();
        return *Hosts.back();
    }

    // Creates missing folders on the way, so a name such as "one/same.png" works and two files can
    // share a base name.
    QString File(const QString& name, const QByteArray& bytes = "bytes")
    {
        const QString path = Folder.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The bytes are PNG whatever the name says, so "c.gif" is a picture by its extension and not
    // by its content.
    QString Picture(const QString& name) { return File(name, pngBytes(64, 48)); }

    // Sets the length directly instead of writing content, which keeps a file at the upload limit
    // from having to be built in memory first.
    QString SizedFile(const QString& name, qint64 size)
    {
        const QString path = File(name, QByteArray());
        QFile::resize(path, size);
        return path;
    }

    // Leaves out other recorded commands, such as the creation of a room, and keeps the order of
    // sending.
    std::vector<QByteArray> Messages() const
    {
        std::vector<QByteArray> messages;
        for (const TSent& sent : Sent) {
            if (sent.PTC == PTC_IMS_CHAT_SEND_MSG)
                messages.push_back(sent.Params);
        }
        return messages;
    }

    // Waits until the view is idle again, all answers handled.
    static bool Finished(const TChatUpload& upload)
    {
        // Gives false if the upload is still running when the wait ends, so callers assert on it
        // before they read any result.
        return WaitUntil([&upload] { return !upload.IsFileUploading(); });
    }

    QStringList DialogTexts() const
    {
        QStringList texts;
        for (const TShownDialog& dialog : Dialogs)
            texts << dialog.Text;
        return texts;
    }

    DataRootGuard Root;
    QTemporaryDir Folder;
    TFakeChatViews Views;
    TChatRoomHandler Rooms;
    QHash<QString, QString> Config;
    std::vector<TSent> Sent;
    std::vector<TShownDialog> Dialogs;
    std::function<int(TfmDialog&)> OnDialog;
    // Held by pointer, so the references handed out by RoomHost and PendingHost stay valid when
    // the vector grows.
    std::vector<std::unique_ptr<TUploadWindowHost>> Hosts;
    std::vector<std::unique_ptr<TUploadFrameHost>> Frames;

private:
    QString FOldFileUrl;
};

const QString Refused = QStringLiteral("전송할 수 없는 형식의 파일입니다.");

} // namespace

// ---- the checks, as plain functions ----

TEST_F(ChatUpload, EachFileIsCheckedByItsKindAndTheServersLimits)
{
    // This pair marks the edge: a file of exactly the limit passes, and one byte more is refused.
    // The second name also shows that the extension's case does not matter.
    const QString picture = SizedFile(QStringLiteral("p.png"), DefaultUploadLimit);
    const QString bigPicture = SizedFile(QStringLiteral("P2.JPG"), DefaultUploadLimit + 1);
    const QString jpeg = SizedFile(QStringLiteral("photo.jpeg"), 2000);
    const QString video = SizedFile(QStringLiteral("clip.mp4"), 3000);
    const QString document = SizedFile(QStringLiteral("doc.pdf"), 1000);
    const QString bare = SizedFile(QStringLiteral("README"), 10);
    const QString gone = Folder.filePath(QStringLiteral("gone.png"));
    const QString pictureMax = QStringLiteral("이미지 사이즈가 너무 커서 전송할 수 없습니다.\r\n(최대 %1)");
    // Config holds the settings a case changes; a missing one reads as empty text and gives the
    // default. An empty Refusal means the file is accepted. Sizes are shown in units of 1024, so a
    // limit of 1999 bytes reads 1.95 KB and one of 2048 reads 2 KB.
    const struct
    {
        const char* Name;
        QString Path;
        QHash<QString, QString> Config;
        QString Refusal;
    } cases[] = {
        {"a picture of exactly the default limit", picture, {}, {}},
        {"one byte more, its extension in capitals", bigPicture, {}, pictureMax.arg("100 MB")},
        {"a jpeg counts as an ordinary file",
         jpeg,
         {{"max_img_size", "1000"}, {"max_file_size", "1999"}},
         QStringLiteral("파일 사이즈가 너무 커서 전송할 수 없습니다.\r\n(최대 1.95 KB)")},
        {"a jpeg under the file limit", jpeg, {{"max_img_size", "1000"}}, {}},
        {"a video over its own limit",
         video,
         {{"max_video_size", "2048"}},
         QStringLiteral("동영상 사이즈가 너무 커서 전송할 수 없습니다.\r\n(최대 2 KB)")},
        {"a limit that is no number is the default", video, {{"max_video_size", "many"}}, {}},
        {"a refused extension with its dot", document, {{"file_excp_ext", ".exe.pdf.bat"}}, Refused},
        {"an extension listed without its dot refuses nothing", document, {{"file_excp_ext", "exe,pdf"}}, {}},
        {"a refused extension in capitals on disk", bigPicture, {{"file_excp_ext", ".jpg"}}, Refused},
        {"a file without extension is never refused by extension", bare, {{"file_excp_ext", "README."}}, {}},
        {"a file that is gone weighs nothing", gone, {{"max_img_size", "0"}}, {}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Name);
        // A refused extension outranks the size: the large picture is over the default limit, yet
        // with ".jpg" listed it gets the extension's message. The list is searched for the
        // extension with its dot, so ".pdf" is found in ".exe.pdf.bat" but not in "exe,pdf".
        const TUploadSettings settings =
            UploadSettingsOf([&item](const QString& name) { return item.Config.value(name); });
        EXPECT_EQ(CheckUploadFile(item.Path, settings), item.Refusal);
    }
    // Capitals make no difference, but ".jpeg" is not a picture here. That is why the 2000-byte
    // jpeg passes a picture limit of 1000 and fails the file limit of 1999.
    EXPECT_TRUE(IsUploadPicture(bigPicture));
    EXPECT_FALSE(IsUploadPicture(jpeg));
}

TEST_F(ChatUpload, PicturesOnlyLooksForPictureNamesInTheExtension)
{
    // The extension merely has to contain a picture name, so "xjpgx" passes.
    for (const char* name : {"a.jpg", "b.JPEG", "c.Png", "d.gif", "e.xjpgx"})
        EXPECT_TRUE(IsPictureOnlyName(QString::fromUtf8(name))) << name;
    // A name without a dot has no extension, and a dot in a folder's name does not give its file
    // one.
    for (const char* name : {"a.bmp", "b.txt", "jpg", "png.d/readme", "c.mp4"})
        EXPECT_FALSE(IsPictureOnlyName(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(UploadFilter(true).contains(u"|압축 파일|*.zip;*,gz;"));
    // Descriptions and patterns alternate between the bars, so a new entry needs both.
    EXPECT_EQ(UploadFilter(false),
              QStringLiteral("이미지 파일|*.jpg;*.jpeg;*.png;*.gif|JPEG Image File (*.jpg)|*.jpg;*.jpeg|"
                             "Portable Network Graphics (*.png)|*.png|GIF Image (*.gif)|*.gif"));
}

TEST_F(ChatUpload, FileMessagesCarryTheirMembersInOrder)
{
    // The values stand for kind, original name, stored name, thumbnail, its width and height, end
    // date and size. The expected lists below are ordered, so moving a member fails the test as
    // surely as changing its value.
    TUploadAnswer a{"image", "a.png", "s1.png", "thumb_s1.png", "200", "150", "2099-01-01", "1234"};
    TUploadAnswer b{"image", "b.png", "s2.png", "thumb_s2.png", "100", "90", "2099-01-02", "99"};
    TUploadAnswer doc{"file", "보고서.pdf", "s3.pdf", "", "", "", "2099-01-03", "5"};
    EXPECT_EQ(
        membersOf(ChatMessageParams(PictureMessage("me", "c1", "민준", PictureAttachment(a)), "g-1")),
        QStringList({"userId=me", "roomCreate=0", "roomId=g-1", "chatId=c1", "userName=민준", "title=(사진)",
                     "chatType=0", "messageType=2", "message=(사진)",
                     R"(attachment={"org_file":"a.png","save_file":"s1.png","thumb_file":"thumb_s1.png",)"
                     R"("thumb_width":"200","thumb_height":"150","end_date":"2099-01-01","file_size":"1234",)"
                     R"("cuser_type":"","crisk_type":""})"}));
    // The answer's thumbnail fields are empty, and a file message leaves those members out of its
    // attachment altogether.
    EXPECT_EQ(
        membersOf(ChatMessageParams(FileMessage("me", "c2", "민준", doc), "g-1")),
        QStringList({"userId=me", "roomCreate=0", "roomId=g-1", "chatId=c2", "userName=민준",
                     "title=(파일)보고서.pdf", "chatType=0", "messageType=3", "message=(파일)보고서.pdf",
                     R"(attachment={"org_file":"보고서.pdf","save_file":"s3.pdf","end_date":"2099-01-03",)"
                     R"("file_size":"5","cuser_type":"","crisk_type":""})"}));
    // The outer members are those of the first picture, and contents lists both pictures in order.
    // Inside contents the height comes before the width, the reverse of the outer order.
    EXPECT_EQ(
        membersOf(BundleAttachment({a, b}).toUtf8()),
        QStringList(
            {"org_file=a.png", "save_file=s1.png", "thumb_file=thumb_s1.png", "thumb_width=200",
             "thumb_height=150", "end_date=2099-01-01", "file_size=1234",
             R"(contents=[{"org_file":"a.png","thumb_height":"150","thumb_width":"200",)"
             R"("thumb_file":"thumb_s1.png","save_file":"s1.png"},{"org_file":"b.png",)"
             R"("thumb_height":"90","thumb_width":"100","thumb_file":"thumb_s2.png","save_file":"s2.png"}])",
             "type=multi", "count=2", "uploaded=2", "cuser_type=", "crisk_type="}));
    // The list above turns values into text and cannot tell 2 from "2". The raw text shows that
    // both counts are numbers.
    EXPECT_TRUE(BundleAttachment({a, b}).contains(u"\"count\":2,\"uploaded\":2"));
    // A refusal by the server and an answer that cannot be parsed both yield no result, so the
    // caller has a single failure case to handle.
    EXPECT_FALSE(UploadAnswerOf(R"({"result":"fail","type":"image"})"));
    EXPECT_FALSE(UploadAnswerOf("not json"));
    // A number in the answer is taken over as text, 120 becoming "120".
    EXPECT_EQ(UploadAnswerOf(R"({"result":"success","type":"image","thumb_width":120})")->ThumbWidth,
              QStringLiteral("120"));
}

// ---- selections ----

TEST_F(ChatUpload, SelectionsAreCountedAndPicturesOnlyRefusesAnyOtherKind)
{
    TUploadWindowHost& host = RoomHost();
    QStringList twenty;
    for (int index = 0; index < 21; ++index)
        twenty << File(QStringLiteral("f%1.txt").arg(index));
    // Of the 21 files made, this takes one out, so the list holds the largest selection allowed
    // and adding the file back goes one over.
    const QString lastOne = twenty.takeLast();

    host.Upload.DropFiles(twenty + QStringList{lastOne});
    EXPECT_EQ(host.Toasts, QStringList{"파일은 한번에 20개까지 전송가능합니다./1000"});
    EXPECT_FALSE(host.Upload.IsFileUploading());

    host.Upload.Hooks().ChooseFiles = [&twenty](const QString&) { return twenty; };
    host.Upload.AttachFiles();
    EXPECT_TRUE(host.Upload.IsFileUploading());
    // Twenty were chosen and the first is already on its way, which leaves 19 waiting.
    EXPECT_EQ(host.Upload.Queue().size(), 19);
    // A second selection is turned away while an upload runs: it gets a toast and is not queued
    // behind the first.
    host.Upload.AttachFiles();
    EXPECT_EQ(host.Toasts.last(), QStringLiteral("파일업로드 완료 후 진행하세요./1000"));
    host.Upload.CancelUpload();
    EXPECT_FALSE(host.Upload.IsFileUploading());

    Config.remove(QStringLiteral("use_file_mode"));
    QString filter;
    host.Upload.Hooks().ChooseFiles = [&](const QString& given) {
        filter = given;
        // The capitals in "a.PNG" are no obstacle, but the text file is, and one wrong kind
        // refuses the whole selection.
        return QStringList{Picture(QStringLiteral("a.PNG")), File(QStringLiteral("b.txt"))};
    };
    host.Upload.AttachFiles();
    EXPECT_EQ(filter, UploadFilter(false));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs.front().Text, QStringLiteral("이미지 파일만 전송가능합니다."));
    // This notice has no owner, unlike the refusals from the later checks, which belong to the
    // view.
    EXPECT_EQ(Dialogs.front().Owner, nullptr);
    EXPECT_TRUE(host.Upload.Queue().isEmpty());
    EXPECT_FALSE(host.Upload.Panel()->isVisible());

    // An empty list is what a closed file dialog gives. It ends quietly, and the dialog count
    // stays at 1.
    host.Upload.Hooks().ChooseFiles = [](const QString&) { return QStringList(); };
    host.Upload.AttachFiles();
    EXPECT_EQ(Dialogs.size(), 1u);
    EXPECT_FALSE(host.Upload.IsFileUploading());
}

TEST_F(ChatUpload, RefusedFilesEmptyTheQueueWithTheViewsDialog)
{
    TUploadWindowHost& host = RoomHost();
    Config.insert(QStringLiteral("file_excp_ext"), QStringLiteral(".exe"));
    Config.insert(QStringLiteral("max_file_size"), QStringLiteral("10"));
    // One refused file takes the whole drop with it, the acceptable picture included. The second
    // drop is refused by size, 11 bytes against a limit of 10.
    host.Upload.DropFiles({Picture(QStringLiteral("a.png")), File(QStringLiteral("setup.EXE"))});
    host.Upload.DropFiles({File(QStringLiteral("big.txt"), QByteArray(11, 'x'))});
    EXPECT_EQ(DialogTexts(),
              QStringList({Refused, "파일 사이즈가 너무 커서 전송할 수 없습니다.\r\n(최대 10 Bytes)"}));
    EXPECT_EQ(Dialogs.front().Owner, &host);
    EXPECT_FALSE(host.Upload.IsFileUploading());
    // Lets pending work run, so that the empty list means nothing was sent and not merely nothing
    // so far.
    RunEventsFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ChatUpload, DropsTakeOnlyPlainFilesThatExist)
{
    TUploadWindowHost& host = RoomHost();
    QDir(Folder.path()).mkdir(QStringLiteral("folder.png"));
    const QString link = Folder.filePath(QStringLiteral("link.png"));
    const QString target = Picture(QStringLiteral("target.png"));
    QFile::link(target, link);
    // A folder with a picture's name, two relative paths, a link and an empty path. The link is
    // ignored although its target is a real picture, and none of these brings up a notice.
    host.Upload.DropFiles({Folder.filePath(QStringLiteral("folder.png")), QStringLiteral("../../x"),
                           QStringLiteral("a/b"), link, QString()});
    EXPECT_FALSE(host.Upload.IsFileUploading());
    EXPECT_TRUE(host.Toasts.isEmpty());
    EXPECT_TRUE(Dialogs.empty());
}

// ---- uploads ----

TEST_F(ChatUpload, OneFileShowsItsProgressAndIsAnnouncedWithItsLocalCopy)
{
    TUploadWindowHost& host = RoomHost();
    // The panel is a child of the host, and a child counts as visible just when its window is
    // shown.
    host.show();
    const QString path = File(QStringLiteral("분기 보고서.pdf"), QByteArray(5000, 'p'));
    host.Upload.DropFiles({path});
    QFrame& panel = *host.Upload.Panel();
    EXPECT_TRUE(panel.isVisible());
    // The panel is centred in the host: (600 - 250) / 2 = 175 and (480 - 140) / 2 = 170. The state
    // can be read here without waiting, as the server's answer is handled later from the event
    // loop.
    EXPECT_EQ(panel.geometry(), QRect((600 - 250) / 2, (480 - 140) / 2, 250, 140));
    EXPECT_EQ(host.Upload.FileLabel()->toolTip(), QStringLiteral("(1/1) 분기 보고서.pdf"));
    EXPECT_EQ(host.Upload.TotalBar()->maximum(), 1);
    EXPECT_EQ(host.Upload.FileRoomID(), QStringLiteral("g-1"));
    EXPECT_FALSE(SaveTestPicture(host, QStringLiteral("chat-upload-progress")).isEmpty());
    // Resizing centres the panel again, at 225 and 130, while the upload is still running.
    host.resize(700, 400);
    EXPECT_EQ(panel.pos(), QPoint((700 - 250) / 2, (400 - 140) / 2));

    ASSERT_TRUE(Finished(host.Upload));
    EXPECT_FALSE(panel.isVisible());
    const std::vector<QByteArray> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(memberOf(messages[0], "message"), QStringLiteral("(파일)분기 보고서.pdf"));
    EXPECT_EQ(memberOf(messages[0], "roomId"), QStringLiteral("g-1"));
    // The chat id links the announcement to the chosen file, so the view can find the local copy
    // when its own message comes back. An unknown id gives an empty path.
    const QString chatId = memberOf(messages[0], "chatId");
    EXPECT_EQ(chatId, host.Upload.LastChatId());
    EXPECT_EQ(host.Upload.UploadedFile(chatId), path);
    EXPECT_TRUE(host.Upload.UploadedFile(QStringLiteral("other")).isEmpty());
    const QString attachment = memberOf(messages[0], "attachment");
    EXPECT_EQ(JsonTextValue(attachment, "file_size"), QStringLiteral("5000"));
    EXPECT_TRUE(Dialogs.empty());
}

TEST_F(ChatUpload, BundleAnswersDecideBetweenOneMessageAndOneEach)
{
    // The files go in as picture, text, picture, picture. Yes makes two messages, with the bundle
    // moved ahead of the text file; no makes four and keeps the order. The number after a title is
    // the bundle's count.
    const struct
    {
        const char* Name;
        int Answer;
        QStringList Messages;
    } cases[] = {
        {"yes: pictures first, one bundle", mrYes, {"(사진) 3", "(파일)memo.txt"}},
        {"no: one message each, in the chosen order", mrNo, {"(사진)", "(파일)memo.txt", "(사진)", "(사진)"}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Name);
        TUploadWindowHost& host = RoomHost();
        // Refers to this round's case, so it has to be replaced in each round, as it is here.
        OnDialog = [&item](TfmDialog& dialog) {
            if (dialog.Title() == u"사진 묶어보내기")
                SaveTestPicture(dialog, QStringLiteral("chat-upload-bundle"));
            return item.Answer;
        };
        Dialogs.clear();
        // Two pictures of the same name, from two folders.
        host.Upload.DropFiles({Picture(QStringLiteral("one/same.png")), File(QStringLiteral("memo.txt")),
                               Picture(QStringLiteral("two/same.png")), Picture(QStringLiteral("c.gif"))});
        ASSERT_EQ(Dialogs.size(), 1u);
        EXPECT_EQ(
            Dialogs.front().Text,
            QStringLiteral("여러장의 사진을 하나로 묶어 보낼 수 있습니다.\r\n사진을 묶어 보내시겠습니까?."));
        EXPECT_EQ(Dialogs.front().Owner, &host);
        ASSERT_TRUE(Finished(host.Upload));
        QStringList shown;
        for (const QByteArray& message : Messages()) {
            const QString attachment = memberOf(message, "attachment");
            const QString count = JsonTextValue(attachment, "count");
            // A single picture has no count in its attachment, and that absence is how the loop
            // tells it from a bundle.
            shown << memberOf(message, "message") + (count.isEmpty() ? QString() : u' ' + count);
            if (!count.isEmpty()) {
                const auto reader = ParseJsonText(attachment);
                const TJsonValue* contents = JsonFindMember(*reader->JSON(), "contents");
                ASSERT_TRUE(contents && contents->IsArray());
                QStringList names;
                for (const TJsonValue& content : contents->GetArray())
                    names << JsonObjectValue(&content, "org_file");
                // Both files called "same.png" are listed, so a bundle is not keyed by file name
                // and loses no picture to a namesake.
                EXPECT_EQ(names, QStringList({"same.png", "same.png", "c.gif"}));
            }
        }
        EXPECT_EQ(shown, item.Messages);
        Sent.clear();
    }
}

TEST_F(ChatUpload, AFailedPictureLeavesTheRestOfItsBundle)
{
    TUploadWindowHost& host = RoomHost();
    const QString a = Picture(QStringLiteral("a.png"));
    const QString b = Picture(QStringLiteral("b.png"));
    const QString c = Picture(QStringLiteral("c.png"));
    // b disappears after the checks, so its upload fails.
    OnDialog = [&b](TfmDialog&) {
        // Removing the file while the question is being answered puts it after the checks and
        // before the upload.
        QFile::remove(b);
        return static_cast<int>(mrYes);
    };
    host.Upload.DropFiles({a, b, c});
    ASSERT_TRUE(Finished(host.Upload));
    EXPECT_EQ(DialogTexts().last(), QStringLiteral("파일 업로드에 실패하였습니다.\r\n(b.png)"));
    EXPECT_EQ(Dialogs.back().Owner, nullptr);
    const std::vector<QByteArray> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    // One of the three failed, and the count gives the pictures that arrived, not those that were
    // chosen.
    EXPECT_EQ(JsonTextValue(memberOf(messages[0], "attachment"), "count"), QStringLiteral("2"));
}

TEST_F(ChatUpload, FailedAnswersShowTheBoxAndTheQueueGoesOn)
{
    TUploadWindowHost& host = RoomHost();
    SetUploadMode("fail");
    // Each failure brings its own box, and the second shows that the queue did not stop at the
    // first.
    host.Upload.DropFiles({File(QStringLiteral("a.txt")), File(QStringLiteral("b.txt"))});
    ASSERT_TRUE(Finished(host.Upload));
    EXPECT_EQ(DialogTexts(), QStringList({"파일 업로드에 실패하였습니다.\r\n(a.txt)",
                                          "파일 업로드에 실패하였습니다.\r\n(b.txt)"}));
    SetUploadMode("error");
    host.Upload.DropFiles({File(QStringLiteral("c.txt"))});
    ASSERT_TRUE(Finished(host.Upload));
    EXPECT_EQ(DialogTexts().size(), 3);
    EXPECT_TRUE(Messages().empty());
    // No message went out, so no chat id was handed out either.
    EXPECT_TRUE(host.Upload.LastChatId().isEmpty());
}

TEST_F(ChatUpload, CancellingMidBundleSendsNothing)
{
    TUploadWindowHost& host = RoomHost();
    // The delayed answer keeps the first request open, so the cancel falls in the middle of the
    // bundle.
    SetUploadMode("slow");
    OnDialog = [](TfmDialog&) { return static_cast<int>(mrYes); };
    host.Upload.DropFiles({Picture(QStringLiteral("a.png")), Picture(QStringLiteral("b.png")),
                           Picture(QStringLiteral("c.png"))});
    ASSERT_TRUE(host.Upload.IsFileUploading());
    // Three pictures less the one being sent.
    EXPECT_EQ(host.Upload.Queue().size(), 2);
    host.Upload.CancelButton()->click();
    EXPECT_FALSE(host.Upload.IsFileUploading());
    EXPECT_FALSE(host.Upload.Panel()->isVisible());
    // The abandoned request's answer would have come by now.
    RunEventsFor(std::chrono::milliseconds(3500));
    EXPECT_TRUE(Messages().empty());
    // The one dialog is the bundle question. Cancelling does not count as a failed upload and
    // shows no box.
    EXPECT_EQ(Dialogs.size(), 1u);
}

TEST_F(ChatUpload, AFileHandedOverMidUploadWaitsItsTurn)
{
    TUploadWindowHost& host = RoomHost();
    host.Upload.DropFiles({File(QStringLiteral("first.txt"))});
    // Unlike a second selection, a single file handed over this way is accepted during an upload.
    // It joins the end of the queue, and the total rises from 1 to 2.
    host.Upload.FileUpload(Picture(QStringLiteral("capture.png")));
    EXPECT_EQ(host.Upload.Queue().size(), 1);
    EXPECT_EQ(host.Upload.TotalBar()->maximum(), 2);
    ASSERT_TRUE(Finished(host.Upload));
    QStringList messages;
    for (const QByteArray& message : Messages())
        messages << memberOf(message, "message");
    EXPECT_EQ(messages, QStringList({"(파일)first.txt", "(사진)"}));
}

TEST_F(ChatUpload, WithoutARoomTheFileWaitsForTheRoomItCreates)
{
    TUploadWindowHost& host = PendingHost();
    host.Upload.DropFiles({File(QStringLiteral("a.txt")), File(QStringLiteral("b.txt"))});
    // Several files at once need an existing room, so this drop is turned away before anything is
    // uploaded.
    EXPECT_EQ(host.Toasts, QStringList{"멀티파일 전송은 대화 시작 후 가능합니다./1000"});
    EXPECT_FALSE(host.Upload.IsFileUploading());

    const QString path = File(QStringLiteral("a.txt"));
    host.Upload.DropFiles({path});
    ASSERT_TRUE(Finished(host.Upload));
    // By now the file is on the server, but its message is held back. The creation request is all
    // that has been sent.
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].PTC, PTC_IMS_CHATROOM_CREATE);
    // The room goes by a temporary id until the server names it. The request carries that id, and
    // the reply has to return it for the waiting view to be found.
    const QString tempRoomId = host.State.TempRoomID();
    EXPECT_FALSE(tempRoomId.isEmpty());
    EXPECT_EQ(memberOf(Sent[0].Params, "roomId"), tempRoomId);
    EXPECT_TRUE(host.Cleared);
    // The controls are locked while the room is being made, so nothing more can be typed into a
    // conversation without one.
    EXPECT_EQ(host.Controls, QStringList{"off"});

    // The reply pairs the temporary id with the real one. The held message goes out within this
    // call, already addressed to the new room, so no wait is needed before reading it.
    Rooms.OnPacket(
        PacketOf(PTC_IMS_CHATROOM_CREATE,
                 QStringLiteral(R"({"result":"success","params":{"roomId":"r-new","sendRoomId":"%1"}})")
                     .arg(tempRoomId)));
    const std::vector<QByteArray> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(memberOf(messages[0], "roomId"), QStringLiteral("r-new"));
    EXPECT_EQ(memberOf(messages[0], "message"), QStringLiteral("(파일)a.txt"));
    EXPECT_EQ(host.Upload.UploadedFile(memberOf(messages[0], "chatId")), path);
}

TEST_F(ChatUpload, TheEmbeddedViewAnnouncesIntoTheRoomTheUploadStartedIn)
{
    auto frame = std::make_unique<TUploadFrameHost>(TChatHost::Frame, Rooms);
    Wire(*frame);
    frame->State.Create(QStringLiteral("g-1"));
    Sent.clear();
    frame->Upload.DropFiles({File(QStringLiteral("a.txt"))});
    EXPECT_TRUE(frame->GetIsFileUploading());
    // The view moves on while the upload is under way. The room is fixed when the upload starts,
    // so the announcement still goes to "g-1".
    frame->State.SetRoomID(QStringLiteral("g-2"));
    ASSERT_TRUE(Finished(frame->Upload));
    const std::vector<QByteArray> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(memberOf(messages[0], "roomId"), QStringLiteral("g-1"));
    // Handed to the fixture so that its destructor can remove the view before it clears the
    // registry.
    Frames.push_back(std::move(frame));
}

TEST_F(ChatUpload, HostileFileNamesReachTheServerEscaped)
{
    TUploadWindowHost& host = RoomHost();
    // Quotes and line breaks would end a quoted name or its header line early, so they travel as
    // %22, %0D and %0A. Other characters stay as they are: a percent sign already in the name is
    // not encoded again, and the direction mark is kept.
    const struct
    {
        QString Name;
        QString OrgFile;
    } cases[] = {
        {QStringLiteral("say \"hi\".txt"), QStringLiteral("say %22hi%22.txt")},
        {QStringLiteral("two\r\nX-Injected: 1.txt"), QStringLiteral("two%0D%0AX-Injected: 1.txt")},
        {QStringLiteral("\u202Etxt.exe"), QStringLiteral("\u202Etxt.exe")},
        {QStringLiteral("..%2F..%2Fx"), QStringLiteral("..%2F..%2Fx")},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.OrgFile.toStdString());
        Sent.clear();
        const QString path = File(item.Name);
        // A drop ignores missing files without a word, so this shows that the file system accepted
        // the name before the upload is judged.
        ASSERT_TRUE(QFileInfo::exists(path));
        host.Upload.DropFiles({path});
        ASSERT_TRUE(Finished(host.Upload));
        const std::vector<QByteArray> messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        const QString attachment = memberOf(messages[0], "attachment");
        EXPECT_EQ(JsonTextValue(attachment, "org_file"), item.OrgFile);
        // The stored name holds no slash, so it stays a single name and not a path, whatever the
        // original was called.
        EXPECT_FALSE(JsonTextValue(attachment, "save_file").contains(u'/'));
    }
}
