/*
 * Runs the main window against a local test server and fake outer windows, and checks its screens,
 * tray, settings and requests. The MainWindow fixture builds the window, signs in by filling in
 * and clicking the login window, and asks the server which codes a signed-in connection sent.
 * SecondStart adds a claimed instance socket in a temporary directory, so that other processes and
 * threads can hand over links and rooms or ask who is signed in. Tests that sign in call
 * StartServer first. Results arrive through the event loop, so tests wait for a state with
 * WaitUntil before checking what follows from it.
 */
#include "untZOLMain.h"
#include "LoginTestKit.h"
#include "MainServiceFakes.h"
#include "MainWindowViews.h"
#include "TestFiles.h"
#include "TestPackets.h"
#include "TestPictures.h"
#include "VqButton.h"
#include "VqHTTP.h"
#include "VqList.h"
#include "ZOLPacketCodes.h"
#include "untAddressConfig.h"
#include "untBuddyDrag.h"
#include "untBuddyScreen.h"
#include "untBuddyTree.h"
#include "untChannelView.h"
#include "untChatRoomHandler.h"
#include "untChatView.h"
#include "untIdleHandler.h"
#include "untListPainting.h"
#include "untListPictures.h"
#include "untListSearch.h"
#include "untLogin.h"
#include "untMainMenu.h"
#include "untMainScreens.h"
#include "untMainTray.h"
#include "untMasterManager.h"
#include "untNoticeList.h"
#include "untPhotoControl.h"
#include "untProgramStartup.h"
#include "untProperties.h"
#include "untRoomList.h"
#include "untRoomScreen.h"
#include "untTypes.h"
#include "untVqListView.h"
#include "untVqPopupMenuEx.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QSplitter>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Calls back on each event of one type that reaches a watched object.
class TEventWatch : public QObject
{
public:
    // The filter sits on the watched object until this object is destroyed, when Qt takes it off,
    // so a watch on the stack ends with its scope. The callback runs before the watched object
    // handles the event.
    TEventWatch(QObject& watched, QEvent::Type type, std::function<void()> seen)
        : FType(type), FSeen(std::move(seen))
    {
        watched.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == FType)
            FSeen();
        // False passes the event on; true would swallow it, and the watched window would never
        // paint.
        return false;
    }

private:
    QEvent::Type FType;
    std::function<void()> FSeen;
};

// The codes the main window sends itself after a sign-in, in the order the
// test server received them on the signed-in connection.
const QList<qint32> MainWindowCodes = {
    PTC_IMS_ADDRESS_LIST,        PTC_IMS_ADVERTISE_LIST,    PTC_IMS_SYSTEM_NORECV_DATA, PTC_IMS_LINK_LIST,
    PTC_IMS_SERVICE_PLUGIN_LIST, PTC_IMS_USER_KEYWORD_LIST, PTC_IMS_CHATROOM_ROOM_LIST};

// Fixture around one main window at a time. The window is built on the session inside Program and
// Views is built on the window, so Program has to outlive the window.
class MainWindow : public SignInWindows
{
protected:
    // This body runs before the members are destroyed, so the window goes while Program is still
    // alive. If the window was already deleted, Main is null and the delete does nothing.
    ~MainWindow() override { delete Main.data(); }

    // The windows other folders build are fakes, built or not.
    TfmZOLMain* NewMain(const QStringList& arguments = {QStringLiteral("Qirra")}, bool built = true)
    {
        // Torn down in the reverse order of construction, so that nothing outlives what it was
        // built on. On the first call all three are null and these lines have no effect, which
        // lets a test call NewMain again for a fresh window.
        Views.reset();
        delete Main.data();
        Program.reset();
        // The argument after the program name. value(1) gives an empty string when the list has
        // one entry, as the default list does, where plain indexing would be out of range.
        State.Argument = arguments.value(1);
        Program = std::make_unique<TTestProgram>(Handler, State, Account);
        // Set before the window is constructed, so that whatever it reads while starting up
        // already sees the choice.
        Program->Windows.Built = built;
        Main = new TfmZOLMain(Program->Session);
        Views = std::make_unique<TMainWindowViews>(*Main);
        // The views are attached before Start, so the fakes are in place by the time the screens
        // are built.
        Main->Start();
        // The screens are built once the login window has painted.
        EXPECT_TRUE(WaitUntil([this] { return Main->findChild<TMainScreens*>() != nullptr; }));
        return Main;
    }

    // Whether the main window had its screens when the login window first painted.
    std::optional<bool> ScreensAtLoginPaint()
    {
        // Builds the window as NewMain does but without its wait for the screens, since the login
        // window would paint during that wait, before anything watched it. The result is empty if
        // there is no login window, if the screens never come or if no paint was seen.
        Program = std::make_unique<TTestProgram>(Handler, State, Account);
        Main = new TfmZOLMain(Program->Session);
        Views = std::make_unique<TMainWindowViews>(*Main);
        Main->Start();
        TfmLogin* login = LoginWindow();
        if (!login)
            return std::nullopt;
        std::optional<bool> screens;
        // Installed right after Start and before the event loop runs again in WaitUntil. A watch
        // installed after that wait would miss the first paint.
        TEventWatch watch(*login, QEvent::Paint, [this, &screens] {
            // Asks whether a value was recorded, not what it is: a stored false counts as
            // recorded. Later paints, when the screens exist, therefore cannot turn the answer of
            // the first one into true.
            if (!screens)
                screens = Main->findChild<TMainScreens*>() != nullptr;
        });
        if (!WaitUntil([this] { return Main->findChild<TMainScreens*>() != nullptr; }))
            return std::nullopt;
        return screens;
    }

    // Signs in as demo01 through the login window; back once the room list arrived.
    void SignInAsDemo01(bool autoLogin = false)
    {
        // A window the test has already made is kept, whether it was made with other options or is
        // back at the login window after a sign-out.
        if (!Main)
            NewMain();
        TfmLogin* login = LoginWindow();
        // A failed ASSERT leaves this helper, not the calling test, which then goes on with a
        // window that is not signed in.
        ASSERT_NE(login, nullptr);
        ASSERT_TRUE(WaitUntil([login] { return login->NoticeChecked(); }));
        login->UserIDEdit()->setText(QStringLiteral("demo01"));
        login->PasswordEdit()->setText(QStringLiteral("demo1234!"));
        login->AutoLoginCheck()->setChecked(autoLogin);
        login->LoginButton()->Click();
        // IsLoginning stays true for as long as the user is signed in, not just while the sign-in
        // runs. Other tests wait for it to turn false to see the session end.
        ASSERT_TRUE(WaitUntil([this] { return Properties().Data.Main.IsLoginning && Main->isVisible(); }));
        ASSERT_TRUE(WaitUntil([this] { return Main->Rooms().IsInit(); }));
    }

