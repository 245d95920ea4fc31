/*
 * Builds a frameless message dialog and sizes it to its text. The setters store their text,
 * measure it and call LayoutControls, which places each part from the current window size. The
 * title should be set before the message, because SetMessageText sizes the window from the title's
 * height, and custom button names before the buttons, because BuildButtons reads them while it
 * creates the row. Two hidden template buttons, btnOK and btnCancel, hold the colours and fonts
 * that the real buttons copy.
 */
#include "untVqDialog.h"

#include "VqButton.h"
#include "VqPanel.h"
#include "VqTransparentForm.h"
#include "VqUtils.h"
#include "untUiFonts.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>

namespace {

constexpr int DialogWidth = 300;
constexpr int DialogHeight = 150;
constexpr int MaxDialogWidth = 350;
constexpr int CaptionHeight = 18;
constexpr int TitleLineHeight = 30;
constexpr QMargins TitleMargins{10, 3, 15, 3};
constexpr QMargins MessageMargins{20, 5, 20, 10};
constexpr int ButtonRowHeight = 39;
constexpr int CloseButtonSize = 10;
constexpr int MinMessageLines = 2;
constexpr int MaxMessageLines = 20;

int WrappedHeight(const QFont& font, const QString& text, QSize box)
{
    // The box may come out with a negative size when the label is small, so it is held to at least
    // 1 x 0. Text taller than the box is still measured in full.
    const QRect area(0, 0, qMax(box.width(), 1), qMax(box.height(), 0));
    return QFontMetrics(font)
        .boundingRect(area, Qt::TextWordWrap | Qt::AlignHCenter, WithLineFeeds(text))
        .height();
}

QStringList WrappedLines(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    for (const QString& paragraph : WithLineFeeds(text).split(u'\n')) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The line has no extent until it is given a width, so this must come before
            // textLength() is read.
            line.setLineWidth(width);
            // Trimmed, because the space at a break would otherwise count in the centring and push
            // the line to the left.
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        if (paragraph.isEmpty())
            lines.append(QString());
    }
    return lines;
}

// Copies the fonts and looks of the four states only; mode, corner radius, caption and size are
// set by BuildButtons and LayoutControls.
void CopyButtonStyle(TVqButton& target, const TVqButton& source)
{
    for (TDrawType state : {dtDisable, dtDown, dtOver, dtUp})
        target.SetFont(state, source.Font(state));
    target.ButtonUp().Assign(source.ButtonUp());
    target.ButtonOver().Assign(source.ButtonOver());
    target.ButtonDown().Assign(source.ButtonDown());
    target.ButtonDisable().Assign(source.ButtonDisable());
}

void MakeTemplate(TVqButton& button, quint32 faceColor, quint32 disableColor, const QColor& textColor)
{
    // The template must be hidden explicitly, or it would appear together with the dialog that is
    // its parent.
    button.hide();
    button.SetMode(bmColor);
    button.SetRoundRadius(0);
    for (TButtonObject* colors : {&button.ButtonUp(), &button.ButtonOver(), &button.ButtonDown()})
        colors->SetColors(faceColor);
    button.ButtonDisable().SetColors(disableColor);
    for (TDrawType state : {dtDisable, dtDown, dtOver, dtUp})
        button.SetFont(state, {KoreanFont(13, true), textColor});
}

bool UsesCancelStyle(TMsgDlgBtn button)
{
    // These get the look of btnCancel; the remaining kinds take that of btnOK.
    return button == mbNo || button == mbCancel || button == mbAbort;
}

} // namespace

// The message: word-wrapped, centred both ways; the last line that fits ends
// with an ellipsis when the text goes on.
class TDialogMessageLabel : public QWidget
{
public:
    using QWidget::QWidget;

