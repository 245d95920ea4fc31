/*
 * Saves chat attachments from a loopback HTTP stub and checks what the user is told, what lands on
 * disk and what the message store records. The fixture builds a room with one file message, points
 * the shared file address at the stub and has the download's callbacks write to string lists. A
 * test sets the reply and, where a path will be asked for, Chosen; it then starts a save, waits in
 * WaitForEnd and reads the lists, the folder and the store. The file address and the dialog
 * presenter outlive a test, so the destructor resets them once the download has ended.
 */
#include "untChatDownload.h"
#include "ChatStateHost.h"
#include "ChatViewFakes.h"
#include "DataRootGuard.h"
#include "EndlessHttpServer.h"
#include "EventWait.h"
#include "HttpStub.h"
#include "TestFiles.h"
#include "TestPackets.h"
#include "TestPictures.h"
#include "VqHTTP.h"
#include "ZOLPacketCodes.h"
#include "untAddressConfig.h"
#include "untChatData.h"
#include "untChatHandler.h"
#include "untChatRoomHandler.h"
#include "untMessageDialogs.h"
#include "untZOLForm.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

const QString DownPath = QStringLiteral("/file/api/down_proc.jsp");
// The leading number is the toast's duration in milliseconds, which the fixture's Toast hook joins
// to the text, so comparing one string checks both.
const QString DoneToast = QStringLiteral("1000 파일을 다운로드하였습니다.");
const QString FailedToast = QStringLiteral("2000 파일을 다운로드할 수 없습니다.");
const QString NotFoundToast = QStringLiteral(
    "2000 파일을 다운로드할 수 없습니다.\r\n파일을 서버에서 찾을 수 없거나, 유효기간이 종료되었습니다.");

