/*
 * Finds addresses in text by pattern and uses that one search both to underline them and to decide
 * whether a press hit a link, so look and behaviour agree. A left press is turned into a document
 * position, then a link range, then a selection whose text goes out with OnURLClick. Separately,
 * each input method event records the pending composition, which CommitComposition() can push into
 * the document before the text is read.
 */
#include "VqRichEditPlus.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>

#include <algorithm>
#include <utility>

namespace {

// Display-only link look: the document's own formats (and its undo stack) stay untouched.
class TURLHighlighter : public QSyntaxHighlighter
{
public:
    TURLHighlighter(QTextDocument* document, const QColor& linkColor) : QSyntaxHighlighter(document)
    {
        FLinkFormat.setForeground(linkColor);
        FLinkFormat.setFontUnderline(true);
    }

protected:
    void highlightBlock(const QString& text) override
    {
        for (const TTextRange& range : FindURLRanges(text))
            setFormat(range.Start, range.Length, FLinkFormat);
    }

private:
    QTextCharFormat FLinkFormat;
};

// Takes a document position, as fragments count from the document's start. From the fragment hit
// it widens both ways while the neighbours share the href: fragments at 10, 12 and 14, each two
// long, give {10, 6} whichever is hit.
TTextRange anchorRangeAt(const QTextBlock& block, int position)
{
    QList<QTextFragment> fragments;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        fragments.append(it.fragment());
    const auto hit = std::find_if(fragments.cbegin(), fragments.cend(),
                                  [position](const QTextFragment& f) { return f.contains(position); });
    if (hit == fragments.cend() || !hit->charFormat().isAnchor())
        return {};
    // An anchor split over several formats is still one link.
    const QString href = hit->charFormat().anchorHref();
    const auto sameLink = [&href](const QTextFragment& f) {
        return f.charFormat().isAnchor() && f.charFormat().anchorHref() == href;
    };
    auto first = hit;
    while (first != fragments.cbegin() && sameLink(*(first - 1)))
        --first;
    auto last = hit;
    while (last + 1 != fragments.cend() && sameLink(*(last + 1)))
        ++last;
    return {first->position(), last->position() + last->length() - first->position()};
}

} // namespace

QList<TTextRange> FindURLRanges(const QString& text)
{
    static const QRegularExpression address(
        QStringLiteral(R"((?<![\w.])(?:(?:https?|ftp|file)://|mailto:|www\.)[^\s<>"]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QString trailing = QStringLiteral(".,;:!?'\")]");
    QList<TTextRange> ranges;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        TTextRange range{static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength())};
        // Repeats, so an address followed by ")." loses both characters.
        while (range.Length > 0 && trailing.contains(text.at(range.End() - 1)))
            --range.Length;
        ranges.append(range);
    }
    return ranges;
}

TVqRichEditPlus::TVqRichEditPlus(QWidget* parent) : QTextEdit(parent)
{
    // The document is the highlighter's parent and deletes it, so no pointer is kept.
    new TURLHighlighter(document(), palette().color(QPalette::Link));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TVqRichEditPlus::OnScroll);
}

TTextRange TVqRichEditPlus::LinkRangeAt(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    // A press beside the text arrives here as -1, which belongs to no block.
    if (!block.isValid())
        return {};
    for (TTextRange range : FindURLRanges(block.text())) {
        // Ranges count from the block's start: one at 5 in a block that begins at 100 becomes 105.
        range.Start += block.position();
        if (range.Contains(position))
            return range;
    }
    return anchorRangeAt(block, position);
}

int TVqRichEditPlus::BackFindText(const QString& text, int position, int length) const
{
    const QString plain = document()->toPlainText();
    // A negative length searches before position: 20 and -10 give the range 10 to 20. Both ends
    // are clamped to the text.
    const int low = std::clamp(std::min(position, position + length), 0, static_cast<int>(plain.size()));
    const int high = std::clamp(std::max(position, position + length), 0, static_cast<int>(plain.size()));
    if (text.isEmpty() || high - low < text.size())
        return -1;
    // Starts at the last place where the text still fits: with high 20 and three characters, at
    // 17. A match that begins before low counts as none.
    const int found = static_cast<int>(plain.lastIndexOf(text, high - text.size(), Qt::CaseInsensitive));
    return found >= low ? found : -1;
}

void TVqRichEditPlus::mousePressEvent(QMouseEvent* event)
{
    const TTextRange link =
        event->button() == Qt::LeftButton ? LinkRangeAt(characterAt(event->position())) : TTextRange();
    // Without a link the base handles the press as usual; with one it never sees it, so the
    // selection made below is not replaced by a caret.
    if (link.Length == 0) {
        QTextEdit::mousePressEvent(event);
        return;
    }
    QTextCursor cursor(document());
    cursor.setPosition(link.Start);
    cursor.setPosition(link.End(), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    event->accept();
    Q_EMIT OnURLClick(cursor.selectedText());
}

int TVqRichEditPlus::characterAt(const QPointF& viewportPoint) const
{
    // The layout works in document coordinates, so the scroll offset is added. ExactHit gives -1
    // where there is no character, instead of the nearest one.
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    return document()->documentLayout()->hitTest(viewportPoint + offset, Qt::ExactHit);
}

void TVqRichEditPlus::inputMethodEvent(QInputMethodEvent* event)
{
    // Stored before the base runs, so handlers it triggers already read the current composition.
    // An event without preedit text clears it.
    FComposition = event->preeditString();
    QTextEdit::inputMethodEvent(event);
}

void TVqRichEditPlus::CommitComposition()
{
    if (FComposition.isEmpty())
        return;
    QGuiApplication::inputMethod()->commit();
    // If the input method answered with an event, inputMethodEvent() has already emptied the
    // composition and a second commit would double the text.
    if (FComposition.isEmpty())
        return;
    QInputMethodEvent commit;
    // The event goes straight to the base, past the override that would clear FComposition, so it
    // is emptied here. The reset afterwards makes the input method drop its own copy.
    commit.setCommitString(std::exchange(FComposition, QString()));
    QTextEdit::inputMethodEvent(&commit);
    QGuiApplication::inputMethod()->reset();
}
