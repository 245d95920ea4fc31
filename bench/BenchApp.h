#pragma once

#include "BenchMain.h"

#include <QApplication>
#include <QTemporaryDir>

#include <functional>

// The run of a benchmark that needs the application object: offscreen unless a
// platform is set, in a data root of its own. setUp runs once the application
// exists; tearDown frees what must go before it (widgets, stores).
inline int RunAppBenchmarks(int& argc, char** argv, const std::function<void()>& setUp = {},
                            const std::function<void()>& tearDown = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("QIRRA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    if (setUp)
        setUp();
    const int result = RunBenchmarks(argc, argv);
    if (tearDown)
        tearDown();
    return result;
}
