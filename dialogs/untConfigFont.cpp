/*
 * Offers the chat text size as a row of three buttons and a small dialog around that row. A
 * button's position in the array is the level it stands for, so showing, reading and storing a
 * level all go through that index. The dialog presses the current level when it is built and
 * stores a new one only when its OK button calls StoreLevel; closing it another way leaves the
 * setting as it was.
 */
#include "untConfigFont.h"

#include "VqButton.h"
#include "untProperties.h"
#include "untSingleWindow.h"
#include "untUiFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int LevelButtonWidth = 90;
constexpr int LevelButtonHeight = 34;

TVqButton* makeLevelButton(QWidget* parent, const char* name, const QString& caption)
{
    TVqButton* button = NewColorButton(parent, name, caption, 0xFFFFFF, Qt::black);
    button->ButtonDown().SetColors(0xD67464);
    button->SetFontDown({KoreanFont(13, true), Qt::white});
    // The shared group index ties the three together: pressing one releases the others, so
    // PressedLevel finds at most one.
    button->SetGroupIndex(1);
    button->setFixedSize(LevelButtonWidth, LevelButtonHeight);
    return button;
}

} // namespace

TFontLevelButtons::TFontLevelButtons(QWidget* parent)
    : QWidget(parent), FButtons{makeLevelButton(this, "btnFontNormal", QStringLiteral("보통")),
                                makeLevelButton(this, "btnFontLarge", QStringLiteral("크게")),
                                makeLevelButton(this, "btnFontLarger", QStringLiteral("아주크게"))}
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (TVqButton* button : FButtons)
        row->addWidget(button);
    row->addStretch(1);
}

void TFontLevelButtons::ShowLevel(qint32 level)
{
    // A stored 3 fails 3 < 3 and falls back to index 0; without the check, at() would throw on it.
    FButtons.at(level >= 0 && level < qint32(FButtons.size()) ? level : 0)->SetDown(true);
}

qint32 TFontLevelButtons::PressedLevel() const
{
    for (qint32 level = 0; level < qint32(FButtons.size()); ++level) {
        if (FButtons.at(level)->Down())
            return level;
    }
    return -1;
}

bool TFontLevelButtons::StoreLevel() const
{
    const qint32 level = PressedLevel();
    if (level < 0)
        return false;
    // The value in memory changes along with the settings file, because the next dialog reads its
    // starting level from memory.
    Properties().Data.Main.FontLevel = level;
    Properties().WriteInt(Settings::FontLevel.Key, level);
    return true;
}

TfmConfigFont::TfmConfigFont(QWidget* owner)
    : TZOLForm(owner, TFormBorderStyle::Dialog), FLevelButtons(new TFontLevelButtons(ClientArea())),
      btnOK(NewColorButton(ClientArea(), "btnOK", QStringLiteral("확인"), 0x825846, Qt::white))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("폰트크기 설정"));
    ClientArea()->setFont(KoreanFont(12));
    btnOK->setFixedHeight(40);
    auto* note = new QLabel(QStringLiteral("선택한 글자 크기는 채팅방과 그룹방에 적용됩니다."), ClientArea());
    note->setObjectName(QStringLiteral("lblFontNote"));

    auto* fields = new QVBoxLayout;
    fields->setContentsMargins(20, 20, 20, 16);
    fields->setSpacing(12);
    fields->addWidget(FLevelButtons);
    fields->addWidget(note);
    fields->addStretch(1);
    SetFieldsAndButtons(fields, {btnOK});
    setFixedSize(330, 190);

    FLevelButtons->ShowLevel(Properties().Data.Main.FontLevel);
    connect(btnOK, &TVqButton::OnClick, this, [this] {
        // The result is ignored: with no button pressed the window still closes and the old level
        // stays.
        FLevelButtons->StoreLevel();
        close();
    });
}

TfmConfigFont* TfmConfigFont::ShowBeside(QWidget* owner)
{
    return TSingleWindow<TfmConfigFont>::ShowBeside(owner, fdRight, owner); // frees itself when closed
}
