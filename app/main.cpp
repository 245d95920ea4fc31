// Qirra's main block: registration, the single-instance rule, then the core
// binding and the windows.
#include "VqUtils.h"
#include "untMainHandler.h"
#include "untProgramStartup.h"
#include "untVqLogger.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Qt's local sockets need the application object, so it comes before the
    // single-instance check.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qirra"));
    QApplication::setApplicationDisplayName(QStringLiteral("Qirra"));
    Logger().SetLoggerName(QStringLiteral("client"));
    Logger().SetLogLevel(8);

    WriteInstallPath();
    RegisterCoreLibrary();

    const QStringList arguments = QApplication::arguments();
    TSingleInstance instance;
    if (!HasMultiSwitch(arguments) && !instance.Claim()) {
        std::optional<THandOverRecord> record;
        if (arguments.size() > 1)
            record = THandOverRecord{hkArgument, arguments.at(1)};
        TSingleInstance::PassToRunningInstance(InstanceSocketPath(), record);
        return 0;
    }

    TMainHandler mainHandler;
    return QApplication::exec();
}