// Comparing digests keeps a failed expectation down to two 32-byte values instead of two bodies of
// up to 300 KiB.
QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The mask drops the file type bits that stat puts in the same field, so a regular file with
// rw------- gives 0600. A path that can't be read gives -1, which equals no mode a test expects.
int modeOf(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The fixed seed makes every run use the same bytes. Each call starts a new generator, so two
// results of different sizes share their beginning and the shorter is a prefix of the longer.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Sets an environment variable for the guard's life.
class EnvGuard
{
public:
    // FOld is read in the initialiser list, before the body overwrites the variable. The name is
    // kept as a pointer, so it must outlive the guard, as a string literal does.
    EnvGuard(const char* name, const QByteArray& value) : FName(name), FOld(qgetenv(name))
    {
        FHad = qEnvironmentVariableIsSet(name);
        qputenv(name, value);
    }
    ~EnvGuard()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char* FName;
    QByteArray FOld;
    // Tells an unset variable from one set to an empty value; qgetenv returns an empty array for
    // both, and the destructor has to unset the first but restore the second.
    bool FHad = false;
};

// A Documents folder of the test's own (the desktop's user-dirs.dirs names
// it), the group room "g-1" with the file message "f1" in its store, a chat
// window host and the file server on a loopback stub.
class ChatDownloadRun : public testing::Test
{
protected:
    // The members are already built when this body runs, so XDG_CONFIG_HOME points at Desktop
    // before user-dirs.dirs is written there. The room list packet has to come before Create,
    // because it is what makes "g-1" known to Rooms.
    ChatDownloadRun()
    {
        WriteTestFile(Desktop.filePath(QStringLiteral("user-dirs.dirs")),
                      "XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(Desktop.filePath(QStringLiteral("docs"))) +
                          "\"\n");
        Rooms.SetUserID(QStringLiteral("me"));
        Rooms.BindChatViews(Views.Services());
        Rooms.Hooks().SendCommand = [](qint32, qint32, const QByteArray&) {};
        Rooms.OnPacket(PacketOf(PTC_IMS_CHATROOM_ROOM_LIST, RoomList));
        View = std::make_unique<TStateHost<TZOLForm>>(TChatHost::Window, Rooms);
        View->State.Create(QStringLiteral("g-1"));
        View->resize(600, 500);
        StoreFileMessage();

        OldFileUrl = AddressConfig().FileUrl;
        AddressConfig().FileUrl = Server.Url(QStringLiteral("/file/api"));
        // Answers mrOk at once, so a dialog raised by the download can't stop the test to wait for
        // a click; its text is kept for the test to compare.
        SetDialogPresenter([this](TfmDialog& dialog) {
            Dialogs << dialog.MessageText();
            return int(mrOk);
        });

        Download = std::make_unique<TChatDownload>(View->State, *View);
        TChatDownloadHooks& hooks = Download->Hooks();
        hooks.Toast = [this](const QString& text, int ms) {
            Toasts << QStringLiteral("%1 %2").arg(ms).arg(text);
        };
        hooks.ChooseSavePath = [this](const QString& proposedName, const QString& defaultExt) {
            Asked << proposedName + u'|' + defaultExt;
            // An empty Chosen, the initial state, stands for a user who cancels the save dialog.
            return Chosen;
        };
        hooks.SavedFile = [this](const QString& chatId, const QString& path) {
            Saved << chatId + u'|' + path;
        };
    }
    // Download holds references to View and its State and calls hooks that write to this fixture,
    // so it goes before all of them. View goes before Rooms is cleared, since it was created on
    // Rooms.
    ~ChatDownloadRun() override
    {
        Download.reset();
        SetDialogPresenter({});
        AddressConfig().FileUrl = OldFileUrl;
        View.reset();
        Rooms.Clear();
    }

    // The attachment's "save_file" is the server's name for the file. The SAVE_FILE column that
    // StoredSaveFile reads is a different thing: it holds the local path and stays empty until a
    // download succeeds.
    void StoreFileMessage()
    {
        TChatData record;
        record.cId = 1;
        record.ChatID = QStringLiteral("f1");
        record.SenderId = QStringLiteral("u1");
        record.MessageType = TMessageType::File;
        record.MessageText = QStringLiteral("파일");
        record.SetAttachment(QStringLiteral(R"({"save_file":"srv-1.pdf","org_file":"보고서.pdf"})"));
        record.ChatDate = QStringLiteral("2024-05-02 15:05:09");
        ASSERT_NE(Store(), nullptr);
        ASSERT_TRUE(Store()->InsertMessage(record));
    }
    TChatHandler* Store() const { return View->State.ChatHandler(); }
    QString StoredSaveFile() const
    {
        Store()->SelectMessageLast();
        return Store()->Eof() ? QString() : Store()->Value(u"SAVE_FILE");
    }
    // This also holds when no download was ever started, so a test needs a further check, such as
    // the toasts or the request count, to know that one took place.
    bool WaitForEnd() const
    {
        return WaitUntil([this] { return !Download->IsDownloading(); });
    }
    // The 11 is the length of "serverfile=". Everything after it is returned still encoded, so a
    // raw '&' in the name would show up here. The request must have been recorded already and must
    // carry that parameter last.
    QString ServedName(int request = 0) const
    {
        const QByteArray target = Server.Requests().at(request).Target;
        return QString::fromLatin1(target.mid(target.indexOf("serverfile=") + 11));
    }

    static inline const QString RoomList = QStringLiteral(
        R"({"count":1,"params":[{"roomId":"g-1","room_type":"1","room_name":"스터디","ownerId":"me",)"
        R"("enableWriteMsg":"1"}]})");

    // Desktop has to be declared before ConfigHome, whose initialiser reads its path. Destruction
    // runs the other way round, so the variable is restored before the folder is removed.
    QTemporaryDir Desktop;
    EnvGuard ConfigHome{"XDG_CONFIG_HOME", QFile::encodeName(Desktop.path())};
    DataRootGuard Root;
    TFakeChatViews Views;
    TChatRoomHandler Rooms;
    std::unique_ptr<TStateHost<TZOLForm>> View;
    HttpStub Server;
    QString OldFileUrl;
    std::unique_ptr<TChatDownload> Download;
    QString Chosen;
    QStringList Toasts, Dialogs, Asked, Saved;
};

TEST_F(ChatDownloadRun, SavesIntoAPrivateDefaultFolderAndRecordsThePath)
{
    const QByteArray body = randomBytes(300 * 1024);
    Server.SetReply(HttpStubReply(200, body));
    const QString folder = DefaultSaveFolder();
    EXPECT_EQ(folder, Desktop.filePath(QStringLiteral("docs/키라 받은 파일")));

    // The server name holds characters that would split or end a query value: the space has to
    // arrive as '+', '&' as %26, '=' as %3D and '/' as %2F.
    Download->SaveChatFile(QStringLiteral("a b&c=d/../e.pdf"), QStringLiteral("보고서.pdf"),
                           QStringLiteral("f1"));
    // SaveChatFile returns with the transfer still under way, so the running state and the message
    // id can be checked before WaitForEnd lets it finish.
    EXPECT_TRUE(Download->IsDownloading());
    EXPECT_EQ(Download->Downloader().TagStr(), u"f1");
    ASSERT_TRUE(WaitForEnd());

    const QString path = folder + QStringLiteral("/보고서.pdf");
    ASSERT_EQ(Server.Requests().size(), 1);
    EXPECT_EQ(Server.Requests().at(0).Method, "GET");
    EXPECT_TRUE(
        Server.Requests().at(0).Target.startsWith((DownPath + "?type=1&savefile=&serverfile=").toUtf8()));
    // The server's name stays one query value.
    EXPECT_EQ(ServedName(), u"a+b%26c%3Dd%2F..%2Fe.pdf");
    EXPECT_EQ(Toasts, QStringList{DoneToast});
    EXPECT_EQ(sha256(ReadTestFile(path)), sha256(body));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(folder), 0700);
    // QDir::Hidden is included so that a leftover temporary file with a dot name would fail the
    // comparison too.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("보고서.pdf")});
    EXPECT_EQ(StoredSaveFile(), path);
    EXPECT_EQ(Saved, QStringList{QStringLiteral("f1|") + path});
    EXPECT_TRUE(Download->Panel().isHidden());
}

