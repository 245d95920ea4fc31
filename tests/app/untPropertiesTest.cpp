/*
 * Checks how settings are stored in one main INI file and one file per user, and how they are
 * loaded into the Data record. Each fixture test starts with an empty data root, writes raw text
 * or typed values through the store, and reads them back the other way. SetUserID() decides which
 * per-user file is in use, so it has to come before per-user writes and LoadUserData(). Defaults
 * arise in two places, the record's Init() and the reading of absent keys, and the tests keep
 * these apart.
 */
#include "untProperties.h"
#include "DataRootGuard.h"
#include "untVqLogger.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Gives each test a data root of its own. Root is declared before Store, so the root is in place
// when the store's constructor looks for its files and is still there when the store is destroyed.
class ProgramProperties : public testing::Test
{
protected:
    QString udata() const { return Root.Path() + "/udata/"; }

    DataRootGuard Root;
    TProperties Store;
};

// The folder name for the ID demo01, 32 upper-case hex digits. The first test ties it to
// UserFolderName(), and later ones build paths from it.
constexpr char Demo01Folder[] = "EB3D8475A5B6C632EBEC7F764699957B";

} // namespace

TEST(UserFolder, IsTheUpperCaseMd5OfTheIdsUtf8Bytes)
{
    const struct
    {
        const char* id;
        const char* folder;
    } cases[] = {
        {"demo01", Demo01Folder},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"}, // RFC 1321's test suite
        {"키라", "9ED6EF72047B84AB493945DB603FF20D"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserFolderName(QString::fromUtf8(c.id)), QString::fromLatin1(c.folder)) << c.id;
}

TEST(FlagText, ReadsNumbersAndTheWordsTrueAndFalse)
{
    // Default means that the text says nothing usable and the caller's default comes back.
    enum TExpect
    {
        On,
        Off,
        Default
    };
    // Any whole number but zero is on, so 5 counts like 1 and -1. Outer spaces are ignored, while
    // 1.5, x1 and words other than true and false are unreadable.
    const struct
    {
        const char* text;
        TExpect expect;
    } cases[] = {
        {"-1", On},       {"1", On},       {"5", On},        {"True", On},    {"true", On},
        {"TRUE", On},     {"0", Off},      {"False", Off},   {"false", Off},  {"", Default},
        {"yes", Default}, {"x1", Default}, {"1.5", Default}, {"on", Default}, {" -1 ", On},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // Both defaults are tried because one alone can hide a mistake: "yes" must give false with
        // false and true with true, while "0" must give false with both.
        for (const bool defaultValue : {false, true}) {
            const bool expected = c.expect == On || (c.expect == Default && defaultValue);
            EXPECT_EQ(FlagFromText(text, defaultValue), expected)
                << '"' << c.text << "\" default " << defaultValue;
        }
    }
}

TEST_F(ProgramProperties, FreshInstallationGivesEveryDefault)
{
    // The constructor alone has made the folder; nothing has been written yet.
    EXPECT_TRUE(QFileInfo(udata()).isDir());
    EXPECT_EQ(Store.MainConfig().ConfigFile(), udata() + "config.ini");
    // Before sign-in the per-user store has no file behind it.
    EXPECT_TRUE(Store.UserConfig().ConfigFile().isEmpty());
    Store.SetUserID("demo01");

    // Nothing is stored in either file, so each value read here is the default carried by the
    // setting itself.
    const struct
    {
        TFlagSetting setting;
        bool expected;
    } flags[] = {
        {Settings::AutoLogin, false},
        {Settings::StartOnLogon, true},
        {Settings::StartLockMode, false},
        {Settings::AutoLock, false},
        {Settings::UseAlarm, true},
        {Settings::UseAction, true},
        {Settings::GrpUseMsg, true},
        {Settings::StartAutoOpenChatRoom, true},
        {Settings::AutoRecvFile, false},
        {Settings::SaveSendMsg, false},
        {Settings::SaveRecvMsg, false},
        {Settings::LogoutDeleteMsg, false},
        {Settings::LogoutDeleteMsgCheck, false},
        {Settings::UseMsgAni, false},
        {Settings::UseMsgIcon, true},
        {Settings::UseMsgSound, true},
        {Settings::UseMsgAlert, true},
    };
    for (const auto& c : flags)
        EXPECT_EQ(Store.Read(c.setting), c.expected) << c.setting.Key.Section << "/" << c.setting.Key.Name;

    const struct
    {
        TIntSetting setting;
        qint32 expected;
    } numbers[] = {
        {Settings::FontLevel, 0},     {Settings::Version, -1},       {Settings::AutoLockInterval, 180000},
        {Settings::AutoLockIndex, 2}, {Settings::AlarmPopupMode, 3}, {Settings::AlarmPopupMsg, 3},
        {Settings::GrpMsgTime, 30},   {Settings::GrpMsgPosition, 9}, {Settings::AddrListMode, 0},
        {Settings::ChatListMode, 1},
    };
    for (const auto& c : numbers)
        EXPECT_EQ(Store.Read(c.setting), c.expected) << c.setting.Key.Section << "/" << c.setting.Key.Name;

    const struct
    {
        TTextSetting setting;
        const char* expected;
    } texts[] = {
        {Settings::UserId, ""},
        {Settings::Position, ""},
        {Settings::DefChatMode, ""},
        {Settings::FileSaveFolder, ""},
        {Settings::AdvrtsPopupId, ""},
        {Settings::UseSns, "0"},
        {Settings::NoteHeader, ""},
        {Settings::NoteFooter, ""},
        {Settings::NoteBodyFont.FontColor, "#000000"},
        {Settings::LogLevel, "error"},
    };
    for (const auto& c : texts)
        EXPECT_EQ(Store.Read(c.setting), QString::fromUtf8(c.expected)) << c.setting.Key.Name;

    // These keys carry no default of their own: absent simply reads as off.
    for (const TSettingKey& key :
         {Settings::TileMode, Settings::IgnoreCrtfc, Settings::UseSign, Settings::NoteFooterFont.FontBold})
        EXPECT_FALSE(Store.ReadExactFlag(key)) << key.Name;
    EXPECT_TRUE(Store.ReadSecret(Settings::UserPassword).isEmpty());
    EXPECT_TRUE(Store.ReadSecret(Settings::LockPassword).isEmpty());
}

TEST_F(ProgramProperties, LoadsTheRecordWithTheFileDefaults)
{
    // The record's initial values differ from the files' defaults in places.
    Store.Data.Main.AlarmPopupMode = 9;
    Store.Data.Msg.UseMsgAni = false;
    Store.Data.Init();
    EXPECT_EQ(Store.Data.Main.AlarmPopupMode, 2);
    EXPECT_FALSE(Store.Data.Main.UseAction);
    EXPECT_EQ(Store.Data.Main.ChatListMode, tclmType);
    EXPECT_TRUE(Store.Data.Msg.UseMsgAni);
    EXPECT_TRUE(Store.Data.Main.SoundCheck);

    Store.LoadMainData();
    // Loading isn't a pure read: with no version stored, it writes the current one into the main
    // file.
    EXPECT_EQ(Store.GetValue("CONFIG", "VERSION"), "151");
    Store.SetUserID("demo01");
    Store.LoadUserData();

    // A reference into the store, not a copy, so it shows what the two load calls have put there.
    const TPropertyMain& main = Store.Data.Main;
    EXPECT_TRUE(main.StartOnLogon);
    EXPECT_EQ(main.FontLevel, 0);
    EXPECT_FALSE(main.StartLockMode);
    EXPECT_FALSE(main.AutoLock);
    EXPECT_EQ(main.AddressListMode, 0);
    EXPECT_TRUE(main.UseAlarm);
    EXPECT_TRUE(main.UseAction);
    EXPECT_EQ(main.AlarmPopupMode, 3);
    EXPECT_EQ(main.AlarmPopupMsg, 3);
    EXPECT_TRUE(main.GrpMsgUseYn);
    EXPECT_EQ(main.GrpMsgTime, 30);
    EXPECT_EQ(main.GrpMsgPosition, 9);
    // Init() had set tclmType; the file default of 1 stands for tclmTime.
    EXPECT_EQ(main.ChatListMode, tclmTime);
    EXPECT_EQ(main.DefaultChatMode, cmJJogJi);
    const TPropertyMsg& msg = Store.Data.Msg;
    EXPECT_FALSE(msg.NotSaveSendMsg);
    EXPECT_FALSE(msg.NotSaveRecvMsg);
    EXPECT_FALSE(msg.LogoutDeleteMsg);
    EXPECT_FALSE(msg.LogoutDeleteMsgNotCheck);
    // Init() had turned this on, so the load must write the field even though the key is absent.
    EXPECT_FALSE(msg.UseMsgAni);
    EXPECT_TRUE(msg.UseMsgIcon);
    EXPECT_TRUE(msg.UseMsgSound);
    EXPECT_TRUE(msg.UseMsgAlert);
}

TEST_F(ProgramProperties, LoadsStoredFlagsInEveryWrittenForm)
{
    Store.SetUserID("demo01");
    // Section and key are written in another case than the setting's own, yet the load finds them.
    Store.SetUserValue("config", "useALARM", "0");
    Store.SetUserValue("CONFIG", "AutoLock", "-1");
    Store.SetUserValue("CONFIG", "UseAction", "False");
    Store.SetUserValue("CONFIG", "GrpUseMsg", "yes");
    // The key says Save and the field NotSave, but the value is carried over unchanged: "1" here
    // gives true in NotSaveSendMsg.
    Store.SetUserValue("JJOGJI", "SaveSendMsg", "1");
    Store.SetUserValue("JJOGJI", "UseMsgAni", "true");
    Store.SetUserValue("JJOGJI", "UseMsgIcon", "");
    Store.SetUserValue("CONFIG", "ChatListMode", "2");
    // For a number, empty text counts as unreadable like the "x" below, so the defaults 30 and 3
    // stay.
    Store.SetUserValue("CONFIG", "GrpMsgTime", "");
    Store.SetUserValue("CONFIG", "AlarmPopupMode", "x");
    Store.LoadUserData();

    EXPECT_FALSE(Store.Data.Main.UseAlarm);
    EXPECT_TRUE(Store.Data.Main.AutoLock);
    EXPECT_FALSE(Store.Data.Main.UseAction);
    EXPECT_TRUE(Store.Data.Main.GrpMsgUseYn); // garbage keeps the default
    EXPECT_TRUE(Store.Data.Msg.NotSaveSendMsg);
    EXPECT_TRUE(Store.Data.Msg.UseMsgAni);
    EXPECT_TRUE(Store.Data.Msg.UseMsgIcon); // empty keeps the default
    EXPECT_EQ(Store.Data.Main.ChatListMode, tclmNew);
    EXPECT_EQ(Store.Data.Main.GrpMsgTime, 30);
    EXPECT_EQ(Store.Data.Main.AlarmPopupMode, 3);
}

TEST_F(ProgramProperties, WritesFlagsInTheirTwoForms)
{
    Store.WriteFlag(Settings::AutoLogin.Key, true);
    // On is stored as -1 in this form and as 1 in the exact form. The two aren't interchangeable:
    // a flag written with WriteFlag() reads as off through ReadExactFlag().
    EXPECT_EQ(Store.GetValue("ACCOUNT", "AUTOLOGIN"), "-1");
    Store.WriteFlag(Settings::AutoLogin.Key, false);
    EXPECT_EQ(Store.GetValue("ACCOUNT", "AUTOLOGIN"), "0");
    Store.WriteExactFlag(Settings::TileMode, true);
    EXPECT_EQ(Store.GetValue("CONFIG", "TileMode"), "1");
    EXPECT_TRUE(Store.ReadExactFlag(Settings::TileMode));

    // Flags read as exactly "1" take no other form of on.
    for (const char* text : {"-1", "True", "2", "", "0"}) {
        Store.SetValue("CONFIG", "TileMode", QString::fromUtf8(text));
        EXPECT_FALSE(Store.ReadExactFlag(Settings::TileMode)) << text;
    }
}

TEST_F(ProgramProperties, EmptyValueIsAValueNotAMissingKey)
{
    const TIniConfig& main = Store.MainConfig();
    main.SetValue("ACCOUNT", "USERID", "");
    // The default is used only when the key or its section is absent. A stored empty text comes
    // back as it is.
    EXPECT_EQ(main.GetValue("ACCOUNT", "USERID", "<default>"), "");
    EXPECT_EQ(main.GetValue("ACCOUNT", "Missing", "<default>"), "<default>");
    EXPECT_EQ(main.GetValue("NoSection", "USERID", "<default>"), "<default>");
    EXPECT_EQ(Store.ReadText(Settings::UserId.Key, "<default>"), "");

    main.SetValue("CONFIG", "FONTLEVEL", "");
    // Numbers differ from text here: the key exists, but an empty value holds no number, so the
    // default of 7 is returned.
    EXPECT_EQ(main.GetValueInt("CONFIG", "FONTLEVEL", 7), 7);
    main.SetValueInt("CONFIG", "FONTLEVEL", 2);
    EXPECT_EQ(main.GetValueInt("config", "fontlevel", 7), 2);
    // Without a default to give, an absent key reads as empty, so this call can't tell the two
    // apart.
    EXPECT_EQ(Store.GetValue("CONFIG", "Missing"), "");
}

TEST_F(ProgramProperties, RaisesOnlyAnOlderOrUnreadableVersion)
{
    const struct
    {
        // Compared as a number with 151: 150 and -5 are lower and get raised, 152 is higher and
        // stays. Text that is no number is treated like an absent key.
        const char* stored; // nullptr: no key
        const char* expected;
    } cases[] = {
        {nullptr, "151"}, {"150", "151"}, {"-5", "151"},  {"abc", "151"},
        {"", "151"},      {"151", "151"}, {"152", "152"},
    };
    for (const auto& c : cases) {
        // Removes what the case before left behind; otherwise the nullptr case would still find a
        // version.
        Store.MainConfig().EraseSection("CONFIG");
        if (c.stored)
            Store.SetValue("config", "version", QString::fromUtf8(c.stored));
        Store.LoadMainData();
        EXPECT_EQ(Store.GetValue("CONFIG", "VERSION"), QString::fromUtf8(c.expected))
            << (c.stored ? c.stored : "(missing)");
    }
}

TEST_F(ProgramProperties, LoadingTheMainFileSetsTheLogLevel)
{
    // The logger is shared by the whole process, so its level is saved here and put back at the
    // end for the tests that follow.
    const TEventTypes oldLevel = Logger().LogLevel();
    // The order counts. The missing key comes after "trace" and the unknown word after "5", so a
    // load that merely left the level alone would show 15 or 5 instead of LogErrorsOnly.
    const struct
    {
        const char* stored; // nullptr: no key
        TEventTypes expected;
    } cases[] = {{"trace", 15}, {nullptr, LogErrorsOnly}, {"Info", 12}, {"5", 5}, {"loud", LogErrorsOnly}};
    for (const auto& c : cases) {
        Store.MainConfig().EraseSection("LOG");
        if (c.stored)
            Store.SetValue("log", "level", QString::fromUtf8(c.stored));
        Store.LoadMainData();
        EXPECT_EQ(Logger().LogLevel(), c.expected) << (c.stored ? c.stored : "(missing)");
    }
    Logger().SetLogLevel(oldLevel);
}

TEST_F(ProgramProperties, DefChatModeSelectsChatOnlyForTheExactWord)
{
    Store.SetUserID("demo01");
    // Unlike section and key names, this value is compared with its case. Anything but the exact
    // word selects cmJJogJi, with no error.
    const struct
    {
        const char* stored;
        TDefaultChatMode expected;
    } cases[] = {
        {"cmChat", cmChat},     {"cmchat", cmJJogJi}, {"CMCHAT", cmJJogJi},
        {"cmJJogJi", cmJJogJi}, {"", cmJJogJi},
    };
    for (const auto& c : cases) {
        Store.SetUserValue("CONFIG", "DefChatMode", QString::fromUtf8(c.stored));
        Store.LoadUserData();
        EXPECT_EQ(Store.Data.Main.DefaultChatMode, c.expected) << c.stored;
    }
}

TEST_F(ProgramProperties, KeepsPasswordsEnciphered)
{
    Store.SetUserID("demo01");
    // The outer spaces belong to the password and must survive the round trip, unlike those around
    // a flag.
    Store.WriteSecret(Settings::LockPassword, " 1234 ");
    const QString stored = Store.GetUserValue("CONFIG", "LOCKPASSWORD");
    EXPECT_FALSE(stored.contains("1234"));
    // The six characters fit into one 16-byte block once padded. Base64 turns each three bytes
    // into four characters, so 16 bytes need six groups, or 24 characters.
    EXPECT_EQ(stored.size(), 24); // one AES block in Base64
    EXPECT_EQ(Store.ReadSecret(Settings::LockPassword), " 1234 ");

    Store.WriteSecret(Settings::UserPassword, "secret");
    EXPECT_NE(Store.GetValue("ACCOUNT", "USERPASSWORD"), "secret");
    // This password lies in the main file and the lock password in the user's, yet
    // DecryptKeptPassword() reads the raw stored text just as ReadSecret() does.
    EXPECT_EQ(DecryptKeptPassword(Store.GetValue("ACCOUNT", "USERPASSWORD")), "secret");
    Store.WriteSecret(Settings::UserPassword, "");
    // An empty password is stored as empty text, not as an enciphered block, so the file itself
    // shows that none is kept.
    EXPECT_EQ(Store.GetValue("ACCOUNT", "USERPASSWORD"), "");
}

TEST_F(ProgramProperties, StartsLockedOnlyWithAKeptLockPassword)
{
    Store.SetUserID("demo01");
    // Lock mode is on with no password to unlock it. The load then turns it off in the record and
    // also writes "0" back to the file.
    Store.SetUserValue("CONFIG", "StartLockMode", "-1");
    Store.LoadUserData();
    EXPECT_FALSE(Store.Data.Main.StartLockMode);
    EXPECT_EQ(Store.GetUserValue("CONFIG", "StartLockMode"), "0");

    // Has to be set again, because the load above overwrote it. With a password kept, the same
    // value is accepted and left as it is.
    Store.SetUserValue("CONFIG", "StartLockMode", "-1");
    Store.WriteSecret(Settings::LockPassword, "1234");
    Store.LoadUserData();
    EXPECT_TRUE(Store.Data.Main.StartLockMode);
    EXPECT_EQ(Store.GetUserValue("CONFIG", "StartLockMode"), "-1");
}

TEST_F(ProgramProperties, SignInSwitchesThePerUserFile)
{
    Store.SetUserID("demo01");
    const QString demo01File = udata() + Demo01Folder + "/config.ini";
    EXPECT_EQ(Store.UserConfig().ConfigFile(), demo01File);
    EXPECT_TRUE(QFileInfo(udata() + Demo01Folder).isDir()); // made before anything is written
    Store.SetUserValue("CONFIG", "AddrListMode", "2");
    // Goes to the main file, which doesn't change with the signed-in user.
    Store.WriteText(Settings::UserId.Key, "demo01");

    Store.SetUserID("demo02");
    EXPECT_EQ(Store.UserID(), "demo02");
    EXPECT_EQ(Store.UserConfig().ConfigFile(), udata() + UserFolderName("demo02") + "/config.ini");
    // The 2 stored for demo01 must not show through for another user, who gets the default.
    EXPECT_EQ(Store.Read(Settings::AddrListMode), 0);
    Store.SetUserValue("CONFIG", "AddrListMode", "1");
    EXPECT_EQ(Store.Read(Settings::UserId), "demo01"); // the main file keeps the last sign-in

    Store.SetUserID("demo01");
    // The 1 written meanwhile for demo02 went to that user's file, so demo01 still has 2. Setting
    // the same ID once more below keeps the same file.
    EXPECT_EQ(Store.Read(Settings::AddrListMode), 2);
    Store.SetUserID("demo01");
    EXPECT_EQ(Store.UserConfig().ConfigFile(), demo01File);
}

TEST_F(ProgramProperties, SignedOutHasNoPerUserFile)
{
    Store.SetUserID("demo01");
    Store.SetUserValue("CONFIG", "UseAlarm", "0");
    // An empty ID signs out and detaches the per-user file.
    Store.SetUserID(QString());

    EXPECT_TRUE(Store.UserConfig().ConfigFile().isEmpty());
    // The stored "0" is out of reach now, so the setting's default of true applies.
    EXPECT_TRUE(Store.Read(Settings::UseAlarm));
    // With no file behind the store, this write and the two calls after it have no lasting effect
    // and raise no error.
    Store.SetUserValue("CONFIG", "UseAlarm", "0");
    Store.UserConfig().EraseSection("GROUP");
    Store.WriteSecret(Settings::LockPassword, "1234");
    // Only demo01's folder may be here. A config.ini beside it would mean that a per-user write
    // had slipped into the main file, as this test writes nothing there itself.
    EXPECT_EQ(QDir(udata()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({QString::fromLatin1(Demo01Folder)}));

    Store.SetUserID("demo01");
    // Signing in again brings back the value from before the sign-out, so the file was detached
    // and not cleared.
    EXPECT_FALSE(Store.Read(Settings::UseAlarm));
}

TEST_F(ProgramProperties, ListSectionsAreRewrittenWhole)
{
    Store.SetUserID("demo01");
    const TIniConfig& user = Store.UserConfig();
    user.SetValue(Settings::AutoOpenRoomSection, "0", "room-a");
    user.SetValue(Settings::AutoOpenRoomSection, "1", "room-b");
    user.SetValue(Settings::RoomAnchorSection, "room-a", "20240101120000000");
    user.SetValue(Settings::RoomAnchorSection, "room-b", "20240101120000001");
    // Entries come back as key=value in the order they were written, and the section is found in
    // lower case too.
    EXPECT_EQ(user.ReadSectionValues("auto_open_room"), QStringList({"0=room-a", "1=room-b"}));

    // A list is cleared before it is written anew. Writing a single room over these two would
    // replace only key 0 and leave "1=room-b" behind.
    user.EraseSection(Settings::AutoOpenRoomSection);
    // Removes one entry and keeps its neighbour. The key matches regardless of case, although it
    // is a room's ID here and not a fixed name.
    user.DeleteKey(Settings::RoomAnchorSection, "ROOM-A");
    EXPECT_TRUE(user.ReadSectionValues(Settings::AutoOpenRoomSection).isEmpty());
    EXPECT_EQ(user.ReadSectionValues(Settings::RoomAnchorSection), QStringList({"room-b=20240101120000001"}));
}
