#pragma once

#include <QFont>
#include <QString>

// The family that stands in for "맑은 고딕": Noto Sans CJK KR when installed, else
// the first installed family that writes Korean, else the application's family.
QString KoreanFontFamily();
// The Korean family at a pixel size, bold or regular.
QFont KoreanFont(int pixelSize, bool bold = false);
