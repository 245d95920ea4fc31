#pragma once

#include <QList>
#include <QTextEdit>

class QTextBlock;

struct TTextRange
{
    int Start = 0;
    int Length = 0;

    int End() const { return Start + Length; }
    bool Contains(int position) const { return position >= Start && position < End(); }
    friend bool operator==(const TTextRange&, const TTextRange&) = default;
};

// Addresses the rich edit marks as links by itself, in order: a scheme (http, https, ftp,
// file, mailto) or "www." up to the next blank, without trailing punctuation.
QList<TTextRange> FindURLRanges(const QString& text);

// The program's rich edit: shows addresses as links, reports a left click on a link
// (the link is selected first) and every vertical scroll.
class TVqRichEditPlus : public QTextEdit
{
    Q_OBJECT

public:
    explicit TVqRichEditPlus(QWidget* parent = nullptr);

    // The link (detected address or anchor) that holds the character at the
    // document position; empty when there is none.
    TTextRange LinkRangeAt(int position) const;
    // Case-insensitive search backwards from position over length characters
    // (either direction); the position of the match that lies wholly in that range, or -1.
    int BackFindText(const QString& text, int position, int length) const;
    // Ends a composition the input method still holds (a Hangul syllable being
    // typed) into the text, so the text read next holds it. The input method
    // is asked first; what it keeps is committed here and it is reset.
    void CommitComposition();
    // The composition shown but not yet in the text.
    const QString& Composition() const { return FComposition; }

Q_SIGNALS:
    void OnURLClick(const QString& url);
    void OnScroll();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    int characterAt(const QPointF& viewportPoint) const;

    QString FComposition;
};
