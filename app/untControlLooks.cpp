/*
 * Sets the look of controls from outside them: a font family picked from the installed ones, an
 * underline's height and colour, and the pictures one button takes over from another.
 */
#include "untControlLooks.h"

#include "VqButton.h"
#include "VqGDIUtil.h"
#include "untUiFonts.h"

#include <QFontDatabase>
#include <QPalette>

QString GetUIFontName()
{
    // fontconfig lists the family under its English name and answers to the Korean one too.
    const QStringList families = QFontDatabase::families();
    for (const QString& nanum : {QStringLiteral("나눔고딕"), QStringLiteral("NanumGothic")}) {
        if (families.contains(nanum))
            return nanum;
    }
    return KoreanFontFamily();
}

void SetEditUnderline(QWidget* underline, bool focused)
{
    constexpr quint32 FocusedColor = 14054500;
    constexpr quint32 IdleColor = 14540253;
    underline->setFixedHeight(focused ? 2 : 1);
    QPalette palette = underline->palette();
    // Only the Window role of the copied palette changes, and Qt paints it as background when the
    // widget fills its own background.
    palette.setColor(QPalette::Window, QColor::fromRgb(ColorToARGB(focused ? FocusedColor : IdleColor)));
    underline->setPalette(palette);
}

void CopyButtonPictures(TVqButton& target, const TVqButton& source)
{
    // The target is emptied before the source is read, so the two must be different buttons.
    target.ReleasePicture();
    target.SetPicture(source.Picture());
    target.SetPictureDisable(source.PictureDisable());
    target.SetPictureDown(source.PictureDown());
    target.SetPictureOver(source.PictureOver());
}
