// Qirra's main block: registration, the single-instance rule, then the core
// binding and the windows.
#include "VqHTTP.h"
#include "VqUtils.h"
#include "untAddressConfig.h"
#include "untBuddyTree.h"
#include "untChatRoomHandler.h"
#include "untChatRoomState.h"
#include "untChatViewFactory.h"
#include "untConfig.h"
#include "untLocalDataWipe.h"
#include "untMainHandler.h"
#include "untMainTileArea.h"
#include "untMoreScreen.h"
#include "untNoticeList.h"
#include "untPhotoControl.h"
#include "untPluginServices.h"
#include "untProductInfo.h"
#include "untProgramStartup.h"
#include "untProperties.h"
#include "untQirraApplication.h"
#include "untRegister.h"
#include "untSNSAuthForm.h"
#include "untUpgrade.h"
#include "untVqLogger.h"
#include "untZOLMain.h"

#include <QApplication>
#include <QPointer>

#include <sys/stat.h>

namespace {

// A signal ends the program as the exit action does.
void EndProgram()
{
    TMainHandler* handler = MainHandler();
    if (handler && handler->MainWindowHooks().CloseMainWindow)
        handler->MainWindowHooks().CloseMainWindow();
    else
        QCoreApplication::quit();
}

// The chat views speak through the messenger.
TChatRoomStateHooks ChatViewProgramHooks(TMainHandler& handler)
{
    TChatRoomStateHooks program;
    program.SendCommand = [&handler](qint32 ptg, qint32 ptc, const QByteArray& params) {
        handler.Messenger().SendCommand(ptg, ptc, params);
    };
    program.ServerConfig = [&handler](const QString& name) { return handler.Messenger().ServerConfig(name); };
    program.Directory = CoreUserDirectory();
    program.GroupName = [&handler](const QString& groupId) {
        const std::optional<TBuddyGroup> group = TCoreBuddyDirectory(handler.Messenger()).Group(groupId);
        return group ? group->Name : QString();
    };
    return program;
}

// The wipe overwrites and deletes the photo cache's files: the cache lets go
// of them first and starts again, empty, after.
void BindPhotoCacheToWipe()
{
    SignOutHooks().ClosePhotoCache = [] {
        if (TPhotoControl* photos = PhotoControl())
            photos->CloseCacheDB();
    };
    SignOutHooks().ReopenPhotoCache = [] {
        if (TPhotoControl* photos = PhotoControl())
            photos->OpenCacheDB(true);
    };
}

} // namespace

int main(int argc, char** argv)
{
    // Every file and folder is made private where it is made; this covers any
    // place that forgets.
    ::umask(077);
    // The web views share one GL context with the windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Qt's local sockets need the application object, so it comes before the
    // single-instance check.
    TQirraApplication app(argc, argv);
    QApplication::setApplicationName(ProductNameLatin());
    QApplication::setApplicationDisplayName(ProductNameLatin());
    // The program ends when the login window closes before a sign-in or the
    // main window closes, never because a window hid itself for another one.
    QApplication::setQuitOnLastWindowClosed(false);
    // A signal ends the program the way its window does, so the socket and
    // settings are left in order.
    TExitSignals exitSignals;
    QObject::connect(&exitSignals, &TExitSignals::ExitRequested, &EndProgram);
    Logger().SetLoggerName(QStringLiteral("client"));
    Logger().SetLogLevel(LogErrorsOnly);

    // A data root made under another umask may be open to others; closing it
    // closes everything below it.
    MakePrivateFolder(GetDataRoot());
    WriteInstallPath();
    RegisterCoreLibrary();

    const QStringList arguments = QApplication::arguments();
    TSingleInstance instance;
    if (!HasMultiSwitch(arguments) && !instance.Claim()) {
        std::optional<THandOverRecord> record;
        if (arguments.size() > 1)
            record = THandOverRecord{hkArgument, arguments.at(1)};
        TSingleInstance::PassToRunningInstance(instance.SocketPath(), record);
        return 0;
    }

    InitAddressConfig(AddressConfig());
    ApplyHostSwitch(AddressConfig(), arguments);
    // Loading the system's authorities beside the file takes long; requests wait for it.
    if (!AddressConfig().TlsCaFile.isEmpty())
        TrustExtraCaFileInBackground(AddressConfig().TlsCaFile);
    Properties().LoadMainData();

    TMainHandler mainHandler;
    InstallRegisterHooks();
    InstallSNSAuthHooks();
    // The main window frees itself at exit; it may already be gone when the loop ends.
    const QPointer<TfmZOLMain> mainWindow = new TfmZOLMain(mainHandler, arguments);
    mainWindow->AnswerSecondStarts(instance);
    // Chat windows and the embedded view open through the openers, which reach
    // them and the tile area through the room registry.
    TChatViewFactory chatViews(mainWindow->Rooms(), ChatViewProgramHooks(mainHandler));
    TMainTileArea tileArea(*mainWindow);
    TChatNoticeWindowsNotBuilt noticeWindows;
    mainWindow->Rooms().BindChatViews({chatViews, tileArea, tileArea, noticeWindows});
    BindPhotoCacheToWipe();
    BindConfigWindows(mainWindow->IdleHandler());
    BindPluginServices(mainHandler);
    BindUpgradeWindows(mainHandler, *mainWindow);
    BindMoreScreen(mainHandler, *mainWindow);
    BindNoticeList(mainWindow->Rooms(), *mainWindow);
    mainWindow->Start();
    const int exitCode = QApplication::exec();
    delete mainWindow.data();
    return exitCode;
}
