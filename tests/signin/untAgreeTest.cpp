/*
 * Drives the consent window, the login window that opens it and the certification prompt through
 * their real widgets, and checks what they tell the rest of the program. A listening form collects
 * broadcasts as text, so a test can compare whole lists and notice a missing or a doubled event
 * alike. The windows go away some time after they are answered or closed, so the tests hold them
 * in a QPointer and wait for it to turn null before judging the outcome. The consent sign-in
 * against the loopback server starts that server first; the other tests hand the windows their
 * input directly.
 */
#include "untAgree.h"
#include "LoginTestKit.h"
#include "TestPictures.h"
#include "VqButton.h"
#include "untAuthCheck.h"
#include "untLogin.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWebEngineView>

namespace {

// Records the program events every window hears.
class TEventWatch : public TZOLForm
{
public:
    // An entry joins the event number and both texts with spaces, so kind 15 with "AGREE" and "1"
    // becomes "15 AGREE 1". Both texts go in through one arg call, so a percent sign in the first
    // cannot be taken for the place of the second.
    void OnMessage(int event, const QString& dataStr, const QString& dataStr2, QObject*) override
    {
        Events.push_back(QStringLiteral("%1 %2 %3").arg(event).arg(dataStr, dataStr2));
    }
    std::vector<QString> Events;
};

using Agree = SignInWindows;

// Searches all descendants by object name and gives null when none of this type has it. Callers
// use the result directly, so the name must match the window's.
TVqButton* button(QWidget* window, const char* name)
{
    return window->findChild<TVqButton*>(QLatin1String(name));
}

void clickLabel(QLabel* label)
{
    // Only a release is sent, without a press before it, so the label has to act on the release.
    // The global point is derived from the local one to keep the two in agreement. sendEvent
    // delivers at once and takes no ownership, which lets the event live on the stack.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &release);
}

} // namespace

// Each answer reaches every open window once, as kind 15 with the text's name;
// closing without an answer tells nothing.
TEST_F(Agree, AnswersAreBroadcastAndTheCloseBoxSaysNothing)
{
    const struct
    {
        TAgreeType Type;
        const char* Button;
        const char* Event; // null: no broadcast
        const char* Page;
    } cases[] = {
        {atService, "btnAgree", "15 AGREE 1", "/static/agree/agree_service.html"},
        {atService, "btnDisagree", "15 AGREE 0", "/static/agree/agree_service.html"},
        {atUserInfo, "btnAgree", "15 AGREE_INFO 1", "/static/agree/agree_info.html"},
        {atUserInfo, "btnDisagree", "15 AGREE_INFO 0", "/static/agree/agree_info.html"},
        {atUserInfo, nullptr, nullptr, "/static/agree/agree_info.html"},
    };
    auto* watch = new TEventWatch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Event ? c.Event : "close box");
        // One watch serves all the cases, so the entries of the case before must go first.
        watch->Events.clear();
        QPointer<TfmAgree> agree = new TfmAgree();
        agree->SetAgreeType(c.Type);
        agree->show();
        EXPECT_EQ(agree->AgreeType(), c.Type);
        EXPECT_EQ(agree->StartAddress(), QStringLiteral("https://127.0.0.1:1") + QString::fromLatin1(c.Page));
        if (c.Button)
            button(agree, c.Button)->Click();
        else
            agree->close();
        ASSERT_TRUE(WaitUntil([&agree] { return agree.isNull(); }));
        // The window is already gone here, so whatever it sends while closing counts too: an
        // answer followed by a second broadcast on closing would give two entries and fail.
        EXPECT_EQ(watch->Events,
                  c.Event ? std::vector<QString>{QString::fromLatin1(c.Event)} : std::vector<QString>());
    }
}