    // What the test server received from each signed-in connection of the user,
    // filtered to the main window's own codes.
    std::vector<QList<qint32>> RequestsOf(const QString& userId)
    {
        TVqHTTP http;
        // The answer is read straight after RequestHTTPData, so the request has to be complete
        // when that call returns.
        http.SetBlockMode(true);
        http.SetMethod(QStringLiteral("GET"));
        // The address is taken from AddressConfig at the time of the call, so a test that restarts
        // the server has to update ApiUrl before it asks again.
        http.SetURL(AddressConfig().ApiAddress(QStringLiteral("/test/requests")));
        http.RequestHTTPData();
        std::vector<QList<qint32>> connections;
        // A test route's array: Qt's reader is enough here.
        for (const QJsonValue& connection : QJsonDocument::fromJson(http.ReturnStr()).array()) {
            if (connection[QStringLiteral("userId")].toString() != userId)
                continue;
            QList<qint32> codes;
            for (const QJsonValue& code : connection[QStringLiteral("ptcs")].toArray()) {
                // The codes come as hexadecimal text, so "1F" becomes 31. Text that is no number
                // gives 0 instead of an error.
                const qint32 ptc = code.toString().toInt(nullptr, 16);
                if (MainWindowCodes.contains(ptc))
                    codes.append(ptc);
            }
            // A connection that sent none of the wanted codes is still added, as an empty list.
            // The size of the result is thus the number of signed-in connections of this user, and
            // the tests count sign-ins by it.
            connections.push_back(codes);
        }
        return connections;
    }

    // A test route of the server with form fields; its answer.
    QByteArray PostToServer(const QString& path, const QList<std::pair<QString, QString>>& fields)
    {
        TVqHTTP http;
        http.SetBlockMode(true);
        http.SetMethod(QStringLiteral("POST"));
        http.SetURL(AddressConfig().ApiAddress(path));
        for (const auto& [name, value] : fields)
            http.SetValue(name, value);
        http.RequestHTTPData();
        return http.ReturnStr();
    }

    // Declared before Views and so destroyed after it. The window uses the Session in here.
    std::unique_ptr<TTestProgram> Program;
    // The fixture deletes the window itself. The QPointer turns null if the window is deleted
    // elsewhere, so a test can check that it still exists.
    QPointer<TfmZOLMain> Main;
    // Belongs to the window in Main and is made anew with it. Its Fakes record what the window
    // opens through them.
    std::unique_ptr<TMainWindowViews> Views;
};

// The codes of MainWindowCodes in the same order, without PTC_IMS_ADVERTISE_LIST. RequestsOf lets
// that code through, so a request for it would show up as an extra entry and fail the comparison.
const QList<qint32> FirstSignInCodes = {PTC_IMS_ADDRESS_LIST,      PTC_IMS_SYSTEM_NORECV_DATA,
                                        PTC_IMS_LINK_LIST,         PTC_IMS_SERVICE_PLUGIN_LIST,
                                        PTC_IMS_USER_KEYWORD_LIST, PTC_IMS_CHATROOM_ROOM_LIST};

} // namespace

// A start shows the login window without waiting for the screens it hides;
// they are there right after its first paint.
TEST_F(MainWindow, TheLoginWindowPaintsBeforeTheScreensAreBuilt)
{
    // An empty result differs from false as well, so a login window that never painted cannot pass
    // for one that painted early.
    EXPECT_EQ(ScreensAtLoginPaint(), std::optional<bool>(false));
    EXPECT_EQ(Main->CurrentScreen(), smLogin);
    EXPECT_FALSE(Main->isVisible());
    // Image 0 goes with being signed out and image 1 with being signed in, here and in the tests
    // below.
    EXPECT_EQ(Main->Tray().Image(), 0);
}

TEST_F(MainWindow, SignInShowsTheBuddyTreeAfterTheRequestsInTheirOrder)
{
    StartServer();
    // Auto login is ticked, the state in which the password is expected in the secret store
    // further down.
    SignInAsDemo01(true);
    EXPECT_EQ(LoginWindow(), nullptr);
    EXPECT_EQ(Main->CurrentScreen(), smBuddies);
    EXPECT_TRUE(Main->Screens().Panel(smBuddies)->isVisible());
    EXPECT_EQ(Main->Tray().Image(), 1);
    EXPECT_EQ(Main->Screens().MoreUserNameLabel()->text(), QStringLiteral("김민준"));
    EXPECT_EQ(Properties().ReadSecret(Settings::UserPassword), QStringLiteral("demo1234!"));
    EXPECT_NE(Main->Photos(), nullptr);
    ASSERT_TRUE(WaitUntil([this] { return !RequestsOf(QStringLiteral("demo01")).empty(); }));
    const std::vector<QList<qint32>> connections = RequestsOf(QStringLiteral("demo01"));
    // One entry means that the sign-in took one signed-in connection. A second one would mean that
    // the client had signed in twice.
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections.front(), FirstSignInCodes);
    // The tabs the server lists, from the top, the chat badge beside the chat tab.
    EXPECT_EQ(Main->Screens().Tab(ttBuddies)->y(), TMainScreens::FirstTabY);
    EXPECT_TRUE(Main->Screens().Tab(ttNoteBox)->isVisible());
    EXPECT_FALSE(Main->Screens().Tab(ttWebChat)->isVisible());
    EXPECT_EQ(Main->Screens().ChatCount()->y(), Main->Screens().Tab(ttRooms)->y());
    SaveTestPicture(*Main, QStringLiteral("main-signed-in"));
}

// The test server goes away and comes back on the same ports: the core signs
// in again by itself, and only the requests of every sign-in go out again.
TEST_F(MainWindow, AReconnectionRepeatsOnlyTheRequestsOfEverySignIn)
{
    StartServer();
    Handler.Messenger().SetProperties(QStringLiteral("LOGIN_CHECK_TIME"), QStringLiteral("200"));
    SignInAsDemo01();
    // Kept to show that signing in again leaves the window where it is, unlike a first sign-in,
    // which places it.
    const QRect placed = Main->geometry();
    // Read while the server is running and handed to the restart. The client goes on using the
    // addresses it knows, so the new server has to listen on the same two ports.
    const quint16 addressPort = Server.AddressPort();
    const quint16 imspPort = Server.ImspPort();
    Server.Kill();
    // The loss has to be seen first. Without this wait the later one for a tray that no longer
    // blinks would pass at once, before the client had noticed that the server was gone.
    ASSERT_TRUE(WaitUntil([this] { return Main->Tray().Blinking(); }));
    ASSERT_TRUE(Server.Start(addressPort, imspPort));
    // The HTTP port is not passed to Start and can differ after the restart. RequestsOf builds its
    // address from this setting.
    AddressConfig().ApiUrl = QStringLiteral("https://127.0.0.1:%1").arg(Server.HttpPort());
    ASSERT_TRUE(WaitUntil([this] { return !Main->Tray().Blinking(); }, std::chrono::seconds(60)));
    EXPECT_EQ(Main->Tray().Image(), 1);
    EXPECT_EQ(Main->geometry(), placed);
    // The restarted server begins with an empty record, so the one connection in it is the
    // repeated sign-in and not the first one.
    ASSERT_TRUE(WaitUntil([this] { return RequestsOf(QStringLiteral("demo01")).size() == 1; }));
    // FirstSignInCodes without the address list and the room list, which the client already has
    // from its first sign-in.
    const QList<qint32> again = {PTC_IMS_SYSTEM_NORECV_DATA, PTC_IMS_LINK_LIST, PTC_IMS_SERVICE_PLUGIN_LIST,
                                 PTC_IMS_USER_KEYWORD_LIST};
    EXPECT_EQ(RequestsOf(QStringLiteral("demo01")).front(), again);
}

