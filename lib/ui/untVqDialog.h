#pragma once

#include <QDialog>
#include <QList>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class TDialogMessageLabel;
class TVqButton;
class TVqPanel;

// The standard dialog buttons; a button set holds member n in bit n.
enum TMsgDlgBtn
{
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};
using TMsgDlgButtons = quint16;
constexpr TMsgDlgButtons DialogButton(TMsgDlgBtn button)
{
    return TMsgDlgButtons(1u << button);
}

enum TModalResult
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14
};

struct TDialogButtonKind
{
    QString Name;
    QString Caption;
    int ModalResult;
};
// Name, caption and modal result of every standard button, in set order.
const std::array<TDialogButtonKind, 12>& DialogButtonKinds();
// The members of a set as the row shows them from left to right: the highest first.
QList<TMsgDlgBtn> DialogButtonOrder(TMsgDlgButtons buttons);
// Each of count buttons gets rowWidth div count pixels, the last one the remainder too.
QList<int> DialogButtonWidths(int rowWidth, int count);

// What fitting the window to a message needs to know of the dialog as it stands.
struct TDialogMessageSizing
{
    QSize Window;
    bool TitleVisible = false;
    int TitleHeight = 0;
    QSize MessageLabel;
    int TextWidth = 0;  // the message in one line
    int LineHeight = 0; // of the text "|"
    // Height of the message word-wrapped inside a box.
    std::function<int(QSize box)> MeasureHeight;
};
// The window's size for the message: a one-line text wider than the label widens
// the window up to 350 pixels; the message gets 2 to 20 lines of height.
QSize DialogSizeForMessage(const TDialogMessageSizing& sizing);
// Centred on the owner's rectangle, or on the screen without an owner.
QPoint DialogPosition(QSize own, const std::optional<QRect>& ownerRect, const QRect& screen);

// The program's message box: white, framed in grey, an optional title, a centred
// message and a row of flat buttons along the bottom edge. Closing frees it.
class TfmDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TfmDialog(QWidget* owner = nullptr);

    const QString& Title() const { return FTitle; }
    // An empty title hides the title line.
    void SetTitle(const QString& text);
    const QString& MessageText() const { return FMessageText; }
    void SetMessageText(const QString& text);
    // Captions from left to right; an empty list keeps the standard captions.
    void SetCustomButtonNames(const QStringList& names);
    // For modal use: a button ends the dialog with its modal result.
    void SetButtons(TMsgDlgButtons buttons);
    // For use without waiting: every button also closes the window.
    void SetNoModalButtons(TMsgDlgButtons buttons);

    // The row from left to right.
    const QList<TVqButton*>& Buttons() const { return FButtonList; }
    bool TitleVisible() const;
    QRect TitleRect() const;
    QRect MessageRect() const;

    // Esc and the close button: cancel, whatever buttons are shown.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildButtons(TMsgDlgButtons buttons, bool nonModal);
    void LayoutControls();

    TVqPanel* pnlDialogMain;
    TVqPanel* pnlCaption;
    TVqButton* btnClose;
    QWidget* pnlMsgMain;
    QLabel* lblTitle;
    TDialogMessageLabel* lblMessage;
    QWidget* PnlBtnMain;
    TVqButton* btnCancel;
    TVqButton* btnOK;
    QList<TVqButton*> FButtonList;
    QStringList FButtonName;
    QString FMessageText;
    QString FTitle;
    int FTitleHeight;
};
