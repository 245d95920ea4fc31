#pragma once

#include "untIniFile.h"
#include "untSettingDefaults.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// Room list order; stored as its number, so the type holds any number a file gives.
enum TChatListMode : qint32
{
    tclmType,
    tclmTime,
    tclmNew
};
// What a double click on a buddy opens.
enum TDefaultChatMode : qint32
{
    cmJJogJi,
    cmChat
};

struct TPropertyMain
{
    qint32 ScreenMode = 0;
    qint32 ScreenOldMode = 0;
    qint32 SubScreenMode = 0;
    bool SoundCheck = true;
    bool StartLockMode = false;
    bool StartOnLogon = true;
    bool AutoLock = false;
    bool UseAlarm = true;
    bool UseAction = false;
    qint32 AlarmPopupMode = 2;
    qint32 AlarmPopupMsg = 2;
    bool IsLoginning = false;
    qint32 NewVersion = 0;
    qint32 AddressListMode = 0;
    TChatListMode ChatListMode = tclmType;
    qint32 FontLevel = 0;
    bool StayOnTop = false;
    bool GrpMsgUseYn = false;
    qint32 GrpMsgTime = 0;
    qint32 GrpMsgPosition = 0;
    TDefaultChatMode DefaultChatMode = cmJJogJi;
    // The server's "disp_userid": buddy rows show the user id too.
    bool DisplayUserId = false;

    void Init() { *this = TPropertyMain(); }
};

struct TPropertyChat
{
    void Init() {}
};

struct TPropertyMsg
{
    bool NotSaveSendMsg = false;
    bool NotSaveRecvMsg = false;
    bool LogoutDeleteMsg = false;
    bool LogoutDeleteMsgNotCheck = false;
    bool UseMsgAni = true;
    bool UseMsgIcon = true;
    bool UseMsgSound = true;
    bool UseMsgAlert = true;

    void Init() { *this = TPropertyMsg(); }
};

// The settings the program consults often. The initial values hold until the
// main window loads the files, whose defaults differ for some fields.
struct TPropertyTypes
{
    TPropertyMain Main;
    TPropertyChat Chat;
    TPropertyMsg Msg;

    void Init()
    {
        Main.Init();
        Chat.Init();
        Msg.Init();
    }
};

enum class TSettingsFile
{
    Main,
    User
};

struct TSettingKey
{
    TSettingsFile File;
    const char* Section;
    const char* Name;
};

// A key with the default its readers use.
template <typename T> struct TSetting
{
    TSettingKey Key;
    T Default;
};

using TTextSetting = TSetting<const char*>;
using TIntSetting = TSetting<qint32>;
using TFlagSetting = TSetting<bool>;

