/*
 * Normalises notice text and keeps the in-row buttons of a list row. A painter stores each drawn
 * rectangle as text through SetButtonRect, and Hit reads it back to find the button under a point,
 * so both must agree on exclusive right and bottom edges.
 */
#include "untTypes.h"

#include "VqUtils.h"

namespace {

const QString CaptionName = QStringLiteral("caption");
const QString ColorName = QStringLiteral("color");
const QString RectName = QStringLiteral("rect");

} // namespace

void TItemNotice::SetMessageText(const QString& value)
{
    // CR LF is folded to LF first, so both kinds of line break end up alike: CR LF and a bare LF
    // each become one LF CR.
    FMessageText = QString(value)
                       .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                       .replace(QLatin1String("\n"), QLatin1String("\n\r"));
}

std::unique_ptr<TBaseItem> TVqListItemEx::SetItemData(std::unique_ptr<TBaseItem> item)
{
    // After the swap the parameter holds the former object, so a caller that drops the result
    // destroys it.
    std::swap(FItem, item);
    return item;
}

TVqStringItem& TVqListItemEx::AddButton(const QString& buttonName, const QString& caption)
{
    return FButtonList.Add(buttonName).SetValue(CaptionName, caption);
}

TVqStringItem& TVqListItemEx::AddButtonColor(const QString& buttonName, const QString& caption, qint32 color)
{
    return AddButton(buttonName, caption).SetValue(ColorName, QString::number(color));
}

// Right and bottom are written one past the last pixel, as Hit leaves them out.
void TVqListItemEx::SetButtonRect(const QString& buttonName, const QRect& drawn)
{
    FButtonList.SetValues(buttonName, RectName, RectToText(drawn.adjusted(0, 0, 1, 1)));
}

QString TVqListItemEx::Hit(int x, int y) const
{
    for (int index = 0; index < FButtonList.Count(); ++index) {
        const TVqStringItem& button = *FButtonList.GetData(index);
        // The text's right and bottom are kept as written, so they stay exclusive here.
        const QRect rect = TextToRect(button.GetValues(RectName));
        // A button drawn at x 10 with width 10 is stored with right 20: 19 hits, 20 misses.
        if (x >= rect.left() && x < rect.right() && y >= rect.top() && y < rect.bottom())
            return button.Key();
    }
    return {};
}
