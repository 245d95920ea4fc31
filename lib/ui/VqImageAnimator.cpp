/*
 * Shows the first frame at once and later ones on timer timeouts, until Stop(), the end of a
 * non-repeating list or the loss of the image control.
 */
#include "VqImageAnimator.h"

#include "VqButton.h"

TVqImageAnimator::TVqImageAnimator(QObject* parent) : QObject(parent)
{
    connect(&FTimer, &QTimer::timeout, this, &TVqImageAnimator::Tick);
}

void TVqImageAnimator::Start()
{
    if (!FImage || FImageList.isEmpty())
        return;
    FFrame = 0;
    FTimer.start(FInterval);
    // Comes after the timer start: a single frame without repeat stops the timer in this call.
    Tick();
}

void TVqImageAnimator::Stop()
{
    FTimer.stop();
}

void TVqImageAnimator::Tick()
{
    if (!FImage || FFrame >= FImageList.size()) {
        Stop();
        return;
    }
    FImage->SetPicture(FImageList.at(FFrame));
    if (++FFrame < FImageList.size())
        return;
    if (FRepeatMode)
        FFrame = 0;
    else
        Stop();
}