    void SetText(const QString& text)
    {
        FText = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(Qt::black);
        const QFontMetrics metrics(font());
        const int lineHeight = metrics.lineSpacing();
        QStringList lines = WrappedLines(FText, font(), width());
        // At least one line is drawn, even in a label lower than a line.
        const int fit = qMax(1, height() / lineHeight);
        if (lines.size() > fit) {
            // With room for 5 of 7 lines, the fifth and sixth are joined and cut to the width. The
            // fifth alone was wrapped to fit, and elidedText shortens only text that is too wide.
            const QString rest = lines.at(fit - 1) + u' ' + lines.at(fit);
            lines = lines.mid(0, fit);
            lines.last() = metrics.elidedText(rest, Qt::ElideRight, width());
        }
        // The block is centred by whole lines: 2 lines of 19 pixels in a label 76 high start at
        // (76 - 38) / 2 = 19.
        const int top = (height() - int(lines.size()) * lineHeight) / 2;
        for (int index = 0; index < lines.size(); ++index) {
            painter.drawText(QRect(0, top + index * lineHeight, width(), lineHeight),
                             Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, lines.at(index));
        }
    }

private:
    QString FText;
};

const std::array<TDialogButtonKind, 12>& DialogButtonKinds()
{
    // BuildButtons uses a TMsgDlgBtn value as the index into this table, so the rows must stay in
    // the order of that enum.
    static const std::array<TDialogButtonKind, 12> kinds{{
        {QStringLiteral("Yes"), QStringLiteral("예"), mrYes},
        {QStringLiteral("No"), QStringLiteral("아니오"), mrNo},
        {QStringLiteral("OK"), QStringLiteral("확인"), mrOk},
        {QStringLiteral("Cancel"), QStringLiteral("취소"), mrCancel},
        {QStringLiteral("Abort"), QStringLiteral("취소"), mrAbort},
        {QStringLiteral("Retry"), QStringLiteral("재시도"), mrRetry},
        {QStringLiteral("Ignore"), QStringLiteral("무시"), mrIgnore},
        {QStringLiteral("All"), QStringLiteral("모두"), mrAll},
        {QStringLiteral("NoToAll"), QStringLiteral("N&o to All"), mrNoToAll},
        {QStringLiteral("YesToAll"), QStringLiteral("Yes to &All"), mrYesToAll},
        {QStringLiteral("Help"), QStringLiteral("도움말"), mrNone},
        {QStringLiteral("Close"), QStringLiteral("닫기"), mrClose},
    }};
    return kinds;
}

QList<TMsgDlgBtn> DialogButtonOrder(TMsgDlgButtons buttons)
{
    QList<TMsgDlgBtn> order;
    // Runs from the highest value to the lowest, and the buttons are laid out left to right in
    // this order. OK with Cancel therefore gives Cancel on the left and OK on the right.
    for (int member = mbClose; member >= mbYes; --member) {
        if (buttons & DialogButton(TMsgDlgBtn(member)))
            order.append(TMsgDlgBtn(member));
    }
    return order;
}

QList<int> DialogButtonWidths(int rowWidth, int count)
{
    QList<int> widths;
    if (count <= 0)
        return widths;
    // The last button takes the pixels left over, so the row has no gap: 298 pixels for 3 buttons
    // give 99, 99 and 100. The check above also keeps a count of 0 from dividing.
    widths.fill(rowWidth / count, count);
    widths.last() += rowWidth % count;
    return widths;
}