TEST_F(MainWindow, ANewerServerBuildPromptsOrHandsOverToTheUpdater)
{
    StartServer();
    SignInAsDemo01();
    // A reference to the live list, so the lambda below sees calls recorded later. A copy would
    // stay as it is now.
    const QStringList& calls = Program->Windows.Calls;
    const auto prompts = [&calls] { return calls.filter(QStringLiteral("upgrade ")); };
    // Prompts and Terminations are running totals, since neither record is cleared between rows.
    // Build 151 and the unreadable "abc" add nothing, the latter even in mode 2. Build 152 prompts
    // in mode 1 (total 1) and with an empty mode (total 2). In mode 2 it adds no prompt but one
    // termination.
    const struct
    {
        const char* Version;
        const char* Mode;
        int Prompts;
        int Terminations;
    } cases[] = {
        {"151", "1", 0, 0}, {"abc", "2", 0, 0}, {"152", "1", 1, 0}, {"152", "", 2, 0}, {"152", "2", 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Version);
        Handler.Messenger().SetServerConfig(QStringLiteral("version_pc"), QString::fromLatin1(c.Version));
        Handler.Messenger().SetServerConfig(QStringLiteral("upmode_pc"), QString::fromLatin1(c.Mode));
        // Makes the window look at the two settings just made, without a new sign-in for each row.
        Main->OnMessage(1, QStringLiteral("1"), QString(), nullptr);
        // The hand-over to the updater ends the program from the event loop.
        EXPECT_TRUE(WaitUntil([&] { return Terminations == c.Terminations; }));
        // In rows whose total of terminations does not change, the wait above ends at once. This
        // pause is what gives an unwanted prompt or termination time to show up.
        RunEventsFor(std::chrono::milliseconds(20)); // and nothing else follows
        EXPECT_EQ(int(prompts().size()), c.Prompts);
        EXPECT_EQ(Terminations, c.Terminations);
    }
    EXPECT_EQ(prompts().back(), QStringLiteral("upgrade 152"));
    EXPECT_EQ(Properties().Data.Main.NewVersion, 152);
}

// Another client signing in with the same id pushes this one out: the login
// window comes back with the toast on it, and nothing of the user is kept.
TEST_F(MainWindow, KickOffReturnsToTheLoginWindowWithTheToast)
{
    StartServer();
    SignInAsDemo01();
    // A second client core without a window. It has its own properties, so it needs the server's
    // CA file, the account and the server address before Login.
    TMessengerClient other(QStringLiteral(ZOLCORE_LIBRARY));
    other.SetProperties(QStringLiteral("TLS_CA_FILE"), Server.CaFile());
    other.SetProperties(QStringLiteral("LOGIN_USERID"), QStringLiteral("demo01"));
    other.SetProperties(QStringLiteral("LOGIN_PASSWORD"), QStringLiteral("demo1234!"));
    other.SetServerAddress(QString::fromStdString(Server.ServerList()));
    other.Login();
    ASSERT_TRUE(WaitUntil([] { return !Properties().Data.Main.IsLoginning; }));
    EXPECT_FALSE(Main->isVisible());
    ASSERT_NE(LoginWindow(), nullptr);
    EXPECT_TRUE(LoginWindow()->isVisible());
    ASSERT_NE(Toast::Current(), nullptr);
    // The toast has to belong to the login window, because the main window is hidden by now.
    EXPECT_EQ(Toast::Current()->ToastOwner(), LoginWindow());
    other.Close();
}

TEST_F(MainWindow, SignOutLeavesNothingOfTheUserAndTheNextSignInStartsAfresh)
{
    StartServer();
    SignInAsDemo01(true);
    // Gives the sign-out an open room to close. FindChatHandler returning null for the same room
    // further down is then a real change.
    ASSERT_NE(Main->Rooms().GetChatHandler(QStringLiteral("r-1001")), nullptr) << "the room's store is open";
    // Switched on so that two things can be seen later: the setting survives the sign-out, and the
    // next sign-in brings the mode back.
    Main->SetTileMode(true, true);
    // The pointers are used again after the sign-out, which works because signing out resets the
    // screens but does not destroy them.
    const std::vector<TListSearch*> searches = {&Main->BuddyScreen().Search(), &Main->RoomScreen().Search()};
    for (TListSearch* search : searches) {
        search->Open();
        search->Box()->setText(QStringLiteral("김민준"));
        // Started by hand so that a search is certainly pending when the user signs out. Left
        // running, it would fire after the user has gone.
        search->Timer().start();
    }
    Main->Menu().Item(TMainMenu::mtLogout)->trigger();
    for (TListSearch* search : searches) {
        EXPECT_TRUE(search->isHidden()) << "the next user finds no search panel open";
        EXPECT_TRUE(search->Box()->text().isEmpty());
        EXPECT_FALSE(search->Timer().isActive());
    }
    EXPECT_EQ(Main->Rooms().FindChatHandler(QStringLiteral("r-1001")), nullptr) << "and closed at sign-out";
    EXPECT_FALSE(Main->isVisible());
    EXPECT_EQ(Main->CurrentScreen(), smSignOut);
    ASSERT_NE(LoginWindow(), nullptr);
    EXPECT_TRUE(LoginWindow()->isVisible());
    // The focus is on the password field, so the password can be typed at once.
    EXPECT_EQ(LoginWindow()->focusWidget(), LoginWindow()->PasswordEdit());
    EXPECT_TRUE(Properties().UserID().isEmpty());
    EXPECT_TRUE(Properties().ReadSecret(Settings::UserPassword).isEmpty());
    // Auto login is switched off along with the stored password.
    EXPECT_EQ(Properties().GetValue(QStringLiteral("ACCOUNT"), QStringLiteral("AUTOLOGIN")),
              QStringLiteral("0"));
    // The window's own settings are kept, unlike the data of the account: the tile mode is still
    // stored as on, and a position was saved.
    EXPECT_EQ(Properties().GetValue(QStringLiteral("CONFIG"), QStringLiteral("TileMode")),
              QStringLiteral("1"));
    EXPECT_FALSE(Properties().GetValue(QStringLiteral("CONFIG"), QStringLiteral("Position")).isEmpty());
    EXPECT_TRUE(DispatchData().UserToken.Atk.isEmpty());
    EXPECT_TRUE(DispatchData().LoginInfo.Count() == 0);
    EXPECT_EQ(Main->Rooms().List().Count(), 0);
    EXPECT_TRUE(Main->Rooms().UserID().isEmpty());
    EXPECT_EQ(Main->Tray().Image(), 0);
    // A sign-out ends the session and not the program.
    EXPECT_EQ(Terminations, 0);

    // The next sign-in is a first one again: the window is placed, the tile
    // mode comes back, and the address list is asked for on the new connection.
    SignInAsDemo01();
    EXPECT_TRUE(Main->IsTileMode());
    // The same server has been running all along, so its record holds both sign-ins, the newer one
    // at the back.
    ASSERT_TRUE(WaitUntil([this] { return RequestsOf(QStringLiteral("demo01")).size() == 2; }));
    EXPECT_EQ(RequestsOf(QStringLiteral("demo01")).back(), FirstSignInCodes);
}

