/*
 * Reads and writes the program's settings in two ini files, one shared by the whole program and
 * one for the signed-in user, and keeps the often used values in memory in Data. Typed reads and
 * writes pass through ReadText and WriteText, where the key's File picks the TIniConfig that
 * touches the file. With no user id set, the user file has no name, so reads of its keys give
 * defaults and writes do nothing. SetUserID therefore has to come before LoadUserData, which
 * copies that user's values into Data.
 */
#include "untProperties.h"

#include "VqCipherAes.h"
#include "VqUtils.h"
#include "untSettingDefaults.h"
#include "untVqLogger.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

QString sectionOf(const TSettingKey& key)
{
    return QString::fromLatin1(key.Section);
}

QString nameOf(const TSettingKey& key)
{
    return QString::fromLatin1(key.Name);
}

} // namespace

bool FlagFromText(QStringView text, bool defaultValue)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    // The optional keeps "0" apart from text that is no number: with a default of true, "0" still
    // gives false, while "yes" gives true.
    const std::optional<qint32> number = TryStrToInt(trimmed);
    return number ? *number != 0 : defaultValue;
}

QString UserFolderName(const QString& userId)
{
    // The id is hashed exactly as given, so "Anna" and "anna" get different folders. The
    // hexadecimal form is a valid folder name even when the id contains a "/".
    const QByteArray digest = QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex().toUpper());
}

// Both EncryptKeptPassword and DecryptKeptPassword take their key here; text stored under one key
// can't be recovered under another.
QString KeptPasswordKey()
{
    return QString::fromLatin1(KeptPasswordKeyDefault);
}

QString EncryptKeptPassword(const QString& password)
{
    return EncryptText(KeptPasswordKey(), password);
}

QString DecryptKeptPassword(const QString& stored)
{
    return DecryptText(KeptPasswordKey(), stored);
}

QString StorePassphrase()
{
    QString password = Properties().Read(Settings::StorePassword);
    // The accepted range runs from space (0x20) to "~" (0x7E). A password of 15 characters, or one
    // with an "é" in it, is replaced whole by the default, not padded or repaired.
    const bool valid = password.size() == 16 && std::all_of(password.begin(), password.end(), [](QChar c) {
                           return c.unicode() >= u' ' && c.unicode() < 0x7F;
                       });
    if (!valid)
        password = QString::fromLatin1(StorePasswordDefault);
    return QStringLiteral("aes-ecb-128:") + password;
}

void TIniConfig::SetConfigFile(const QString& fileName)
{
    // An empty name must skip this step, since its absolute path would resolve to the working
    // directory. mkpath also creates missing parent folders and succeeds when the folder already
    // exists.
    if (!fileName.isEmpty())
        QDir().mkpath(QFileInfo(fileName).absolutePath());
    FIni = TIniFile(fileName);
}

// Without a file name (no user signed in) there is nothing to read and nowhere to write.
QString TIniConfig::GetValue(const QString& section, const QString& key, const QString& defaultValue) const
{
    return ConfigFile().isEmpty() ? defaultValue : FIni.ReadString(section, key, defaultValue);
}

qint32 TIniConfig::GetValueInt(const QString& section, const QString& key, qint32 defaultValue) const
{
    // The empty default sends a missing key down the same path as unreadable text, so both end in
    // defaultValue.
    return StrToIntDef(GetValue(section, key, QString()), defaultValue);
}

void TIniConfig::SetValue(const QString& section, const QString& key, const QString& value) const
{
    if (!ConfigFile().isEmpty())
        FIni.WriteString(section, key, value);
}

void TIniConfig::SetValueInt(const QString& section, const QString& key, qint32 value) const
{
    SetValue(section, key, QString::number(value));
}

QStringList TIniConfig::ReadSectionValues(const QString& section) const
{
    return ConfigFile().isEmpty() ? QStringList() : FIni.ReadSectionValues(section);
}

void TIniConfig::EraseSection(const QString& section) const
{
    if (!ConfigFile().isEmpty())
        FIni.EraseSection(section);
}

void TIniConfig::DeleteKey(const QString& section, const QString& key) const
{
    if (!ConfigFile().isEmpty())
        FIni.DeleteKey(section, key);
}

// The trailing slash is needed because file and folder names are appended to FFolder directly.
TProperties::TProperties() : FFolder(GetDataRoot() + QStringLiteral("/udata/"))
{
    FMainConfig.SetConfigFile(FFolder + QStringLiteral("config.ini"));
}

void TProperties::SetUserID(const QString& userId)
{
    // Data isn't touched here, so after a change of user it holds the previous values until
    // LoadUserData runs.
    if (userId != FUserID) {
        FUserConfig.SetConfigFile(
            userId.isEmpty() ? QString() : FFolder + UserFolderName(userId) + QStringLiteral("/config.ini"));
    }
    FUserID = userId;
}

const TIniConfig& TProperties::Config(TSettingsFile file) const
{
    return file == TSettingsFile::Main ? FMainConfig : FUserConfig;
}

QString TProperties::GetValue(const QString& section, const QString& key) const
{
    return FMainConfig.GetValue(section, key, QString());
}

