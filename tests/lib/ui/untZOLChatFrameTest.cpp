#include "untZOLChatFrame.h"
#include "TestPackets.h"

#include "untZOLPacket.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Journals the packets it gets; its hook may free another frame or fail.
class TJournalFrame : public TZOLChatFrame
{
public:
    TJournalFrame(QString name, std::vector<QString>& journal) : FName(std::move(name)), FJournal(journal) {}

    void OnPacket(const TZOLPacket& packet) override
    {
        FJournal.push_back(FName + u' ' + QString::number(packet.PTC()));
        if (FreeOnPacket)
            delete std::exchange(FreeOnPacket, nullptr);
        if (Fail)
            throw std::runtime_error("broken hook");
    }

    TZOLChatFrame* FreeOnPacket = nullptr;
    bool Fail = false;

private:
    QString FName;
    std::vector<QString>& FJournal;
};

} // namespace

// A frame freed by an earlier frame's hook is skipped, a failing hook does not
// keep the packet from the frames after it, and a frame is listed once.
TEST(ZOLChatFrame, BroadcastWalksTheFramesThatStillLive)
{
    std::vector<QString> journal;
    auto a = std::make_unique<TJournalFrame>(QStringLiteral("a"), journal);
    auto* b = new TJournalFrame(QStringLiteral("b"), journal);
    auto c = std::make_unique<TJournalFrame>(QStringLiteral("c"), journal);
    ZOLChatFrameList().Add(a.get());
    ASSERT_EQ(ZOLChatFrameList().Count(), 3);
    a->FreeOnPacket = b;
    a->Fail = true;

    BroadcastChatFramePacket(PacketOf(7));

    EXPECT_EQ(journal, (std::vector<QString>{QStringLiteral("a 7"), QStringLiteral("c 7")}));
    EXPECT_EQ(ZOLChatFrameList().Count(), 2);
    c.reset();
    a.reset();
    EXPECT_EQ(ZOLChatFrameList().Count(), 0);
}

TEST(ZOLChatFrame, CloseAllFrameFreesEveryFrame)
{
    std::vector<QString> journal;
    new TJournalFrame(QStringLiteral("a"), journal);
    new TJournalFrame(QStringLiteral("b"), journal);
    ZOLChatFrameList().CloseAllFrame();
    EXPECT_EQ(ZOLChatFrameList().Count(), 0);
}