TEST_F(MainWindow, ExitSavesTheSessionClosesEveryWindowAndEndsTheProgram)
{
    StartServer();
    SignInAsDemo01();
    // The form has no parent and the test never deletes it, so the exit has to. The QPointer below
    // turning null is the sign that it did.
    auto* other = new TZOLForm;
    other->show();
    const QPointer<TZOLForm> otherWindow = other;
    // The close box only hides the main window; without a tray to bring it
    // back it is minimised instead.
    Main->close();
    // Closing must not delete the window: the tray menu used next belongs to it.
    ASSERT_TRUE(Main);
    EXPECT_TRUE(TMainTray::Available() ? Main->isHidden() : Main->isMinimized());
    EXPECT_EQ(Terminations, 0);
    // The exit entry is found by its position, so it has to stay the last action of the tray menu.
    Main->Tray().Menu().actions().last()->trigger();
    EXPECT_EQ(Terminations, 1);
    EXPECT_FALSE(otherWindow);
    EXPECT_EQ(PhotoControl(), nullptr) << "the photo cache's store is closed";
    // Saved on the way out, although tile mode was not switched on in this test.
    EXPECT_FALSE(Properties().GetValue(QStringLiteral("CONFIG"), QStringLiteral("TileLeftWidth")).isEmpty());
}

TEST_F(MainWindow, NoServerAfterTheRetriesSignsOutAndEndsTheProgram)
{
    NewMain();
    // The core's report is fed in by hand, so the test needs neither a server nor the time that
    // real retries take.
    Main->OnMessage(1, QStringLiteral("8"), QString(), nullptr);
    // Compares the whole list, so a second dialog would fail the test as much as a missing one.
    EXPECT_EQ(Dialogs, std::vector<QString>{
                           QStringLiteral("서버에 접속할 수 없습니다.\r\n잠시 후 다시 시도해 주세요.")});
    // One request to end the program is enough; how many are made is left open.
    EXPECT_GT(Terminations, 0);
    EXPECT_FALSE(Properties().Data.Main.IsLoginning);
}