TEST_F(Agree, ShowAgreeInfoReplacesTheOpenWindow)
{
    auto* owner = new TEventWatch;
    const QPointer<TfmAgree> first = TfmAgree::ShowAgreeInfo(owner, atService);
    const QPointer<TfmAgree> second = TfmAgree::ShowAgreeInfo(owner, atUserInfo);
    // The earlier window must be gone as soon as the second call returns; the test does not wait
    // for it.
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(AgreeWindow(), second.data());
    EXPECT_EQ(second->parentWidget(), owner);
    EXPECT_TRUE(second->isVisible());
    ASSERT_NE(second->Browser(), nullptr) << "made when shown";
    EXPECT_EQ(second->Browser()->contextMenuPolicy(), Qt::NoContextMenu);
}

// The result "no consent": the login window makes way for the service terms,
// and comes back when they close; a consent given signs in again with it.
TEST_F(Agree, LoginAsksForTheMissingConsent)
{
    auto* login = new TfmLogin(Account, State);
    login->show();
    ASSERT_TRUE(WaitUntil([login] { return login->NoticeChecked(); }));
    login->UserIDEdit()->setText(QStringLiteral("demo02"));
    login->PasswordEdit()->setText(QStringLiteral("demo1234!"));
    const struct
    {
        const char* Button; // null: the close box
        const char* Agreed;
        bool SignsInAgain;
    } cases[] = {{"btnDisagree", "0", false}, {nullptr, "0", false}, {"btnAgree", "1", true}};
    // One login window goes through all three rounds. The agreeing round comes last because it
    // leaves a sign-in under way, which StopLogin ends after the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button ? c.Button : "close box");
        login->StartLogin();
        // The result is handed to the window by the test, so no server has to answer. StartLogin
        // brings up the signing-in state that this message must end.
        login->OnMessage(TfmLogin::LoginResultEvent, QStringLiteral("10"), QString(), nullptr);
        EXPECT_FALSE(login->isVisible());
        EXPECT_FALSE(login->LoginingPanel()->isVisible());
        EXPECT_EQ(login->UserAgree(), QStringLiteral("0"));
        const QPointer<TfmAgree> agree = AgreeWindow();
        ASSERT_FALSE(agree.isNull());
        EXPECT_EQ(agree->parentWidget(), login);
        EXPECT_TRUE(agree->isVisible());
        EXPECT_EQ(agree->AgreeType(), atService);
        EXPECT_TRUE(agree->StartAddress().endsWith(QStringLiteral("/static/agree/agree_service.html")));
        if (c.Button)
            button(agree, c.Button)->Click();
        else
            agree->close();
        ASSERT_TRUE(WaitUntil([&agree] { return agree.isNull(); }));
        EXPECT_TRUE(login->isVisible());
        EXPECT_EQ(login->UserAgree(), QString::fromLatin1(c.Agreed));
        EXPECT_EQ(login->LoginingPanel()->isVisible(), c.SignsInAgain);
    }
    // The consent does not stay in the window: signing in again hands it to the core library under
    // this name.
    EXPECT_EQ(Handler.Messenger().Properties(QStringLiteral("LOGIN_AGREE")), QStringLiteral("1"));
    login->StopLogin();
    // Hiding the login window for the terms must not count as the user closing it.
    EXPECT_EQ(Terminations, 0);
}

