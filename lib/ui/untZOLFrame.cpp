/*
 * Keeps a registry of in-window frames and shares packets and resizes out among them. A frame
 * registers itself on construction and leaves the registry when it is freed or destroyed. Both
 * loops here walk a snapshot of guarded pointers, because a frame may close or be deleted by code
 * that an earlier step ran.
 */
#include "untZOLFrame.h"

#include "untVqLogger.h"
#include "untZOLPacket.h"

#include <exception>

namespace {

// For a parent 800 wide and a frame 300 wide, x is 250.
QPoint centredIn(const QWidget& parent, const QWidget& frame)
{
    // Integer halves round towards zero: a frame larger than its parent overhangs evenly.
    return {(parent.width() - frame.width()) / 2, (parent.height() - frame.height()) / 2};
}

} // namespace

TZOLFrame::TZOLFrame(QWidget* owner) : QFrame(owner)
{
    ZOLFrameList().Add(this);
}

TZOLFrame::~TZOLFrame()
{
    ZOLFrameList().Remove(this);
}

void TZOLFrame::OnPacket(const TZOLPacket&) {}

void TZOLFrame::Ok()
{
    if (FOnOkCompletion)
        FOnOkCompletion();
}

void TZOLFrame::OkFree()
{
    Ok();
    Free();
}

void TZOLFrame::Close()
{
    if (FOnCloseCompletion)
        FOnCloseCompletion();
    Free();
}

// The frame's own buttons call OkFree and Close, so it cannot be deleted in place.
void TZOLFrame::Free()
{
    ZOLFrameList().Remove(this);
    hide();
    deleteLater();
}

void TZOLFrame::SetParentCenter(QWidget* parent)
{
    move(centredIn(*parent, *this));
    setParent(parent);
    // From now on OnResize keeps the frame centred in this parent.
    FIsCenter = true;
}

void TZOLFrameList::OnResize(QWidget* owner)
{
    for (const QPointer<TZOLFrame>& frame : Snapshot()) {
        if (frame && frame->IsCenter() && frame->parentWidget() == owner)
            frame->move(centredIn(*owner, *frame));
    }
}

TZOLFrameList& ZOLFrameList()
{
    static TZOLFrameList frames;
    return frames;
}

void BroadcastFramePacket(const TZOLPacket& packet)
{
    // A frame freed by an earlier handler still gets this packet until the event loop deletes it;
    // one created meanwhile does not.
    for (const QPointer<TZOLFrame>& frame : ZOLFrameList().Snapshot()) {
        if (!frame)
            continue;
        try {
            frame->OnPacket(packet);
        } catch (const std::exception& error) {
            Logger().e(QStringLiteral("BroadcastFramePacket"), error);
        } catch (...) {
            Logger().e(QStringLiteral("BroadcastFramePacket"));
        }
    }
}
