#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>

#include <functional>

class TZOLPacket;

// Base of in-window dialog frames: shown centred over an area of a window,
// served every received packet, ended by OK or close.
class TZOLFrame : public QFrame
{
    Q_OBJECT

public:
    using TOnCompletion = std::function<void()>;

    explicit TZOLFrame(QWidget* owner = nullptr);
    ~TZOLFrame() override;

    virtual void OnPacket(const TZOLPacket& packet);

    void SetOnOk(TOnCompletion onOk) { FOnOkCompletion = std::move(onOk); }
    void SetOnClose(TOnCompletion onClose) { FOnCloseCompletion = std::move(onClose); }
    // The OK completion; the frame stays.
    void Ok();
    // The completion runs while the frame exists; then the frame is gone for the
    // caller (hidden, out of the registry, deleted when control returns to the loop).
    void OkFree();
    void Close();

    void SetParentCenter(QWidget* parent);
    bool IsCenter() const { return FIsCenter; }
    void SetIsCenter(bool isCenter) { FIsCenter = isCenter; }

private:
    void Free();

    TOnCompletion FOnCloseCompletion;
    TOnCompletion FOnOkCompletion;
    bool FIsCenter = false;
};

// The registry of live frames.
class TZOLFrameList
{
public:
    void Add(TZOLFrame* frame) { FFrames.append(frame); }
    void Remove(TZOLFrame* frame) { FFrames.removeOne(frame); }
    int Count() const { return int(FFrames.size()); }
    QList<QPointer<TZOLFrame>> Snapshot() const { return FFrames; }
    // Centres again every centred frame whose parent is owner.
    void OnResize(QWidget* owner);

private:
    QList<QPointer<TZOLFrame>> FFrames;
};

TZOLFrameList& ZOLFrameList();
void BroadcastFramePacket(const TZOLPacket& packet);
