/*
 * Tests the plug-in system at two depths. The first group writes plug-in sections straight into a
 * private data root and checks which paths, signatures and uninstall settings are accepted, how
 * comments are escaped and how web plug-ins get their windows. The second group starts a test
 * server, signs in over the messenger and takes a real plug-in through catalogue, installation,
 * start, hand-shake and removal. Catalogue, installed list and running list are shared by the
 * whole process, so the fixture empties them before and after each test. Order matters on the
 * server side: addresses and public key must be set before sign-in, and the catalogue must arrive
 * before its window is used.
 */
#include "AccountTestKit.h"
#include "LoginTestKit.h"
#include "TestPictures.h"
#include "TestText.h"
#include "VqList.h"
#include "ZOLPacketCodes.h"
#include "untIniFile.h"
#include "untMainScreens.h"
#include "untPluginBrowser.h"
#include "untPluginLauncher.h"
#include "untPluginList.h"
#include "untPluginLists.h"
#include "untPluginServices.h"
#include "untProgramStartup.h"
#include "untVqDialog.h"

#include "../../tools/testplugin/untTestPlugin.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidget>

namespace {

// Installing, loading the catalogue page and hand-shaking start processes and
// a web page: they get more time on a busy machine.
constexpr std::chrono::seconds SlowStep(60);

// Reads the accessible name of the toast on screen. With no toast up it returns an empty string,
// so a comparison fails cleanly where a null pointer would crash.
QString ToastText()
{
    return Toast::Current() ? Toast::Current()->accessibleName() : QString();
}

// Goes out from the folder of this source file, so the seed is found without copying it beside the
// test program.
QString PluginSeedFile()
{
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
           QStringLiteral("/../../data/testserver/plugins/seed.json");
}

// Opening for writing empties an existing file. The result is true only when each byte was taken;
// a folder that could not be made shows up as a failed open.
bool WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A missing file and an empty one both give an empty array, so callers that care must test for
// existence themselves.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A private data root, empty plug-in lists and services, toasts and dialogs under the test's hand.
class PluginFiles : public testing::Test
{
protected:
    // The lists may hold entries of an earlier test in the same process, hence the clearing on the
    // way in as well as on the way out.
    PluginFiles() { ClearLists(); }
    // Runs before the members are destroyed, so toast and windows close while the data root and
    // the window kit still exist, and the lists they may show are emptied last.
    ~PluginFiles() override
    {
        Toast::CloseToast();
        ZOLFormList().CloseAllForm();
        ClearLists();
    }

    static void ClearLists()
    {
        PluginCatalogue().Clear();
        InstalledPlugins().Clear();
        RunningPlugins().Clear();
    }

    QString Root() const { return Data.Dir.path(); }

    // An installed section of the plug-in, read back into the installed list.
    void Install(const QString& pid, const QString& type, const QString& data,
                 const QString& extra = QString())
    {
        // Goes through plugin.ini on purpose: the installed list then holds what the loader makes
        // of the file, not what the test typed. The pid doubles as display name, which is why a
        // window title can be compared with it later. A failed ASSERT leaves only this helper; the
        // calling test goes on.
        TVqStringList records;
        TVqStringItem& record = records.Add(pid);
        record.SetValues(QStringLiteral("pid"), pid);
        record.SetValues(QStringLiteral("p_name"), pid);
        record.SetValues(QStringLiteral("p_type"), type);
        record.SetValues(QStringLiteral("p_data"), data);
        record.SetValues(QStringLiteral("p_extra_data"), extra);
        ASSERT_TRUE(WritePluginSection(record));
        LoadInstalledPlugins();
    }