QSize DialogSizeForMessage(const TDialogMessageSizing& sizing)
{
    // What the window needs besides the message. A fresh dialog without a title is 150 high with a
    // label 76 high, so this is 150 + 6 + 15 - 30 - 76 + 10 = 75.
    const int base = sizing.Window.height() + TitleMargins.top() + TitleMargins.bottom() +
                     MessageMargins.top() + MessageMargins.bottom() -
                     (sizing.TitleVisible ? 0 : sizing.TitleHeight) - sizing.MessageLabel.height() + 10;
    int width = sizing.Window.width();
    // The dialog grows only when the text is wider than the label. With a window of 300 and a
    // label of 258, text of 280 pixels gives 280 + 42 = 322, while text of 400 stops at the limit
    // of 350.
    if (sizing.TextWidth > sizing.MessageLabel.width())
        width = qMin(sizing.TextWidth + (width - sizing.MessageLabel.width()), MaxDialogWidth);
    // The label grows by as much as the window, so in the case of 322 it goes from 258 to 280, and
    // the text is measured in a box 240 wide.
    const int labelWidth = sizing.MessageLabel.width() + (width - sizing.Window.width());
    const QSize box(labelWidth - MessageMargins.left() - MessageMargins.right(),
                    sizing.MessageLabel.height() - MessageMargins.top() - MessageMargins.bottom());
    const int measured = sizing.MeasureHeight(box);
    // Keeps room for 2 to 20 lines. If a line is 19 high, a one-line message still gets 38 pixels
    // and a very long one stops at 380, where the label elides it.
    const int messageHeight =
        qMax(MinMessageLines * sizing.LineHeight, qMin(measured, MaxMessageLines * sizing.LineHeight));
    return {width, base + messageHeight};
}

QPoint DialogPosition(QSize own, const std::optional<QRect>& ownerRect, const QRect& screen)
{
    const QRect area = ownerRect.value_or(screen);
    // A 300 x 150 dialog goes to (810, 465) on a 1920 x 1080 screen at the origin; with an owner
    // the same sum is made on the owner's rectangle.
    return {area.left() + (area.width() - own.width()) / 2, area.top() + (area.height() - own.height()) / 2};
}

TfmDialog::TfmDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), pnlDialogMain(new TVqPanel(this)),
      pnlCaption(new TVqPanel(pnlDialogMain)), btnClose(new TVqButton(pnlCaption)),
      pnlMsgMain(new QWidget(pnlDialogMain)), lblTitle(new QLabel(pnlMsgMain)),
      lblMessage(new TDialogMessageLabel(pnlMsgMain)), PnlBtnMain(new QWidget(this)),
      btnCancel(new TVqButton(this)), btnOK(new TVqButton(this)), FTitleHeight(TitleLineHeight)
{
    // The dialog deletes itself after closing, so a caller must not use its pointer from then on.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(KoreanFont(12));
    const std::pair<QObject*, const char*> parts[] = {
        {pnlDialogMain, "pnlDialogMain"}, {pnlCaption, "pnlCaption"}, {btnClose, "btnClose"},
        {pnlMsgMain, "pnlMsgMain"},       {lblTitle, "lblTitle"},     {lblMessage, "lblMessage"},
        {PnlBtnMain, "PnlBtnMain"},       {btnCancel, "btnCancel"},   {btnOK, "btnOK"}};
    for (const auto& [part, name] : parts)
        part->setObjectName(QLatin1String(name));

    pnlDialogMain->SetMode(pmFlat);
    pnlDialogMain->SetColor(Qt::white);
    pnlDialogMain->SetBorderColor(QColor(0xC8, 0xC8, 0xC8));
    pnlCaption->SetColor(Qt::white);
    btnClose->resize(CloseButtonSize, CloseButtonSize);
    btnClose->SetPicture(QImage(ShippedDataPath(QStringLiteral("skin/default/dialog_close.svg"))));
    btnClose->setCursor(Qt::PointingHandCursor);
    connect(btnClose, &TVqButton::OnClick, this, &QWidget::close);

    lblTitle->setFont(KoreanFont(16));
    lblTitle->setAlignment(Qt::AlignCenter);
    lblTitle->setWordWrap(true);
    // Hidden until SetTitle gets some text; TitleVisible reads this flag, and the layout leaves no
    // room for a hidden title.
    lblTitle->hide();
    lblMessage->setFont(KoreanFont(13));

    MakeTemplate(*btnCancel, 0xDDDDDD, 0xDDDDDD, QColor(0xA9, 0xA9, 0xA9));
    MakeTemplate(*btnOK, 0x825846, 0xCFCFCF, Qt::white);

    auto* mover = new TWindowMover(this, this);
    for (QWidget* handle : {static_cast<QWidget*>(pnlCaption), pnlMsgMain, static_cast<QWidget*>(lblTitle),
                            static_cast<QWidget*>(lblMessage)})
        mover->Watch(handle);

    resize(DialogWidth, DialogHeight);
    // A hidden widget gets its resize event only when shown, so the parts are placed here by hand.
    // SetTitle and SetMessageText measure against these sizes before the dialog appears.
    LayoutControls();
}

