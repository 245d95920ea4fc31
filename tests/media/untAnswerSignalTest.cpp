#include "untAnswerSignal.h"

#include <gtest/gtest.h>

namespace {

// A stop that reaches the worker before it opens its question (and so before
// it clears the last answer) still ends the wait, and no answer is taken from it.
TEST(AnswerSignal, AStopBeforeTheQuestionOpensEndsTheWait)
{
    TAnswerSignal signal;
    signal.Stop();
    signal.Reset();
    EXPECT_FALSE(signal.Wait());
}

} // namespace