    TSignInDataRoot Data;
    TWindowTestKit Kit;
};

// Everything a plug-in names must stay inside its own folder, links resolved.
TEST_F(PluginFiles, PathsOutsideThePluginsOwnFolderAreRefused)
{
    // The folder p1 is real and holds a link that leads out, while p3 is itself such a link. The
    // two refusals differ: one has the link in the middle of the path, the other at the plug-in's
    // root.
    const QString folder = Root() + QStringLiteral("/plugin/p1");
    ASSERT_TRUE(QDir().mkpath(folder));
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::link(outside.path(), folder + QStringLiteral("/link")));
    ASSERT_TRUE(QFile::link(outside.path(), Root() + QStringLiteral("/plugin/p3")));
    const struct
    {
        const char* Pid;
        QString Text;
        QString Expected; // empty: refused
    } cases[] = {
        {"p1", Q("%APP%plugin/p1/prog"), folder + Q("/prog")},
        {"p1", Q("%APP%plugin\\p1\\bin\\prog"), folder + Q("/bin/prog")},
        {"p1", Q(" %APP%plugin/p1/prog "), folder + Q("/prog")},
        {"p1", Q("%APP%plugin/p1/../p2/prog"), {}},
        {"p1", Q("%APP%plugin/p1/sub/../prog"), {}},
        {"p1", Q("%APP%plugin/p2/prog"), {}},
        {"p1", Q("%APP%plugin/p1"), {}},
        {"p1", Q("%APP%plugin/p1/link/prog"), {}},
        {"p3", Q("%APP%plugin/p3/prog"), {}},
        {"p1", Q("/usr/bin/env"), {}},
        {"p1", Q("prog"), {}},
        {"p1", Q(""), {}},
        {"../p1", Q("%APP%plugin/p1/prog"), {}},
        {"p1/x", Q("%APP%plugin/p1/x/prog"), {}},
    };
    // Accepted paths come back absolute, with blanks trimmed and backslashes turned:
    // "%APP%plugin\p1\bin\prog" gives the folder of p1 plus "/bin/prog", although no such file
    // exists. A ".." is refused even in "p1/sub/../prog", which would end inside the folder. The
    // folder itself is no valid target, and a pid with a slash in it is refused whatever the path
    // says.
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1: %2").arg(QString::fromUtf8(c.Pid), c.Text).toStdString());
        const std::optional<QString> path = ResolvePluginPath(QString::fromUtf8(c.Pid), c.Text);
        // A refusal is an empty optional and becomes an empty string here, so one column of the
        // table covers both outcomes.
        EXPECT_EQ(path.value_or(QString()), c.Expected);
    }
}

// Unsigned or wrongly signed programs, and programs outside the folder, never start.
TEST_F(PluginFiles, ProgramsRunOnlyWithAValidSignatureInsideTheirFolder)
{
    // The program exists and gets the right to execute, so a refusal cannot be put down to a
    // missing or non-executable file.
    const QString program = Root() + QStringLiteral("/plugin/bad/prog");
    ASSERT_TRUE(WriteFile(program, "#!/bin/sh\ntouch started\n"));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Install(QStringLiteral("bad"), QStringLiteral("EXE"), QStringLiteral("%APP%plugin/bad/prog"));
    // Names the program in the folder of "bad". Its path is refused before any signature counts,
    // as the "away" row shows.
    Install(QStringLiteral("away"), QStringLiteral("EXE"), QStringLiteral("%APP%plugin/bad/prog"));
    const struct
    {
        const char* Pid;
        QByteArray Signature; // empty: no signature file
        const char* Toast;
    } cases[] = {
        {"bad", {}, "플러그인을 실행 할 수 없습니다.\r\n서명이 없습니다."},
        {"bad", QByteArray(64, '\0'), "플러그인을 실행 할 수 없습니다.\r\n서명이 올바르지 않습니다."},
        {"bad", QByteArray(63, '\1'), "플러그인을 실행 할 수 없습니다.\r\n서명이 없습니다."},
        {"away", QByteArray(64, '\0'), "플러그인을 실행 할 수 없습니다.\r\n플러그인 폴더 밖의 경로입니다."},
        {"unknown", {}, "플러그인을 실행 할 수 없습니다."},
    };
    // The reason in the toast tells how far the check came. A signature file of 64 bytes is
    // examined and found wrong, one of 63 bytes is reported like an absent one, and a pid with no
    // record gets the bare message without a reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Toast);
        // The signature file of the previous row must go, or a row without a signature would be
        // judged by an old one.
        QFile::remove(program + QStringLiteral(".sig"));
        if (!c.Signature.isEmpty()) {
            ASSERT_TRUE(WriteFile(program + QStringLiteral(".sig"), c.Signature));
        }
        RunPlugin(nullptr, QString::fromUtf8(c.Pid));
        EXPECT_EQ(ToastText(), Q(c.Toast));
        // Ends this toast so that the next row cannot read it as its own.
        Kit.FinishToast();
    }
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("/plugin/bad/started")));
    // The default of -1 keeps a missing value apart from a stored 0; the test wants the 0.
    EXPECT_EQ(RunningPlugins().GetValuesIntDef(QStringLiteral("bad"), u"processId", -1), 0);
}

