#pragma once

#include <QTimer>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class TVqButton;

// The international dialling-code list ("pnlMainSMSCC") that slides up over a
// phone screen: a search edit, the entries and "취소". It keeps its entries
// while it lives; the window loads them once.
class TCountryCodeList : public QWidget
{
    Q_OBJECT

public:
    static constexpr int SlideInterval = 10;
    static constexpr int SlideStepSize = 20;
    static constexpr int SearchDelay = 250;

    explicit TCountryCodeList(QWidget* parent);

    bool IsEmpty() const;
    // One entry per line of the file's text, the one of the code selected;
    // false when no entry results.
    bool Fill(const QString& text, const QString& selectedCode);
    void UnhideAll();
    // Placed at the screen's left below its bottom and slid up until its top
    // is at the offset.
    void SlideIn(const QRect& screen, int offset);

    QLineEdit* SearchEdit() const { return FSearch; }
    QListWidget* List() const { return FList; }
    bool Sliding() const { return FSlideTimer.isActive(); }
    // The timers' ticks, public so tests need not wait for them.
    void SlideStep();
    void ApplySearch();

Q_SIGNALS:
    void CodeChosen(const QString& code);

private:
    void Choose(QListWidgetItem* item);

    QLineEdit* FSearch;
    QListWidget* FList;
    TVqButton* FCancel;
    QTimer FSlideTimer;
    QTimer FSearchTimer;
    int FOffset = 0;
};
