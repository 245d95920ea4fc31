/*
 * Drives the settings windows through their real controls and checks three things in turn: the
 * stored text, the values held in memory and what a newly opened window shows. The helpers find
 * controls by object name, read keys back from the configuration and open or delete the single
 * settings window. The first group runs on local settings alone, with a fresh user for every test.
 * The second signs in to a test server, so its lists fill and shrink only as answers arrive and
 * each step has to be waited for.
 */
#include "untConfig.h"
#include "TestMouse.h"
#include "TestPictures.h"
#include "VqButton.h"
#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untConfigFont.h"
#include "untConfigTestKit.h"
#include "untConfigUserList.h"
#include "untSharedRoutines.h"
#include "untTypes.h"
#include "untVqDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

namespace {

// Throws when no control of that name and type exists, so a renamed control fails its test with
// the name in the message and no null pointer is followed.
template <typename T> T& control(TfmConfig& window, const char* name)
{
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found)
        throw std::runtime_error(std::string("no control ") + name);
    return *found;
}

// The default text tells a key that was never written from one stored empty or as "0"; several
// tests rely on that to show that nothing was saved.
QString stored(const TSettingKey& key)
{
    return Properties().Config(key.File).GetValue(QString::fromLatin1(key.Section),
                                                  QString::fromLatin1(key.Name), QStringLiteral("(missing)"));
}

// The reference is good only until closeConfig. While a window is open, ShowConfig hands back that
// same one, so a test that wants a new window must close the old one first.
TfmConfig& openConfig(TIdleHandler& idle)
{
    TfmConfig* window = TfmConfig::ShowConfig(idle, nullptr);
    window->show();
    return *window;
}

// Deletes the window directly, so the next openConfig builds a new one without first running the
// event loop. With no window open this deletes a null pointer, which does nothing.
void closeConfig()
{
    delete TfmConfig::Instance();
}

// Sends a mouse click to the middle of the button, in the button's own coordinates, so its mouse
// handling is tested along with its action.
void pressButton(TVqButton& button)
{
    ClickMouse(button, button.rect().center());
}

// Where the row's button was painted: the list is rendered once so the painter places it.
QPoint liftButtonOf(TConfigUserList& list, int row)
{
    RenderWidget(list);
    const TVqListItemEx* item = TVqListView::Row(list.topLevelItem(row));
    // The painter leaves the rectangle as text under "rect" in the row's first button. Callers
    // send the click to the list's viewport, so the point has to be in viewport coordinates.
    return TextToRect(item->ButtonList().GetData(0)->GetValues(u"rect")).center();
}

// One setting's trip: Change acts on a first window, Stored is compared with the configuration
// after that window is gone, and Shows questions a second window built after a reload.
struct RoundTrip
{
    const char* Name;
    std::function<void(TfmConfig&)> Change;
    // Values are compared as stored text, where a switch reads "-1" for on and "0" for off. One
    // change may write several keys.
    QList<std::pair<TSettingKey, QString>> Stored;
    std::function<bool(TfmConfig&)> Shows;
};

} // namespace

using ConfigWindow = ConfigWindowTest;

