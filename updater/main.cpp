#include "untUpdaterCommandLine.h"
#include "untfmUpdaterMain.h"

#include <QApplication>
#include <QCoreApplication>

namespace {

QStringList commandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList arguments = commandLine(argc, argv);
    const TUpdaterMode mode = UpdaterModeOf(arguments);
    if (mode == TUpdaterMode::None)
        return 0;
    if (!IsUpdateWindowMode(mode)) {
        QCoreApplication app(argc, argv);
        RunWindowlessMode(arguments, QCoreApplication::applicationDirPath());
        return 0;
    }
    QApplication app(argc, argv);
    TfmUpdaterMain window(ReadUpdaterArguments(arguments), QCoreApplication::applicationDirPath());
    window.show();
    return app.exec();
}
