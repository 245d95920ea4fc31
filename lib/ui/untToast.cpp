/*
 * Shows a short message in a frameless window of which one is current at a time. The Make
 * functions end in ShowToast, which reuses the current toast for the same owner or frees it and
 * builds a new one. From there the wait timer leads to WaitEnded, then the fade timer repeats
 * FadeStep until the toast closes. However the toast goes, closeEvent stops both timers, gives up
 * the shared slot and runs the completion, which Free has emptied beforehand when it must not run.
 */
#include "untToast.h"

#include "VqTransparentForm.h"
#include "VqUtils.h"
#include "untSingleWindow.h"
#include "untUiFonts.h"
#include "untVqLogger.h"
#include "untZOLForm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTextOption>
#include <QTimer>

namespace {

constexpr int FadeInterval = 10;
constexpr int FadeStepSize = 10;

// Runs the toast's timer on a QTimer. The connection captures this, which holds because FTimer is
// a member and dies with the object; a tick with no OnTimer set does nothing.
class TQtToastTimer : public TToastTimer
{
public:
    TQtToastTimer()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (OnTimer)
                OnTimer();
        });
    }
    void Start(int interval) override { FTimer.start(interval); }
    void Stop() override { FTimer.stop(); }
    bool IsActive() const override { return FTimer.isActive(); }

private:
    QTimer FTimer;
};

TToastTimerFactory& TimerFactory()
{
    // A local static is built on first use, so the factory can be set or read from another file's
    // start-up code too.
    static TToastTimerFactory factory;
    return factory;
}

std::unique_ptr<TToastTimer> NewTimer()
{
    return TimerFactory() ? TimerFactory()() : std::make_unique<TQtToastTimer>();
}

const QImage& ToastBackground()
{
    // Loaded once and shared by later toasts. A missing picture is logged and leaves a null image,
    // so the failure is not retried.
    static const QImage background = [] {
        const QString path = ShippedDataPath(QStringLiteral("skin/default/toast.svg"));
        QImage picture(path);
        if (picture.isNull())
            Logger().e(QStringLiteral("Toast picture missing: ") + path);
        return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }();
    return background;
}

std::optional<QRect> ScreenRectOf(QWidget* widget)
{
    if (!widget)
        return std::nullopt;
    if (widget->isWindow())
        return widget->frameGeometry();
    // A child widget's own geometry is relative to its parent, so its corner is mapped to screen
    // coordinates first.
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QRect PrimaryScreenRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

QPoint ToastPosition(QSize toastSize, const std::optional<QRect>& ownerRect, const QRect& screen)
{
    const QRect area = ownerRect.value_or(screen);
    // A 398 x 378 toast on a 1920 x 1080 screen at the origin lands at (761, 351). An owner's left
    // and top are added, so the result is in screen coordinates.
    return {area.left() + (area.width() - toastSize.width()) / 2,
            area.top() + (area.height() - toastSize.height()) / 2};
}

QImage DrawToastText(const QImage& background, const QString& text, const QFont& font)
{
    // Drawn on a copy, so the caller's background keeps no text and can be used for the next
    // message.
    QImage picture = background.copy();
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Lines break between words; a word wider than the box breaks inside it, as in an edit control.
    QTextOption option(Qt::AlignHCenter | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QString lines = WithLineFeeds(text);
    // Measured with the same wrapping option as the drawing, otherwise the block's height and its
    // centre would not match the lines drawn.
    const QRect measured = painter.boundingRect(QRectF(picture.rect()), lines, option).toAlignedRect();
    const int top = (picture.height() - measured.height()) / 2;
    painter.drawText(QRectF(0, top, picture.width(), measured.height()), lines, option);
    return picture;
}

Toast::Toast()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint |
                           (StayOnTop() ? Qt::WindowStaysOnTopHint : Qt::WindowFlags())),
      ImageMask(new QLabel(this)), FTransparentForm(new TVqTransparentForm(this)), TimerWait(NewTimer()),
      TimerFadeOut(NewTimer()), FBackground(ToastBackground())
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(398, 378);
    ImageMask->hide();
    FMessageFont.setFamily(KoreanFontFamily());
    FMessageFont.setPixelSize(13);
    FTransparentForm->SetMode(tfmLayeredWindow);
    FTransparentForm->SetAutoSize(true);
    FTransparentForm->SetMovableForm(true);
    // The timers are members, so callbacks that capture this do not outlive the toast.
    TimerWait->OnTimer = [this] { WaitEnded(); };
    TimerFadeOut->OnTimer = [this] { FadeStep(); };
}

Toast* Toast::MakeText(const QString& msg, QWidget* owner, TCompletion completion, int delay)
{
    return ShowToast(msg, owner, owner, true, std::move(completion), delay);
}

Toast* Toast::MakeText(const QString& msg, QWidget* owner, int delay)
{
    return ShowToast(msg, owner, owner, true, {}, delay);
}

Toast* Toast::MakeText(const QString& msg, int delay)
{
    return ShowToast(msg, nullptr, nullptr, true, {}, delay);
}

