/*
 * Lets a click clear a checked radio button in toggle mode and reports left double clicks.
 */
#include "VqRadioButton.h"

#include <QButtonGroup>
#include <QMouseEvent>

TVqRadioButton::TVqRadioButton(QWidget* parent) : QRadioButton(parent) {}

TVqRadioButton::TVqRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {}

void TVqRadioButton::nextCheckState()
{
    if (!FToggleMode || !isChecked()) {
        setChecked(true);
        return;
    }
    // An exclusive button refuses to be unchecked by itself; lift that for this one change.
    QButtonGroup* buttonGroup = group();
    // Both settings are saved before either is lifted, so a group that was not exclusive stays
    // that way.
    const bool groupExclusive = buttonGroup && buttonGroup->exclusive();
    const bool exclusive = autoExclusive();
    if (buttonGroup)
        buttonGroup->setExclusive(false);
    setAutoExclusive(false);
    setChecked(false);
    setAutoExclusive(exclusive);
    if (buttonGroup)
        buttonGroup->setExclusive(groupExclusive);
}

void TVqRadioButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base handles this as another press, so both clicks count: in toggle mode an unchecked
    // button ends unchecked.
    QRadioButton::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT OnDblClick();
}
