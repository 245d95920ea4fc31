#include "untZOLChatFrame.h"

#include "untVqLogger.h"

#include <exception>

namespace {

// Runs one frame's hook; a failure is logged and the broadcast goes on.
template <typename Call> void guarded(const char* what, Call&& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        Logger().e(QString::fromLatin1(what), error);
    } catch (...) {
        Logger().e(QString::fromLatin1(what));
    }
}

} // namespace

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
    const qsizetype index = FFrames.indexOf(frame);
    if (index >= 0)
        FFrames.removeAt(index);
}

void TZOLChatFrameList::CloseAllFrame()
{
    const QList<QPointer<TZOLChatFrame>> frames = Snapshot();
    for (auto frame = frames.crbegin(); frame != frames.crend(); ++frame) {
        if (*frame)
            guarded("CloseAllFrame", [&] { delete frame->data(); });
    }
}

void TZOLChatFrameList::FreeAllFrame()
{
    const QList<QPointer<TZOLChatFrame>> frames = Snapshot();
    for (auto frame = frames.crbegin(); frame != frames.crend(); ++frame) {
        if (!*frame)
            continue;
        try {
            delete frame->data();
        } catch (const std::exception& error) {
            Logger().e(QStringLiteral("FreeAllFrame"), error);
            return;
        } catch (...) {
            Logger().e(QStringLiteral("FreeAllFrame"));
            return;
        }
    }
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
            guarded("BroadcastChatFramePacket", [&] { frame->OnPacket(packet); });
    }
}

void BroadcastChatFrameEvent(int event, const QString& dataStr, const QString& dataStr2, QObject* dataObj)
{
    for (const QPointer<TZOLChatFrame>& frame : ZOLChatFrameList().Snapshot()) {
        if (frame)
            guarded("BroadcastEvent chat frame",
                    [&] { frame->OnMessage(event, dataStr, dataStr2, dataObj); });
    }
}
