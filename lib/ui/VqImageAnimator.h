#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class TImageCustom;

// Steps an image control through the frames of a picture list: a turning
// loading picture and the like.
class TVqImageAnimator : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultInterval = 100;

    explicit TVqImageAnimator(QObject* parent = nullptr);

    TImageCustom* Image() const { return FImage; }
    void SetImage(TImageCustom* image) { FImage = image; }
    const QList<QImage>& ImageList() const { return FImageList; }
    void SetImageList(const QList<QImage>& frames) { FImageList = frames; }
    int Interval() const { return FInterval; }
    void SetInterval(int value) { FInterval = value; }
    // After the last frame: from the first again, else the animation stops.
    bool RepeatMode() const { return FRepeatMode; }
    void SetRepeatMode(bool value) { FRepeatMode = value; }

    // From the first frame; nothing without an image control or frames.
    void Start();
    void Stop();
    bool Active() const { return FTimer.isActive(); }

private:
    void Tick();

    QTimer FTimer;
    QPointer<TImageCustom> FImage;
    QList<QImage> FImageList;
    int FInterval = DefaultInterval;
    bool FRepeatMode = true;
    // The frame the next tick shows.
    int FFrame = 0;
};
