/*
 * Keeps one process-wide list of the live chat frames, which join it on construction and leave it
 * on destruction, and passes packets and events to them through guarded calls. Each broadcast
 * walks a snapshot, so a hook may create or destroy frames without disturbing the loop.
 */
#include "untZOLChatFrame.h"

#include "untGuardedCalls.h"

TZOLChatFrame::TZOLChatFrame(QWidget* owner) : QWidget(owner)
{
    ZOLChatFrameList().Add(this);
}

TZOLChatFrame::~TZOLChatFrame()
{
    ZOLChatFrameList().Remove(this);
}

void TZOLChatFrame::OnPacket(const TZOLPacket&) {}

void TZOLChatFrame::OnMessage(int, const QString&, const QString&, QObject*) {}

void TZOLChatFrameList::Add(TZOLChatFrame* frame)
{
    if (!FFrames.contains(frame))
        FFrames.append(frame);
}

void TZOLChatFrameList::Remove(TZOLChatFrame* frame)
{
    // Called from the frame's destructor while QPointers to it are still set, so the search finds
    // it. An unlisted frame gives -1 and changes nothing.
    const qsizetype index = FFrames.indexOf(frame);
    if (index >= 0)
        FFrames.removeAt(index);
}

void TZOLChatFrameList::CloseAllFrame()
{
    FreeFromLast(Snapshot(), "CloseAllFrame", false);
}

void TZOLChatFrameList::FreeAllFrame()
{
    FreeFromLast(Snapshot(), "FreeAllFrame", true);
}

TZOLChatFrameList& ZOLChatFrameList()
{
    static TZOLChatFrameList frames;
    return frames;
}

void BroadcastChatFramePacket(const TZOLPacket& packet)
{
    for (const QPointer<TZOLChatFrame>& frame : ZOLChatFrameList().Snapshot()) {
        if (frame)
            GuardedCall("BroadcastChatFramePacket", [&] { frame->OnPacket(packet); });
    }
}

void BroadcastChatFrameEvent(int event, const QString& dataStr, const QString& dataStr2, QObject* dataObj)
{
    for (const QPointer<TZOLChatFrame>& frame : ZOLChatFrameList().Snapshot()) {
        if (frame)
            GuardedCall("BroadcastEvent chat frame",
                        [&] { frame->OnMessage(event, dataStr, dataStr2, dataObj); });
    }
}
