/*
 * Drives the dialog that sets the screen-lock password, from typing to the stored secret. The
 * fixture points the data root at a temporary folder, signs in a made-up user, replaces the
 * toast's timers with ones fired by hand, and only then opens the window. Submit fills both boxes
 * and presses the confirm button; the tests then look at the toast, the focus, the stored password
 * and whether the window is still there. Windows and toasts are freed by deferred deletion, so a
 * test has to deliver those events before it checks that something is gone.
 */
#include "untChangeLockPassword.h"
#include "TestPictures.h"
#include "VqButton.h"
#include "untProperties.h"
#include "untToast.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Toast timers that fire only when the test says so.
class TStepTimer : public TToastTimer
{
public:
    // Enters itself in the fixture's list and leaves it when destroyed, so the list has to outlive
    // every timer made from it.
    explicit TStepTimer(std::vector<TStepTimer*>& timers) : FTimers(timers) { FTimers.push_back(this); }
    ~TStepTimer() override { std::erase(FTimers, this); }
    // The interval is ignored: a started timer is merely marked active, and FinishToast does the
    // firing.
    void Start(int) override { FActive = true; }
    void Stop() override { FActive = false; }
    bool IsActive() const override { return FActive; }

private:
    std::vector<TStepTimer*>& FTimers;
    bool FActive = false;
};

// A signed-in user with a settings file of its own below a temporary data root.
class ChangeLockPassword : public testing::Test
{
protected:
    // The old data root is read in the initialiser, before the body overwrites the variable.
    ChangeLockPassword() : FOldHome(qgetenv("QIRRA_HOME"))
    {
        qputenv("QIRRA_HOME", Home.path().toUtf8());
        Properties().SetUserID(QUuid::createUuid().toString(QUuid::WithoutBraces));
        // Installed before the window exists, so any toast it shows gets a hand-driven timer.
        Toast::SetTimerFactory([this] { return std::make_unique<TStepTimer>(Timers); });
        Window = TfmChangeLockPassword::ShowBeside(nullptr);
        QObject::connect(Window, &TfmChangeLockPassword::OnPasswordSet, [this] { ++PasswordSetSignals; });
    }
    ~ChangeLockPassword() override
    {
        Toast::CloseToast();
        // Harmless when a test has already closed the window, as the pointer is then null.
        delete Window.data();
        // Closed toasts go later; their timers must go while the list they sit in stands.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Toast::SetTimerFactory({});
        // The path depends on the current user and data root, so the folder is removed before both
        // are put back.
        QDir(QFileInfo(Properties().UserConfig().ConfigFile()).absolutePath()).removeRecursively();
        Properties().SetUserID(QString());
        qputenv("QIRRA_HOME", FOldHome);
    }

    // The name must be the object name of an existing box, since the result is dereferenced
    // unchecked.
    QLineEdit& Edit(const char* name) const { return *Window->findChild<QLineEdit*>(QLatin1String(name)); }
    TVqButton& Button(const char* name) const { return *Window->findChild<TVqButton*>(QLatin1String(name)); }
    // Types into both boxes (the confirmation last, as a person does) and presses "확인".
    void Submit(const QString& password, const QString& confirmation)
    {
        Edit("edtPassword").setText(password);
        Edit("edtConfirm").setText(confirmation);
        // QLineEdit emits textEdited for a user's edits but not for setText, so the signal is sent
        // by hand.
        Q_EMIT Edit("edtConfirm").textEdited(confirmation);
        // Calls the button directly. The refusal test depends on this reaching the dialog even
        // when the boxes hold too little to enable the button.
        Button("btnOK").Click();
    }
    // Runs the toast's timers until it is gone.
    void FinishToast()
    {
        // The limit ends the loop if a toast never closes, so the test fails instead of hanging.
        for (int i = 0; i < 1000 && Toast::Current(); ++i) {
            // Walks a copy, because timers made or destroyed during a call change the list itself.
            for (TStepTimer* timer : std::vector<TStepTimer*>(Timers)) {
                if (timer->IsActive() && timer->OnTimer)
                    timer->OnTimer();
            }
        }
    }

