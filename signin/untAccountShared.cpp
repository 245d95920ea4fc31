/*
 * Builds the buttons, input rows and link labels of the account windows and checks whether an
 * answer concerns the signed-in user. An input row is a plain widget holding the edit above its
 * underline; an event filter on the edit recolours that line as focus comes and goes. Helper
 * objects are parented to the edit they serve, so they are freed along with it and callers have
 * nothing to clean up.
 */
#include "untAccountShared.h"
#include "untSessionUser.h"
#include "untUiFonts.h"

#include "VqButton.h"
#include "untSharedRoutines.h"
#include "untSignInControls.h"
#include "untZOLPacket.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QVBoxLayout>

namespace {

constexpr int ButtonHeight = 40;
constexpr int EditHeight = 30;

// Follows the edit's focus on its row's underline.
class TUnderlineWatch : public QObject
{
public:
    // Being a child of the edit, the watch lives as long as the events it filters. The underline
    // must exist whenever the edit's focus changes.
    TUnderlineWatch(QLineEdit* edit, QWidget* underline) : QObject(edit), FUnderline(underline)
    {
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            SetEditUnderline(FUnderline, event->type() == QEvent::FocusIn);
        // The base returns false, so the edit still receives the focus event and shows its cursor.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* FUnderline;
};

class TAsteriskStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // The hint is a character code, which replaces the platform's usual password dot. Other
        // hints pass through to the base style.
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

TVqButton* flatButton(QWidget* parent, const char* name, const QString& caption, quint32 faceColor,
                      const QColor& textColor)
{
    TVqButton* button = NewColorButton(parent, name, caption, faceColor, textColor);
    button->setFixedHeight(ButtonHeight);
    return button;
}

} // namespace

TVqButton* MakeAccentButton(QWidget* parent, const char* name, const QString& caption)
{
    return flatButton(parent, name, caption, BrandColor, Qt::white);
}

TVqButton* MakeGreyButton(QWidget* parent, const char* name, const QString& caption)
{
    return flatButton(parent, name, caption, GreyButtonColor, QColor(0x6E, 0x6E, 0x6E));
}

QLineEdit* MakeRowEdit(QWidget* parent, const char* name, const QString& hint)
{
    // The caller gets the edit but must place its parentWidget in a layout; placing the edit alone
    // would pull it out of the row, away from its underline.
    auto* row = new QWidget(parent);
    auto* edit = new QLineEdit(row);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(hint);
    // Without its own frame the edit shows the underline as its one border.
    edit->setFrame(false);
    edit->setFixedHeight(EditHeight);
    edit->setFont(KoreanFont(13));
    auto* underline = new QWidget(row);
    underline->setAutoFillBackground(true);
    // Sets the unfocused look at the start, since the watch acts on focus changes and none has
    // happened yet.
    SetEditUnderline(underline, false);
    new TUnderlineWatch(edit, underline);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edit);
    layout->addWidget(underline);
    return edit;
}

void MaskWithAsterisks(QLineEdit* edit)
{
    auto* style = new TAsteriskStyle;
    style->setParent(edit); // an edit does not own the style it is given
    edit->setStyle(style);
    edit->setEchoMode(QLineEdit::Password);
}

void SetEditTextColor(QLineEdit* edit, bool red)
{
    const QString color = red ? QStringLiteral("#ff0000") : QStringLiteral("#000000");
    // This replaces the edit's whole style sheet, so any other rule set on the edit itself is lost
    // with each call.
    edit->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: transparent; }").arg(color));
}

TLinkLabel::TLinkLabel(QWidget* parent, const char* name, const QString& text) : QLabel(text, parent)
{
    setObjectName(QLatin1String(name));
    setCursor(Qt::PointingHandCursor);
    setFont(KoreanFont(12));
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // A press that is dragged off the label and released outside does not count, which lets the
    // user back out of a click. Clicked comes last, so nothing here touches the label after its
    // handlers have run.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT Clicked();
}

bool IsOwnSuccess(const TZOLPacket& packet)
{
    // Success alone is not enough: a successful answer that carries another user's id gives false.
    return packet.IsSuccess() && packet.GetJsonParamValues("userId") == SessionUserId();
}
