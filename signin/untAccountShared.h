#pragma once

#include <QLabel>
#include <QString>

class QLineEdit;
class TVqButton;
class TZOLPacket;

// Pieces the account windows share: their controls and the check of an answer
// about the signed-in user.

// The filled brand-colour button ("확인") and the grey one ("취소").
TVqButton* MakeAccentButton(QWidget* parent, const char* name, const QString& caption);
TVqButton* MakeGreyButton(QWidget* parent, const char* name, const QString& caption);

// An edit on an input row: a line under it that follows the edit's focus
// (SetEditUnderline). The row is the edit's parent widget.
QLineEdit* MakeRowEdit(QWidget* parent, const char* name, const QString& hint);
// Masks the edit's text with "*". A style sheet's "lineedit-password-character"
// does not reach an edit whose window has a skin, so a style of its own does it.
void MaskWithAsterisks(QLineEdit* edit);
// The edit's text in black, or in red (the "미인증" mark).
void SetEditTextColor(QLineEdit* edit, bool red);

// A label that reports clicks, for the links of the windows.
class TLinkLabel : public QLabel
{
    Q_OBJECT

public:
    TLinkLabel(QWidget* parent, const char* name, const QString& text);

Q_SIGNALS:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A successful answer about the signed-in user ("userId" of its params).
bool IsOwnSuccess(const TZOLPacket& packet);
