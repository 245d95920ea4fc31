/*
 * Measures message text in pixels, either with real Qt font metrics (TChatTextMeasure) or with one
 * fixed advance per UTF-16 unit (TFixedChatTextMeasure), whose results do not depend on fonts. The
 * first keeps a state per point size with its font, metrics and width caches, and FSize points to
 * the one in use. Changing the size switches between states, while a new font or pixel ratio goes
 * through reset, which discards them all.
 */
#include "untChatTextMeasure.h"

#include <QHash>
#include <QImage>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

// The row's canvas measures at 96 pixels per inch, whatever the screen says.
QPaintDevice* canvas96()
{
    static QImage image = [] {
        QImage made(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 96 dots per inch over 0.0254 metres is about 3779.5 dots per metre, rounded to 3780.
        made.setDotsPerMeterX(3780);
        made.setDotsPerMeterY(3780);
        return made;
    }();
    return &image;
}

// CR LF and a lone CR count as one line break, as LF does.
template <class TVisit> void forEachLine(QStringView text, TVisit visit)
{
    qsizetype start = 0;
    // The index runs one past the last character so that the end of the text closes the last line.
    // Empty text gives one empty line, and "a" with CR LF gives "a" and an empty line.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\n' && text[i] != u'\r')
            continue;
        visit(text.mid(start, i - start));
        if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
}

} // namespace

// ---- TChatTextMeasure ----

TChatTextMeasure::TChatTextMeasure(const QFont& font, qreal devicePixelRatio)
    : FDevicePixelRatio(devicePixelRatio)
{
    reset(font);
}

TChatTextMeasure::~TChatTextMeasure() = default;

void TChatTextMeasure::SetFont(const QFont& font)
{
    reset(font);
}

void TChatTextMeasure::SetDevicePixelRatio(qreal value)
{
    // reset falls back to the base font's size, so the size in use is saved here and selected
    // again afterwards.
    const int size = PointSize();
    FDevicePixelRatio = value;
    reset(FBaseFont);
    SetPointSize(size);
}

int TChatTextMeasure::PointSize() const
{
    return FSize->PointSize;
}

// A size of 0 or less is the base font's own (a font set in pixels has none).
void TChatTextMeasure::SetPointSize(int size)
{
    FSize = &sizeState(size > 0 ? size : FBaseFont.pointSize());
}

quint64 TChatTextMeasure::ScaleKey() const
{
    return FSize->ScaleKey;
}

int TChatTextMeasure::CharWidth(char32_t character)
{
    if (character > 0xFFFF)
        return FSize->Metrics->horizontalAdvance(QString::fromUcs4(&character, 1));
    // The high byte picks a page and the low byte a slot in it: U+AC00 is slot 0 of page 0xAC.
    // Pages are made on first use, and -1 marks a width not yet measured.
    std::unique_ptr<std::array<qint16, 256>>& page = FSize->Pages[character >> 8];
    if (!page) {
        page = std::make_unique<std::array<qint16, 256>>();
        page->fill(-1);
    }
    qint16& width = (*page)[character & 0xFF];
    // A negative width would look unmeasured and be measured on every call; one above 0x7FFF would
    // not fit the slot.
    if (width < 0)
        width = qint16(std::clamp(FSize->Metrics->horizontalAdvance(QChar(char16_t(character))), 0, 0x7FFF));
    return width;
}

int TChatTextMeasure::TextWidth(QStringView text)
{
    constexpr qsizetype MaxTexts = 4096;
    QHash<QString, int>& widths = FSize->TextWidths;
    // The key is a copy because the cache outlives the caller's view. It needs no font or size, as
    // each size state has its own table.
    const QString key = text.toString();
    const auto found = widths.constFind(key);
    if (found != widths.constEnd())
        return *found;
    if (widths.size() >= MaxTexts)
        widths.clear();
    const int width = FSize->Metrics->horizontalAdvance(key);
    widths.insert(key, width);
    return width;
}

