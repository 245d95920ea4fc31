#pragma once

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class TVqTransparentForm;

// A repeating timer as the toast uses it. The program's timers run on QTimer;
// tests drive their own by hand.
class TToastTimer
{
public:
    virtual ~TToastTimer() = default;
    // (Re)starts with the interval in milliseconds.
    virtual void Start(int interval) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;

    std::function<void()> OnTimer;
};
using TToastTimerFactory = std::function<std::unique_ptr<TToastTimer>()>;

// Top-left corner of a toast centred on its owner's rectangle, or on the screen
// without an owner (halves rounded towards zero).
QPoint ToastPosition(QSize toastSize, const std::optional<QRect>& ownerRect, const QRect& screen);
// The text in white, centred in the picture. Lines break between words, and a
// word wider than the picture breaks inside it; a block taller than the picture
// stays centred, so its first and last lines are cut.
QImage DrawToastText(const QImage& background, const QString& text, const QFont& font);

// The program's one transient notification: a rounded box with white text over
// the window that raised it, gone after a delay with a short fade, on a click
// elsewhere, or when its owner closes it. Windows raise it through MakeText.
class Toast : public QWidget
{
    Q_OBJECT

public:
    using TCompletion = std::function<void()>;

    static Toast* MakeText(const QString& msg, QWidget* owner, TCompletion completion, int delay);
    static Toast* MakeText(const QString& msg, QWidget* owner, int delay);
    // Centred on the screen.
    static Toast* MakeText(const QString& msg, int delay);
    // Without the fade the toast closes as soon as the delay ends.
    static Toast* MakeText(const QString& msg, QWidget* owner, bool useFadeOut, TCompletion completion,
                           int delay);
    // Belongs to the frame, centred on the main window.
    static Toast* MakeTextFrame(const QString& msg, QWidget* ownerFrame, TCompletion completion, int delay);
    // Stays until it loses the activation or is closed.
    static Toast* MakeDialog(const QString& msg);
    // Frees the current toast when it belongs to the owner (any toast without
    // one); its completion does not run.
    static void CloseToast(QObject* owner = nullptr);
    static Toast* Current();
    // Tests drive the timers by hand; an empty factory brings back QTimer.
    static void SetTimerFactory(TToastTimerFactory factory);

    QObject* ToastOwner() const { return FToastOwner; }
    int CloseWaitDelay() const { return FCloseWaitDelay; }
    bool UseFadeOut() const { return FUseFadeOut; }
    bool IsFadingOut() const;
    TVqTransparentForm& TransparentForm() const { return *FTransparentForm; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Toast();
    static Toast* ShowToast(const QString& msg, QObject* owner, QWidget* centreOn, bool useFadeOut,
                            TCompletion completion, int delay);
    void SetText(const QString& text);
    void StartWait();
    void WaitEnded();
    void FadeStep();
    // Gone at once, without the completion.
    void Free();

    QLabel* ImageMask;
    TVqTransparentForm* FTransparentForm;
    std::unique_ptr<TToastTimer> TimerWait;
    std::unique_ptr<TToastTimer> TimerFadeOut;
    int FFadeTag = 255;
    QFont FMessageFont;
    QImage FBackground;
    QPointer<QObject> FToastOwner;
    TCompletion FCompletion;
    int FCloseWaitDelay = 0;
    bool FUseFadeOut = true;
};