    QTemporaryDir Home;
    std::vector<TStepTimer*> Timers;
    // Turns null once the window is freed, which is how the tests see that it has closed.
    QPointer<TfmChangeLockPassword> Window;
    int PasswordSetSignals = 0;

private:
    QByteArray FOldHome;
};

} // namespace

TEST_F(ChangeLockPassword, IsOneWindowWithTheTextsOfTheDialog)
{
    // Asking again gives the window already open and does not make a second one.
    EXPECT_EQ(TfmChangeLockPassword::ShowBeside(nullptr), Window.data());
    EXPECT_EQ(TfmChangeLockPassword::Instance(), Window.data());
    EXPECT_EQ(Window->windowTitle(), u"화면잠금 비밀번호 설정");
    QStringList labels;
    for (const QLabel* label : Window->ClientArea()->findChildren<QLabel*>())
        labels.append(label->text());
    EXPECT_EQ(labels,
              QStringList({QStringLiteral("비밀번호를 입력하세요."), QStringLiteral("비밀번호 확인")}));
    EXPECT_EQ(Button("btnOK").Caption(), u"확인");
    EXPECT_EQ(Button("btnCancel").Caption(), u"취소");
    for (const char* name : {"edtPassword", "edtConfirm"}) {
        EXPECT_EQ(Edit(name).echoMode(), QLineEdit::Password);
        EXPECT_EQ(Edit(name).maxLength(), 20);
        Edit(name).setText(QStringLiteral("ab"));
        EXPECT_EQ(Edit(name).displayText(), u"**");
    }
    // The boxes hold only two characters each at this point.
    EXPECT_FALSE(Button("btnOK").isEnabled());
    EXPECT_FALSE(LockPasswordSet());
}

TEST_F(ChangeLockPassword, ConfirmIsEnabledWhenBothBoxesHoldFourCharactersAfterTrimming)
{
    // Length is counted after trimming outer blanks: "abc " counts three, while " ab c " counts
    // four with its inner blank. "wxyz" beside a different password still enables the button,
    // since equality is checked only on confirming.
    const struct
    {
        const char* password;
        const char* confirmation;
        bool enabled;
    } cases[] = {
        {"abcd", "abcd", true},   {"abc", "abcd", false},  {"abcd", "abc ", false},
        {" ab c ", "wxyz", true}, {"    ", "    ", false}, {"abcd", "", false},
    };
    for (const auto& c : cases) {
        Edit("edtPassword").setText(QString::fromLatin1(c.password));
        Edit("edtConfirm").setText(QString::fromLatin1(c.confirmation));
        Q_EMIT Edit("edtConfirm").textEdited(QString::fromLatin1(c.confirmation));
        EXPECT_EQ(Button("btnOK").isEnabled(), c.enabled) << c.password << "|" << c.confirmation;
    }
}

TEST_F(ChangeLockPassword, RefusesShortOrMismatchedPasswordsWithAToast)
{
    // Length is checked before equality, so " ab " against "abcd" gets the length message.
    // Equality is checked on the untrimmed texts, so "abcd" and "abcd " differ. The focus goes to
    // the box that needs correcting.
    const struct
    {
        const char* password;
        const char* confirmation;
        const char* toast;
        const char* focus;
    } cases[] = {
        {"abc  ", "abc  ", "비밀번호를 4자이상 입력하세요.", "edtPassword"},
        {" ab ", "abcd", "비밀번호를 4자이상 입력하세요.", "edtPassword"},
        {"abcd", "abce", "새로운 비밀번호 확인이 올바르지 않습니다.", "edtConfirm"},
        {"abcd", "abcd ", "새로운 비밀번호 확인이 올바르지 않습니다.", "edtConfirm"},
    };
    for (const auto& c : cases) {
        Window->activateWindow();
        Submit(QString::fromUtf8(c.password), QString::fromUtf8(c.confirmation));
        ASSERT_NE(Toast::Current(), nullptr) << c.password;
        EXPECT_EQ(Toast::Current()->ToastOwner(), Window.data());
        EXPECT_EQ(Toast::Current()->CloseWaitDelay(), 1000);
        EXPECT_EQ(Window->focusWidget(), &Edit(c.focus)) << c.password;
        EXPECT_FALSE(LockPasswordSet()) << c.password;
        // Clears the toast so that the next row cannot pass on this one's.
        Toast::CloseToast();
    }
    EXPECT_EQ(PasswordSetSignals, 0);
}

