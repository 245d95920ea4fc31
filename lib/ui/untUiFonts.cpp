/*
 * Picks an installed font family that can write Korean and builds fonts from it.
 */
#include "untUiFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace {

QString findKoreanFamily()
{
    const QStringList families = QFontDatabase::families(QFontDatabase::Korean);
    const QString preferred = QStringLiteral("Noto Sans CJK KR");
    if (families.contains(preferred))
        return preferred;
    return families.isEmpty() ? QGuiApplication::font().family() : families.first();
}

} // namespace

QString KoreanFontFamily()
{
    // Looked up once per run, so a font installed later is not noticed until the next start.
    static const QString family = findKoreanFamily();
    return family;
}

QFont KoreanFont(int pixelSize, bool bold)
{
    QFont font(KoreanFontFamily());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}