// The uninstaller and the file to delete are taken only from inside the folder.
TEST_F(PluginFiles, UninstallLeavesFilesOutsideTheFolderAlone)
{
    // Each of the two plug-ins removed below points at something it does not own: "gone" at a
    // program and a file outside the plug-in folders, "left" at a file in the folder of "gone".
    // "tidy" is never uninstalled and shows that the other sections of plugin.ini survive.
    const QString outsideFile = Root() + QStringLiteral("/keep.txt");
    const QString insideFile = Root() + QStringLiteral("/plugin/gone/left.txt");
    ASSERT_TRUE(WriteFile(outsideFile, "keep"));
    ASSERT_TRUE(WriteFile(insideFile, "left"));
    Install(QStringLiteral("gone"), QStringLiteral("EXE"), QStringLiteral("%APP%plugin/gone/prog"),
            QStringLiteral(R"({"uninstall_exe": "%APP%../../bin/sh", "uninstall_delete": "%APP%keep.txt"})"));
    Install(QStringLiteral("tidy"), QStringLiteral("DLL"), QStringLiteral("%APP%plugin/gone/prog"),
            QStringLiteral(R"({"uninstall_delete": "%APP%plugin/tidy/x"})"));
    Install(QStringLiteral("left"), QStringLiteral("dll"), QString(),
            QStringLiteral(R"({"uninstall_delete": "%APP%plugin/gone/left.txt"})"));

    // Not in the catalogue: no question.
    EXPECT_TRUE(UninstallPlugin(nullptr, QStringLiteral("gone")));
    // Success here means that the section is gone. The foreign file is skipped without making the
    // removal fail.
    EXPECT_TRUE(UninstallPlugin(nullptr, QStringLiteral("left")));
    EXPECT_TRUE(Kit.DialogTexts.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outsideFile));
    EXPECT_TRUE(QFileInfo::exists(insideFile)) << "another plug-in's folder";
    EXPECT_EQ(TIniFile(PluginIniPath()).ReadSections(), QStringList{QStringLiteral("tidy")});
    EXPECT_EQ(InstalledPlugins().Count(), 1);
}

// Line breaks of the comment stay on one line in plugin.ini and reach the page as "<br>".
TEST_F(PluginFiles, CommentsKeepTheirLineBreaksEscaped)
{
    // The comment holds three kinds of break: CR LF, a single LF, and a backslash followed by n
    // that is already escaped.
    TVqStringItem& record = PluginCatalogue().Add(QStringLiteral("memo"));
    record.SetValues(QStringLiteral("pid"), QStringLiteral("memo"));
    record.SetValues(QStringLiteral("p_comment"), Q("첫 줄\r\n둘째 줄\n셋째\\n넷째"));
    record.SetValues(QStringLiteral("p_extra_data"), Q("{\"a\":\"1\",\r\n\"b\":\"2\"}"));
    ASSERT_TRUE(WritePluginSection(record));
    const TIniFile ini(PluginIniPath());
    // CR LF turns into one escape, not two, and the part that was escaped before is not escaped
    // again.
    EXPECT_EQ(ini.ReadString(QStringLiteral("memo"), QStringLiteral("p_comment"), QString()),
              Q("첫 줄\\n둘째 줄\\n셋째\\n넷째"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("memo"), QStringLiteral("p_extra_data"), QString()),
              Q("{\"a\":\"1\",\\n\"b\":\"2\"}"));
    LoadInstalledPlugins();
    // A backslash and n between two members is not valid JSON, so finding "b" shows that reading
    // copes with the escape that writing put there.
    EXPECT_EQ(GetPluginExtraValue(QStringLiteral("memo"), "b"), QStringLiteral("2"));

    TfmPluginList window;
    // The status "1" marks an entry that is installed; after the removal in the server test the
    // same field reads "0".
    const QJsonObject entry = window.PageList()[QStringLiteral("list")].toArray().at(0).toObject();
    EXPECT_EQ(entry[QStringLiteral("p_comment")].toString(), Q("첫 줄<br>둘째 줄<br>셋째<br>넷째"));
    EXPECT_EQ(entry[QStringLiteral("p_status")].toString(), QStringLiteral("1"));
}

