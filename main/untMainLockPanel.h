#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

// Repeated wrong lock passwords make the next try wait: the first few are
// free, then each wrong one doubles the wait up to a ceiling. A right one
// clears it.
class TUnlockThrottle
{
public:
    static constexpr int FreeAttempts = 3;
    static constexpr qint64 FirstWaitMs = 1000;
    static constexpr qint64 MaxWaitMs = 300000;
    // Monotonic milliseconds; tests move their own clock.
    using TClock = std::function<qint64()>;

    explicit TUnlockThrottle(TClock clock = {});

    // Milliseconds until the next try is taken; 0 when it is now.
    qint64 RemainingWaitMs() const;
    void Failed();
    void Succeeded();

private:
    TClock FClock;
    int FFailures = 0;
    qint64 FNextTryAt = 0;
};

// The lock screen: the user's photo and name, "잠금모드 상태입니다." and the
// password field, centred in the panel. Enter hands the typed text over.
class TMainLockPanel : public QWidget
{
    Q_OBJECT

public:
    // The photo is drawn 100 pixels round; without one the 100-pixel default person.
    static constexpr int PhotoMask = 6;
    static constexpr int DefaultPhoto = 4;

    explicit TMainLockPanel(QWidget* parent = nullptr);

    // The photo (null: none) is shown centred; the name under it; the field emptied.
    void Prepare(const QImage& photo, const QString& userName);
    QLineEdit* PasswordEdit() const { return edtLockPassword; }
    QLabel* NameLabel() const { return lblLockName; }
    QLabel* PhotoLabel() const { return imgLockPhoto; }

Q_SIGNALS:
    void UnlockRequested(const QString& password);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* imgLockPhoto;
    QLabel* lblLockName;
    QLineEdit* edtLockPassword;
};