TEST_F(MainWindow, LockedUntilTheRightPasswordThenBackToTheScreenItCameFrom)
{
    StartServer();
    SignInAsDemo01();
    Main->Menu().Item(TMainMenu::mtLock)->trigger();
    EXPECT_EQ(Main->CurrentScreen(), smBuddies) << "no lock password: no lock";
    ASSERT_NE(Toast::Current(), nullptr);

    // Hangul in the password makes sure that storing and comparing it work for more than ASCII.
    Properties().WriteSecret(Settings::LockPassword, QStringLiteral("잠금1234"));
    // The lock panel shows the user's own photo, so the photo has to be in the cache before the
    // program is locked.
    ASSERT_TRUE(WaitUntil([] { return !CachedPhoto(QStringLiteral("demo01")).isNull(); }));
    // A screen other than the one shown after sign-in. Otherwise going back to the previous screen
    // would look the same as falling back to the first one.
    Main->ScreenMode(smRooms);
    Main->Menu().Item(TMainMenu::mtLock)->trigger();
    EXPECT_EQ(Main->CurrentScreen(), smLock);
    // The own photo, 100 pixels round: the corners stay clear, the middle is the photo.
    const QImage photo = Main->LockPanel().PhotoLabel()->pixmap().toImage();
    ASSERT_EQ(photo.size(), QSize(100, 100));
    EXPECT_EQ(Main->LockPanel().PhotoLabel()->size(), QSize(100, 100));
    // The circle has its centre at (50, 50) and a radius of 50. Pixel (2, 2) lies about 67 from
    // the centre, as (97, 97) does, so both are outside it and have to be fully transparent.
    EXPECT_EQ(qAlpha(photo.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(photo.pixel(97, 97)), 0);
    EXPECT_EQ(qAlpha(photo.pixel(50, 50)), 255);
    EXPECT_TRUE(ProgramLocked());
    EXPECT_FALSE(Main->Screens().MenuButton()->isEnabled());
    EXPECT_FALSE(Main->Screens().Tab(ttBuddies)->isEnabled());
    EXPECT_EQ(Main->LockPanel().NameLabel()->text(), QStringLiteral("김민준"));
    // The menu is not popped up in this test, so the states of its items are brought up to date by
    // hand before they are read.
    Main->Menu().Prepare(true, false);
    // Checks both directions: staying on top and exit have to remain usable while locked, and an
    // item with another tag has to be disabled.
    for (QAction* item : Main->Menu().Menu().actions()) {
        const int tag = item->data().toInt();
        EXPECT_EQ(item->isEnabled(), tag == TMainMenu::mtStayOnTop || tag == TMainMenu::mtExit) << tag;
    }
    SaveTestPicture(*Main, QStringLiteral("main-screen-1005-lock"));

    // The beginning of the right password, so a comparison that stops at the shorter text would
    // wrongly unlock.
    Main->LockPanel().PasswordEdit()->setText(QStringLiteral("잠금"));
    // sendEvent delivers the key before it returns. The event can therefore live on the stack, and
    // the dialog can be checked on the next line.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(Main->LockPanel().PasswordEdit(), &enter);
    EXPECT_EQ(Dialogs.back(), QStringLiteral("비밀번호가 일치하지 않습니다."));
    EXPECT_EQ(Main->CurrentScreen(), smLock);
    Main->Unlock(QStringLiteral("잠금1234"));
    EXPECT_EQ(Main->CurrentScreen(), smRooms);
    EXPECT_FALSE(ProgramLocked());
    EXPECT_TRUE(Main->Screens().MenuButton()->isEnabled());
}

TEST_F(MainWindow, RepeatedWrongLockPasswordsWait)
{
    StartServer();
    SignInAsDemo01();
    Properties().WriteSecret(Settings::LockPassword, QStringLiteral("right"));
    Main->LockProgram();
    // The loop counts from 0 up to and including FreeAttempts, which makes one wrong attempt more
    // than are free. If 5 were free, this would be six attempts, and the sixth starts the wait.
    for (int i = 0; i <= TUnlockThrottle::FreeAttempts; ++i)
        Main->Unlock(QStringLiteral("wrong"));
    // The wrong attempts may have shown dialogs too, so the count is noted here and the right
    // password has to add exactly one.
    const std::size_t dialogs = Dialogs.size();
    Main->Unlock(QStringLiteral("right"));
    ASSERT_EQ(Dialogs.size(), dialogs + 1);
    EXPECT_TRUE(Dialogs.back().contains(QStringLiteral("후에 다시 시도해 주세요.")))
        << Dialogs.back().toStdString();
    EXPECT_EQ(Main->CurrentScreen(), smLock) << "even the right password waits";
}

TEST_F(MainWindow, EveryScreenModeShowsItsOwnPanel)
{
    StartServer();
    SignInAsDemo01();
    // The two lists differ on purpose. smNoPanel is a mode without a panel, so in that round all
    // the panels have to be hidden. smLock is not chosen here, so its panel has to stay hidden
    // throughout.
    for (int mode : {smBuddies, smRooms, smMore, smTimeline, smChannel, smNoteBox, smNoPanel}) {
        Main->ScreenMode(mode);
        for (int other : {smBuddies, smRooms, smMore, smLock, smTimeline, smChannel, smNoteBox})
            EXPECT_EQ(Main->Screens().Panel(other)->isVisible(), other == mode) << mode << " " << other;
        SaveTestPicture(*Main, QStringLiteral("main-screen-%1").arg(mode));
    }
}

// Tile mode grows the window by 400 the first time, and returns to the
// width it had when it was switched off.
TEST_F(MainWindow, TileModeWidths)
{
    StartServer();
    SignInAsDemo01();
    // Starts from a known state, because a saved setting could have opened the window in tile
    // mode.
    Main->SetTileMode(false, false);
    const int narrow = Main->width();
    Main->SetTileMode(true, true);
    EXPECT_EQ(Main->width(), narrow + TMainScreens::TileGrowth);
    EXPECT_TRUE(Main->TileClient()->isVisible());
    EXPECT_TRUE(Main->Screens().TileIntro()->isVisible());
    for (TVqButton* button : Main->Screens().TileButtons())
        EXPECT_TRUE(button->Down());
    SaveTestPicture(*Main, QStringLiteral("main-tile-mode"));
    // A width the window would not reach by itself: the narrow width plus TileGrowth plus 100.
    Main->resize(Main->width() + 100, Main->height());
    const int wide = Main->width();
    Main->SetTileMode(false, true);
    EXPECT_FALSE(Main->IsTileMode());
    EXPECT_LT(Main->width(), wide);
    Main->SetTileMode(true, true);
    // The remembered width comes back, including the extra 100. Adding TileGrowth to the narrow
    // width again would end 100 short.
    EXPECT_EQ(Main->width(), wide);
    // Narrower than the tab bar, the left part and 50 pixels: tile mode ends instead.
    Main->resize(TMainScreens::TabBarWidth + Main->Screens().TileLeftWidth() + 10, Main->height());
    EXPECT_TRUE(WaitUntil([this] { return !Main->IsTileMode(); }));
}

namespace {

// This process as the running instance; second starts are real Qirra processes.
class SecondStart : public MainWindow
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Runtime.isValid());
        ASSERT_TRUE(Instance.Claim());
    }

    // A second Qirra with the argument, run to its end.
    void StartSecondQirra(const QString& argument)
    {
        // Runs the built program with one argument and expects it to hand that over and end with
        // exit code 0.
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The second process looks for the running instance below this directory, so it has to be
        // the one that SocketPath uses. With the user's own directory it could reach a Qirra that
        // is really running.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime.path());
        environment.insert(QStringLiteral("QIRRA_HOME"), Root.Dir.path());
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(QIRRA_PROGRAM), {argument});
        // This wait does not run the event loop of this process. The second start has to finish
        // without an answer from here, and what it handed over is handled in the next WaitUntil of
        // the test.
        ASSERT_TRUE(second.waitForFinished());
        EXPECT_EQ(second.exitCode(), 0);
    }

    // Has to match the path that the second process derives from XDG_RUNTIME_DIR; otherwise it
    // would not find this instance.
    QString SocketPath() const { return Runtime.filePath(QStringLiteral("qirra/instance")); }

    // Declared before Instance, whose initialiser creates a directory in here. It is also
    // destroyed after Instance, so the socket's directory is still there while the instance shuts
    // down.
    QTemporaryDir Runtime;
    // The lambda runs while the fixture is being constructed, so the directory exists before the
    // instance gets its path. It is open to its owner alone, with read, write and search
    // permission.
    TSingleInstance Instance{[this] {
        QDir(Runtime.path()).mkdir(QStringLiteral("qirra"));
        QFile::setPermissions(Runtime.filePath(QStringLiteral("qirra")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return SocketPath();
    }()};
};

} // namespace

TEST_F(SecondStart, AJoinLinkWaitsForTheSignInAndTheLoginWindowComesToTheFront)
{
    StartServer();
    NewMain();
    Main->AnswerSecondStarts(Instance);
    std::vector<QString> shown;
    // Takes the place of the room's profile window: it notes the id and returns null, so no window
    // opens. Ids that are not short are ignored, because a join link carries a short one.
    Main->RoomScreen().List().SetRoomProfileFactory(
        [&shown](const QString&, const QString& roomId, bool isShortId) {
            if (isShortId)
                shown.push_back(roomId);
            return static_cast<TZOLForm*>(nullptr);
        });
    // Minimised first, since a window that was already in view could not show that the link brings
    // it to the front.
    LoginWindow()->showMinimized();
    StartSecondQirra(QStringLiteral("merrow://join?l=AbC1"));
    // Before the sign-in the link waits in ParamStr1, and the list of shown rooms has to stay
    // empty.
    ASSERT_TRUE(WaitUntil([this] { return Main->ParamStr1() == u"merrow://join?l=AbC1"; }));
    EXPECT_FALSE(LoginWindow()->isMinimized());
    EXPECT_TRUE(shown.empty());
    SignInAsDemo01();
    ASSERT_TRUE(WaitUntil([&shown] { return !shown.empty(); }));
    // The id arrives with its upper and lower case unchanged.
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("AbC1")});
    // Emptied once the link is handled, so a later sign-in does not open the same room again.
    EXPECT_TRUE(Main->ParamStr1().isEmpty());

    // Signed in, a link is handled at once.
    StartSecondQirra(QStringLiteral("merrow://join?l=Zz9"));
    // The list keeps the first room, so two entries mean that one was added.
    ASSERT_TRUE(WaitUntil([&shown] { return shown.size() == 2; }));
    EXPECT_EQ(shown.back(), QStringLiteral("Zz9"));
}

