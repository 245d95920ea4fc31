/*
 * Checks where the program's server addresses come from: built-in values first, then tessel.ini,
 * then a host switch on the command line. Most tests write a small ini file into a temporary
 * folder, load it into a TAddressConfig and compare the resulting addresses. The order matters,
 * since loading a file sets fields again while the switch is applied on top of the result.
 */
#include "untAddressConfig.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString writeIni(const QTemporaryDir& dir, const QByteArray& text)
{
    // The same path on each call, so a second text in one folder replaces the first.
    const QString path = dir.filePath(QStringLiteral("tessel.ini"));
    QFile file(path);
    // Truncating keeps no tail of a longer earlier text. The file is closed when the function
    // returns, so the text is on disk before the caller loads it.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    return path;
}

} // namespace

TEST(AddressConfig, BuiltInAddressesAreTlsNamesUnderQirraExample)
{
    const TAddressConfig config;
    EXPECT_EQ(config.VqsAddress, QStringLiteral("vqs.qirra.example:8102:ssl"));
    EXPECT_EQ(config.ApiAddress(QStringLiteral("/api/ntccheck")),
              QStringLiteral("https://api.qirra.example:8012/api/ntccheck"));
    EXPECT_EQ(config.FileDownloadUrl(),
              QStringLiteral("https://file.qirra.example:8007/file/api/down_proc.jsp"));
    EXPECT_TRUE(config.TlsCaFile.isEmpty());
}

TEST(AddressConfig, TesselIniReplacesWhatItNamesAndLeavesTheRest)
{
    QTemporaryDir dir;
    const TAddressConfig builtIn;
    TAddressConfig config;
    // A value that differs from the built-in one, to tell "left alone" from "reset": the missing
    // file must keep it, while the next file, which has no such key, must bring the built-in value
    // back.
    config.ApiUrl = QStringLiteral("https://changed.example");
    InitAddressConfig(config, dir.filePath(QStringLiteral("missing.ini")));
    EXPECT_EQ(config.ApiUrl, QStringLiteral("https://changed.example")) << "no file, no change";

    // Upper-case section, mixed-case keys and CRLF line ends must all be understood. The address
    // ends in a slash here, and the upload URL below must still have just one slash before the
    // file name.
    InitAddressConfig(config, writeIni(dir, "[MAIN]\r\nVQS.Address=127.0.0.1:4000:ssl\r\n"
                                            "file.url=https://127.0.0.1:4002/file/api/\r\n"
                                            "tls.cafile=/tmp/ca.pem\r\n"));
    EXPECT_EQ(config.VqsAddress, QStringLiteral("127.0.0.1:4000:ssl"));
    EXPECT_EQ(config.ApiUrl, builtIn.ApiUrl) << "a missing key takes the built-in value";
    EXPECT_EQ(config.FileUploadUrl(), QStringLiteral("https://127.0.0.1:4002/file/api/fileupload_proc.jsp"));
    EXPECT_EQ(config.TlsCaFile, QStringLiteral("/tmp/ca.pem"));
    EXPECT_EQ(config.VoicePort, builtIn.VoicePort);

    InitAddressConfig(config,
                      writeIni(dir, "[main]\nvoice.ip=10.1.1.1\nvoice.port=7070\n"
                                    "relay.host=127.0.0.1\nrelay.port=4010\n"
                                    "notice.url=https://n.example/news\nhelp.url=https://n.example/help\n"));
    EXPECT_EQ(config.VoiceIp, QStringLiteral("10.1.1.1"));
    EXPECT_EQ(config.VoicePort, 7070);
    EXPECT_EQ(config.RelayHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(config.RelayPort, 4010);
    EXPECT_EQ(config.NoticeUrl, QStringLiteral("https://n.example/news"));
    EXPECT_EQ(config.HelpUrl, QStringLiteral("https://n.example/help"));
    // Zero, a number above 65535 and a text that is no number are all refused as ports. The config
    // still holds 7070 and 4010 from the file before, so the fallback has to be the built-in port
    // and not the last one loaded.
    for (const char* port : {"0", "70000", "x"}) {
        InitAddressConfig(config,
                          writeIni(dir, QByteArray("[main]\nvoice.port=") + port + "\nrelay.port=" + port));
        EXPECT_EQ(config.VoicePort, builtIn.VoicePort) << port;
        EXPECT_EQ(config.RelayPort, builtIn.RelayPort) << port;
    }
}

// The room-member photo upload and the patches stay on the built-in file
// server, whatever tessel.ini names.
TEST(AddressConfig, SomeFileServerAddressesStayBuiltIn)
{
    QTemporaryDir dir;
    TAddressConfig config;
    InitAddressConfig(config, writeIni(dir, "[main]\nfile.url=https://other.example/file/api\n"));
    EXPECT_EQ(config.FileDownloadUrl(), QStringLiteral("https://other.example/file/api/down_proc.jsp"));
    EXPECT_EQ(RoomUserPhotoUploadUrl(),
              QStringLiteral("https://file.qirra.example:8007/file/api/roomuserprofileupload_proc.jsp"));
    EXPECT_EQ(PatchDownloadUrl(QStringLiteral("152")),
              QStringLiteral(
                  "https://file.qirra.example:8007/file/api/down_proc.jsp?type=13&serverfile=patch_152.exe"));
}

TEST(AddressConfig, HostSwitchReplacesTheAddressServiceEvenOverTesselIni)
{
    const struct
    {
        QStringList Arguments;
        const char* Expected; // null: unchanged
    } cases[] = {
        {{"Qirra", "-host", "10.0.0.1:8102:ssl"}, "10.0.0.1:8102:ssl"},
        {{"Qirra", "/HOST:10.0.0.2:9000"}, "10.0.0.2:9000"},
        {{"Qirra", "merrow://tarn/x", "-Host", "a:1"}, "a:1"},
        {{"Qirra", "-host"}, nullptr},
        {{"Qirra", "-hostname", "x"}, nullptr},
        {{"Qirra", "host", "x"}, nullptr},
        {{"-host", "x"}, nullptr}, // the program's own path is no switch
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        TAddressConfig config;
        // Gives the address a value from the file first, so a row that expects a change proves
        // that the switch wins, and a null row that the file's value survives.
        InitAddressConfig(config, writeIni(dir, "[main]\nvqs.address=ini.example:1:ssl\n"));
        EXPECT_EQ(ApplyHostSwitch(config, c.Arguments), c.Expected != nullptr)
            << c.Arguments.join(u' ').toStdString();
        EXPECT_EQ(config.VqsAddress,
                  c.Expected ? QString::fromLatin1(c.Expected) : QStringLiteral("ini.example:1:ssl"))
            << c.Arguments.join(u' ').toStdString();
    }
}
