/*
 * Tests how typed keyword text is split into items, then works the keyword frame inside the
 * settings window against the test server. Additions and deletions show up only after the server
 * has answered, so the test waits for the displayed list after each of them. The steps build on
 * one another: the keyword added first is later used for the repeat and then for the deletion.
 */
#include "untKeywordFrame.h"
#include "TestPictures.h"
#include "VqButton.h"
#include "untConfig.h"
#include "untConfigTestKit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TEST(KeywordText, SplitsAtTabsAndTakesQuotedItemsWhole)
{
    // Repeated tabs give no empty item, and outer spaces are dropped while inner ones stay. Inside
    // a quoted item a doubled quote stands for one, so "say ""hi""" becomes say "hi".
    const struct
    {
        const char* text;
        QStringList keywords;
    } cases[] = {
        {"", {}},
        {"삼성전자", {QStringLiteral("삼성전자")}},
        {"삼성전자\t비트코인\t배당",
         {QStringLiteral("삼성전자"), QStringLiteral("비트코인"), QStringLiteral("배당")}},
        {"삼성 전자\t\t배당 ", {QStringLiteral("삼성 전자"), QStringLiteral("배당")}},
        {"\"삼성 전자\"\t\"say \"\"hi\"\"\"", {QStringLiteral("삼성 전자"), QStringLiteral("say \"hi\"")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitKeywordText(QString::fromUtf8(c.text)), c.keywords) << c.text;
}

namespace {

// Return is sent straight to the input, so adding works without the window having keyboard focus.
void typeKeyword(TFrameKeyWord& frame, const QString& keyword)
{
    frame.Input().setText(keyword);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&frame.Input(), &enter);
}

} // namespace

using KeywordFrame = SignedInConfigTest;

// demo03 starts with no keywords: the frame adds them up to the server's
// limit, refuses a repeat, and deletes one again.
TEST_F(KeywordFrame, AddsAndDeletesKeywordsOnTheServer)
{
    ASSERT_TRUE(SignIn(QStringLiteral("demo03")));
    TfmConfig* window = TfmConfig::ShowConfig(Idle, nullptr);
    window->SelectTab(TfmConfig::tabChatAlert);
    window->findChild<QPushButton*>(QStringLiteral("btnKeywordEdit"))->click();
    TFrameKeyWord* frame = window->KeywordFrame();
    ASSERT_TRUE(frame);
    QWidget* overlay = window->findChild<QWidget*>(QStringLiteral("pnlOverlay"));
    EXPECT_TRUE(overlay->isVisibleTo(window));
    EXPECT_TRUE(frame->objectName().startsWith(u"FrameKeyWord_"));
    EXPECT_TRUE(frame->EmptyPanel().isVisibleTo(frame));
    EXPECT_FALSE(frame->AddButton().isEnabled());

    frame->Input().setText(QStringLiteral("  반도체 "));
    EXPECT_TRUE(frame->AddButton().isEnabled());
    // The spaces around the word are trimmed before it is sent, so the list shows only the bare
    // word.
    typeKeyword(*frame, QStringLiteral("  반도체 "));
    EXPECT_TRUE(frame->Input().text().isEmpty());
    ASSERT_TRUE(
        WaitUntil([frame] { return frame->ShownKeywords() == QStringList{QStringLiteral("반도체")}; }));
    EXPECT_FALSE(frame->EmptyPanel().isVisibleTo(frame));
    SaveTestPicture(*window, QStringLiteral("config-keyword-frame"));

    // The repeat is answered with a toast. It is closed so that it does not linger over the steps
    // that follow.
    typeKeyword(*frame, QStringLiteral("반도체"));
    ASSERT_TRUE(WaitUntil([] { return Toast::Current() != nullptr; }));
    Toast::CloseToast();

    // Counting starts at 2 because the first keyword is already there, so the list ends at exactly
    // MaxKeywords and the input locks.
    for (int number = 2; number <= TFrameKeyWord::MaxKeywords; ++number)
        typeKeyword(*frame, QStringLiteral("종목%1").arg(number));
    ASSERT_TRUE(WaitUntil([frame] { return frame->ShownKeywords().size() == TFrameKeyWord::MaxKeywords; }));
    EXPECT_FALSE(frame->Input().isEnabled());

    // Row 0 holds the keyword added first. Dropping one below the limit has to open the input
    // again.
    frame->DeleteRow(0);
    ASSERT_TRUE(WaitUntil([frame] { return !frame->ShownKeywords().contains(QStringLiteral("반도체")); }));
    EXPECT_EQ(frame->ShownKeywords().size(), TFrameKeyWord::MaxKeywords - 1);
    EXPECT_TRUE(frame->Input().isEnabled());

    frame->findChild<TVqButton*>(QStringLiteral("btnOK"))->Click();
    EXPECT_FALSE(overlay->isVisibleTo(window));
}
