#pragma once

#include <QString>
#include <QStringList>

// "https://host:port" of the file server the program was built for.
QString BuiltInFileServer();

// The server addresses, from <data root>/tessel.ini (section "main") over the
// built-in ones. Every address is TLS: the built-in names lie under
// qirra.example, which never resolves, so a deployment names its servers there.
struct TAddressConfig
{
    // "host:port[:ssl];..." the core library picks its address service from.
    QString VqsAddress = QStringLiteral("vqs.qirra.example:8102:ssl");
    // The API server, without a trailing "/".
    QString ApiUrl = QStringLiteral("https://api.qirra.example:8012");
    // The file server's API folder, without a trailing "/".
    QString FileUrl = BuiltInFileServer() + QStringLiteral("/file/api");
    // A PEM file of further authorities to trust (a private deployment's, or the
    // loopback test server's); empty for the system's only.
    QString TlsCaFile;
    QString VoiceIp = QStringLiteral("voice.qirra.example");
    quint16 VoicePort = 9090;
    // The file-transfer relay, which joins two clients that cannot reach each
    // other (plain TCP).
    QString RelayHost = QStringLiteral("relay.qirra.example");
    quint16 RelayPort = 443;
    QString NoticeUrl = QStringLiteral("https://www.qirra.example/guide/category/qirra_news");
    QString HelpUrl = QStringLiteral("https://www.qirra.example/guide/");

    QString ApiAddress(const QString& path) const { return ApiUrl + path; }
    QString FileDownloadUrl() const { return FileUrl + QStringLiteral("/down_proc.jsp"); }
    QString PhotoUploadUrl() const { return FileUrl + QStringLiteral("/profileupload_proc.jsp"); }
    QString RoomPhotoUploadUrl() const { return FileUrl + QStringLiteral("/roomprofileupload_proc.jsp"); }
    QString PhotoDeleteUrl() const { return FileUrl + QStringLiteral("/profiledelete_proc.jsp"); }
    QString FileUploadUrl() const { return FileUrl + QStringLiteral("/fileupload_proc.jsp"); }
};

// Addresses on the file server that tessel.ini does not move: they stay on the
// built-in file server whatever "file.url" names.
QString RoomUserPhotoUploadUrl();
// The patch of a newer build, "patch_<version>.exe" on the built-in file server.
QString PatchDownloadUrl(const QString& version);

// The program's addresses; the built-in ones until InitAddressConfig.
TAddressConfig& AddressConfig();

QString TesselIniPath();
// Reads the keys "vqs.address", "api.url", "file.url", "tls.cafile",
// "voice.ip", "voice.port", "relay.host", "relay.port", "notice.url" and
// "help.url" of section "main"; a
// missing key (or a port that is no port) takes the built-in value, a missing
// file changes nothing.
void InitAddressConfig(TAddressConfig& config, const QString& fileName = TesselIniPath());
// The switch "host" ("-host value" or "-host:value", also with "/", any letter
// case) replaces the address service list. True when it did.
bool ApplyHostSwitch(TAddressConfig& config, const QStringList& arguments);
