/*
 * Turns the keys and input method events of one input box into calls on the picker that
 * TagUserList() returns. KeyDown acts before the box has the key, so it notes where an "@" will
 * stand; KeyUp and the event filter's delayed call read the changed text back through FMentions.
 * Picker() answers null for a picker another form opened, so only ShowTagUserList touches such a
 * one, and it replaces it.
 */
#include "untChatMentionPicker.h"

#include "VqRichEditPlus.h"
#include "untChatMentions.h"
#include "untTagUserList.h"

#include <QEvent>
#include <QKeyEvent>
#include <QTimer>

namespace {

constexpr int PickerOffset = 20;

bool mentionsMembers(qint32 roomType)
{
    return roomType == 1 || roomType == 2 || roomType == 3 || roomType == 8;
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TChatMentionPicker::TChatMentionPicker(ITagUserChatForm& form, TChatMentions& mentions,
                                       TVqRichEditPlus& input)
    : FForm(form), FMentions(mentions), FInput(input)
{
    // A committed Hangul syllable comes as an input method event, not as a key.
    FInput.installEventFilter(this);
}

TfmTagUserList* TChatMentionPicker::Picker() const
{
    TfmTagUserList* picker = TagUserList();
    return picker && picker->ChatForm() == &FForm ? picker : nullptr;
}

bool TChatMentionPicker::ClosePicker()
{
    TfmTagUserList* picker = Picker();
    if (!picker)
        return false;
    picker->close();
    return true;
}

bool TChatMentionPicker::KeyDown(const QKeyEvent& key)
{
    // Keypad Enter carries KeypadModifier; without the mask, Shift with it would not count as
    // Shift+Enter, which is left to the box.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    TfmTagUserList* picker = Picker();
    if (isEnter(key.key()) && modifiers != Qt::ShiftModifier) {
        if (picker && picker->isVisible()) {
            picker->KeyDown(Qt::Key_Return);
            return true;
        }
        ClosePicker();
        return false;
    }
    // The box inserts the "@" only after this returns false: with the caret at 5, Begin gets 5 and
    // the "@" itself then stands at 5.
    if (key.text() == u"@" && mentionsMembers(FForm.RoomType())) {
        FMentions.Begin(FInput.textCursor().position());
        ShowTagUserList(QString());
        return false;
    }
    if (!picker)
        return false;
    switch (key.key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
        picker->KeyDown(key.key());
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        picker->close();
        return true;
    default:
        return false;
    }
}

void TChatMentionPicker::KeyUp(const QKeyEvent& key)
{
    const int code = key.key();
    const bool narrows = code == Qt::Key_Backspace || code == Qt::Key_Delete ||
                         (code >= Qt::Key_0 && code <= Qt::Key_9) || (code >= Qt::Key_A && code <= Qt::Key_Z);
    if (narrows && Picker())
        Narrow();
}

void TChatMentionPicker::Narrow()
{
    const QString typed = FMentions.Typed(FInput, FInput.Composition());
    // Typed is empty once the caret is back at or before the start of the mention, as after a
    // Backspace over the "@".
    if (typed.isEmpty())
        ClosePicker();
    else
        ShowTagUserList(typed);
}

void TChatMentionPicker::ShowTagUserList(const QString& text)
{
    QTextCursor start = FInput.textCursor();
    start.setPosition(start.selectionStart());
    const QPoint caret = FInput.viewport()->mapToGlobal(FInput.cursorRect(start).topLeft());
    TfmTagUserList* picker = TagUserList();
    if (picker && picker->ChatForm() != &FForm) {
        delete picker;
        picker = nullptr;
    }
    if (!picker) {
        picker = new TfmTagUserList(FForm.Widget());
        picker->SetChatForm(&FForm);
        // Placed only on creation: narrowing leaves the picker where it opened though the caret
        // moves on.
        picker->SetLeft(caret.x() + PickerOffset);
        picker->SetTop(caret.y() + PickerOffset);
    }
    picker->SetSearchStr(text);
}

bool TChatMentionPicker::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the box takes the event, so narrowing waits for a later turn of the
    // event loop to find the new text; the picker may be gone by then, hence the second test.
    if (event->type() == QEvent::InputMethod && Picker())
        QTimer::singleShot(0, this, [this] {
            if (Picker())
                Narrow();
        });
    return QObject::eventFilter(watched, event);
}