// URL plug-ins open one window each, the window sized by their record.
TEST_F(PluginFiles, UrlPluginsOpenOneWindowSizedByTheirRecord)
{
    // The type is given once in lower and once in upper case, and both must be taken as a web
    // plug-in.
    Install(QStringLiteral("memo"), QStringLiteral("url"), QStringLiteral("about:blank"),
            QStringLiteral(R"({"width":800,"height":600,"refresh":30})"));
    Install(QStringLiteral("plain"), QStringLiteral("URL"), QStringLiteral("about:blank"));
    RunPlugin(nullptr, QStringLiteral("memo"));
    TfmPluginBrowser* memo = FindPluginBrowser(QStringLiteral("memo"));
    ASSERT_NE(memo, nullptr);
    // The second run must find the window that is open. Counting the browser windows in the form
    // list would show a second one.
    RunPlugin(nullptr, QStringLiteral("memo"));
    int windows = 0;
    for (int i = 0; i < ZOLFormList().Count(); ++i)
        windows += qobject_cast<TfmPluginBrowser*>(ZOLFormList().At(i)) ? 1 : 0;
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(memo->size(), QSize(800, 600));
    EXPECT_TRUE(memo->TimerRefresh.isActive());
    // The record gives seconds and the timer takes milliseconds: 30 becomes 30000.
    EXPECT_EQ(memo->TimerRefresh.interval(), 30000);
    EXPECT_EQ(memo->windowTitle(), QStringLiteral("memo"));
    EXPECT_FALSE(memo->BackButton()->isEnabled());
    EXPECT_TRUE(memo->HomeButton()->isEnabled());

    RunPlugin(nullptr, QStringLiteral("plain"));
    TfmPluginBrowser* plain = FindPluginBrowser(QStringLiteral("plain"));
    ASSERT_NE(plain, nullptr);
    // Without a size in the record the defaults apply to the client area, whereas the recorded 800
    // by 600 above is the size of the whole window.
    EXPECT_EQ(plain->ClientArea()->size(),
              QSize(TfmPluginBrowser::DefaultClientWidth, TfmPluginBrowser::DefaultClientHeight));
    EXPECT_FALSE(plain->TimerRefresh.isActive());
    SaveTestPicture(*plain, QStringLiteral("plugin-browser"));
}

// A private runtime folder for the instance socket, which the plug-in finds there too.
class TRuntimeFolder
{
public:
    // The old value is read in the initialisers, before the body overwrites it. The flag is kept
    // apart because an empty variable and an unset one read the same.
    TRuntimeFolder() : FHad(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")), FOld(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", Dir.path().toUtf8());
    }
    // The variable is put back before the folder member is destroyed, so it does not point at a
    // deleted folder.
    ~TRuntimeFolder()
    {
        if (FHad)
            qputenv("XDG_RUNTIME_DIR", FOld);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    QTemporaryDir Dir;

private:
    bool FHad;
    QByteArray FOld;
};

// The test server's catalogue with the signed test plug-in, signed in as plug01.
class PluginCatalogueOnServer : public PluginFiles
{
protected:
    // Plug-ins are closed while handler, server and instance socket are still alive; those
    // members, and then the base class, are torn down only after this body.
    ~PluginCatalogueOnServer() override
    {
        CloseAllPlugins();
        DispatchData().ClearSignIn();
        AddressConfig() = FOldAddresses;
    }