void TfmDialog::SetTitle(const QString& text)
{
    FTitle = text;
    lblTitle->setText(text);
    lblTitle->setHidden(text.isEmpty());
    // Starts again from one line, so a shorter title set later gives back the extra height.
    FTitleHeight = TitleLineHeight;
    if (!text.isEmpty()) {
        const QFont font = lblTitle->font();
        const QSize box(pnlMsgMain->width() - TitleMargins.left() - TitleMargins.right(), TitleLineHeight);
        // Adds only what goes beyond one line. If one line measures 23 and the title wraps to 46,
        // the height becomes 30 + 23 = 53. The window itself is not resized here.
        FTitleHeight += WrappedHeight(font, text, box) - WrappedHeight(font, QStringLiteral("|"), box);
    }
    LayoutControls();
}

void TfmDialog::SetMessageText(const QString& text)
{
    FMessageText = text;
    lblMessage->SetText(text);
    const QFont font = lblMessage->font();
    TDialogMessageSizing sizing;
    sizing.Window = size();
    sizing.TitleVisible = TitleVisible();
    sizing.TitleHeight = FTitleHeight;
    sizing.MessageLabel = lblMessage->size();
    // The whole text is measured as a single line, which is the width it would need without any
    // wrapping.
    sizing.TextWidth = QFontMetrics(font).horizontalAdvance(text);
    // The height of one line is measured the same way as the message, so the limits in lines
    // compare like with like.
    sizing.LineHeight = WrappedHeight(font, QStringLiteral("|"), lblMessage->size());
    // Captures locals by reference, which is enough because the function is used only during the
    // DialogSizeForMessage call below.
    sizing.MeasureHeight = [&](QSize box) { return WrappedHeight(font, text, box); };
    resize(DialogSizeForMessage(sizing));
    LayoutControls();
}

void TfmDialog::SetCustomButtonNames(const QStringList& names)
{
    FButtonName = names;
}

void TfmDialog::SetButtons(TMsgDlgButtons buttons)
{
    BuildButtons(buttons, false);
}

void TfmDialog::SetNoModalButtons(TMsgDlgButtons buttons)
{
    BuildButtons(buttons, true);
}

bool TfmDialog::TitleVisible() const
{
    // Asks isHidden and not isVisible, since no child is visible before the dialog is shown, while
    // the layout already needs the answer.
    return !lblTitle->isHidden();
}

QRect TfmDialog::TitleRect() const
{
    return QRect(lblTitle->mapTo(this, QPoint(0, 0)), lblTitle->size());
}

QRect TfmDialog::MessageRect() const
{
    return QRect(lblMessage->mapTo(this, QPoint(0, 0)), lblMessage->size());
}

void TfmDialog::reject()
{
    // Escape and closing a visible QDialog both come through reject(), so the result is mrCancel
    // and not QDialog's own Rejected.
    done(mrCancel);
}

void TfmDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutControls();
}

void TfmDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The owner may be a child widget, so the dialog is centred on the top-level window that holds
    // it.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Runs at each show and replaces a position set earlier.
    move(DialogPosition(frameGeometry().size(),
                        owner ? std::optional<QRect>(owner->frameGeometry()) : std::nullopt,
                        screen ? screen->geometry() : QRect()));
    raise();
    activateWindow();
}