// Against the loopback servers: the terms page loads over TLS with the
// server's own CA, and the consent given lets the user in.
TEST_F(Agree, ConsentGivenInTheTermsWindowSignsIn)
{
    StartServer();
    // Takes demo02's consent back on the server, so that the sign-in below is answered with the
    // request for consent whatever was stored before.
    ASSERT_TRUE(
        PostToServer(QStringLiteral("/test/agree"),
                     {{QStringLiteral("userid"), QStringLiteral("demo02")}, {QStringLiteral("agree"), "0"}}));
    auto* login = new TfmLogin(Account, State);
    login->show();
    ASSERT_TRUE(WaitUntil([login] { return login->NoticeChecked(); }));
    login->UserIDEdit()->setText(QStringLiteral("demo02"));
    login->PasswordEdit()->setText(QStringLiteral("demo1234!"));
    login->LoginButton()->Click();
    ASSERT_TRUE(WaitUntil([] { return AgreeWindow() != nullptr; }));
    TfmAgree* agree = AgreeWindow();
    bool loaded = false;
    // Connected as soon as the window is found, since a load that ended earlier would go unnoticed
    // and the wait would run out. A failed load leaves the flag false and so fails the wait as
    // well.
    QObject::connect(agree->Browser(), &QWebEngineView::loadFinished, [&loaded](bool ok) { loaded = ok; });
    ASSERT_TRUE(WaitUntil([&loaded] { return loaded; }));
    EXPECT_FALSE(agree->LoadingPanel()->isVisible());
    SaveTestPicture(*agree, QStringLiteral("signin-terms-loaded"));
    button(agree, "btnAgree")->Click();
    ASSERT_TRUE(WaitUntil([] { return LoginWindow() == nullptr; }));
    EXPECT_EQ(Properties().UserID(), QStringLiteral("demo02"));
    EXPECT_EQ(Terminations, 0);
}

TEST_F(Agree, AuthCheckRemembersOnlyADeclinedPrompt)
{
    Properties().SetUserID(QStringLiteral("demo01"));
    const struct
    {
        const char* Link; // null: the close box
        bool Remembered;
        const char* Screen;
    } cases[] = {
        {"lblEmail", false, "pnlMain4 only_email_crtfc"},
        {"lblPhone", false, "pnlMainSMSNum only_sms_crtfc"},
        {"lblLater", true, nullptr},
        {nullptr, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Link ? c.Link : "close box");
        // Emptied in each round: a "1" left by "lblLater" would otherwise satisfy the close box's
        // row without that row having written anything.
        Properties().WriteText(Settings::IgnoreCrtfc, QString());
        Account.Screens.clear();
        Account.RecordScreens = true;
        Account.ShowAuthCheck(nullptr);
        const QPointer<TfmAuthCheck> prompt = AuthCheckWindow();
        EXPECT_TRUE(prompt->windowFlags() & Qt::WindowStaysOnTopHint);
        // A label that is not shown can still be clicked by this test, because clickLabel sends
        // the event straight to the object.
        EXPECT_FALSE(prompt->PhoneLink()->isVisibleTo(prompt));
        if (c.Link)
            clickLabel(prompt->findChild<QLabel*>(QLatin1String(c.Link)));
        else
            prompt->close();
        ASSERT_TRUE(WaitUntil([&prompt] { return prompt.isNull(); }));
        EXPECT_EQ(Properties().ReadText(Settings::IgnoreCrtfc, QString()),
                  c.Remembered ? QStringLiteral("1") : QString());
        // A link that leads on asks for exactly one screen, recorded for example as "pnlMain4
        // only_email_crtfc 0"; declining asks for none.
        EXPECT_EQ(Account.Screens, c.Screen
                                       ? QStringList{QString::fromLatin1(c.Screen) + QStringLiteral(" 0")}
                                       : QStringList());
    }
}

TEST_F(Agree, Pictures)
{
    auto* agree = new TfmAgree();
    agree->SetAgreeType(atService);
    const QImage terms = RenderWidget(*agree);
    EXPECT_EQ(terms.size(), QSize(TfmAgree::ClientWidth + 2, TfmAgree::ClientHeight + 32));
    // The button's origin is mapped into the window's coordinates because the picture covers the
    // whole window. A single ink pixel passes, so this shows that the button was drawn, not how it
    // looks.
    EXPECT_GT(CountInkPixels(terms, QRect(button(agree, "btnAgree")->mapTo(agree, QPoint()),
                                          button(agree, "btnAgree")->size())),
              0);
    SaveTestPicture(*agree, QStringLiteral("signin-terms"));
    auto* prompt = new TfmAuthCheck();
    SaveTestPicture(*prompt, QStringLiteral("signin-auth-check"));
}
