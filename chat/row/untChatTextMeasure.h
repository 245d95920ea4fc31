#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QSize>
#include <QString>

#include <array>
#include <memory>
#include <vector>

// What the message row's layout asks of a font (the canvas font of the original):
// character and text widths, the line height, and the box a text needs when word
// wrapped. The layout switches the point size for a while (8 for the time text and
// the hidden-link notice, the chat font size for a reply's quote) and restores it.
class IChatTextMeasure
{
public:
    virtual ~IChatTextMeasure() = default;

    virtual int PointSize() const = 0;
    virtual void SetPointSize(int size) = 0;
    // Differs whenever a width could differ (family, size, device pixel ratio); a row
    // laid out under another key is laid out again. Never 0.
    virtual quint64 ScaleKey() const = 0;

    // One character; a code point outside the basic plane is measured whole.
    virtual int CharWidth(char32_t character) = 0;
    virtual int TextWidth(QStringView text) = 0;
    // The text height of "|".
    virtual int LineHeight() = 0;
    // The box the text needs when wrapped at blanks into width, a word longer than the
    // width broken inside (edit-control word breaking); a line feed breaks the line.
    // Its width is that of the widest line.
    virtual QSize WrappedSize(QStringView text, int width) = 0;
};

// The pixel height of a point size on the rows' canvas of 96 pixels per inch, rounded
// half away from zero as the platform's MulDiv does (10 points: 13 pixels).
constexpr int ChatCanvasPixelSize(int pointSize)
{
    return (pointSize * 96 + 36) / 72;
}

// The measure of a real font as the row's canvas draws it: a point size is the
// whole pixel size ChatCanvasPixelSize gives, so what is measured is what is painted.
class TChatTextMeasure : public IChatTextMeasure
{
public:
    // The font's family and point size; a font set in pixels is measured as it is.
    explicit TChatTextMeasure(const QFont& font, qreal devicePixelRatio = 1.0);
    ~TChatTextMeasure() override;

    // The font at the current point size, in pixels.
    const QFont& Font() const { return FSize->Font; }
    void SetFont(const QFont& font);
    void SetDevicePixelRatio(qreal value);

    int PointSize() const override;
    void SetPointSize(int size) override;
    quint64 ScaleKey() const override;
    int CharWidth(char32_t character) override;
    int TextWidth(QStringView text) override;
    int LineHeight() override;
    QSize WrappedSize(QStringView text, int width) override;

private:
    // The font at one point size, its metrics and the widths of the basic plane met so
    // far (a page of 256 at a time): switching sizes back and forth costs a look-up.
    struct TSizeState
    {
        // The base font's own size where it has none in points.
        int PointSize = -1;
        QFont Font;
        std::unique_ptr<QFontMetrics> Metrics;
        quint64 ScaleKey = 1;
        std::array<std::unique_ptr<std::array<qint16, 256>>, 256> Pages;
        // Texts measured whole (time texts, counts, headers): shaping them costs more
        // than the rest of a row's layout.
        QHash<QString, int> TextWidths;
    };

    void reset(const QFont& font);
    TSizeState& sizeState(int size);

    QFont FBaseFont;
    qreal FDevicePixelRatio = 1.0;
    std::vector<std::unique_ptr<TSizeState>> FSizes;
    TSizeState* FSize = nullptr;
};

// Every character Advance pixels wide and every line LineHeight high, whatever the
// point size: layouts measured with it are the same on every machine (tests and
// benchmarks).
class TFixedChatTextMeasure : public IChatTextMeasure
{
public:
    TFixedChatTextMeasure(int advance, int lineHeight);

    int Advance() const { return FAdvance; }
    void SetAdvance(int value) { FAdvance = value; }
    void SetLineHeight(int value) { FLineHeight = value; }

    int PointSize() const override { return FPointSize; }
    void SetPointSize(int size) override { FPointSize = size; }
    quint64 ScaleKey() const override;
    int CharWidth(char32_t character) override { return FAdvance; }
    int TextWidth(QStringView text) override;
    int LineHeight() override { return FLineHeight; }
    QSize WrappedSize(QStringView text, int width) override;

private:
    int FAdvance;
    int FLineHeight;
    int FPointSize = 10;
};