// Each control writes its key at once, and a window opened afterwards shows the value.
TEST_F(ConfigWindow, EveryControlStoresItsSettingAndTheNextWindowShowsIt)
{
    // The folder must exist for as long as the cases run, and the file folder case captures its
    // path by reference, so both are declared ahead of the table.
    QTemporaryDir folder;
    const QString folderPath = folder.path();
    // Looking the control up as QAbstractButton lets the same helper serve check boxes, radio
    // buttons and push buttons. The name is captured as a bare pointer, which is fine for string
    // literals only.
    const auto click = [](const char* name) {
        return [name](TfmConfig& window) { control<QAbstractButton>(window, name).click(); };
    };
    const auto checked = [](const char* name) {
        return [name](TfmConfig& window) { return control<QAbstractButton>(window, name).isChecked(); };
    };
    // Qt reports an index set by code only when it changes, so a case must choose an entry other
    // than the one a fresh user starts with.
    const auto choose = [](const char* name, int index) {
        return [name, index](TfmConfig& window) { control<QComboBox>(window, name).setCurrentIndex(index); };
    };
    const auto chosen = [](const char* name, int index) {
        return [name, index](TfmConfig& window) {
            return control<QComboBox>(window, name).currentIndex() == index;
        };
    };
    // What is stored need not equal the index chosen. Entry 2 of cbGrpMsgTime writes both the
    // index "2" and the time "10", while entry 0 of cbAlarmPopupMode writes "1" and entry 1 of
    // cbAlarmPopupMsg writes "2", one more than the index.
    const RoundTrip cases[] = {
        {"auto open rooms off",
         click("chkAutoOpenRoom"),
         {{Settings::StartAutoOpenChatRoom.Key, "0"}},
         [](TfmConfig& window) { return !control<QCheckBox>(window, "chkAutoOpenRoom").isChecked(); }},
        {"chat as default mode",
         click("rbDefModeChat"),
         {{Settings::DefChatMode.Key, "cmChat"}},
         checked("rbDefModeChat")},
        {"note window closes after 10 s",
         choose("cbGrpMsgTime", 2),
         {{Settings::GrpMsgTimeIndex, "2"}, {Settings::GrpMsgTime.Key, "10"}},
         chosen("cbGrpMsgTime", 2)},
        {"note window right top",
         click("pnlPosition3"),
         {{Settings::GrpMsgPosition.Key, "3"}},
         [](TfmConfig& window) {
             // The chosen corner is marked only by this colour in its style sheet, so the test
             // also makes sure that another corner does not carry it.
             return control<QPushButton>(window, "pnlPosition3").styleSheet().contains(u"#6474D6") &&
                    !control<QPushButton>(window, "pnlPosition9").styleSheet().contains(u"#6474D6");
         }},
        {"no new-note icon",
         click("rbUseMsgIconOff"),
         {{Settings::UseMsgIcon.Key, "0"}},
         checked("rbUseMsgIconOff")},
        {"no note sound",
         click("rbUseMsgSoundOff"),
         {{Settings::UseMsgSound.Key, "0"}},
         checked("rbUseMsgSoundOff")},
        {"note animation", click("rbUseMsgAni"), {{Settings::UseMsgAni.Key, "-1"}}, checked("rbUseMsgAni")},
        {"no note window",
         click("rbUseGrpMsgOff"),
         {{Settings::GrpUseMsg.Key, "0"}},
         checked("rbUseGrpMsgOff")},
        {"sent notes not kept",
         click("chkNotSaveSendMsg"),
         {{Settings::SaveSendMsg.Key, "-1"}},
         checked("chkNotSaveSendMsg")},
        {"received notes not kept",
         click("chkNotSaveRecvMsg"),
         {{Settings::SaveRecvMsg.Key, "-1"}},
         checked("chkNotSaveRecvMsg")},
        {"notes deleted at sign-out",
         click("chkLogoutDeleteMsg"),
         {{Settings::LogoutDeleteMsg.Key, "-1"}},
         checked("chkLogoutDeleteMsg")},
        {"deleted without asking",
         click("chkLogoutDeleteNotCheck"),
         {{Settings::LogoutDeleteMsgCheck.Key, "-1"}},
         checked("chkLogoutDeleteNotCheck")},
        {"alerts off", click("rbAlarmOff"), {{Settings::UseAlarm.Key, "0"}}, checked("rbAlarmOff")},
        {"sound alerts only",
         choose("cbAlarmPopupMode", 0),
         {{Settings::AlarmPopupMode.Key, "1"}},
         chosen("cbAlarmPopupMode", 0)},
        {"message only",
         choose("cbAlarmPopupMsg", 1),
         {{Settings::AlarmPopupMsg.Key, "2"}},
         chosen("cbAlarmPopupMsg", 1)},
        {"small icons", click("rbListMode2"), {{Settings::AddrListMode.Key, "2"}}, checked("rbListMode2")},
        {"larger chat text",
         [](TfmConfig& window) {
             window.SelectTab(TfmConfig::tabFont);
             pressButton(control<TVqButton>(window, "btnFontLarge"));
             pressButton(control<TVqButton>(window, "btnFontOK"));
         },
         {{Settings::FontLevel.Key, "1"}},
         [](TfmConfig& window) {
             window.SelectTab(TfmConfig::tabFont);
             return control<TVqButton>(window, "btnFontLarge").Down();
         }},
        {"files received by themselves",
         click("chkAutoRecvFile"),
         {{Settings::AutoRecvFile.Key, "-1"}},
         checked("chkAutoRecvFile")},
        {"file folder",
         [&folderPath](TfmConfig& window) { window.SetFileSaveFolder(folderPath); },
         {{Settings::FileSaveFolder.Key, folderPath}},
         [&folderPath](TfmConfig& window) {
             return control<QLineEdit>(window, "edtFileSaveFolder").text() == folderPath;
         }},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clicking a check box toggles it, so the result depends on the state before. A new user
        // puts every case back on the defaults and keeps one case's keys out of the next.
        UseFreshUser();
        c.Change(openConfig(Idle));
        closeConfig();
        for (const auto& [key, value] : c.Stored)
            EXPECT_EQ(stored(key), value) << key.Name;
        // Reloads the settings from the configuration, so the second window has to show what was
        // stored and not what the first one left in memory.
        Properties().LoadMainData();
        Properties().LoadUserData();
        EXPECT_TRUE(c.Shows(openConfig(Idle)));
        closeConfig();
    }
}

