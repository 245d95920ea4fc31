// Qirra's main block: registration, the single-instance rule, then the core
// binding and the windows.
#include "VqHTTP.h"
#include "VqUtils.h"
#include "untAccountWindows.h"
#include "untAddressConfig.h"
#include "untBuddyTree.h"
#include "untChatRoomHandler.h"
#include "untChatRoomState.h"
#include "untChatViewFactory.h"
#include "untConfig.h"
#include "untIdleHandler.h"
#include "untMainHandler.h"
#include "untMainTileArea.h"
#include "untPluginServices.h"
#include "untProductInfo.h"
#include "untProgramSession.h"
#include "untProgramStartup.h"
#include "untProperties.h"
#include "untQirraApplication.h"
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
    TSignInState signIn(arguments);
    // Each folder's windows; those later work builds say so, and their items stay hidden.
    TUnbuiltPeopleWindows people;
    TUnbuiltRoomWindows roomWindows;
    TUnbuiltNoteWindows notes;
    TUnbuiltStockWindows stock;
    TUnbuiltMediaServices media;
    TAccountWindows account(signIn);
    TPluginWindows plugins(mainHandler);
    TUpgradeWindows updates(mainHandler);
    // The settings window sets the idle detector the session keeps.
    auto idleHandler = std::make_unique<TIdleHandler>();
    TConfigWindows settings(*idleHandler);
    TProgramSession session(mainHandler, signIn, std::move(idleHandler),
                            {people, roomWindows, notes, stock, media, settings, plugins, updates, account});
    // The main window frees itself at exit; it may already be gone when the loop ends.
    const QPointer<TfmZOLMain> mainWindow = new TfmZOLMain(session);
    mainWindow->AnswerSecondStarts(instance);
    // Chat windows and the embedded view open through the openers, which reach
    // them and the tile area through the session's room registry.
    TChatViewFactory chatViews(session.Rooms(), ChatViewProgramHooks(mainHandler));
    TMainTileArea tileArea(*mainWindow);
    TUnbuiltChatNoticeWindows noticeWindows;
    session.Rooms().BindChatViews({chatViews, tileArea, tileArea, noticeWindows});
    mainWindow->Start();
    const int exitCode = QApplication::exec();
    delete mainWindow.data();
    return exitCode;
}
