#pragma once

#include <QString>
#include <QStringList>

class QTextEdit;

// The mentions of one input box: where the "@" of the mention being typed
// went in, and every member chosen while the view lives, as "user id=display
// name" in the order chosen (what the message's "userTag" is built from).
class TChatMentions
{
public:
    // The "@" key went down with the caret here; the "@" is not in the text yet.
    void Begin(int selStart) { FSelStart = selStart; }
    // -1 while no mention is being typed.
    int SelStart() const { return FSelStart; }
    // The text typed since the "@", up to the caret, and the syllable the input
    // method is still composing there; empty once the "@" is gone.
    QString Typed(const QTextEdit& input, const QString& composing = QString()) const;
    // The "@" and what was typed behind it become "@" and the name in bold,
    // then a blank in the regular style, with the caret behind it.
    void AddUserTag(QTextEdit& input, const QString& userId, const QString& displayName);
    const QStringList& UserTags() const { return FUserTags; }

private:
    int FSelStart = -1;
    QStringList FUserTags;
};