TEST_F(ConfigWindow, LockBoxesStayOffWithoutALockPassword)
{
    TfmConfig& window = openConfig(Idle);
    EXPECT_TRUE(control<QLabel>(window, "lblLockPasswordNotSet").isVisibleTo(&window));
    for (const char* name : {"chkStartLockMode", "chkAutoLock"}) {
        SCOPED_TRACE(name);
        QCheckBox& box = control<QCheckBox>(window, name);
        // Without a lock password the click is taken back: the box ends unticked and a toast
        // appears. Closing the toast inside the loop makes sure the second box has to raise its
        // own.
        box.click();
        EXPECT_FALSE(box.isChecked());
        ASSERT_TRUE(Toast::Current());
        Toast::CloseToast();
    }
    // Signing in without a lock password stores start-locked as off.
    EXPECT_EQ(stored(Settings::StartLockMode.Key), QStringLiteral("0"));
    // The refused click must not write the key at all, not even as "0".
    EXPECT_EQ(stored(Settings::AutoLock.Key), QStringLiteral("(missing)"));
    EXPECT_FALSE(Idle.Active());
}

// With a lock password the idle detector follows the box and the chosen time.
TEST_F(ConfigWindow, AutomaticLockRestartsTheIdleDetectorWithTheChosenTime)
{
    Properties().WriteSecret(Settings::LockPassword, QStringLiteral("lock-1234"));
    // The secret is not kept as plain text, so reading the raw key must give something else.
    EXPECT_NE(stored(Settings::LockPassword), QStringLiteral("lock-1234"));
    TfmConfig& window = openConfig(Idle);
    EXPECT_TRUE(control<QLabel>(window, "lblLockPasswordSet").isVisibleTo(&window));
    // The time can be chosen only while automatic locking is on; ticking the box below enables the
    // list.
    EXPECT_FALSE(control<QComboBox>(window, "cbAutoLockTime").isEnabled());

    control<QCheckBox>(window, "chkAutoLock").click();
    EXPECT_EQ(stored(Settings::AutoLock.Key), QStringLiteral("-1"));
    EXPECT_TRUE(Idle.Active());
    // The interval is in milliseconds: 180000 is 3 minutes, the time in force before anything is
    // chosen. Entry 5 stands for 15 minutes, and 15 × 60 × 1000 gives the 900000 expected below,
    // both in the key and in the running detector.
    EXPECT_EQ(Idle.CheckInterval(), 180000);
    control<QComboBox>(window, "cbAutoLockTime").setCurrentIndex(5); // "15분 후"
    EXPECT_EQ(stored(Settings::AutoLockIndex.Key), QStringLiteral("5"));
    EXPECT_EQ(stored(Settings::AutoLockInterval.Key), QStringLiteral("900000"));
    EXPECT_EQ(Idle.CheckInterval(), 900000);

    control<QCheckBox>(window, "chkStartLockMode").click();
    EXPECT_EQ(stored(Settings::StartLockMode.Key), QStringLiteral("-1"));
    // The second click unticks the box, which has to stop the detector at once and not just change
    // the stored key.
    control<QCheckBox>(window, "chkAutoLock").click();
    EXPECT_FALSE(Idle.Active());
}