    // A fatal failure in here keeps the test body from running, so the tests may rely on a
    // finished sign-in.
    void SetUp() override
    {
        ASSERT_TRUE(Server.Start());
        // Must come before the first HTTPS request, which goes to a server whose certificate is
        // issued by the test's own authority.
        ASSERT_TRUE(TrustExtraCaFile(Server.CaFile()));
        AddressConfig().VqsAddress = QString::fromStdString(Server.ServerList());
        AddressConfig().ApiUrl = QStringLiteral("https://127.0.0.1:%1").arg(Server.HttpPort());
        AddressConfig().FileUrl = AddressConfig().ApiUrl + QStringLiteral("/file/api");
        // Fetches the server's public key in blocking mode, so the answer is there on the next
        // line. Stored as the update key, it is what the signatures of downloaded plug-ins are
        // checked against.
        TVqHTTP key;
        key.SetBlockMode(true);
        key.SetMethod(QStringLiteral("GET"));
        key.SetURL(AddressConfig().ApiAddress(QStringLiteral("/test/plugin-key")));
        key.RequestHTTPData();
        ASSERT_EQ(key.ReturnStr().size(), 64);
        Properties().WriteText(Settings::UpdatePublicKey.Key, QString::fromLatin1(key.ReturnStr()));

        ASSERT_TRUE(Instance.Claim());
        // The token is read when a plug-in asks, not now: at this point nobody has signed in yet.
        Instance.SetPluginHandShakeAnswer([](const TPluginHandShakeRequest& request) {
            return AnswerPluginHandShake(request, QStringLiteral("plug01"), Q("박지훈"),
                                         DispatchData().UserToken.Atk);
        });
        // Made, the plug-in services handle the catalogue answer of the sign-in.
        TPluginWindows plugins(Handler);
        TMessengerClient& messenger = Handler.Messenger();
        messenger.SetProperties(QStringLiteral("TLS_CA_FILE"), Server.CaFile());
        messenger.SetProperties(QStringLiteral("LOGIN_USERID"), QStringLiteral("plug01"));
        messenger.SetProperties(QStringLiteral("LOGIN_PASSWORD"), QStringLiteral("plug1234!"));
        messenger.SetServerAddress(AddressConfig().VqsAddress);
        messenger.Login();
        // Login returns before the sign-in is complete; the arrival of the token marks its end.
        ASSERT_TRUE(WaitUntil([] { return !DispatchData().UserToken.Atk.isEmpty(); }));
        Properties().SetUserID(QStringLiteral("plug01"));
    }

    void AskForTheSignInCatalogue()
    {
        // Emptied first, so that the count of three can only come from the new answer and not from
        // an older one.
        PluginCatalogue().Clear();
        Handler.Messenger().SendCommand(PTG_IMS_SERVICE, PTC_IMS_SERVICE_PLUGIN_LIST, R"({"mode":"main"})");
        ASSERT_TRUE(WaitUntil([] { return PluginCatalogue().Count() == 3; }));
    }

    TfmPluginList* OpenCatalogueWindow()
    {
        TfmPluginList* window = ShowPluginList();
        // EXPECT and not ASSERT, since a fatal assertion cannot stand in a function that returns a
        // value. Callers check the pointer themselves.
        EXPECT_TRUE(WaitUntil([window] { return window->PluginListLoaded(); }, SlowStep));
        return window;
    }

    // The download panel shows while the installer comes and runs; its picture when named.
    void Install(TfmPluginList& window, const char* pid, const QString& picture = QString())
    {
        // Sends the same message the page would send. The installation must have begun when the
        // call returns, and the wait below ends on success and refusal alike, so callers look at
        // the toast for the outcome.
        window.HandleWebMessage(
            QStringLiteral(R"({"event":"plugin_install","data":"%1","opt":""})").arg(pid));
        ASSERT_TRUE(window.Installing());
        if (!picture.isEmpty())
            SaveTestPicture(window, picture);
        ASSERT_TRUE(WaitUntil([&window] { return !window.Installing(); }, SlowStep));
    }

    QString Installed(const QString& name) const
    {
        return Root() + QStringLiteral("/plugin/qirra_test/") + name;
    }

    // Declaration order counts here: the old addresses are copied before SetUp changes them, and
    // the runtime folder is in place before the instance claims its socket.
    TAddressConfig FOldAddresses = AddressConfig();
    TRuntimeFolder Runtime;
    TestServerProcess Server{PluginSeedFile()};
    TMainHandler Handler{std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY))};
    TSingleInstance Instance;
};