// Every key of both files. Bare keys have no default of their own: they are
// flags read as exactly "1", kept passwords, or the caller supplies the default.
namespace Settings {

constexpr TSettingsFile Main = TSettingsFile::Main;
constexpr TSettingsFile User = TSettingsFile::User;

inline constexpr TTextSetting UserId{{Main, "ACCOUNT", "USERID"}, ""};
inline constexpr TSettingKey UserPassword{Main, "ACCOUNT", "USERPASSWORD"};
inline constexpr TFlagSetting AutoLogin{{Main, "ACCOUNT", "AUTOLOGIN"}, false};
inline constexpr TFlagSetting StartOnLogon{{Main, "CONFIG", "StartOnLogon"}, true};
inline constexpr TIntSetting FontLevel{{Main, "CONFIG", "FONTLEVEL"}, 0};
inline constexpr TIntSetting Version{{Main, "CONFIG", "VERSION"}, -1};
// "left,top,width,height"; empty means the default placement.
inline constexpr TTextSetting Position{{Main, "CONFIG", "Position"}, ""};
inline constexpr TSettingKey TileMode{Main, "CONFIG", "TileMode"};
inline constexpr TSettingKey TileLeftWidth{Main, "CONFIG", "TileLeftWidth"};
// Qirra's log level, handed to the core as well: "error", "info", "debug",
// "trace" or a mask (LogLevelFromText).
inline constexpr TTextSetting LogLevel{{Main, "LOG", "Level"}, "error"};

inline constexpr TSettingKey LockPassword{User, "CONFIG", "LOCKPASSWORD"};
inline constexpr TFlagSetting StartLockMode{{User, "CONFIG", "StartLockMode"}, false};
inline constexpr TFlagSetting AutoLock{{User, "CONFIG", "AutoLock"}, false};
inline constexpr TIntSetting AutoLockInterval{{User, "CONFIG", "AutoLockInterval"}, 180000};
inline constexpr TIntSetting AutoLockIndex{{User, "CONFIG", "AutoLockIndex"}, 2};
inline constexpr TFlagSetting UseAlarm{{User, "CONFIG", "UseAlarm"}, true};
inline constexpr TFlagSetting UseAction{{User, "CONFIG", "UseAction"}, true};
inline constexpr TIntSetting AlarmPopupMode{{User, "CONFIG", "AlarmPopupMode"}, 3};
inline constexpr TIntSetting AlarmPopupMsg{{User, "CONFIG", "AlarmPopupMsg"}, 3};
inline constexpr TFlagSetting GrpUseMsg{{User, "CONFIG", "GrpUseMsg"}, true};
inline constexpr TIntSetting GrpMsgTime{{User, "CONFIG", "GrpMsgTime"}, 30};
inline constexpr TSettingKey GrpMsgTimeIndex{User, "CONFIG", "GrpMsgTimeIndex"};
inline constexpr TIntSetting GrpMsgPosition{{User, "CONFIG", "GrpMsgPosition"}, 9};
inline constexpr TIntSetting AddrListMode{{User, "CONFIG", "AddrListMode"}, 0};
inline constexpr TIntSetting ChatListMode{{User, "CONFIG", "ChatListMode"}, tclmTime};
inline constexpr TTextSetting DefChatMode{{User, "CONFIG", "DefChatMode"}, ""};
inline constexpr TFlagSetting StartAutoOpenChatRoom{{User, "CONFIG", "StartAutoOpenChatRoom"}, true};
inline constexpr TFlagSetting AutoRecvFile{{User, "CONFIG", "AutoRecvFile"}, false};
// Empty: the settings window shows the Downloads folder.
inline constexpr TTextSetting FileSaveFolder{{User, "CONFIG", "FileSaveFolder"}, ""};
inline constexpr TSettingKey IgnoreCrtfc{User, "CONFIG", "IgnoreCrtfc"};
inline constexpr TSettingKey CheckEmailAuth{User, "CONFIG", "CHECK_EMAIL_AUTH"};
inline constexpr TTextSetting AdvrtsPopupId{{User, "CONFIG", "AdvrtsPopupId"}, ""};

// Usage analytics: the measurement id and api secret default to empty (nothing
// is sent); the host takes the fixed path "/mp/collect".
inline constexpr TTextSetting AnalyticsMeasurementId{{Main, "ANALYTICS", "MeasurementId"},
                                                     AnalyticsMeasurementIdDefault};
inline constexpr TTextSetting AnalyticsApiSecret{{Main, "ANALYTICS", "ApiSecret"}, AnalyticsApiSecretDefault};
inline constexpr TTextSetting AnalyticsHost{{Main, "ANALYTICS", "Host"}, "https://www.google-analytics.com"};
// Link previews: the video site whose pages are read with the larger cap, and
// the in-app-browser link prefix of the search app whose pages lead on to the
// real page ("...?url=" then the percent-encoded address and "&").
inline constexpr TTextSetting PreviewUncappedSite{{Main, "PREVIEW", "UncappedSite"}, "youtube.com"};
inline constexpr TTextSetting PreviewInAppBrowserPrefix{{Main, "PREVIEW", "InAppBrowserPrefix"},
                                                        "naversearchapp://inappbrowser?url="};
// Lets previews reach loopback and private addresses: for tests against the
// loopback test server only, never on by default.
inline constexpr TFlagSetting PreviewAllowLocalAddress{{Main, "PREVIEW", "AllowLocalAddress"}, false};
// Password of the chat and note stores: 16 printable ASCII characters. Stores
// already written open only with the password they were written under.
inline constexpr TTextSetting StorePassword{{Main, "STORE", "Password"}, StorePasswordDefault};
// Key of the detached signatures over update packages and plug-in files; Updater reads the same key.
inline constexpr TTextSetting UpdatePublicKey{{Main, "UPDATE", "PublicKey"}, PackagePublicKeyDefault};

// Outside-account sign-in, one section per provider: the hosts of its authorization
// page, token point and user API ("https://host[:port]", no path) and our client id
// and secret there. No host is built in: a deployment sets them.
struct TSnsProviderKeys
{
    TTextSetting AuthHost;
    TTextSetting TokenHost;
    TTextSetting ApiHost;
    TTextSetting ClientId;
    TTextSetting ClientSecret;
};

constexpr TSnsProviderKeys SnsProviderKeys(const char* section, const char* clientId,
                                           const char* clientSecret)
{
    return {{{Main, section, "AuthHost"}, ""},
            {{Main, section, "TokenHost"}, ""},
            {{Main, section, "ApiHost"}, ""},
            {{Main, section, "ClientId"}, clientId},
            {{Main, section, "ClientSecret"}, clientSecret}};
}

inline constexpr TSnsProviderKeys SnsNaver =
    SnsProviderKeys("SNS_NAVER", SnsNaverClientIdDefault, SnsNaverClientSecretDefault);
inline constexpr TSnsProviderKeys SnsKakao = SnsProviderKeys("SNS_KAKAO", SnsKakaoClientIdDefault, "");
inline constexpr TSnsProviderKeys SnsGoogle =
    SnsProviderKeys("SNS_GOOGLE", SnsGoogleClientIdDefault, SnsGoogleClientSecretDefault);
inline constexpr TSnsProviderKeys SnsFacebook =
    SnsProviderKeys("SNS_FACEBOOK", SnsFacebookClientIdDefault, SnsFacebookClientSecretDefault);
inline constexpr TSnsProviderKeys SnsApple = SnsProviderKeys("SNS_APPLE", SnsAppleClientIdDefault, "");

// SaveSendMsg and SaveRecvMsg on mean the notes are NOT kept.
inline constexpr TFlagSetting SaveSendMsg{{User, "JJOGJI", "SaveSendMsg"}, false};
inline constexpr TFlagSetting SaveRecvMsg{{User, "JJOGJI", "SaveRecvMsg"}, false};
inline constexpr TFlagSetting LogoutDeleteMsg{{User, "JJOGJI", "LogoutDeleteMsg"}, false};
inline constexpr TFlagSetting LogoutDeleteMsgCheck{{User, "JJOGJI", "LogoutDeleteMsgCheck"}, false};
inline constexpr TFlagSetting UseMsgAni{{User, "JJOGJI", "UseMsgAni"}, false};
inline constexpr TFlagSetting UseMsgIcon{{User, "JJOGJI", "UseMsgIcon"}, true};
inline constexpr TFlagSetting UseMsgSound{{User, "JJOGJI", "UseMsgSound"}, true};
inline constexpr TFlagSetting UseMsgAlert{{User, "JJOGJI", "UseMsgAlert"}, true};
inline constexpr TSettingKey UseSign{User, "JJOGJI", "USE_SIGN"};
inline constexpr TTextSetting UseSns{{User, "JJOGJI", "USE_SNS"}, "0"};

// The note composer's fonts. Bold, italic and underline are read as exactly "1";
// the font name and size default to the composer's own.
struct TNoteFontKeys
{
    TSettingKey FontName;
    TSettingKey FontSize;
    TTextSetting FontColor;
    TSettingKey FontBold;
    TSettingKey FontItalic;
    TSettingKey FontUnderLine;
};

constexpr TNoteFontKeys NoteFontKeys(const char* section)
{
    return {
        {User, section, "FontName"}, {User, section, "FontSize"},   {{User, section, "FontColor"}, "#000000"},
        {User, section, "FontBold"}, {User, section, "FontItalic"}, {User, section, "FontUnderLine"}};
}

inline constexpr TNoteFontKeys NoteBodyFont = NoteFontKeys("JJOGJI");
inline constexpr TNoteFontKeys NoteHeaderFont = NoteFontKeys("JJOGJI_HEADER");
inline constexpr TNoteFontKeys NoteFooterFont = NoteFontKeys("JJOGJI_FOOTER");
// Line breaks are stored as a backslash and "n".
inline constexpr TTextSetting NoteHeader{{User, "JJOGJI_HEADER", "Header"}, ""};
inline constexpr TTextSetting NoteFooter{{User, "JJOGJI_FOOTER", "Footer"}, ""};

// Per-user sections that hold lists. GROUP ("<row tag>:<group id>" = "1" expanded)
// and AUTO_OPEN_ROOM ("0", "1", ... = room id) are erased and rewritten whole;
// ROOM_ANCHOR (room id = pin time) changes one key at a time.
inline constexpr char GroupSection[] = "GROUP";
inline constexpr char AutoOpenRoomSection[] = "AUTO_OPEN_ROOM";
inline constexpr char RoomAnchorSection[] = "ROOM_ANCHOR";

// A stored build number below this is raised to it at start.
inline constexpr qint32 MinimumVersion = 151;

} // namespace Settings

