#pragma once

#include <QTimer>
#include <QWidget>

class QLineEdit;
class QToolButton;

// A list's search panel: a box with its clear button, searching 500 ms after
// the last change of its text, whether typed, pasted or committed by an input
// method. The buddy box also searches at once on Enter; the room box swallows
// Enter. An emptied box asks for the full list at once.
class TListSearch : public QWidget
{
    Q_OBJECT

public:
    static constexpr int DelayMs = 500;
    enum class TEnter
    {
        SearchesAtOnce,
        Ignored
    };

    TListSearch(const QString& hint, TEnter enter, QWidget* parent = nullptr);

    // Showing or hiding the panel empties the box; hiding shows the full list.
    void Toggle();
    void Open();
    void Close();
    // Hidden and emptied without asking for a list: the caller rebuilds it.
    void Dismiss();
    QLineEdit* Box() const { return FBox; }
    QToolButton* ClearButton() const { return FClear; }
    QTimer& Timer() { return FTimer; }

Q_SIGNALS:
    void SearchRequested(const QString& text);
    void FullListRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Clear();
    void TextEdited(const QString& text);
    void SearchNow();

    QLineEdit* FBox;
    QToolButton* FClear;
    TEnter FEnter;
    QTimer FTimer;
};
