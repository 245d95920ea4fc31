/*
 * Offers a searchable list of dialling codes that slides up over a phone screen. Fill turns the
 * text into list items that carry the code beside the visible text; SlideIn places the panel below
 * the screen and a repeating timer moves it up step by step. Typing restarts a second timer, whose
 * tick filters the entries by hiding rows, not by removing them. Clicking an entry hides the panel
 * and emits its code.
 */
#include "untCountryCodeList.h"

#include "VqButton.h"
#include "untRegisterRules.h"
#include "untUiFonts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int EntryHeight = 32;
const QColor TrackColor(0xE8, 0xF0, 0xFE);

// White entries, the one under the mouse and the selected one in the track
// colour; the text in black on one line, cut with an ellipsis.
class TCountryCodeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool marked = option.state & (QStyle::State_MouseOver | QStyle::State_Selected);
        painter->fillRect(option.rect, marked ? TrackColor : QColor(Qt::white));
        // Leaves 10 pixels free on either side. The text is cut to this narrower width, so in a
        // row 200 wide it gets 180.
        const QRect textRect = option.rect.adjusted(10, 0, -10, 0);
        const QString text =
            option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
        painter->setPen(Qt::black);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), EntryHeight};
    }
};

} // namespace

TCountryCodeList::TCountryCodeList(QWidget* parent)
    : QWidget(parent), FSearch(new QLineEdit(this)), FList(new QListWidget(this)),
      FCancel(new TVqButton(this))
{
    setObjectName(QStringLiteral("pnlMainSMSCC"));
    // Without this attribute a QWidget subclass does not paint the background and border of its
    // style sheet, and the screen below would show through.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#pnlMainSMSCC { background: #ffffff; border-top: 1px solid #dcdfe4; }"));
    QFont font(KoreanFontFamily());
    font.setPixelSize(13);
    setFont(font);
    FSearch->setObjectName(QStringLiteral("edtCountrySearch"));
    FCancel->setObjectName(QStringLiteral("btnCountryCancel"));
    FCancel->SetMode(bmColor);
    FCancel->SetCaption(QStringLiteral("취소"));
    FCancel->setFixedSize(64, 32);
    FList->setObjectName(QStringLiteral("lstCountryCode"));
    FList->setItemDelegate(new TCountryCodeDelegate(FList));
    FList->setFrameShape(QFrame::NoFrame);
    // Lets the row under the pointer change without a pressed button, which the delegate's
    // State_MouseOver test depends on.
    FList->setMouseTracking(true);
    FList->viewport()->setAttribute(Qt::WA_Hover);
    FList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* top = new QHBoxLayout;
    top->addWidget(FSearch, 1);
    top->addWidget(FCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 0, 0);
    layout->addLayout(top);
    layout->addWidget(FList, 1);
    hide();

    FSlideTimer.setInterval(SlideInterval);
    FSearchTimer.setInterval(SearchDelay);
    FSearchTimer.setSingleShot(true);
    connect(&FSlideTimer, &QTimer::timeout, this, &TCountryCodeList::SlideStep);
    connect(&FSearchTimer, &QTimer::timeout, this, &TCountryCodeList::ApplySearch);
    // Each change restarts the 250 ms, so the list is filtered once after a pause in typing and
    // not at each key.
    connect(FSearch, &QLineEdit::textChanged, this, [this] { FSearchTimer.start(); });
    connect(FList, &QListWidget::itemClicked, this, &TCountryCodeList::Choose);
    connect(FCancel, &TVqButton::OnClick, this, &QWidget::hide);
}

bool TCountryCodeList::IsEmpty() const
{
    return FList->count() == 0;
}

// Appends without clearing, so a second call with the same text would double the entries; IsEmpty
// tells a caller whether loading is still needed. If several entries share the selected code, the
// last one ends up current.
bool TCountryCodeList::Fill(const QString& text, const QString& selectedCode)
{
    for (const TCountryCode& code : ParseCountryCodes(text)) {
        auto* item = new QListWidgetItem(code.Text, FList);
        item->setData(Qt::UserRole, code.Code);
        if (code.Code == selectedCode)
            FList->setCurrentItem(item);
    }
    return !IsEmpty();
}

void TCountryCodeList::UnhideAll()
{
    for (int row = 0; row < FList->count(); ++row)
        FList->item(row)->setHidden(false);
}

// clear() emits textChanged when there was text and so starts the search timer, which is why the
// timer is stopped after it and not before. Rows hidden by an earlier search stay hidden here;
// UnhideAll brings them back.
void TCountryCodeList::SlideIn(const QRect& screen, int offset)
{
    FOffset = offset;
    FSearch->clear();
    FSearchTimer.stop();
    // For a screen 400 high and an offset of 100, the panel starts at y = 400 with a height of
    // 300, so at its final top of 100 it ends exactly at the screen's bottom.
    setGeometry(screen.left(), screen.height(), screen.width(), screen.height() - offset);
    show();
    raise();
    FSlideTimer.start();
}

void TCountryCodeList::SlideStep()
{
    // From 400 to an offset of 100 this takes 15 ticks of 20 pixels. When the distance is no
    // multiple of 20, the last step is shortened: with an offset of 105 the panel goes from 120
    // straight to 105.
    const int next = y() - SlideStepSize;
    if (next > FOffset) {
        move(x(), next);
        return;
    }
    move(x(), FOffset);
    FSlideTimer.stop();
    FSearch->setFocus();
}

// May also be called directly, so a pending tick is cancelled first. Each row is judged afresh,
// which lets a shortened search bring rows back.
void TCountryCodeList::ApplySearch()
{
    FSearchTimer.stop();
    const QString search = FSearch->text();
    for (int row = 0; row < FList->count(); ++row) {
        QListWidgetItem* item = FList->item(row);
        item->setHidden(!CountryMatches(item->text(), search));
    }
}

void TCountryCodeList::Choose(QListWidgetItem* item)
{
    // Hidden before the signal, so a receiver finds the list already closed. The code comes from
    // the item's UserRole data, not from its visible text.
    hide();
    Q_EMIT CodeChosen(item->data(Qt::UserRole).toString());
}