void TProperties::SetValue(const QString& section, const QString& key, const QString& value) const
{
    FMainConfig.SetValue(section, key, value);
}

QString TProperties::GetUserValue(const QString& section, const QString& key) const
{
    return FUserConfig.GetValue(section, key, QString());
}

void TProperties::SetUserValue(const QString& section, const QString& key, const QString& value) const
{
    FUserConfig.SetValue(section, key, value);
}

QString TProperties::ReadText(const TSettingKey& key, const QString& defaultValue) const
{
    return Config(key.File).GetValue(sectionOf(key), nameOf(key), defaultValue);
}

qint32 TProperties::ReadInt(const TSettingKey& key, qint32 defaultValue) const
{
    return Config(key.File).GetValueInt(sectionOf(key), nameOf(key), defaultValue);
}

bool TProperties::ReadFlag(const TSettingKey& key, bool defaultValue) const
{
    return FlagFromText(ReadText(key, QString()), defaultValue);
}

bool TProperties::ReadExactFlag(const TSettingKey& key) const
{
    // A flag stored by WriteFlag as "-1" reads as off here, so these keys must be written with
    // WriteExactFlag.
    return ReadText(key, QString()) == u"1";
}

QString TProperties::ReadSecret(const TSettingKey& key) const
{
    return DecryptKeptPassword(ReadText(key, QString()));
}

void TProperties::WriteText(const TSettingKey& key, const QString& value) const
{
    Config(key.File).SetValue(sectionOf(key), nameOf(key), value);
}

void TProperties::WriteInt(const TSettingKey& key, qint32 value) const
{
    WriteText(key, QString::number(value));
}

void TProperties::WriteFlag(const TSettingKey& key, bool value) const
{
    WriteInt(key, value ? -1 : 0);
}

void TProperties::WriteExactFlag(const TSettingKey& key, bool value) const
{
    WriteInt(key, value ? 1 : 0);
}

void TProperties::WriteSecret(const TSettingKey& key, const QString& password) const
{
    WriteText(key, EncryptKeptPassword(password));
}

void TProperties::LoadMainData()
{
    Data.Main.StartOnLogon = Read(Settings::StartOnLogon);
    Data.Main.FontLevel = Read(Settings::FontLevel);
    Logger().SetLogLevel(LogLevelFromText(Read(Settings::LogLevel), LogErrorsOnly));
    // A missing entry reads as -1 and is stored as 151; a stored 200 stays, and the file isn't
    // written.
    if (Read(Settings::Version) < Settings::MinimumVersion)
        WriteInt(Settings::Version.Key, Settings::MinimumVersion);
}

void TProperties::LoadUserData()
{
    TPropertyMain& main = Data.Main;
    main.StartLockMode = Read(Settings::StartLockMode);
    // This check has to follow the read of StartLockMode above, or the stored flag would overwrite
    // the forced false.
    if (ReadSecret(Settings::LockPassword).isEmpty()) {
        main.StartLockMode = false;
        WriteFlag(Settings::StartLockMode.Key, false);
    }
    main.AutoLock = Read(Settings::AutoLock);
    main.AddressListMode = Read(Settings::AddrListMode);
    main.UseAlarm = Read(Settings::UseAlarm);
    main.UseAction = Read(Settings::UseAction);
    main.AlarmPopupMode = Read(Settings::AlarmPopupMode);
    main.AlarmPopupMsg = Read(Settings::AlarmPopupMsg);
    main.GrpMsgUseYn = Read(Settings::GrpUseMsg);
    main.GrpMsgTime = Read(Settings::GrpMsgTime);
    main.GrpMsgPosition = Read(Settings::GrpMsgPosition);
    // The number isn't range-checked: a stored 7 stays 7, so code that switches on this must cope
    // with values beyond tclmNew.
    main.ChatListMode = static_cast<TChatListMode>(Read(Settings::ChatListMode));
    // The comparison is case-sensitive; a missing entry or "cmchat" selects cmJJogJi.
    main.DefaultChatMode = Read(Settings::DefChatMode) == u"cmChat" ? cmChat : cmJJogJi;

    TPropertyMsg& msg = Data.Msg;
    // Copied without negation: a stored "-1" under SaveSendMsg makes NotSaveSendMsg true.
    msg.NotSaveSendMsg = Read(Settings::SaveSendMsg);
    msg.NotSaveRecvMsg = Read(Settings::SaveRecvMsg);
    msg.LogoutDeleteMsg = Read(Settings::LogoutDeleteMsg);
    msg.LogoutDeleteMsgNotCheck = Read(Settings::LogoutDeleteMsgCheck);
    msg.UseMsgAni = Read(Settings::UseMsgAni);
    msg.UseMsgIcon = Read(Settings::UseMsgIcon);
    msg.UseMsgSound = Read(Settings::UseMsgSound);
    msg.UseMsgAlert = Read(Settings::UseMsgAlert);
}

TProperties& Properties()
{
    // The first call runs the constructor, which fixes the data root for the rest of the run. C++
    // makes that initialization thread-safe, but later access to the object takes no lock here.
    static TProperties properties;
    return properties;
}
