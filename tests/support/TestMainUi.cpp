#include <gtest/gtest.h>

#include <QApplication>

// Widget tests run under a widget application (offscreen in CTest).
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
