/*
 * Checks that a window class built on TSingleWindow has one current instance, reached through
 * OpenOrCreate, Recreate, Set, Instance and ShowBeside. That instance is static state shared by
 * the tests, so each must leave it empty for the next. No event loop runs here, so a closed window
 * is freed when the test delivers the posted DeferredDelete events itself.
 */
#include "untSingleWindow.h"
#include "untZOLForm.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TProbeWindow : public QWidget
{
public:
    TProbeWindow(QWidget* owner, int tag) : QWidget(owner), Tag(tag) { setAttribute(Qt::WA_DeleteOnClose); }

    int Tag;
};

using TProbeSingle = TSingleWindow<TProbeWindow>;

class SingleWindow : public testing::Test
{
protected:
    void TearDown() override
    {
        // Deleting null does nothing, so this also suits tests that end without a window.
        delete TProbeSingle::Instance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(SingleWindow, OpensOneWindowUntilItIsFreed)
{
    QWidget owner;
    TProbeWindow* first = TProbeSingle::OpenOrCreate(&owner, 1);
    EXPECT_EQ(first->parentWidget(), &owner);
    // The second call's arguments are dropped: the tag stays 1, not 2.
    EXPECT_EQ(TProbeSingle::OpenOrCreate(&owner, 2), first);
    EXPECT_EQ(first->Tag, 1);

    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TProbeSingle::Instance(), nullptr);
    EXPECT_EQ(TProbeSingle::OpenOrCreate(nullptr, 3)->Tag, 3);
}

TEST_F(SingleWindow, RecreateFreesTheOpenWindowFirst)
{
    // The QPointer turns null when the window is destroyed. Comparing addresses would prove
    // little, since the second window could reuse the first one's memory.
    QPointer<TProbeWindow> first = TProbeSingle::Recreate(nullptr, 1);
    TProbeWindow* second = TProbeSingle::Recreate(nullptr, 2);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(TProbeSingle::Instance(), second);
    EXPECT_EQ(second->Tag, 2);
}

TEST_F(SingleWindow, AWindowMadeElsewhereCountsOnceSetAndNullForgetsIt)
{
    // The unique_ptr keeps ownership, so Set(nullptr) has to clear the registration without
    // deleting the window.
    const auto made = std::make_unique<TProbeWindow>(nullptr, 1);
    TProbeSingle::Set(made.get());
    EXPECT_EQ(TProbeSingle::OpenOrCreate(nullptr, 2), made.get());
    TProbeSingle::Set(nullptr);
    EXPECT_EQ(TProbeSingle::Instance(), nullptr);
}

// A program window that answers Instance() itself.
class TProbeForm : public TZOLForm, public TSingleWindow<TProbeForm>
{
public:
    explicit TProbeForm(QWidget* owner) : TZOLForm(owner)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        resize(100, 100);
    }
};

TEST(SingleWindowBeside, ShowsTheOneWindowOnTheOwnersSideEachTime)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    TZOLForm owner;
    owner.resize(200, 300);
    owner.move(available.topLeft());
    owner.show();

    TProbeForm* window = TProbeForm::ShowBeside(&owner, fdRight, nullptr);
    ASSERT_EQ(TProbeForm::Instance(), window);
    EXPECT_TRUE(window->isVisible());
    // QRect::right() is left + width - 1, so a greater x means the frames do not overlap sideways.
    EXPECT_GT(window->x(), owner.frameGeometry().right());

    // Hidden and called again: the same window comes back, placed anew.
    window->hide();
    EXPECT_EQ(TProbeForm::ShowBeside(&owner, fdCenter, nullptr), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_LT(window->x(), owner.frameGeometry().right());

    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TProbeForm::Instance(), nullptr);
}

} // namespace