TEST_F(ConfigWindow, AlertsOnReleaseTheShakeToggleAndAlertsOffLeaveItAsItWas)
{
    TfmConfig& window = openConfig(Idle);
    QPushButton& shake = control<QPushButton>(window, "btnShakeOff");
    // While alerts are on, the shake panel is locked with shaking on. It can be changed only after
    // alerts are turned off.
    EXPECT_FALSE(control<QWidget>(window, "pnlShake").isEnabled());
    EXPECT_FALSE(shake.isChecked());

    control<QRadioButton>(window, "rbAlarmOff").click();
    EXPECT_TRUE(control<QWidget>(window, "pnlShake").isEnabled());
    // Turning alerts off opens the panel but leaves the choice alone, so the key is still
    // unwritten until the button itself is clicked.
    EXPECT_EQ(stored(Settings::UseAction.Key), QStringLiteral("(missing)"));
    EXPECT_FALSE(control<QComboBox>(window, "cbAlarmPopupMode").isEnabled());
    shake.click();
    EXPECT_EQ(stored(Settings::UseAction.Key), QStringLiteral("0"));
    EXPECT_FALSE(Properties().Data.Main.UseAction);

    // Turning alerts on again overrides the choice just made: the off button is released, the
    // panel locks, and "-1" replaces the stored "0" in the file and in memory.
    control<QRadioButton>(window, "rbAlarmOn").click();
    EXPECT_FALSE(shake.isChecked());
    EXPECT_FALSE(control<QWidget>(window, "pnlShake").isEnabled());
    EXPECT_EQ(stored(Settings::UseAction.Key), QStringLiteral("-1"));
    EXPECT_TRUE(Properties().Data.Main.UseAction);
    EXPECT_TRUE(control<QComboBox>(window, "cbAlarmPopupMode").isEnabled());
}

TEST_F(ConfigWindow, FolderWarningsShowOnlyForAFolderThatIsGone)
{
    QTemporaryDir folder;
    TfmConfig& window = openConfig(Idle);
    QLabel& missing = control<QLabel>(window, "lblFolderMissing");
    QLabel& fallback = control<QLabel>(window, "lblFolderFallback");
    window.SetFileSaveFolder(folder.path() + QStringLiteral("/gone"));
    // isHidden reads the label's own flag, so the result does not depend on which tab is showing,
    // as isVisibleTo would.
    EXPECT_FALSE(missing.isHidden());
    EXPECT_FALSE(fallback.isHidden());
    window.SetFileSaveFolder(folder.path());
    EXPECT_TRUE(missing.isHidden());
    EXPECT_TRUE(fallback.isHidden());
}

TEST_F(ConfigWindow, StartWithTheDesktopWritesAndRemovesTheAutostartEntry)
{
    // The desktop looks for autostart entries below XDG_CONFIG_HOME, which the fixture points at
    // its own temporary folder, so the tester's real session is left alone.
    const QString entry = ConfigHome.filePath(QStringLiteral("autostart/qirra.desktop"));
    TfmConfig& window = openConfig(Idle);
    QCheckBox& box = control<QCheckBox>(window, "chkStartOnLogon");
    EXPECT_FALSE(box.isChecked());
    box.click();
    ASSERT_TRUE(QFile::exists(entry));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Exec="));
    EXPECT_EQ(stored(Settings::StartOnLogon.Key), QStringLiteral("-1"));
    closeConfig();

    // The first check box died with its window, so it has to be looked up again. It starts ticked
    // here, and the one click removes the entry.
    QCheckBox& again = control<QCheckBox>(openConfig(Idle), "chkStartOnLogon");
    EXPECT_TRUE(again.isChecked());
    again.click();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(stored(Settings::StartOnLogon.Key), QStringLiteral("0"));
}

