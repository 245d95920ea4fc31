#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class TZOLPacket;

// Base of the chat views that live inside another window (the embedded chat
// view of the main window's tile area). Not a program window: it is served by
// the chat frame broadcast, after every window, and by the event broadcast,
// last. A frame is registered from its construction to its destruction.
class TZOLChatFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TZOLChatFrame(QWidget* owner = nullptr);
    ~TZOLChatFrame() override;

    virtual void OnPacket(const TZOLPacket& packet);
    virtual void OnMessage(int event, const QString& dataStr, const QString& dataStr2, QObject* dataObj);
};

// The live chat frames in the order they were made; the owners free them.
class TZOLChatFrameList
{
public:
    // Appends the frame unless it is already listed.
    void Add(TZOLChatFrame* frame);
    void Remove(TZOLChatFrame* frame);
    int Count() const { return int(FFrames.size()); }
    // Frames freed meanwhile read as null.
    QList<QPointer<TZOLChatFrame>> Snapshot() const { return FFrames; }

    // Frees every frame from the last to the first; a failure is logged and the next goes on.
    void CloseAllFrame();
    // The same at exit; a failure is logged and ends the loop.
    void FreeAllFrame();

private:
    QList<QPointer<TZOLChatFrame>> FFrames;
};

TZOLChatFrameList& ZOLChatFrameList();

// Every chat frame's OnPacket, in order. A frame freed by an earlier one's hook
// is skipped; a hook that fails is logged and the others still get the packet.
void BroadcastChatFramePacket(const TZOLPacket& packet);
// Every chat frame's OnMessage, guarded the same way.
void BroadcastChatFrameEvent(int event, const QString& dataStr, const QString& dataStr2, QObject* dataObj);
