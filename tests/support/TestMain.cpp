#include <gtest/gtest.h>

#include <QCoreApplication>

// Every test program runs under a Qt application object, so network and
// timer code sees an event loop like the real programs.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