TEST_F(ConfigWindow, ClearingDataSignsOutWithBothResetsOnlyAfterYes)
{
    TMainHandler handler(std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY)));
    QList<std::pair<bool, bool>> logouts;
    // The hook only records its two arguments, so nothing is really signed out.
    handler.MainWindowHooks().MessengerLogout = [&logouts](bool data, bool msg) {
        logouts.append({data, msg});
    };
    TfmConfig& window = openConfig(Idle);
    // The presenter answers the question without showing a dialog. No comes first, so the single
    // recorded logout proves that only Yes goes through. Both flags are then true, one for each
    // reset.
    for (const int answer : {int(mrNo), int(mrYes)}) {
        SetDialogPresenter([answer](TfmDialog&) { return answer; });
        control<QPushButton>(window, "btnClearData").click();
    }
    // The presenter outlives the loop, so it is cleared here to keep a fixed answer from reaching
    // dialogs in later tests.
    SetDialogPresenter({});
    ASSERT_EQ(logouts.size(), 1);
    EXPECT_EQ(logouts.first(), std::make_pair(true, true));
}

TEST_F(ConfigWindow, OneWindowAtATimeAndClosingFreesIt)
{
    TfmConfig* first = TfmConfig::ShowConfig(Idle, nullptr);
    EXPECT_EQ(TfmConfig::ShowConfig(Idle, nullptr), first);
    const QPointer<TfmConfig> guard(first);
    first->close();
    // The pointer turns null when the window is deleted. That may happen only once events run
    // after close, so the test waits for it.
    EXPECT_TRUE(WaitUntil([&guard] { return guard.isNull(); }));
    EXPECT_EQ(TfmConfig::Instance(), nullptr);
}

TEST_F(ConfigWindow, FontWindowStoresThePressedSize)
{
    Properties().Data.Main.FontLevel = 7; // out of range: "보통" is pressed
    TfmConfigFont* window = TfmConfigFont::ShowBeside(nullptr);
    EXPECT_EQ(window->LevelButtons().PressedLevel(), 0);
    pressButton(*window->LevelButtons().Button(2));
    SaveTestPicture(*window, QStringLiteral("config-font-window"));
    // OK closes and frees the window, so from there on the checks go through the settings and this
    // guard and leave the raw pointer alone.
    const QPointer<TfmConfigFont> guard(window);
    pressButton(window->OkButton());
    EXPECT_EQ(stored(Settings::FontLevel.Key), QStringLiteral("2"));
    EXPECT_EQ(Properties().Data.Main.FontLevel, 2);
    EXPECT_TRUE(WaitUntil([&guard] { return guard.isNull(); }));
}

TEST_F(ConfigWindow, EveryTabIsPictured)
{
    TfmConfig& window = openConfig(Idle);
    // Going up to TabCount pictures a newly added tab without a change here; the three tabs named
    // below are passed over. The tab number in the picture name keeps one tab from overwriting
    // another.
    for (int tab = 0; tab < TfmConfig::TabCount; ++tab) {
        if (tab == TfmConfig::tabStyle || tab == TfmConfig::tabTemplate || tab == TfmConfig::tabUpdateHistory)
            continue;
        window.SelectTab(tab);
        EXPECT_EQ(window.CurrentTab(), tab);
        EXPECT_FALSE(SaveTestPicture(window, QStringLiteral("config-tab-%1").arg(tab)).isEmpty());
    }
}

// ---- lists against the test server ----

using ConfigLists = SignedInConfigTest;