int TChatTextMeasure::LineHeight()
{
    return FSize->Metrics->height();
}

QSize TChatTextMeasure::WrappedSize(QStringView text, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal widest = 0;
    qreal height = 0;
    // QTextLayout does not break at a line feed by itself, so each line gets its own layout;
    // heights add up and the widest row counts.
    forEachLine(text, [&](QStringView line) {
        QTextLayout layout(line.toString(), FSize->Font, canvas96());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
            row.setLineWidth(std::max(width, 1));
            widest = std::max(widest, row.naturalTextWidth());
            height += row.height();
        }
        layout.endLayout();
    });
    return QSize(int(std::ceil(widest)), int(std::ceil(height)));
}

void TChatTextMeasure::reset(const QFont& font)
{
    // Copied first, since the argument may refer to a font inside one of the states about to be
    // destroyed.
    const QFont base = font;
    FSizes.clear();
    FSize = nullptr;
    FBaseFont = base;
    FSize = &sizeState(base.pointSize());
}

TChatTextMeasure::TSizeState& TChatTextMeasure::sizeState(int size)
{
    for (const std::unique_ptr<TSizeState>& each : FSizes) {
        if (each->PointSize == size)
            return *each;
    }
    auto state = std::make_unique<TSizeState>();
    state->PointSize = size;
    state->Font = FBaseFont;
    // A font set in pixels reports no point size and keeps its own pixel size.
    if (size > 0)
        state->Font.setPixelSize(ChatCanvasPixelSize(size));
    state->Metrics = std::make_unique<QFontMetrics>(state->Font, canvas96());
    const QString key = state->Font.key() + u'@' + QString::number(FDevicePixelRatio);
    // The set low bit keeps the key from ever being 0. The ratio is part of the hashed text, so
    // the key depends on it although the metrics do not.
    state->ScaleKey = (quint64(qHash(key, 0x51ed)) << 1) | 1;
    // The states are held by pointer, so FSize stays valid when the vector grows.
    FSizes.push_back(std::move(state));
    return *FSizes.back();
}

// ---- TFixedChatTextMeasure ----

TFixedChatTextMeasure::TFixedChatTextMeasure(int advance, int lineHeight)
    : FAdvance(advance), FLineHeight(lineHeight)
{
}

quint64 TFixedChatTextMeasure::ScaleKey() const
{
    // The advance sits from bit 33 up and the line height in bits 1 to 32; a height of 16 makes
    // the low part 32 + 1 = 33.
    return (quint64(quint32(FAdvance)) << 33) | (quint64(quint32(FLineHeight)) << 1) | 1;
}

int TFixedChatTextMeasure::TextWidth(QStringView text)
{
    return int(text.size()) * FAdvance;
}

QSize TFixedChatTextMeasure::WrappedSize(QStringView text, int width)
{
    // With no advance nothing can fill a line, so the limit is set above the text's length;
    // otherwise a line holds at least one character.
    const int perLine = FAdvance > 0 ? std::max(1, width / FAdvance) : int(text.size()) + 1;
    int widest = 0;
    int lines = 0;
    forEachLine(text, [&](QStringView line) {
        int used = 0;
        ++lines;
        for (QStringView word : line.tokenize(u' ')) {
            if (word.isEmpty())
                continue;
            qsizetype left = word.size();
            // Empty tokens were skipped, so a run of blanks between words counts as one.
            if (used > 0 && used + 1 + left <= perLine) {
                used += 1 + int(left);
                widest = std::max(widest, used * FAdvance);
                continue;
            }
            if (used > 0)
                ++lines;
            while (left > perLine) {
                widest = std::max(widest, perLine * FAdvance);
                left -= perLine;
                ++lines;
            }
            used = int(left);
            widest = std::max(widest, used * FAdvance);
        }
    });
    return QSize(widest, lines * FLineHeight);
}
