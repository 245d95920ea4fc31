#include "untSharedRoutines.h"

#include <gtest/gtest.h>

// A chat message's attachment text comes from another user, who can nest it deep
// enough to exhaust the stack of every client showing the message.
TEST(DeepJsonAttachment, IsReadAsNoAttachment)
{
    const struct
    {
        int Levels;
        const char* ImageName;
        const char* TraceNo;
    } cases[] = {{1, "deep.png", "trace-7"}, {150000, "", "chat-1"}};
    for (const auto& c : cases) {
        const QString attachment =
            QStringLiteral(R"({"trace_no":"trace-7",)"
                           R"("content":[{"type":"1","imgName":"deep.png"}],"deep":)") +
            QStringLiteral("[").repeated(c.Levels) + QStringLiteral("]").repeated(c.Levels) + u'}';
        EXPECT_EQ(GetAttachmentImageName(attachment), QString::fromUtf8(c.ImageName)) << c.Levels;
        EXPECT_EQ(GetTraceNo(QStringLiteral("chat-1"), attachment), QString::fromUtf8(c.TraceNo)) << c.Levels;
    }
}
