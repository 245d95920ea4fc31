/*
 * Drives the search box with synthetic key and input method events and records what it asks for in
 * return. Typed or committed text starts a timer, and a search goes out when that timer runs out.
 * Emptying the box, clearing it or closing the panel asks for the full list at once, while Enter
 * either searches at once or does nothing, depending on the mode given to the constructor. The
 * tests tell the two paths apart by looking at the timer and at the recorded requests before the
 * event loop gets to run.
 */
#include "untListSearch.h"
#include "EventWait.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the panel asked for: a search text, or "*" for the full list.
struct Requests
{
    // The connections capture this and have no receiver object that would end them, so the
    // recorder must stay at its address for as long as the search can emit.
    explicit Requests(TListSearch& search)
    {
        QObject::connect(&search, &TListSearch::SearchRequested,
                         [this](const QString& text) { Seen.push_back(text); });
        QObject::connect(&search, &TListSearch::FullListRequested,
                         [this] { Seen.push_back(QStringLiteral("*")); });
    }
    std::vector<QString> Seen;
};

// sendEvent delivers synchronously, so the press and the release have both been handled on return.
// Return and Backspace are sent without text and work through their key code.
void type(QLineEdit& box, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&box, &release);
}

} // namespace

TEST(ListSearch, TypingSearchesOnceAfterTheLastKeyAndEnterAtOnce)
{
    TListSearch search(QStringLiteral("ID, 대화명 검색"), TListSearch::TEnter::SearchesAtOnce);
    Requests requests(search);
    search.Open();
    type(*search.Box(), Qt::Key_A, QStringLiteral("a"));
    type(*search.Box(), Qt::Key_B, QStringLiteral("b"));
    EXPECT_TRUE(search.Timer().isActive());
    EXPECT_TRUE(requests.Seen.empty());
    ASSERT_TRUE(WaitUntil([&] { return !requests.Seen.empty(); }));
    // Two keys give one request holding the whole text, not "a" followed by "ab".
    EXPECT_EQ(requests.Seen, std::vector<QString>{QStringLiteral("ab")});
    EXPECT_FALSE(search.ClearButton()->isHidden());

    type(*search.Box(), Qt::Key_C, QStringLiteral("c"));
    // Return takes over from the timer that "c" started: the timer stops, and the request is
    // already there without waiting.
    type(*search.Box(), Qt::Key_Return);
    EXPECT_FALSE(search.Timer().isActive());
    EXPECT_EQ(requests.Seen.back(), QStringLiteral("abc"));

    // Emptying the box brings the full list back at once.
    search.Box()->setText(QStringLiteral("x"));
    // setText leaves the cursor at the end, so Backspace removes the "x" and the box becomes
    // empty.
    type(*search.Box(), Qt::Key_Backspace);
    EXPECT_EQ(requests.Seen.back(), QStringLiteral("*"));
    EXPECT_TRUE(search.ClearButton()->isHidden());
}

TEST(ListSearch, TheRoomBoxSwallowsEnterAndClosingShowsTheFullList)
{
    TListSearch search(QStringLiteral("대화 내용으로 찾기"), TListSearch::TEnter::Ignored);
    Requests requests(search);
    search.Open();
    EXPECT_TRUE(search.isVisibleTo(nullptr) || !search.isHidden());
    type(*search.Box(), Qt::Key_A, QStringLiteral("a"));
    type(*search.Box(), Qt::Key_Return);
    EXPECT_TRUE(requests.Seen.empty()) << "Enter does not search";
    EXPECT_TRUE(search.Timer().isActive());
    search.ClearButton()->click();
    EXPECT_FALSE(search.Timer().isActive());
    EXPECT_TRUE(search.Box()->text().isEmpty());
    // Clearing also drops the search still pending for "a", which is why "*" is the sole entry.
    EXPECT_EQ(requests.Seen, std::vector<QString>{QStringLiteral("*")});
    search.Box()->setText(QStringLiteral("b"));
    search.Toggle();
    EXPECT_TRUE(search.isHidden());
    EXPECT_TRUE(search.Box()->text().isEmpty());
    // Closing over the text "b" adds one full list request to the one from clearing.
    EXPECT_EQ(requests.Seen.size(), 2u);
}

// An input method hands over a syllable without a key of its own: the search
// follows the text, in both boxes.
class ListSearchInputMethod : public testing::TestWithParam<TListSearch::TEnter>
{
};

TEST_P(ListSearchInputMethod, ACommittedHangulSyllableSearches)
{
    TListSearch search(QStringLiteral("검색"), GetParam());
    Requests requests(search);
    search.Open();
    QInputMethodEvent composing(QStringLiteral("하"), {});
    QCoreApplication::sendEvent(search.Box(), &composing);
    EXPECT_FALSE(search.Timer().isActive()) << "a syllable still being composed is no text yet";
    QInputMethodEvent commit;
    // The commit replaces the syllable being composed, so the box ends up with one syllable and
    // not two.
    commit.setCommitString(QStringLiteral("한"));
    QCoreApplication::sendEvent(search.Box(), &commit);
    ASSERT_EQ(search.Box()->text(), QStringLiteral("한"));
    EXPECT_TRUE(search.Timer().isActive());
    ASSERT_TRUE(WaitUntil([&] { return !requests.Seen.empty(); }));
    EXPECT_EQ(requests.Seen, std::vector<QString>{QStringLiteral("한")});
}

INSTANTIATE_TEST_SUITE_P(Boxes, ListSearchInputMethod,
                         testing::Values(TListSearch::TEnter::SearchesAtOnce, TListSearch::TEnter::Ignored));
