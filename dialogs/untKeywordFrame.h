#pragma once

#include "untZOLFrame.h"

#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class TVqButton;
class TVqListView;

// Where the user sees, adds and deletes the alert keywords kept on the
// messaging server; it asks and reads the answers itself.
class TFrameKeyWord : public TZOLFrame
{
    Q_OBJECT

public:
    static constexpr int MaxKeywords = 20;
    static constexpr int MaxKeywordLength = 20;
    static constexpr int ToastDelay = 2000;

    // Asks for the list at once.
    explicit TFrameKeyWord(QWidget* owner = nullptr);

    void OnPacket(const TZOLPacket& packet) override;

    // The list last received, keywords separated by TAB.
    const QString& Keywords() const { return FKeywords; }
    // The rows' keywords in order.
    QStringList ShownKeywords() const;
    // Sends the delete request of the row's keyword, as its "삭제" button does.
    void DeleteRow(int index);

    QLineEdit& Input() const { return *edtKeyword; }
    TVqButton& AddButton() const { return *btnAdd; }
    QLabel& EmptyPanel() const { return *pnlEmpty; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RequestKeywords();
    void ShowKeywords();
    void InputChanged();
    void AddClicked();
    bool ListReleased(const QPoint& point);
    void PlaceEmptyPanel();

    QString FKeywords;
    QLabel* lblTitle;
    TVqButton* btnClose;
    QLabel* lblListCaption;
    QLineEdit* edtKeyword;
    QLabel* lblLength;
    TVqButton* btnAdd;
    TVqListView* lvKeyword;
    QLabel* pnlEmpty;
    TVqButton* btnOK;
};

// The keywords of a list answer: split at TAB, blanks around each dropped; an
// item in double quotes (doubled inside) loses them.
QStringList SplitKeywordText(const QString& text);
