/*
 * Holds the server addresses of the process and builds a few fixed ones. InitAddressConfig lays
 * the ini file over the defaults of the struct, and ApplyHostSwitch lays the command line over
 * that. The switch has to be applied last, because loading an existing file sets VqsAddress again.
 */
#include "untAddressConfig.h"

#include "VqUtils.h"
#include "untIniFile.h"

#include <QFileInfo>

namespace {

const QString MainSection = QStringLiteral("main");

// The value of "-host value" or "-host:value" ("/" for "-", any letter case);
// empty when the switch is absent or has no value.
QString hostSwitchValue(const QStringList& arguments)
{
    static const QString name = QStringLiteral("host");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // The size test comes first, so front() is never asked of an empty argument.
        if (argument.size() <= name.size() || (argument.front() != u'-' && argument.front() != u'/'))
            continue;
        const QString body = argument.mid(1);
        // The following argument is taken whatever it looks like: "-host -x" gives "-x".
        if (body.compare(name, Qt::CaseInsensitive) == 0)
            return i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
        // Only the first colon separates: "-host:a:8102" gives "a:8102", port included.
        if (body.size() > name.size() && body.at(name.size()) == u':' &&
            body.startsWith(name, Qt::CaseInsensitive))
            return body.mid(name.size() + 1);
    }
    return {};
}

// A port of section "main"; a missing key, or a value that is no port, gives the fallback.
quint16 readPort(const TIniFile& ini, const QString& key, quint16 fallback)
{
    // Read as 32 bits so that the range test sees the real number; 70000 cut to 16 bits would pass
    // as 4464.
    const qint32 port = ini.ReadInteger(MainSection, key, fallback);
    return port > 0 && port <= 0xFFFF ? quint16(port) : fallback;
}

} // namespace

TAddressConfig& AddressConfig()
{
    static TAddressConfig config;
    return config;
}

QString TesselIniPath()
{
    return GetDataRoot() + QStringLiteral("/tessel.ini");
}

void InitAddressConfig(TAddressConfig& config, const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return;
    const TIniFile ini(fileName);
    // Fallbacks come from a fresh struct, not from config, so loading again resets a key that has
    // left the file.
    const TAddressConfig builtIn;
    config.VqsAddress = ini.ReadString(MainSection, QStringLiteral("vqs.address"), builtIn.VqsAddress);
    config.ApiUrl = ini.ReadString(MainSection, QStringLiteral("api.url"), builtIn.ApiUrl);
    config.FileUrl = ini.ReadString(MainSection, QStringLiteral("file.url"), builtIn.FileUrl);
    config.TlsCaFile = ini.ReadString(MainSection, QStringLiteral("tls.cafile"), builtIn.TlsCaFile);
    config.VoiceIp = ini.ReadString(MainSection, QStringLiteral("voice.ip"), builtIn.VoiceIp);
    config.VoicePort = readPort(ini, QStringLiteral("voice.port"), builtIn.VoicePort);
    config.RelayHost = ini.ReadString(MainSection, QStringLiteral("relay.host"), builtIn.RelayHost);
    config.RelayPort = readPort(ini, QStringLiteral("relay.port"), builtIn.RelayPort);
    config.NoticeUrl = ini.ReadString(MainSection, QStringLiteral("notice.url"), builtIn.NoticeUrl);
    config.HelpUrl = ini.ReadString(MainSection, QStringLiteral("help.url"), builtIn.HelpUrl);
    // The FileUrl helpers add paths that begin with "/", so a slash kept here would be doubled.
    // Several are cut one by one, and an emptied string ends the loop.
    for (QString* url : {&config.ApiUrl, &config.FileUrl}) {
        while (url->endsWith(u'/'))
            url->chop(1);
    }
}

QString BuiltInFileServer()
{
    return QStringLiteral("https://file.qirra.example:8007");
}

QString RoomUserPhotoUploadUrl()
{
    return BuiltInFileServer() + QStringLiteral("/file/api/roomuserprofileupload_proc.jsp");
}

QString PatchDownloadUrl(const QString& version)
{
    return BuiltInFileServer() +
           QStringLiteral("/file/api/down_proc.jsp?type=13&serverfile=patch_%1.exe").arg(version);
}

bool ApplyHostSwitch(TAddressConfig& config, const QStringList& arguments)
{
    const QString value = hostSwitchValue(arguments);
    // "-host:" with nothing after it counts as no switch, and config stays as it was.
    if (value.isEmpty())
        return false;
    config.VqsAddress = value;
    return true;
}