void TfmDialog::BuildButtons(TMsgDlgButtons buttons, bool nonModal)
{
    // The old buttons are deleted at once, so the list is cleared before the layout can touch
    // them; pointers to them held elsewhere become invalid.
    qDeleteAll(FButtonList);
    FButtonList.clear();
    int created = 0;
    for (TMsgDlgBtn member : DialogButtonOrder(buttons)) {
        const TDialogButtonKind& kind = DialogButtonKinds()[member];
        auto* button = new TVqButton(PnlBtnMain);
        button->setObjectName(kind.Name);
        button->SetMode(bmColor);
        button->SetRoundRadius(0);
        button->setCursor(Qt::PointingHandCursor);
        button->SetModalResult(kind.ModalResult);
        // Custom names go by position from the left, not by kind: for OK with Cancel the first
        // name lands on Cancel. Once any name is given the built-in captions are not used, and a
        // button beyond the end of the list gets an empty caption.
        button->SetCaption(FButtonName.isEmpty() ? kind.Caption : FButtonName.value(created));
        CopyButtonStyle(*button, UsesCancelStyle(member) ? *btnCancel : *btnOK);
        // Without a modal loop to end, the click itself has to close the dialog.
        if (nonModal)
            connect(button, &TVqButton::OnClick, this, &QWidget::close);
        // A child added to a parent that is already visible stays hidden until shown, which
        // matters when the buttons are replaced in an open dialog.
        button->show();
        FButtonList.append(button);
        ++created;
    }
    LayoutControls();
}

void TfmDialog::LayoutControls()
{
    // Order matters from here on: each part is placed from the size its container was given just
    // before.
    pnlDialogMain->setGeometry(rect());
    // Inside the main panel's one-pixel frame.
    const QRect inner = pnlDialogMain->rect().adjusted(1, 1, -1, -1);
    pnlCaption->setGeometry(inner.left(), inner.top(), inner.width(), CaptionHeight);
    // In a dialog 300 wide the caption is 298 wide, so the button sits at x = 298 - 10 - 6 = 282
    // and y = (18 - 10) / 2 = 4.
    btnClose->move(pnlCaption->width() - CloseButtonSize - 6, (CaptionHeight - CloseButtonSize) / 2);
    pnlMsgMain->setGeometry(inner.left(), inner.top() + CaptionHeight, inner.width(),
                            inner.height() - CaptionHeight);

    // The button row belongs to the dialog and lies over this panel, so its height is kept free at
    // the bottom.
    const QRect messageArea = pnlMsgMain->rect().adjusted(0, 0, 0, -ButtonRowHeight);
    int top = messageArea.top();
    if (TitleVisible()) {
        lblTitle->setGeometry(TitleMargins.left(), top + TitleMargins.top(),
                              messageArea.width() - TitleMargins.left() - TitleMargins.right(), FTitleHeight);
        // bottom() is the last row inside the rectangle, hence the 1. A title at y = 3 with a
        // height of 30 ends at 32, and the message area starts at 36.
        top = lblTitle->geometry().bottom() + 1 + TitleMargins.bottom();
    }
    // Takes what the title leaves, less the margins; in a 300 x 150 dialog without a title the
    // label becomes 258 x 76.
    lblMessage->setGeometry(QRect(QPoint(messageArea.left(), top), messageArea.bottomRight()) -
                            MessageMargins);

    PnlBtnMain->setGeometry(1, height() - 1 - ButtonRowHeight, width() - 2, ButtonRowHeight);
    // pnlDialogMain is a sibling that covers the whole dialog, so the row has to be above it to be
    // seen and clicked.
    PnlBtnMain->raise();
    const QList<int> widths = DialogButtonWidths(PnlBtnMain->width(), int(FButtonList.size()));
    int left = 0;
    for (int index = 0; index < FButtonList.size(); ++index) {
        FButtonList[index]->setGeometry(left, 0, widths[index], ButtonRowHeight);
        // Three buttons in a row of 298 start at 0, 99 and 198. Before any button exists the list
        // is empty and the loop does nothing.
        left += widths[index];
    }
}