TEST_F(PluginCatalogueOnServer, TheSignedPluginInstallsRunsHandsShakesAndUninstalls)
{
    AskForTheSignInCatalogue();
    TfmPluginList* window = OpenCatalogueWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->CefLoaded());
    SaveTestPicture(*window, QStringLiteral("plugin-list"));

    Install(*window, TestPlugin::PluginId, QStringLiteral("plugin-list-installing"));
    EXPECT_EQ(ToastText(), Q("테스트 플러그인 플러그인을 설치하였습니다."));
    ASSERT_NE(InstalledPlugins().GetItem(QStringLiteral("qirra_test")), nullptr);
    EXPECT_TRUE(QFileInfo(Installed(QStringLiteral("qirra-testplugin"))).isExecutable());
    EXPECT_TRUE(QDir(Root() + QStringLiteral("/temp")).isEmpty()) << "the installer is gone";
    const QList<TPluginButtonInfo> buttons = InstalledPluginButtons();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front().Name, Q("테스트 플러그인"));

    // Run: the program proves its nonce and learns the user and the token.
    RunPlugin(nullptr, QStringLiteral("qirra_test"));
    const QString handShake = Installed(QString::fromLatin1(TestPlugin::HandShakeFile));
    ASSERT_TRUE(WaitUntil([&handShake] { return QFileInfo::exists(handShake); }, SlowStep));
    // The plug-in writes down the SHA-256 of the token, so the expected file has three lines: user
    // id, user name and that hash in hex.
    const QByteArray token =
        QCryptographicHash::hash(DispatchData().UserToken.Atk.toUtf8(), QCryptographicHash::Sha256).toHex();
    EXPECT_EQ(ReadFile(handShake), QByteArray("plug01\n") + Q("박지훈").toUtf8() + '\n' + token + '\n');
    EXPECT_GT(RunningPlugins().GetValuesIntDef(QStringLiteral("qirra_test"), u"processId", 0), 0);

    // "auto_start" runs it after every sign-in's catalogue answer.
    ASSERT_TRUE(QFile::remove(handShake));
    TIniFile(PluginIniPath()).WriteString(QStringLiteral("qirra_test"), QStringLiteral("auto_start"), Q("1"));
    AskForTheSignInCatalogue();
    ASSERT_TRUE(WaitUntil([&handShake] { return QFileInfo::exists(handShake); }, SlowStep));

    // Uninstall asks first; "no" keeps everything.
    const QByteArray iniBefore = ReadFile(PluginIniPath());
    // The web message goes through the question and is answered with no, hence the byte-for-byte
    // comparison of plugin.ini.
    Kit.Answer = mrNo;
    window->HandleWebMessage(QStringLiteral(R"({"event":"plugin_uninstall","data":"qirra_test"})"));
    EXPECT_EQ(Kit.DialogTexts, QStringList{Q("테스트 플러그인 플러그인을 삭제하시겠습니까?")});
    EXPECT_EQ(ReadFile(PluginIniPath()), iniBefore);
    Kit.Answer = mrYes;
    EXPECT_TRUE(UninstallPlugin(window, QStringLiteral("qirra_test")));
    EXPECT_FALSE(TIniFile(PluginIniPath()).SectionExists(QStringLiteral("qirra_test")));
    EXPECT_FALSE(QFileInfo::exists(handShake)) << "uninstall_delete";
    // The uninstaller is a process of its own and may still be at work when the call returns, so
    // its effect is waited for.
    EXPECT_TRUE(WaitUntil(
        [this] { return !QFileInfo::exists(Installed(QStringLiteral("qirra-testplugin"))); }, SlowStep))
        << "the plug-in's own uninstaller ran";
    EXPECT_EQ(
        window->PageList()[QStringLiteral("list")].toArray().at(0)[QStringLiteral("p_status")].toString(),
        QStringLiteral("0"));
}

TEST_F(PluginCatalogueOnServer, ATamperedInstallerIsRefusedWithItsReason)
{
    // Same route as the good plug-in, but nothing may stay behind: no list entry, no folder and no
    // download.
    AskForTheSignInCatalogue();
    TfmPluginList* window = OpenCatalogueWindow();
    ASSERT_NE(window, nullptr);
    Install(*window, "qirra_tampered");
    EXPECT_EQ(ToastText(), Q("플러그인을 설치할 수 없습니다.\r\n서명이 올바르지 않습니다."));
    EXPECT_EQ(InstalledPlugins().GetItem(QStringLiteral("qirra_tampered")), nullptr);
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("/plugin/qirra_tampered")));
    EXPECT_TRUE(QDir(Root() + QStringLiteral("/temp")).isEmpty()) << "the refused download is deleted";
}

} // namespace
