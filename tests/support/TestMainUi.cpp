#include <gtest/gtest.h>

#include <QApplication>

// Widget tests run under a widget application, offscreen unless told otherwise
// (test discovery runs the program without the tests' environment).
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
