#pragma once

#include <QString>

class QWidget;
class TVqButton;

// How the program's controls look: the UI font, edit underlines, button pictures.

// "나눔고딕" when installed, else the family standing in for "맑은 고딕".
QString GetUIFontName();
// The underline of an edit: focused, height 2 and $D67464; otherwise height 1 and $DDDDDD.
void SetEditUnderline(QWidget* underline, bool focused);
// The target drops its pictures and takes the source's up, disabled, down and over pictures.
void CopyButtonPictures(TVqButton& target, const TVqButton& source);
