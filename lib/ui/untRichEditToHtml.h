#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

class QFont;
class QTextCharFormat;
class QTextBlock;
class QTextDocument;
class QTextEdit;

enum TFontStyle
{
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};
using TFontStyles = int;

// The formatting of one run of text, as the converter compares it.
struct TFontInfo
{
    explicit TFontInfo(int pixelsPerInch = 96) : FPixelsPerInch(pixelsPerInch) {}

    // Points from the height in pixels (negative: character height), rounded.
    int Size() const;
    void SetSize(int value);
    // The format's own properties over the document's default font.
    void Assign(const QTextCharFormat& format, const QFont& defaultFont, bool link);

    // The pixels per inch belong to the snapshot, not to the formatting.
    bool operator==(const TFontInfo& other) const
    {
        return Name == other.Name && Height == other.Height && Style == other.Style &&
               FColor == other.FColor && FLink == other.FLink;
    }

    QString Name;
    int Height = 0;
    TFontStyles Style = 0;
    QColor FColor = Qt::black;
    bool FLink = false;
    int FPixelsPerInch;
};

// Turns a rich edit's content into HTML lines: one paragraph element per paragraph
// (a bulleted one as LI), one SPAN per run of equal formatting. The text is escaped
// and font families are cut to letters, digits, blanks, "-" and "_", so nothing in
// the document can add markup or style rules.
class TJvRichEditToHtml : public QObject
{
    Q_OBJECT

public:
    explicit TJvRichEditToHtml(QObject* parent = nullptr);

    const QStringList& Header() const { return FHeader; }
    void SetHeader(const QStringList& value) { FHeader = value; }
    const QStringList& Footer() const { return FFooter; }
    void SetFooter(const QStringList& value) { FFooter = value; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    const QString& ForceFontName() const { return FForceFontName; }
    void SetForceFontName(const QString& value) { FForceFontName = value; }

    // Addresses a TVqRichEditPlus shows as links count as links, like anchors.
    void ConvertToHtmlStrings(const QTextEdit& richEdit, QStringList& lines);
    // UTF-8, one line per line; false when the file cannot be written.
    bool ConvertToHtml(const QTextEdit& richEdit, const QString& fileName);

private:
    struct TParagraphStyle
    {
        Qt::Alignment Alignment = Qt::AlignLeft;
        bool Bullet = false;
        friend bool operator==(const TParagraphStyle&, const TParagraphStyle&) = default;
    };

    void convertBlock(const QTextBlock& block, bool detectedLinks, QStringList& lines);
    QString openSpan(const TFontInfo& fontInfo);
    QString openParagraph(const TParagraphStyle& style);

    QStringList FHeader;
    QStringList FFooter;
    QString FTitle;
    QString FForceFontName;
    QString FEndSection;
    QString FEndPara;
    // State of one conversion.
    TFontInfo FCurrent;
    TParagraphStyle FParagraph;
    bool FFirstLine = true;
};
