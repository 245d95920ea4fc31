#include "untAnsiText.h"
#include "TestText.h"

#include <gtest/gtest.h>

namespace {

TEST(AnsiText, KoreanTextTravelsInTheKoreanCodePage)
{
    struct TCase
    {
        const char* Text;
        QByteArray Bytes;
    };
    const TCase cases[] = {
        {"", QByteArray()},
        {"plain.txt", QByteArray("plain.txt")},
        {"한글", QByteArray("\xC7\xD1\xB1\xDB")},
        // A syllable outside EUC-KR, in CP949's extension.
        {"똠", QByteArray("\x8C\x63")},
        {"폴더\\파일 1.txt", QByteArray("\xC6\xFA\xB4\xF5\\\xC6\xC4\xC0\xCF 1.txt")},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(EncodeCp949(Q(c.Text)), c.Bytes) << c.Text;
        EXPECT_EQ(DecodeCp949(c.Bytes), Q(c.Text)) << c.Text;
    }
}

TEST(AnsiText, WhatTheCodePageLacksBecomesAQuestionMark)
{
    EXPECT_EQ(EncodeCp949(Q("a😀b\u0301c")), QByteArray("a?b?c"));
}

TEST(AnsiText, InvalidBytesNeverStopTheDecoding)
{
    EXPECT_EQ(DecodeCp949(QByteArray("a\xFF\xFF"
                                     "b",
                                     4)),
              Q("a\uFFFD\uFFFDb"));
    // The first byte of 한 alone: the cut sequence at the end is dropped.
    EXPECT_EQ(DecodeCp949(QByteArray("a\xC7", 2)), Q("a"));
}

} // namespace
