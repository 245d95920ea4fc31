/*
 * Extends a plain text edit with a placeholder that is only painted and never enters the document,
 * so reading the memo's text does not return it.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QPlainTextEdit>

// A memo that shows a hint text while it is empty and has no focus.
class TVqMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TVqMemo(QWidget* parent = nullptr);

    const QString& TextHint() const { return FTextHint; }
    void SetTextHint(const QString& value);
    const QFont& TextHintFont() const { return FTextHintFont; }
    void SetTextHintFont(const QFont& value);
    const QColor& TextHintColor() const { return FTextHintColor; }
    void SetTextHintColor(const QColor& value);

    // Needs a non-empty hint, an empty document and no focus; a single space typed hides it.
    bool IsTextHintShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString FTextHint;
    QFont FTextHintFont;
    QColor FTextHintColor;
};
