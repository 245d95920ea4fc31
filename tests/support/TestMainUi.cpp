#include <gtest/gtest.h>

#include <QApplication>

// Widget tests run under a widget application, offscreen unless told otherwise.
// CTest starts the programs without an environment of their own, so the
// defaults the tests need are set here.
int main(int argc, char** argv)
{
    const auto setDefault = [](const char* name, const char* value) {
        if (qEnvironmentVariableIsEmpty(name))
            qputenv(name, value);
    };
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("LANG", "C.UTF-8");
    setDefault("QTWEBENGINE_DISABLE_SANDBOX", "1"); // Chromium's sandbox refuses to run as root
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
