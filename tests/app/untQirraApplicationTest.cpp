/*
 * Checks that the log text for an unhandled exception names its dynamic class with namespace, and
 * keeps a UTF-8 message intact.
 */
#include "untQirraApplication.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(QirraApplication, AnUnhandledErrorIsLoggedWithItsClassAndMessage)
{
    EXPECT_EQ(UnhandledExceptionText(std::runtime_error("disk full")),
              QStringLiteral("ERROR : Class:std::runtime_error/disk full"));
    EXPECT_EQ(UnhandledExceptionText(std::out_of_range("목록 밖")),
              QStringLiteral("ERROR : Class:std::out_of_range/목록 밖"));
}
