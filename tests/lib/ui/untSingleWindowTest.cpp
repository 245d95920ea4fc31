#include "untSingleWindow.h"

#include <QCoreApplication>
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
        delete TProbeSingle::Instance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(SingleWindow, OpensOneWindowUntilItIsFreed)
{
    QWidget owner;
    TProbeWindow* first = TProbeSingle::OpenOrCreate(&owner, 1);
    EXPECT_EQ(first->parentWidget(), &owner);
    EXPECT_EQ(TProbeSingle::OpenOrCreate(&owner, 2), first);
    EXPECT_EQ(first->Tag, 1);

    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TProbeSingle::Instance(), nullptr);
    EXPECT_EQ(TProbeSingle::OpenOrCreate(nullptr, 3)->Tag, 3);
}

TEST_F(SingleWindow, RecreateFreesTheOpenWindowFirst)
{
    QPointer<TProbeWindow> first = TProbeSingle::Recreate(nullptr, 1);
    TProbeWindow* second = TProbeSingle::Recreate(nullptr, 2);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(TProbeSingle::Instance(), second);
    EXPECT_EQ(second->Tag, 2);
}

TEST_F(SingleWindow, AWindowMadeElsewhereCountsOnceSetAndNullForgetsIt)
{
    const auto made = std::make_unique<TProbeWindow>(nullptr, 1);
    TProbeSingle::Set(made.get());
    EXPECT_EQ(TProbeSingle::OpenOrCreate(nullptr, 2), made.get());
    TProbeSingle::Set(nullptr);
    EXPECT_EQ(TProbeSingle::Instance(), nullptr);
}

} // namespace
