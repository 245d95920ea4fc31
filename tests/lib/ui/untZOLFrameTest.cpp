/*
 * Checks frames embedded in a parent widget: their completion callbacks, their centring and their
 * packet broadcast. Frames join a global list when constructed, and the broadcast and resize
 * functions walk that list.
 */
#include "untZOLFrame.h"
#include "untZOLPacket.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class TCountingFrame : public TZOLFrame
{
public:
    using TZOLFrame::TZOLFrame;
    void OnPacket(const TZOLPacket&) override
    {
        ++Packets;
        if (Throws)
            throw std::runtime_error("frame failed");
    }
    int Packets = 0;
    bool Throws = false;
};

} // namespace

TEST(ZOLFrame, CompletionsRunBeforeTheFrameGoes)
{
    QWidget area;
    QPointer<TZOLFrame> plain = new TZOLFrame(&area);
    plain->Ok(); // no completion: nothing happens, the frame stays
    ASSERT_FALSE(plain.isNull());
    plain->Close(); // no completion: just freed
    EXPECT_EQ(ZOLFrameList().Count(), 0);
    // Close() takes the frame off the list at once but only schedules its deletion, so the
    // deferred deletes are run here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(plain.isNull());

    QPointer<TZOLFrame> frame = new TZOLFrame(&area);
    int oks = 0;
    bool aliveAtCompletion = false;
    frame->SetOnOk([&] {
        ++oks;
        aliveAtCompletion = !frame.isNull() && frame->isVisibleTo(&area);
    });
    frame->show();
    frame->Ok();
    // Calls the completion a second time, hence two oks, and then frees the frame.
    frame->OkFree();
    EXPECT_EQ(oks, 2);
    EXPECT_TRUE(aliveAtCompletion);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
}

TEST(ZOLFrame, CentredFramesFollowTheirParentOnly)
{
    QWidget area;
    area.resize(400, 300);
    QWidget other;
    other.resize(400, 300);
    TZOLFrame centred;
    centred.resize(201, 100);
    centred.SetParentCenter(&area);
    // (400 - 201) / 2 is cut to 99, and (300 - 100) / 2 = 100.
    EXPECT_EQ(centred.pos(), QPoint(99, 100));
    TZOLFrame elsewhere(&other);
    elsewhere.move(5, 5);
    elsewhere.SetIsCenter(true);

    area.resize(100, 50); // smaller than the frame: it overhangs evenly
    other.resize(600, 600);
    // Only children of the given parent move, so the other frame stays although its own parent has
    // grown.
    ZOLFrameList().OnResize(&area);
    EXPECT_EQ(centred.pos(), QPoint(-50, -25));
    EXPECT_EQ(elsewhere.pos(), QPoint(5, 5));
    centred.setParent(nullptr);
}

TEST(ZOLFrame, PacketBroadcastGoesOnPastAThrowingFrame)
{
    BroadcastFramePacket(TZOLPacket()); // no frames: nothing happens
    TCountingFrame first;
    TCountingFrame second;
    first.Throws = true;
    BroadcastFramePacket(TZOLPacket());
    EXPECT_EQ(first.Packets, 1);
    EXPECT_EQ(second.Packets, 1);
}