TEST_F(SecondStart, AResetLinkWhileSignedInAsksBeforeSigningOut)
{
    StartServer();
    NewMain();
    Main->AnswerSecondStarts(Instance);
    // Signed in with auto login, so that there is a stored password for the reset link to remove.
    SignInAsDemo01(true);
    const QString link = QStringLiteral("merrow://tarn/find_password?key=1");
    int answer = mrNo;
    // Replaces the presenter so that the test decides the answer. The lambda holds answer by
    // reference, so the assignment further down changes what the next dialog returns.
    SetDialogPresenter([this, &answer](TfmDialog& dialog) {
        Dialogs.push_back(dialog.MessageText());
        return answer;
    });
    Main->HandleDeepLink(link);
    EXPECT_TRUE(Properties().Data.Main.IsLoginning) << "declined: still signed in";
    answer = mrYes;
    Main->HandleDeepLink(link);
    EXPECT_FALSE(Properties().Data.Main.IsLoginning);
    EXPECT_TRUE(Properties().ReadSecret(Settings::UserPassword).isEmpty());
    // The link outlives the sign-out it caused, so it is still there when the login window is
    // back.
    EXPECT_EQ(Main->ParamStr1(), link);
    ASSERT_NE(LoginWindow(), nullptr);
    EXPECT_TRUE(LoginWindow()->isVisible());
}

// A stock room handed over before the room list arrived opens once it is in,
// under the stock master's name of its code.
TEST_F(SecondStart, AStockRoomHandedOverBeforeTheRoomListOpensWhenTheListArrives)
{
    // One line of the stock file: the code, a tab and the name.
    WriteTestFile(TStockMasterManager::StockFilePath(), "005930\t삼성전자\n");
    TStockMasterManager& master = TStockMasterManager::GetInstance();
    master.LoadStockMasterFile();
    // The manager is shared by the whole process. Removing the file and loading again takes this
    // stock out for later tests, and the guard does so even when a failed ASSERT leaves the test
    // early.
    const auto forgetMaster = qScopeGuard([&master] {
        QFile::remove(TStockMasterManager::StockFilePath());
        master.LoadStockMasterFile();
    });
    StartServer();
    NewMain();
    Main->AnswerSecondStarts(Instance);
    const QStringList& opened = Views->Fakes.Factory.Made;
    int handedOver = 0;
    QObject::connect(&Instance, &TSingleInstance::HandOverReceived, [&handedOver] { ++handedOver; });

    ASSERT_TRUE(TSingleInstance::PassToRunningInstance(
        SocketPath(), THandOverRecord{hkStockCode, QStringLiteral("005930,삼성전자")}));
    // The room has to have arrived before the sign-in begins. Otherwise it could come after the
    // room list, and the test would not cover the waiting at all.
    ASSERT_TRUE(WaitUntil([&handedOver] { return handedOver == 1; }));
    EXPECT_TRUE(opened.empty());
    SignInAsDemo01();
    ASSERT_TRUE(WaitUntil([&opened] { return !opened.empty(); }));
    // The room is named after the code alone: "005930,삼성전자" becomes STC_005930.
    EXPECT_EQ(opened, QStringList{"window STC_005930"});
}

// Only a plug-in this program started (its nonce) gets the access token.
TEST_F(SecondStart, PluginsLearnTheUserButOnlyTheirOwnNonceBringsTheToken)
{
    StartServer();
    NewMain();
    Main->AnswerSecondStarts(Instance);
    SignInAsDemo01();
    // The nonce is tied to this plug-in id, which is why the same nonce sent under another id
    // brings no token below.
    const QString nonce = IssuePluginNonce(QStringLiteral("QIRRA_CHART"));
    // Spaces around the id do not matter, so the second row still gets the token. A wrong nonce,
    // another id and an empty id do not, yet these callers still learn the user's id and name.
    const struct
    {
        const char* PluginId;
        QString Nonce;
        bool Token;
    } cases[] = {{"QIRRA_CHART", nonce, true},
                 {" QIRRA_CHART ", nonce, true},
                 {"QIRRA_CHART", QStringLiteral("guess"), false},
                 {"OTHER", nonce, false},
                 {"", nonce, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.PluginId);
        std::optional<TPluginIdentity> identity;
        // The request waits for its answer, and the answer comes from the event loop of this
        // thread. Asked from here, the two would wait for each other. The result is read after the
        // thread has finished, so it needs no lock.
        QThread* asker = QThread::create([&] {
            identity = RequestPluginIdentity(SocketPath(), {QString::fromLatin1(c.PluginId), c.Nonce});
        });
        asker->start();
        ASSERT_TRUE(WaitUntil([asker] { return asker->isFinished(); }));
        // QThread::create leaves the thread object to its caller, and it must not be deleted while
        // it is running.
        delete asker;
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->UserId, QStringLiteral("demo01"));
        EXPECT_EQ(identity->UserName, QStringLiteral("김민준"));
        EXPECT_EQ(identity->Token.isEmpty(), !c.Token);
        if (c.Token) {
            EXPECT_EQ(identity->Token, DispatchData().UserToken.Atk);
        }
    }
}

// The web-chat plug-in gets no button of its own while the server lists the web-chat tab.
TEST_F(MainWindow, PluginButtonsSitBelowTheLowestTab)
{
    StartServer();
    SignInAsDemo01();
    Program->Windows.Buttons = {{QStringLiteral("QIRRA_WEBCHAT"), QStringLiteral("대화방"), QString()},
                                {QStringLiteral("QIRRA_CHART"), QStringLiteral("차트"), QString()}};
    // Drops what the sign-in recorded, so the runs counted at the end come from the clicks below.
    Program->Windows.Calls.clear();
    for (const bool webChatTab : {false, true}) {
        SCOPED_TRACE(webChatTab);
        Handler.Messenger().SetServerConfig(QStringLiteral("tab_menu_v3"),
                                            webChatTab ? QStringLiteral("tb_buddy,tb_webchat")
                                                       : QStringLiteral("tb_buddy"));
        Main->InitTabControl();
        const QList<TPluginButton*> buttons = Main->Screens().PluginButtons();
        // Two buttons while the web-chat tab is missing, one once the server lists it. The chart
        // button is the last one in both rounds.
        ASSERT_EQ(buttons.size(), webChatTab ? 1 : 2);
        const TVqButton* last = Main->Screens().LastTab();
        // The first button starts 15 pixels below the lowest tab and the next one 50 further down.
        // For a tab at 200 with a height of 40 that makes 255 and 305.
        EXPECT_EQ(buttons.front()->y(), last->y() + last->height() + 15);
        EXPECT_EQ(buttons.back()->PluginID(), QStringLiteral("QIRRA_CHART"));
        EXPECT_EQ(buttons.back()->toolTip(), QStringLiteral("차트"));
        if (buttons.size() == 2) {
            EXPECT_EQ(buttons.back()->y(), buttons.front()->y() + 50);
        }
        buttons.back()->Click();
    }
    // The clicks go to the chart button, once per round, which makes two runs and none of the
    // web-chat plug-in.
    EXPECT_EQ(Program->Windows.Calls.filter(QStringLiteral("run ")),
              QStringList({QStringLiteral("run QIRRA_CHART"), QStringLiteral("run QIRRA_CHART")}));
}