TEST_F(ChangeLockPassword, StoresThePasswordAsTypedEncipheredAndClosesWhenTheToastEnds)
{
    // Four characters without the outer blanks, so it is accepted, yet the blanks must be kept in
    // what is stored.
    const QString password = QStringLiteral(" ab12 ");
    Submit(password, password);
    EXPECT_EQ(PasswordSetSignals, 1);
    EXPECT_TRUE(LockPasswordSet());
    EXPECT_EQ(Properties().ReadSecret(Settings::LockPassword), password);
    // ReadText gives the entry as it stands in the settings, while ReadSecret above gives the
    // password back.
    const QString stored = Properties().ReadText(Settings::LockPassword, QString());
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(QStringLiteral("ab12")));

    ASSERT_NE(Toast::Current(), nullptr);
    EXPECT_EQ(Toast::Current()->ToastOwner(), Window.data());
    EXPECT_FALSE(Window.isNull()) << "open until the toast ends";
    FinishToast();
    // FinishToast runs no event loop, so the window's deferred deletion is delivered here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Window.isNull());
    EXPECT_EQ(TfmChangeLockPassword::Instance(), nullptr);
}

TEST_F(ChangeLockPassword, UnlockingComparesExactlyWithTheKeptPassword)
{
    Submit(QStringLiteral(" ab12 "), QStringLiteral(" ab12 "));
    // Blanks and letter case both count, and an empty text does not unlock.
    const struct
    {
        const char* typed;
        bool matches;
    } cases[] = {{" ab12 ", true}, {"ab12", false}, {" ab12", false}, {" AB12 ", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(LockPasswordMatches(QString::fromLatin1(c.typed)), c.matches) << c.typed;
}

TEST_F(ChangeLockPassword, CancelClosesWithoutStoring)
{
    Edit("edtPassword").setText(QStringLiteral("abcd"));
    Edit("edtConfirm").setText(QStringLiteral("abcd"));
    Button("btnCancel").Click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Window.isNull());
    EXPECT_FALSE(LockPasswordSet());
}

TEST_F(ChangeLockPassword, RendersItsLabelsBoxesAndButtons)
{
    Edit("edtPassword").setText(QStringLiteral("abcd"));
    Edit("edtConfirm").setText(QStringLiteral("abcd"));
    // Lets the dialog enable its confirm button, so the picture shows it in that state.
    Q_EMIT Edit("edtConfirm").textEdited(QStringLiteral("abcd"));
    const QImage picture = RenderWidget(*Window);
    SaveTestPicture(picture, QStringLiteral("ChangeLockPassword"));
    ASSERT_EQ(picture.size(), QSize(300, 250));
    for (const char* name : {"edtPassword", "edtConfirm", "btnOK", "btnCancel"}) {
        QWidget* part = Window->findChild<QWidget*>(QLatin1String(name));
        // Each part's rectangle is mapped into window coordinates, and more than 50 drawn pixels
        // there mean that the part was really painted.
        EXPECT_GT(CountInkPixels(picture, QRect(part->mapTo(Window, QPoint()), part->size())), 50) << name;
    }
    QLabel* label = Window->findChild<QLabel*>(QStringLiteral("lblPassword"));
    EXPECT_GT(CountInkPixels(picture, QRect(label->mapTo(Window, QPoint()), label->size())), 30);
}