// A name already in the default folder asks where to save instead of
// overwriting; a link there counts as taken even when it leads nowhere.
TEST_F(ChatDownloadRun, ATakenNameAsksWhereToSave)
{
    const QString folder = DefaultSaveFolder();
    const QString taken = folder + QStringLiteral("/보고서.pdf");
    const QString outside = Desktop.filePath(QStringLiteral("outside.pdf"));
    Server.SetReply(HttpStubReply(200, "new"));
    const struct
    {
        const char* Name;
        // The ASSERT_TRUE in the second case returns from its lambda only, not from the test.
        std::function<void()> Take;
    } cases[] = {
        {"a file", [&] { WriteTestFile(taken, "old"); }},
        {"a dangling link", [&] { ASSERT_TRUE(QFile::link(outside, taken)); }},
    };
    for (const auto& test : cases) {
        // Clears what the previous case put under the same name; a link is removed itself, without
        // touching its target.
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        test.Take();
        Asked.clear();
        Chosen.clear();

        Download->SaveChatFile(QStringLiteral("srv-1.pdf"), QStringLiteral("보고서.pdf"),
                               QStringLiteral("f1"));
        EXPECT_EQ(Asked, QStringList{QStringLiteral("보고서.pdf|pdf")}) << test.Name;
        EXPECT_FALSE(Download->IsDownloading()) << test.Name << ": a cancel does nothing";
        // A save that wrote through the dangling link would have created this target.
        EXPECT_FALSE(QFileInfo::exists(outside)) << test.Name;
    }
    // A request that should not exist can only be ruled out after it has had time to arrive, hence
    // the short run of the event loop before the count.
    RunEventsFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(Server.Requests().isEmpty());

    // The chosen place replaces what is there with a private file, even an executable one.
    Chosen = Desktop.filePath(QStringLiteral("elsewhere.pdf"));
    // The dangling link from the last case still occupies the default name, so the next save asks
    // again and this time gets a path. The old file's mode is 0710, so the 0600 expected below
    // shows that neither the execute bits nor the group's access carry over.
    WriteTestFile(Chosen, "old");
    ASSERT_TRUE(QFile::setPermissions(Chosen, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ExeGroup));
    Download->SaveChatFile(QStringLiteral("srv-1.pdf"), QStringLiteral("보고서.pdf"), QStringLiteral("f1"));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(ReadTestFile(Chosen), "new");
    EXPECT_EQ(modeOf(Chosen), 0600);
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_EQ(StoredSaveFile(), Chosen);
}