Toast* Toast::MakeText(const QString& msg, QWidget* owner, bool useFadeOut, TCompletion completion, int delay)
{
    return ShowToast(msg, owner, owner, useFadeOut, std::move(completion), delay);
}

Toast* Toast::MakeTextFrame(const QString& msg, QWidget* ownerFrame, TCompletion completion, int delay)
{
    // The main form wins when there is one; otherwise the toast is centred on the frame's own
    // top-level window, and without a frame on the primary screen.
    QWidget* mainForm = MainForm() ? MainForm() : (ownerFrame ? ownerFrame->window() : nullptr);
    return ShowToast(msg, ownerFrame, mainForm, true, std::move(completion), delay);
}

Toast* Toast::MakeDialog(const QString& msg)
{
    return ShowToast(msg, nullptr, nullptr, true, {}, 0);
}

void Toast::CloseToast(QObject* owner)
{
    Toast* toast = Current();
    if (toast && (!owner || toast->FToastOwner == owner))
        toast->Free();
}

Toast* Toast::Current()
{
    return TSingleWindow<Toast>::Instance();
}

void Toast::SetTimerFactory(TToastTimerFactory factory)
{
    // Affects only toasts built afterwards, since a toast takes its two timers in its constructor.
    TimerFactory() = std::move(factory);
}

bool Toast::IsFadingOut() const
{
    return TimerFadeOut->IsActive();
}

Toast* Toast::ShowToast(const QString& msg, QObject* owner, QWidget* centreOn, bool useFadeOut,
                        TCompletion completion, int delay)
{
    Toast* toast = Current();
    // A toast is reused only for the same owner and before its fade starts. A fading one is
    // already partly transparent and about to close, so it is replaced.
    if (toast && (toast->FToastOwner != owner || toast->IsFadingOut())) {
        toast->Free();
        toast = nullptr;
    }
    if (toast) {
        // The stop matters for a delay of 0: StartWait then starts nothing, and the old countdown
        // would still close the toast.
        toast->TimerWait->Stop();
        toast->FCloseWaitDelay = delay;
        // A reused toast is already visible, so show() below sends no new show event and the wait
        // has to be started here. A new toast starts it from showEvent.
        toast->StartWait();
    } else {
        toast = new Toast(); // freed on close
        toast->FTransparentForm->SetActive(true);
        toast->FCloseWaitDelay = delay;
    }
    toast->FUseFadeOut = useFadeOut;
    toast->SetText(msg);
    toast->FToastOwner = owner;
    // On a reused toast this replaces the earlier completion, which then never runs.
    toast->FCompletion = std::move(completion);
    TSingleWindow<Toast>::Set(toast);
    toast->move(ToastPosition(toast->size(), ScreenRectOf(centreOn), PrimaryScreenRect()));
    toast->show();
    toast->raise();
    toast->activateWindow();
    return toast;
}

void Toast::SetText(const QString& text)
{
    // Each text goes on the clean background: a repeated toast shows only its new text.
    ImageMask->setPixmap(QPixmap::fromImage(DrawToastText(FBackground, text, FMessageFont)));
    FTransparentForm->SetMaskFromImage(nullptr);
    FTransparentForm->SetMaskFromImage(ImageMask);
    FTransparentForm->Update();
}

void Toast::StartWait()
{
    // A delay of 0 or less starts no timer, which is how MakeDialog's toast stays up.
    if (FCloseWaitDelay > 0)
        TimerWait->Start(FCloseWaitDelay);
}

void Toast::WaitEnded()
{
    // The timer repeats, so without the stop it would fire again during the fade and set the alpha
    // back to 255.
    TimerWait->Stop();
    if (!FUseFadeOut) {
        close();
        return;
    }
    FFadeTag = 255;
    TimerFadeOut->Start(FadeInterval);
}

void Toast::FadeStep()
{
    // From 255 in steps of 10 the value is 5 after 25 ticks and drops below zero on the 26th, so
    // at 10 ms a tick the fade takes about 260 ms.
    FFadeTag -= FadeStepSize;
    FTransparentForm->SetLayeredAlphaValue(FFadeTag);
    if (FFadeTag <= 0) {
        TimerFadeOut->Stop();
        close();
    }
}

void Toast::Free()
{
    // Emptied before close(), because closeEvent runs whatever completion is still stored.
    FCompletion = {};
    close();
}

bool Toast::event(QEvent* event)
{
    // Losing the activation closes the toast, but a fade already under way is left to finish.
    // WA_DeleteOnClose deletes later from the event loop, so the event can still be passed on
    // after close().
    if (event->type() == QEvent::WindowDeactivate && !IsFadingOut())
        close();
    return QWidget::event(event);
}

void Toast::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    StartWait();
}

void Toast::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    TimerWait->Stop();
    TimerFadeOut->Stop();
    hide();
    // The slot is emptied before the completion runs, so a toast raised from there finds no
    // current one and is built anew. The check keeps a toast that is not current from clearing
    // another's entry.
    if (Current() == this)
        TSingleWindow<Toast>::Set(nullptr);
    // Taken out first: the completion may raise the next toast.
    const TCompletion completion = std::exchange(FCompletion, {});
    if (completion)
        completion();
}
