#pragma once

#include <QObject>
#include <QString>

class ITagUserChatForm;
class QKeyEvent;
class TChatMentions;
class TVqRichEditPlus;
class TfmTagUserList;

// Steers the program's one mention picker from a chat view's input box: "@"
// opens it beside the caret in group, channel and stock rooms, typing narrows
// it to what follows the "@", the arrow and page keys move its highlight,
// Enter takes the highlighted member, and Home, End, Left and Right close it.
class TChatMentionPicker : public QObject
{
    Q_OBJECT

public:
    TChatMentionPicker(ITagUserChatForm& form, TChatMentions& mentions, TVqRichEditPlus& input);

    // A key going down in the input box; true when it is the picker's and the
    // box must not see it.
    bool KeyDown(const QKeyEvent& key);
    // A key coming up: Backspace, Delete, digits and letters narrow the picker.
    void KeyUp(const QKeyEvent& key);
    // Opens the picker beside the caret, or narrows the one open, to the text.
    void ShowTagUserList(const QString& text);
    // The picker when this view opened it, else null.
    TfmTagUserList* Picker() const;
    // Closes this view's picker; false when it had none.
    bool ClosePicker();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The text from the "@" to the caret, with a syllable still being composed.
    void Narrow();

    ITagUserChatForm& FForm;
    TChatMentions& FMentions;
    TVqRichEditPlus& FInput;
};
