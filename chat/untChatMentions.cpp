/*
 * Works on the stretch from FSelStart to the caret: Begin marks it, Typed reads it, and AddUserTag
 * replaces it and resets FSelStart to -1, so Typed stays empty until the next Begin.
 */
#include "untChatMentions.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

QString TChatMentions::Typed(const QTextEdit& input, const QString& composing) const
{
    const int caret = input.textCursor().position();
    if (FSelStart < 0 || caret <= FSelStart)
        return QString();
    // In "hi @ki" with the start at 3 and the caret at 6 this gives "@ki", the "@" included.
    return input.toPlainText().mid(FSelStart, caret - FSelStart) + composing;
}

void TChatMentions::AddUserTag(QTextEdit& input, const QString& userId, const QString& displayName)
{
    QTextCursor cursor = input.textCursor();
    const int caret = cursor.position();
    // Without a Begin, or with the caret before the "@", nothing is removed and the name goes in
    // at the caret.
    const int start = FSelStart < 0 ? caret : std::min(FSelStart, caret);
    cursor.setPosition(start);
    cursor.setPosition(caret, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    FUserTags.append(userId + u'=' + displayName);

    QTextCharFormat regular = cursor.charFormat();
    regular.setFontWeight(QFont::Normal);
    QTextCharFormat bold = regular;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(u'@' + displayName, bold);
    cursor.insertText(QStringLiteral(" "), regular);
    input.setTextCursor(cursor);
    FSelStart = -1;
}
