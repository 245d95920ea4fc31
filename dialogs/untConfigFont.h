#pragma once

#include "untZOLForm.h"

#include <array>

class TVqButton;

// The chat text size as three exclusive buttons "보통", "크게", "아주크게"
// (FontLevel 0, 1 and 2). New chat rooms take the stored size.
class TFontLevelButtons : public QWidget
{
    Q_OBJECT

public:
    explicit TFontLevelButtons(QWidget* parent = nullptr);

    // Presses the button of the level; any other value presses "보통".
    void ShowLevel(qint32 level);
    // -1 when no button is pressed.
    qint32 PressedLevel() const;
    // The pressed level into FontLevel and the main file's "FONTLEVEL"; false
    // (nothing stored) when no button is pressed.
    bool StoreLevel() const;
    TVqButton* Button(int level) const { return FButtons.at(level); }

private:
    std::array<TVqButton*, 3> FButtons;
};

// The small window of the chat text size. One at a time; closing frees it.
class TfmConfigFont : public TZOLForm
{
    Q_OBJECT

public:
    explicit TfmConfigFont(QWidget* owner = nullptr);

    // The one window, shown beside the owner and raised.
    static TfmConfigFont* ShowBeside(QWidget* owner);

    TFontLevelButtons& LevelButtons() const { return *FLevelButtons; }
    TVqButton& OkButton() const { return *btnOK; }

private:
    TFontLevelButtons* FLevelButtons;
    TVqButton* btnOK;
};