TEST_F(ChatDownloadRun, ASaveWhileOneRunsIsRefusedAndTheFirstGoesOn)
{
    const QByteArray body = randomBytes(64 * 1024);
    HttpStubReply slow(200, body);
    // The delay keeps the first download running while the two calls after it are made.
    slow.DelayMs = 200;
    Server.SetReply(slow);
    // With a path ready, a second save that wrongly got past the busy check would go ahead instead
    // of looking like a cancel. Asked staying empty shows that the refusal comes before the
    // question.
    Chosen = Desktop.filePath(QStringLiteral("second.pdf"));

    Download->SaveChatFile(QStringLiteral("srv-1.pdf"), QStringLiteral("보고서.pdf"), QStringLiteral("f1"));
    Download->SaveChatFile(QStringLiteral("srv-2.pdf"), QStringLiteral("다른.pdf"), QStringLiteral("f2"));
    Download->SaveChatFileAs(QStringLiteral("srv-2.pdf"), QStringLiteral("다른.pdf"), QStringLiteral("f2"));
    const QString busy = QStringLiteral("파일을 다운로드 중입니다.\r\n\r\n완료 후 다시 시도해 주세요.");
    EXPECT_EQ(Dialogs, (QStringList{busy, busy}));
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_TRUE(Download->IsDownloading());

    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(Server.Requests().size(), 1);
    EXPECT_EQ(ServedName(), u"srv-1.pdf");
    EXPECT_EQ(sha256(ReadTestFile(DefaultSaveFolder() + QStringLiteral("/보고서.pdf"))), sha256(body));
    EXPECT_EQ(Toasts, QStringList{DoneToast});
}

// A failed download over a file the user chose to replace leaves it as it was,
// with nothing beside it and nothing recorded.
TEST_F(ChatDownloadRun, AFailureKeepsTheFileItWouldHaveReplaced)
{
    HttpStubReply cut(200, randomBytes(10 * 1024));
    // The header announces 100 KiB while the body holds 10 KiB, so the connection ends early
    // although the status is 200.
    cut.ContentLength = 100 * 1024;
    const struct
    {
        const char* Name;
        HttpStubReply Reply;
        QString Toast;
    } cases[] = {
        {"not found", HttpStubReply(404, "gone"), NotFoundToast},
        {"server error", HttpStubReply(500, "oops"), FailedToast},
        {"body cut short", cut, FailedToast},
    };
    const QByteArray old = randomBytes(5000);
    // A folder of its own, because Desktop already holds user-dirs.dirs and the listing below must
    // contain the one file and nothing else.
    QTemporaryDir place;
    Chosen = place.filePath(QStringLiteral("mine.pdf"));
    for (const auto& test : cases) {
        WriteTestFile(Chosen, old);
        Server.SetReply(test.Reply);
        Toasts.clear();

        Download->SaveChatFileAs(QStringLiteral("srv-1.pdf"), QStringLiteral("보고서.pdf"),
                                 QStringLiteral("f1"));
        ASSERT_TRUE(WaitForEnd()) << test.Name;
        EXPECT_EQ(Toasts, QStringList{test.Toast}) << test.Name;
        EXPECT_EQ(ReadTestFile(Chosen), old) << test.Name;
        EXPECT_EQ(QDir(place.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("mine.pdf")})
            << test.Name;
        EXPECT_TRUE(StoredSaveFile().isEmpty()) << test.Name;
        EXPECT_TRUE(Saved.isEmpty()) << test.Name;
    }
}

