/*
 * Turns edits of one text box into two signals, a search for the text or a request for the full
 * list. User edits run through TextEdited, which restarts a single-shot timer or, for an emptied
 * box, asks for the full list. Paths that empty the box from code stop the timer themselves, so a
 * pending search cannot fire after them.
 */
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
    // The text is read when the timer fires, so the search uses what the box holds then.
    connect(&FTimer, &QTimer::timeout, this, [this] { Q_EMIT SearchRequested(FBox->text()); });
    // textChanged also fires when code empties the box, so the button hides then too.
    connect(FBox, &QLineEdit::textChanged, this,
            [this](const QString& text) { FClear->setVisible(!text.trimmed().isEmpty()); });
    // The text, not the keys: a syllable an input method commits comes without a key.
    connect(FBox, &QLineEdit::textEdited, this, &TListSearch::TextEdited);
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
    Dismiss();
    Q_EMIT FullListRequested();
}

void TListSearch::Dismiss()
{
    hide();
    // clear() does not emit textEdited, so TextEdited does not run and the timer is stopped by
    // hand.
    FBox->clear();
    FTimer.stop();
}

void TListSearch::Clear()
{
    FBox->clear();
    FTimer.stop();
    Q_EMIT FullListRequested();
}

void TListSearch::TextEdited(const QString& text)
{
    if (text.isEmpty()) {
        FTimer.stop();
        Q_EMIT FullListRequested();
    } else {
        // Starting a running timer restarts it: edits at 0 and 300 ms give one search at 800 ms.
        FTimer.start();
    }
}

void TListSearch::SearchNow()
{
    FTimer.stop();
    if (FBox->text().isEmpty())
        Q_EMIT FullListRequested();
    else
        Q_EMIT SearchRequested(FBox->text());
}

bool TListSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FBox || event->type() != QEvent::KeyPress || !isEnter(static_cast<QKeyEvent*>(event)))
        return QWidget::eventFilter(watched, event);
    if (FEnter == TEnter::SearchesAtOnce)
        SearchNow();
    // Enter goes no further in both modes.
    return true;
}