// demo01's community after sign-in: its groups and buddies, its rooms and their badge.
TEST_F(MainWindow, TheListsShowTheDemoCommunity)
{
    StartServer();
    SignInAsDemo01();
    TBuddyTree& tree = Main->BuddyScreen().Tree();
    // The groups arrive after the sign-in has finished, so the tree can still be without them
    // here.
    ASSERT_TRUE(WaitUntil([&tree] { return tree.FindAddrGroup(QStringLiteral("g-study")) != nullptr; }));
    ASSERT_NE(tree.FindAddrHeader(TBuddyTree::rtMyFriends), nullptr);
    EXPECT_GT(tree.FindAddrHeader(TBuddyTree::rtMyFriends)->childCount(), 10);
    EXPECT_NE(tree.FindAddrFriend(QStringLiteral("demo02")), nullptr);
    Main->resize(Main->width(), 700);
    SaveTestPicture(*Main, QStringLiteral("main-buddy-tree"));

    TRoomList& rooms = Main->RoomScreen().List();
    ASSERT_TRUE(WaitUntil([&rooms] { return rooms.FindChatRoomItem(QStringLiteral("r-1001")) != nullptr; }));
    EXPECT_EQ(rooms.FindChatRoomItem(QStringLiteral("r-1014")), nullptr)
        << "a channel not entered is not listed";
    EXPECT_TRUE(Main->ChatCount()->isVisible() || !Main->ChatCount()->isHidden());
    EXPECT_FALSE(Main->ChatCount()->text().isEmpty());
    Main->ScreenMode(smRooms);
    SaveTestPicture(*Main, QStringLiteral("main-room-list"));
}

// The server adds a buddy for demo01: the client hears of it and the tree shows it.
TEST_F(MainWindow, ABuddyAddedOnTheServerAppearsInTheTree)
{
    StartServer();
    SignInAsDemo01();
    TBuddyTree& tree = Main->BuddyScreen().Tree();
    ASSERT_TRUE(WaitUntil([&tree] { return tree.FindAddrGroup(QStringLiteral("g-study")) != nullptr; }));
    // The buddy must not be there yet, or the wait below would pass without the server having told
    // the client anything.
    ASSERT_EQ(tree.FindAddrFriend(QStringLiteral("junho_auto")), nullptr);

    EXPECT_EQ(PostToServer(QStringLiteral("/test/addbuddy"),
                           {{QStringLiteral("userid"), QStringLiteral("demo01")},
                            {QStringLiteral("buddyid"), QStringLiteral("junho_auto")}}),
              R"({"result":"success"})");
    ASSERT_TRUE(WaitUntil([&tree] { return tree.FindAddrFriend(QStringLiteral("junho_auto")) != nullptr; }));
    // The new buddy has to appear under the header of the user's own friends and not inside a
    // group.
    EXPECT_EQ(TBuddyTree::RowTag(*tree.FindAddrFriend(QStringLiteral("junho_auto"))->parent()),
              TBuddyTree::rtMyFriends);
}