// A sender's "org_file" names a file inside the folder and nothing else.
TEST_F(ChatDownloadRun, HostileNamesStayInTheDefaultFolder)
{
    // Only the part after the last slash or backslash counts as the name. "/etc/.." leaves "..",
    // which is no file name, so it gets the same fallback as an empty name.
    const struct
    {
        QString OrgFile;
        QString SavedAs;
    } cases[] = {
        {QStringLiteral("../../x.txt"), QStringLiteral("x.txt")},
        {QStringLiteral("a/b.txt"), QStringLiteral("b.txt")},
        {QStringLiteral("..\\..\\c.txt"), QStringLiteral("c.txt")},
        // The override would show "exe.txt"; the saved name shows what it is.
        {QStringLiteral("photo\u202Etxt.exe"), QStringLiteral("phototxt.exe")},
        {QStringLiteral("/etc/.."), QStringLiteral("받은 파일")},
        {QString(), QStringLiteral("받은 파일")},
    };
    Server.SetReply(HttpStubReply(200, "data"));
    const QString folder = DefaultSaveFolder();
    for (const auto& test : cases) {
        EXPECT_EQ(SafeSaveName(test.OrgFile), test.SavedAs) << qPrintable(test.OrgFile);
        Saved.clear();
        Download->SaveChatFile(QStringLiteral("srv-1"), test.OrgFile, QStringLiteral("f1"));
        ASSERT_TRUE(WaitForEnd());
        ASSERT_EQ(Saved.size(), 1) << qPrintable(test.OrgFile);
        // Saved holds "f1|<path>"; taking every section from the first bar on keeps the path whole
        // even if it contains a bar itself.
        const QString path = Saved.constFirst().section(u'|', 1);
        // Canonical paths have links and ".." resolved, so a path that merely begins with the
        // folder's text but climbs out of it would not match.
        EXPECT_EQ(QFileInfo(path).canonicalPath(), QFileInfo(folder).canonicalFilePath()) << qPrintable(path);
        EXPECT_EQ(QFileInfo(path).fileName(), test.SavedAs);
        // The last two cases share the fallback name. Without the removal the second would find it
        // taken, ask for a path, get the empty Chosen and save nothing.
        EXPECT_TRUE(QFile::remove(path));
    }
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // Save-as proposes the same safe name.
    Download->SaveChatFileAs(QStringLiteral("srv-1"), QStringLiteral("../../x.txt"), QStringLiteral("f1"));
    EXPECT_EQ(Asked, QStringList{QStringLiteral("x.txt|txt")});
}

// The panel sits in the middle of the view while the body trickles in.
TEST_F(ChatDownloadRun, ThePanelShowsTheProgressInTheMiddleOfTheView)
{
    EndlessHttpServer trickle(2000, std::chrono::milliseconds(1));
    AddressConfig().FileUrl = trickle.Url(QStringLiteral("/file/api"));
    View->show();
    Chosen = Desktop.filePath(QStringLiteral("big.bin"));
    Download->SaveChatFileAs(QStringLiteral("srv-1"), QStringLiteral("big.bin"), QStringLiteral("f1"));

    const QWidget& panel = Download->Panel();
    EXPECT_EQ(panel.size(), QSize(250, 80));
    // Both centres are in the view's coordinates. For 600x500 the centre is (299, 249), which puts
    // the 250x80 panel at (175, 210); after the resize to 800x400 it has to move to (275, 160).
    EXPECT_EQ(panel.geometry().center(), View->rect().center());
    ASSERT_TRUE(WaitUntil([this] { return Download->ProgressBar().value() >= 30; }));
    View->resize(800, 400);
    EXPECT_TRUE(WaitUntil([&panel, this] { return panel.geometry().center() == View->rect().center(); }));
    EXPECT_FALSE(SaveTestPicture(Download->Panel(), QStringLiteral("chat-download-progress")).isEmpty());
    EXPECT_TRUE(Download->IsDownloading());
    // The view's end stops the download before the server goes.
    Download.reset();
}

} // namespace