// A number (non-zero is on) or the word True or False in any case; any other
// text, an empty one included, gives the default.
bool FlagFromText(QStringView text, bool defaultValue);

// The folder below udata that holds a user's files: the MD5 digest of the id's
// UTF-8 bytes as 32 upper-case hexadecimal digits.
QString UserFolderName(const QString& userId);

// Kept passwords are stored as the AES string cipher's text under the
// kept-password key; empty stays empty.
QString KeptPasswordKey();
QString EncryptKeptPassword(const QString& password);
QString DecryptKeptPassword(const QString& stored);

// The store password as the database layer takes it: "aes-ecb-128:" followed
// by the setting, or by its default when the setting is no 16 printable ASCII characters.
QString StorePassphrase();

// One settings file. Every access reads or rewrites the file; write errors are
// dropped, and the program goes on with its value in memory.
class TIniConfig
{
public:
    const QString& ConfigFile() const { return FIni.FileName(); }
    // Creates the folder that will hold the file.
    void SetConfigFile(const QString& fileName);

    // The default only when the file or the key is missing: an empty value is a value.
    QString GetValue(const QString& section, const QString& key, const QString& defaultValue) const;
    // Text that is no decimal integer, an empty one included, gives the default.
    qint32 GetValueInt(const QString& section, const QString& key, qint32 defaultValue) const;
    void SetValue(const QString& section, const QString& key, const QString& value) const;
    void SetValueInt(const QString& section, const QString& key, qint32 value) const;