// A buddy dropped on a group: the request goes out, the server keeps the member
// and the tree adds the row with its answer.
TEST_F(MainWindow, DroppingABuddyOnAGroupMakesItAMemberThroughTheServer)
{
    StartServer();
    SignInAsDemo01();
    TBuddyTree& tree = Main->BuddyScreen().Tree();
    ASSERT_TRUE(WaitUntil([&tree] { return tree.FindAddrGroup(QStringLiteral("g-study")) != nullptr; }));
    ASSERT_EQ(tree.FindAddrGroupUser(QStringLiteral("g-study"), QStringLiteral("demo04")), nullptr);
    const auto* buddy =
        dynamic_cast<const TItemUser*>(tree.FindAddrFriend(QStringLiteral("demo04"))->ItemData());
    ASSERT_NE(buddy, nullptr);

    TVqListItemEx* group = tree.FindAddrGroup(QStringLiteral("g-study"));
    // The group may lie below the visible part of the list. It is scrolled into view so that the
    // centre of its row is a point in the viewport.
    tree.lvAddrList().scrollToItem(group);
    const QPoint target = tree.lvAddrList().RowRect(group).center();
    // The drag events keep a bare pointer to this data and do not own it, so it has to outlive
    // both of them.
    std::unique_ptr<QMimeData> mime(NewBuddyMimeData(
        {buddy->UserID(), buddy->UserName(), TBuddyTree::rtBuddy, buddy->KeyID(), buddy->Bid()}));
    // The move comes before the drop, as in a real drag, where the target has to accept the move
    // before a drop reaches it.
    QDragMoveEvent move(target, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // Straight to the handler: Qt delivers drag events only while a platform drag runs.
    Main->BuddyScreen().Drag().eventFilter(tree.lvAddrList().viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(target), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    Main->BuddyScreen().Drag().eventFilter(tree.lvAddrList().viewport(), &drop);

    ASSERT_TRUE(WaitUntil([&tree] {
        return tree.FindAddrGroupUser(QStringLiteral("g-study"), QStringLiteral("demo04")) != nullptr;
    }));
    EXPECT_NE(tree.FindAddrGroupUser(QStringLiteral("g-coin"), QStringLiteral("demo04")), nullptr)
        << "a buddy may sit in several groups";
}

// Someone writes in an old room: it moves to the top of the time order with its badge.
TEST_F(MainWindow, APushedMessageMovesItsRoomToTheTopWithItsBadge)
{
    StartServer();
    SignInAsDemo01();
    // In another order a new message need not move the room to the top.
    ASSERT_EQ(Properties().Data.Main.ChatListMode, tclmTime);
    TRoomList& rooms = Main->RoomScreen().List();
    ASSERT_TRUE(WaitUntil([&rooms] { return rooms.FindChatRoomItem(QStringLiteral("r-1007")) != nullptr; }));
    TVqListView& list = rooms.ListView();
    const auto* room =
        dynamic_cast<const TItemChatRoom*>(rooms.FindChatRoomItem(QStringLiteral("r-1007"))->ItemData());
    // The room has to start below the top, or its move could not be seen.
    ASSERT_GT(list.indexOfTopLevelItem(rooms.FindChatRoomItem(QStringLiteral("r-1007"))), 0);
    // Copied as a number, because the push may change or replace the item that room points to. The
    // item is looked up again afterwards for the same reason.
    const qint32 unread = room->UnreadCount();

    EXPECT_EQ(PostToServer(QStringLiteral("/test/message"),
                           {{QStringLiteral("roomid"), QStringLiteral("r-1007")},
                            {QStringLiteral("userid"), QStringLiteral("chaewon_b")},
                            {QStringLiteral("message"), QStringLiteral("오늘 장 어땠어요?")}}),
              R"({"result":"success"})");
    // The row is looked up anew in each check, since moving a room may replace its row and leave
    // an older pointer dangling.
    ASSERT_TRUE(WaitUntil([&] {
        TVqListItemEx* row = rooms.FindChatRoomItem(QStringLiteral("r-1007"));
        return row && list.indexOfTopLevelItem(row) == 0;
    }));
    room = dynamic_cast<const TItemChatRoom*>(rooms.FindChatRoomItem(QStringLiteral("r-1007"))->ItemData());
    // Exactly one more than before, so that a message counted twice fails too. With 2 unread
    // messages before, the count and the badge both have to show 3.
    EXPECT_EQ(room->UnreadCount(), unread + 1);
    EXPECT_EQ(room->LastMessage(), QStringLiteral("오늘 장 어땠어요?"));
    EXPECT_EQ(UnreadBadgeText(room->RoomType(), room->UnreadCount()), QString::number(unread + 1));
}

// The list headers' and the note box's buttons reach their windows; the write tab
// addresses the buddies selected in the tree, or the sender of the note selected in the note box.
TEST_F(MainWindow, HeaderButtonsAndTheWriteTabOpenTheirWindows)
{
    StartServer();
    SignInAsDemo01();
    QStringList& opened = Program->Windows.Calls;
    opened.clear();
    // Clicked in the order in which the expected calls are listed at the end, one call per button.
    for (const char* name : {"btnAddrAddUser", "btnAddrGroupManager", "btnChatNew", "btnChannelAdd",
                             "btnChannelSearch", "btnMsgRecv", "btnMsgSend"}) {
        auto* button = Main->findChild<TVqButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->Click();
    }

    TBuddyTree& tree = Main->BuddyScreen().Tree();
    ASSERT_TRUE(WaitUntil([&tree] { return tree.FindAddrFriend(QStringLiteral("demo02")) != nullptr; }));
    Main->ScreenMode(smBuddies);
    // Two selected buddies show that the addresses are joined with a comma.
    tree.FindAddrFriend(QStringLiteral("demo02"))->setSelected(true);
    tree.FindAddrFriend(QStringLiteral("demo03"))->setSelected(true);
    Main->findChild<TVqButton*>(QStringLiteral("tabWriteNew"))->Click();
    // The two buddies are still selected in the tree, but from the room screen the note has to
    // open without an address.
    Main->ScreenMode(smRooms);
    Main->findChild<TVqButton*>(QStringLiteral("tabWriteNew"))->Click();
    // In the note box the selected note's sender is addressed.
    Program->Windows.SelectedSender = QStringLiteral("demo04");
    Main->ScreenMode(smNoteBox);
    Main->findChild<TVqButton*>(QStringLiteral("tabWriteNew"))->Click();

    EXPECT_EQ(opened, QStringList({"search user", "group manager", "invite", "create channel",
                                   "channel search", "received notes", "sent notes", "note to demo02,demo03",
                                   "note to ", "note to demo04"}));
}

// A user never meets an item that does nothing: while the windows behind them
// are not built, the header buttons, the menu items and the tabs that would open
// them are hidden, and they are there once the windows are.
TEST_F(MainWindow, ItemsOfWindowsNotBuiltAreHidden)
{
    StartServer();
    for (const bool built : {false, true}) {
        SCOPED_TRACE(built ? "built" : "not built");
        // Replaces the window and the program of the round before, so the recorded calls start
        // empty again.
        NewMain({QStringLiteral("Qirra")}, built);
        SignInAsDemo01();
        Handler.Messenger().SetServerConfig(QStringLiteral("tab_menu_v3"),
                                            QStringLiteral("tb_buddy,tb_chat,tb_search,tb_write"));
        Main->InitTabControl();
        for (const char* name :
             {"btnAddrAddUser", "btnAddrGroupManager", "btnChatNew", "btnChannelAdd", "btnChannelSearch",
              "btnMsgRecv", "btnMsgSend", "tabUserSearch", "tabWriteNew"}) {
            // The item has to exist in both rounds; when its window is not built it is hidden, not
            // left out.
            const auto* item = Main->findChild<TVqButton*>(QString::fromLatin1(name));
            ASSERT_NE(item, nullptr) << name;
            // Asks isHidden and not isVisible, because an item on a screen that is not in front is
            // invisible even when nobody has hidden it.
            EXPECT_EQ(item->isHidden(), !built) << name;
        }
        for (const int tag : {TMainMenu::mtAddBuddy, TMainMenu::mtChannelSearch})
            EXPECT_EQ(Main->Menu().Item(tag)->isVisible(), built) << tag;
        EXPECT_TRUE(Main->Menu().Item(TMainMenu::mtSettings)->isVisible());
        // The emoticons load at the first sign-in, when they can.
        EXPECT_EQ(Program->Windows.Calls.count(QStringLiteral("emoticons")), built ? 1 : 0);
        // Ends the session before the next round deletes this window and signs in with a new one.
        Main->MessengerLogout(false, false);
    }
}

// The server's pushes and the channel page's stock link reach the windows
// that show them: the push popup with its sound, the note block list, the quote panel.
TEST_F(MainWindow, PushesAndTheStockLinkReachTheirWindows)
{
    NewMain();
    Properties().Data.Main.AlarmPopupMode = 1;
    // The packets go straight to the handler as if they had been received, so this test needs
    // neither a server nor a sign-in.
    Handler.Dispatch(PacketOf(
        PTC_IMS_PUSH_RECV_MESSAGE,
        QStringLiteral(R"({"title":"알림","message":"안녕","senderId":"demo02","attachment":"a.png"})")));
    Handler.Dispatch(
        PacketOf(PTC_IMS_JJOGJI_BLOCK,
                 QStringLiteral(R"({"result":"success","params":{"users":"demo03","mode":"1"}})")));
    auto* channel = Main->findChild<TChannelView*>(QStringLiteral("pnlChannelView"));
    ASSERT_NE(channel, nullptr);
    // The message the channel page would send, given to its handler without loading the page.
    channel->HandleChannelWebMessage(QStringLiteral(R"({"event":"open_stock_info","data":"005930"})"));

    // The popup is recorded by the fakes of the views and the other calls by those of the program,
    // so two lists are checked. The second follows the order of the steps above.
    EXPECT_EQ(Views->Fakes.Windows.Calls, QStringList{QStringLiteral("push 알림|안녕|demo02|a.png")});
    EXPECT_EQ(Program->Windows.Calls, QStringList({"sound 0", "block notes demo03 1", "stock 005930"}));
}

TEST_F(MainWindow, TheBellAtTheFootOfTheTabBarOpensTheNotifications)
{
    // Without a sign-in the main window stays hidden, so it is shown here to get its layout.
    NewMain()->show();
    TVqButton* bell = Main->Screens().NoticeButton();
    const QWidget* bar = Main->Screens().TabBar();
    // bottom() is the last row of pixels inside the bell, so 8 rows stay free beneath it. In a bar
    // 600 high the bell ends at row 591 and the rows 592 to 599 are free.
    EXPECT_EQ(bell->geometry().bottom(), bar->height() - 9);
    bell->Click();
    ASSERT_NE(NoticeList(), nullptr);
    EXPECT_TRUE(NoticeList()->isVisible());
    // Deleted here so that the open list is not left over for another test.
    delete NoticeList();
}
