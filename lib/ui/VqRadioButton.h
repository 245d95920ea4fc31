#pragma once

#include <QRadioButton>

// A radio button that, in toggle mode, can be clicked off again.
class TVqRadioButton : public QRadioButton
{
    Q_OBJECT

public:
    explicit TVqRadioButton(QWidget* parent = nullptr);
    explicit TVqRadioButton(const QString& text, QWidget* parent = nullptr);

    bool ToggleMode() const { return FToggleMode; }
    void SetToggleMode(bool value) { FToggleMode = value; }

Q_SIGNALS:
    void OnDblClick();

protected:
    void nextCheckState() override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool FToggleMode = false;
};
