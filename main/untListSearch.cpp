#include "untListSearch.h"

#include "untUiFonts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace {

bool isEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

TListSearch::TListSearch(const QString& hint, TEnter enter, QWidget* parent)
    : QWidget(parent), FBox(new QLineEdit(this)), FClear(new QToolButton(this)), FEnter(enter)
{
    FBox->setPlaceholderText(hint);
    FBox->setFont(KoreanFont(13));
    FBox->installEventFilter(this);
    FClear->setText(QStringLiteral("✕"));
    FClear->setAutoRaise(true);
    FClear->setCursor(Qt::PointingHandCursor);
    FClear->hide();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->addWidget(FBox, 1);
    row->addWidget(FClear);
    FTimer.setSingleShot(true);
    FTimer.setInterval(DelayMs);
    connect(&FTimer, &QTimer::timeout, this, [this] { Q_EMIT SearchRequested(FBox->text()); });
    connect(FBox, &QLineEdit::textChanged, this,
            [this](const QString& text) { FClear->setVisible(!text.trimmed().isEmpty()); });
    connect(FClear, &QToolButton::clicked, this, &TListSearch::Clear);
    hide();
}

void TListSearch::Toggle()
{
    if (isVisible())
        Close();
    else
        Open();
}

void TListSearch::Open()
{
    FBox->clear();
    show();
    if (FBox->isEnabled())
        FBox->setFocus();
}

void TListSearch::Close()
{
    hide();
    Clear();
}

void TListSearch::Clear()
{
    FBox->clear();
    FTimer.stop();
    Q_EMIT FullListRequested();
}

bool TListSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FBox || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::KeyPress)
        return FEnter == TEnter::Ignored && isEnter(key);
    if (FBox->text().isEmpty()) {
        FTimer.stop();
        Q_EMIT FullListRequested();
    } else if (FEnter == TEnter::SearchesAtOnce && isEnter(key)) {
        FTimer.stop();
        Q_EMIT SearchRequested(FBox->text());
    } else {
        FTimer.start();
    }
    return FEnter == TEnter::SearchesAtOnce;
}