    // "name=value" lines in file order.
    QStringList ReadSectionValues(const QString& section) const;
    void EraseSection(const QString& section) const;
    void DeleteKey(const QString& section, const QString& key) const;

private:
    TIniFile FIni{QString()};
};

// The main settings file (udata/config.ini below the data root) and the
// signed-in user's (udata/<user folder>/config.ini), with the often used
// settings in memory.
class TProperties
{
public:
    // Creates udata and points the main file there; the per-user file has no
    // name until a user id is set.
    TProperties();

    const QString& UserID() const { return FUserID; }
    // Points the per-user file at the id's folder when the id changes; an empty
    // id leaves no per-user file.
    void SetUserID(const QString& userId);

    // udata below the data root, with a trailing "/".
    const QString& Folder() const { return FFolder; }
    const TIniConfig& MainConfig() const { return FMainConfig; }
    const TIniConfig& UserConfig() const { return FUserConfig; }
    const TIniConfig& Config(TSettingsFile file) const;

    // Empty when the entry is missing.
    QString GetValue(const QString& section, const QString& key) const;
    void SetValue(const QString& section, const QString& key, const QString& value) const;
    QString GetUserValue(const QString& section, const QString& key) const;
    void SetUserValue(const QString& section, const QString& key, const QString& value) const;

    QString ReadText(const TSettingKey& key, const QString& defaultValue) const;
    qint32 ReadInt(const TSettingKey& key, qint32 defaultValue) const;
    bool ReadFlag(const TSettingKey& key, bool defaultValue) const;
    // On only for the exact text "1".
    bool ReadExactFlag(const TSettingKey& key) const;
    // Deciphered; empty when missing.
    QString ReadSecret(const TSettingKey& key) const;

    QString Read(const TTextSetting& setting) const
    {
        return ReadText(setting.Key, QString::fromUtf8(setting.Default));
    }
    qint32 Read(const TIntSetting& setting) const { return ReadInt(setting.Key, setting.Default); }
    bool Read(const TFlagSetting& setting) const { return ReadFlag(setting.Key, setting.Default); }

    void WriteText(const TSettingKey& key, const QString& value) const;
    void WriteInt(const TSettingKey& key, qint32 value) const;
    // "-1" or "0", as the settings windows write flags.
    void WriteFlag(const TSettingKey& key, bool value) const;
    // "1" or "0".
    void WriteExactFlag(const TSettingKey& key, bool value) const;
    // Enciphered; an empty password is stored empty.
    void WriteSecret(const TSettingKey& key, const QString& password) const;

    // At start: StartOnLogon and FONTLEVEL into Data, the log level into the log
    // writer; a missing, non-numeric or older build number becomes the minimum one.
    void LoadMainData();
    // After sign-in: the per-user settings into Data. Start-locked is forced off
    // (and stored so) while no lock password is kept.
    void LoadUserData();

    TPropertyTypes Data;

private:
    QString FUserID;
    QString FFolder;
    TIniConfig FMainConfig;
    TIniConfig FUserConfig;
};

// The program's one settings object, created on first use.
TProperties& Properties();
