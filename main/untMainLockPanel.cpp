/*
 * Holds two independent parts of the lock screen: a counter that works out how long the next try
 * must wait, and a panel that shows the user and emits the typed password. The panel neither
 * checks the password nor consults the counter; whoever receives UnlockRequested does both and
 * reports the outcome through Failed or Succeeded.
 */
#include "untMainLockPanel.h"

#include "untListPictures.h"
#include "untUiFonts.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Counts from its first call, so only differences between two readings mean anything. Changes to
// the system time do not move it.
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

TUnlockThrottle::TUnlockThrottle(TClock clock) : FClock(clock ? std::move(clock) : TClock(&monotonicMs)) {}

qint64 TUnlockThrottle::RemainingWaitMs() const
{
    // A deadline already past would give a negative number, so it is raised to 0.
    return std::max<qint64>(FNextTryAt - FClock(), 0);
}

void TUnlockThrottle::Failed()
{
    ++FFailures;
    if (FFailures <= FreeAttempts)
        return;
    // The fourth failure gives 0 doublings and 1000 ms, the fifth 2000 ms, the twelfth 256000 ms;
    // the thirteenth would give 512000 and is cut to MaxWaitMs. The cap of 30 keeps the shift
    // inside 64 bits however many failures follow.
    const int doublings = std::min(FFailures - FreeAttempts - 1, 30);
    FNextTryAt = FClock() + std::min(FirstWaitMs << doublings, MaxWaitMs);
}

void TUnlockThrottle::Succeeded()
{
    FFailures = 0;
    FNextTryAt = 0;
}

TMainLockPanel::TMainLockPanel(QWidget* parent)
    : QWidget(parent), imgLockPhoto(new QLabel(this)), lblLockName(new QLabel(this)),
      edtLockPassword(new QLineEdit(this))
{
    setObjectName(QStringLiteral("pnlMainLockInner"));
    imgLockPhoto->setObjectName(QStringLiteral("imgLockPhoto"));
    imgLockPhoto->setAlignment(Qt::AlignCenter);
    lblLockName->setObjectName(QStringLiteral("lblLockName"));
    lblLockName->setFont(KoreanFont(16, true));
    lblLockName->setAlignment(Qt::AlignCenter);
    auto* state = new QLabel(QStringLiteral("잠금모드 상태입니다."), this);
    state->setFont(KoreanFont(13));
    state->setStyleSheet(QStringLiteral("color: #8a8f98;"));
    state->setAlignment(Qt::AlignCenter);
    edtLockPassword->setObjectName(QStringLiteral("edtLockPassword"));
    edtLockPassword->setEchoMode(QLineEdit::Password);
    // 42 is the character code of the asterisk.
    edtLockPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    edtLockPassword->setPlaceholderText(QStringLiteral("비밀번호를 입력하세요."));
    edtLockPassword->setFixedSize(200, 32);
    edtLockPassword->installEventFilter(this);

    // Stretches above and below keep the inner column centred however the panel resizes.
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(imgLockPhoto, 0, Qt::AlignHCenter);
    column->addWidget(lblLockName);
    column->addWidget(state);
    column->addSpacing(12);
    column->addWidget(edtLockPassword, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void TMainLockPanel::Prepare(const QImage& photo, const QString& userName)
{
    const QPixmap picture =
        photo.isNull() ? QPixmap::fromImage(GetProfileImage(DefaultPhoto)) : MaskedPhoto(photo, PhotoMask);
    imgLockPhoto->setPixmap(picture);
    // The label takes the picture's size, so the layout centres the picture itself.
    imgLockPhoto->setFixedSize(picture.size());
    lblLockName->setText(userName);
    edtLockPassword->clear();
}

bool TMainLockPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtLockPassword && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Q_EMIT UnlockRequested(edtLockPassword->text());
            return true; // the key is consumed
        }
    }
    return QWidget::eventFilter(watched, event);
}