// demo01 keeps one hidden and one blocked buddy; each goes only when the server agrees.
TEST_F(ConfigLists, HiddenAndBlockedBuddiesAreListedAndLifted)
{
    ASSERT_TRUE(SignIn(QStringLiteral("demo01")));
    TfmConfig& window = openConfig(Idle);
    window.SelectTab(TfmConfig::tabBuddy);
    TConfigUserList& hidden = window.HiddenList();
    ASSERT_TRUE(WaitUntil([&hidden] { return hidden.Loaded(); }));
    EXPECT_EQ(hidden.UserIds(), QStringList{QStringLiteral("yujin_son")});
    // The list on the second page is not requested until that page is opened, so at this point
    // only the hidden list may be loaded.
    EXPECT_FALSE(window.BlockedList().Loaded());
    SaveTestPicture(window, QStringLiteral("config-hidden-list"));

    ClickMouse(*hidden.viewport(), liftButtonOf(hidden, 0));
    // The row goes when the server's answer arrives and not on the click, hence the wait.
    EXPECT_TRUE(WaitUntil([&hidden] { return hidden.topLevelItemCount() == 0; }));

    control<QTabWidget>(window, "pgcBuddy").setCurrentIndex(1);
    TConfigUserList& blocked = window.BlockedList();
    ASSERT_TRUE(WaitUntil([&blocked] { return blocked.Loaded(); }));
    EXPECT_EQ(blocked.UserIds(), QStringList{QStringLiteral("jiyeon_doge")});
    ClickMouse(*blocked.viewport(), liftButtonOf(blocked, 0));
    EXPECT_TRUE(WaitUntil([&blocked] { return blocked.topLevelItemCount() == 0; }));
    closeConfig();

    // The server lists nobody now ("count" 0), so a new window stays empty.
    TfmConfig& again = openConfig(Idle);
    again.SelectTab(TfmConfig::tabBuddy);
    // Waiting for Loaded matters here: a list that has not been answered yet is empty too, and the
    // count below would prove nothing.
    ASSERT_TRUE(WaitUntil([&again] { return again.HiddenList().Loaded(); }));
    EXPECT_EQ(again.HiddenList().topLevelItemCount(), 0);
}

TEST_F(ConfigLists, LiftingTheLastNoteBlockShowsTheEmptyPanel)
{
    ASSERT_TRUE(SignIn(QStringLiteral("demo02")));
    // Sets up the block that the test lifts later.
    Handler.Messenger().SendCommand(PTG_IMS_JJOGJI, PTC_IMS_JJOGJI_BLOCK,
                                    R"({"userId":"demo02","users":"demo03","mode":"1"})");
    QStringList notesBlocked;
    Handler.MainWindowHooks().BlockNotesOf = [&notesBlocked](const QString& users, bool blocked) {
        // Each call is noted as the users plus a sign, so blocking demo03 gives "demo03+" and
        // lifting the block gives "demo03-".
        notesBlocked.append(users + (blocked ? QStringLiteral("+") : QStringLiteral("-")));
    };
    // The block has to be confirmed before the window opens, or the list could be filled without
    // demo03.
    ASSERT_TRUE(
        WaitUntil([&notesBlocked] { return notesBlocked == QStringList{QStringLiteral("demo03+")}; }));

    TfmConfig& window = openConfig(Idle);
    window.SelectTab(TfmConfig::tabMsgBlock);
    TConfigUserList& list = window.MsgBlockList();
    ASSERT_TRUE(WaitUntil([&list] { return list.topLevelItemCount() == 1; }));
    QLabel& empty = control<QLabel>(window, "pnlMsgBlockEmpty");
    EXPECT_FALSE(empty.isVisibleTo(&window));
    SaveTestPicture(window, QStringLiteral("config-note-block-list"));

    ClickMouse(*list.viewport(), liftButtonOf(list, 0));
    ASSERT_TRUE(WaitUntil([&list] { return list.topLevelItemCount() == 0; }));
    // isVisibleTo also takes the panel's parents into account, so this holds only while the note
    // block tab is selected.
    EXPECT_TRUE(empty.isVisibleTo(&window));
    EXPECT_EQ(notesBlocked.last(), QStringLiteral("demo03-"));
}
