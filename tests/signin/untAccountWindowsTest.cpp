/*
 * Drives the profile, base profile, password and withdrawal windows through their own controls,
 * mostly against a local server with the real core library. A typical test signs in, opens a
 * window, waits until TPacketWatch has seen the answer, and then checks the fields, the toast and
 * the stored settings. The watch counts over the whole test, so a second answer of the same code
 * is awaited as count 2. Toasts stand still until the kit finishes them, and that also runs their
 * completion, on which several windows close.
 */
#include "AccountTestKit.h"
#include "EventWait.h"
#include "TestPictures.h"
#include "VqButton.h"
#include "ZOLPacketCodes.h"
#include "untAccountShared.h"
#include "untAddressConfig.h"
#include "untChangePassword.h"
#include "untMainHandler.h"
#include "untMyBaseProfile.h"
#include "untMyProfile.h"
#include "untPhotoControl.h"
#include "untProperties.h"
#include "untSessionUser.h"
#include "untUserExit.h"
#include "untVqJSON.h"
#include "untZOLPacket.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QValidator>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int mrYesAnswer = 6;
constexpr int mrNoAnswer = 7;

// Every packet the dispatcher hands to the windows, kept as code and body.
class TPacketWatch : public TZOLForm
{
public:
    void OnPacket(const TZOLPacket& packet) override
    {
        FPackets.emplace_back(packet.PTC(), packet.BodyUtf8().toByteArray());
    }

    int Count(qint32 ptc) const
    {
        return int(
            std::count_if(FPackets.begin(), FPackets.end(), [ptc](const auto& p) { return p.first == ptc; }));
    }
    // A member of the last answer of the code: of "params", or of the body.
    QString Last(qint32 ptc, std::string_view name) const
    {
        // Searches from the newest packet and stops at the first with the code, so a member
        // missing there gives an empty string and not the value of an older answer.
        for (auto at = FPackets.rbegin(); at != FPackets.rend(); ++at) {
            if (at->first != ptc)
                continue;
            TZOLPacket packet;
            packet.SetBody(at->second);
            const QString value = packet.GetJsonParamValues(name);
            // An empty member of "params" counts as absent, and the body itself is asked instead.
            return value.isEmpty() ? packet.Json().GetString(name) : value;
        }
        return {};
    }

private:
    std::vector<std::pair<qint32, QByteArray>> FPackets;
};

template <typename Widget> Widget& child(QWidget* window, const char* name)
{
    auto* widget = window->findChild<Widget*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return *widget;
}

// The delay tells a window's toasts apart: in the name test 1000 belongs to the short name and
// 1500 to the server's refusal.
bool toastOver(QWidget* owner, int delay)
{
    return Toast::Current() && Toast::Current()->ToastOwner() == owner &&
           Toast::Current()->CloseWaitDelay() == delay;
}

class AccountWindows : public testing::Test
{
protected:
    ~AccountWindows() override
    {
        // The windows are deleted in the destructor body, while the session, the sign-in state and
        // the kit they may use are still alive. Instance() is null for a window that is not open,
        // and deleting null does nothing.
        delete TfmMyProfile::Instance();
        delete TfmMyBaseProfile::Instance();
        delete TfmChangePassword::Instance();
        delete TfmUserExit::Instance();
        delete Watch;
    }

    void SignIn(const char* userId, const char* password = "demo1234!")
    {
        ASSERT_TRUE(Session.Start());
        ASSERT_TRUE(Session.SignIn(QString::fromLatin1(userId), QString::fromLatin1(password)));
    }
    bool AnswerArrives(qint32 ptc, int count = 1)
    {
        // The count is a total since the fixture was built, not since this call, so an answer that
        // already came satisfies the wait at once.
        return WaitUntil([this, ptc, count] { return Watch->Count(ptc) >= count; });
    }

    // Members are destroyed in reverse order, so the kit outlives the session, and its toast and
    // dialog hooks stay in place while the session shuts down.
    TWindowTestKit Kit;
    TAccountSession Session;
    TPacketWatch* Watch = new TPacketWatch;
    // Must stay above Account, which is built with a reference to it.
    TTestSignInState State;
    TTestAccountWindows Account{State};
};

} // namespace

// A name shorter than two characters (trimmed) and a name the server refuses
// never reach the server; a good one goes as typed.
TEST_F(AccountWindows, ProfileWindowChecksTheNameAndChangesIt)
{
    SignIn("demo01");
    TfmMyProfile* window = TfmMyProfile::ShowMyProfile(nullptr);
    // The checks of the fields below come after this answer, because it brings the stored name and
    // user id.
    ASSERT_TRUE(AnswerArrives(PTC_IMS_USER_USERINFO));
    QLineEdit& name = child<QLineEdit>(window, "edtUserName2");
    EXPECT_EQ(name.text(), QStringLiteral("김민준"));
    EXPECT_EQ(window->UserName(), QStringLiteral("김민준"));
    EXPECT_EQ(child<QLabel>(window, "lblUserID").text(), QStringLiteral("demo01"));
    EXPECT_EQ(name.maxLength(), 20);
    SaveTestPicture(*window, QStringLiteral("signin-my-profile"));

    // Three characters as typed but only one when trimmed, which is below the minimum of two.
    name.setText(QStringLiteral(" 김 "));
    window->ChangeName();
    EXPECT_TRUE(toastOver(window, 1000));
    Toast::CloseToast();
    name.setText(QStringLiteral("이서연")); // demo02's name
    window->ChangeName();
    // This refusal has to come back from the server, so the toast is waited for, unlike the one
    // for the short name.
    ASSERT_TRUE(WaitUntil([window] { return toastOver(window, 1500); }));
    EXPECT_EQ(Watch->Count(PTC_IMS_USER_CHANGE_NAME), 0);

    Toast::CloseToast();
    // Eight characters with the blanks and four without, so the length check passes; the checks
    // below expect the blanks to survive both in the answer and in the window.
    const QString typed = QStringLiteral("  새 이름  ");
    name.setText(typed);
    window->ChangeName();
    ASSERT_TRUE(AnswerArrives(PTC_IMS_USER_CHANGE_NAME));
    EXPECT_EQ(Watch->Last(PTC_IMS_USER_CHANGE_NAME, "userName"), typed);
    EXPECT_EQ(window->UserName(), typed);
    EXPECT_TRUE(toastOver(window, 1000));
    Kit.FinishToast();
    // The window goes only after the toast's completion, when events have been processed, hence
    // the wait.
    EXPECT_TRUE(WaitUntil([] { return TfmMyProfile::Instance() == nullptr; }));
}

// Uploading drops the cached photo (every list fetches the new one) and tells the
// messaging server; a refused upload keeps the window; deleting asks first.
TEST_F(AccountWindows, ProfilePhotoIsUploadedAndDeleted)
{
    SignIn("demo01");
    // A separate photo cache stands for the lists that show the user's photo; its download count
    // reveals whether the cached photo was dropped.
    TPhotoControl cache;
    cache.SetFUSAddress(QStringLiteral("%1/down_proc.jsp").arg(AddressConfig().FileUrl));
    cache.SetUserID(QStringLiteral("demo01"));
    cache.OpenCacheDB(true);
    int arrivals = 0; // of the own photo, from the file server
    QObject::connect(&cache, &TPhotoControl::OnDownloadPhoto,
                     [&arrivals](const QString& userId) { arrivals += userId == u"demo01"; });
    QImage photo;
    cache.GetUserPhoto(QStringLiteral("demo01"), photo);
    // The first download is the baseline: a count still at 1 later means the cached photo was
    // kept, and 2 means it was fetched again.
    ASSERT_TRUE(WaitUntil([&] { return arrivals == 1; }));
    TfmMyProfile* window = TfmMyProfile::ShowMyProfile(nullptr);
    SaveTestPicture(*window, QStringLiteral("signin-my-profile-photo"));

    QTemporaryDir files;
    // The name ends in .jpg but the content is plain text, so the file cannot be refused by its
    // extension.
    const QString notPicture = files.filePath(QStringLiteral("note.jpg"));
    QFile text(notPicture);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    window->UploadPhoto(notPicture);
    ASSERT_TRUE(WaitUntil([window] { return toastOver(window, 500); }));
    EXPECT_EQ(Watch->Count(PTC_IMS_USER_CHANGE_PHOTO), 0);
    // The photo still comes from the cache, with no second download, so the refused upload left it
    // alone.
    EXPECT_EQ(cache.GetUserPhoto(QStringLiteral("demo01"), photo), psPhoto);
    EXPECT_EQ(arrivals, 1);

    Toast::CloseToast();
    const QString picture = files.filePath(QStringLiteral("me.png"));
    QImage square(64, 64, QImage::Format_RGB32);
    square.fill(QColor(0x64, 0x74, 0xD6));
    ASSERT_TRUE(square.save(picture));
    window->UploadPhoto(picture);
    ASSERT_TRUE(AnswerArrives(PTC_IMS_USER_CHANGE_PHOTO));
    EXPECT_TRUE(WaitUntil([&] { return arrivals == 2; })); // the cached photo was dropped and fetched anew
    EXPECT_EQ(Watch->Last(PTC_IMS_USER_CHANGE_PHOTO, "photoType"), QStringLiteral("1"));
    EXPECT_EQ(Watch->Last(PTC_IMS_USER_CHANGE_PHOTO, "photoData").size(), 14); // yyyyMMddHHmmss
    EXPECT_TRUE(toastOver(window, 500));
    Kit.FinishToast();
    ASSERT_TRUE(WaitUntil([] { return TfmMyProfile::Instance() == nullptr; }));

    window = TfmMyProfile::ShowMyProfile(nullptr);
    // The second menu entry deletes the photo; value() gives null if the menu is shorter, and the
    // next line catches that.
    QAction* remove = child<QMenu>(window, "mnuPhoto").actions().value(1);
    ASSERT_NE(remove, nullptr);
    Kit.Answer = mrNoAnswer;
    remove->trigger();
    // Comparing the whole list also proves that exactly one question was asked.
    EXPECT_EQ(Kit.DialogTexts, QStringList{QStringLiteral("사진을 삭제하시겠습니까?")});
    Kit.Answer = mrYesAnswer;
    remove->trigger();
    // The upload accounts for the first of the two answers and the confirmed deletion for the
    // second.
    ASSERT_TRUE(AnswerArrives(PTC_IMS_USER_CHANGE_PHOTO, 2));
    EXPECT_EQ(Watch->Last(PTC_IMS_USER_CHANGE_PHOTO, "photoType"), QStringLiteral("0"));
    EXPECT_TRUE(Watch->Last(PTC_IMS_USER_CHANGE_PHOTO, "photoData").isEmpty());
    EXPECT_TRUE(toastOver(window, 500));
    EXPECT_EQ(TfmMyProfile::Instance(), window); // deleting leaves the window open
}

TEST(MyProfilePhoto, IsTheCentredSquareInACircleOrTheDefaultPicture)
{
    // Red with a green square in the middle: columns 50 to 149 are the centred 100 by 100 part of
    // the 200 by 100 picture.
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    for (int y = 0; y < 100; ++y)
        for (int x = 50; x < 150; ++x)
            wide.setPixel(x, y, qRgb(0, 160, 0));
    const QImage round = MyProfilePhoto(wide, 100);
    ASSERT_EQ(round.size(), QSize(100, 100));
    EXPECT_EQ(round.pixelColor(50, 50), QColor(0, 160, 0));
    // The point lies 45 pixels from the centre, inside the radius of 50. Had the picture been
    // squeezed and not cropped, x 5 would come from about x 10, which is red.
    EXPECT_EQ(round.pixelColor(5, 50), QColor(0, 160, 0)); // the red sides were cut off
    EXPECT_EQ(qAlpha(round.pixel(1, 1)), 0);               // outside the circle
    // A null image has to give the default picture, which is recognised only by having enough
    // drawn pixels.
    const QImage fallback = MyProfilePhoto(QImage(), 100);
    EXPECT_GT(CountInkPixels(fallback), 1000);
}

// The stored values, a phone number shown after its country code, and "미인증"
// in red for what is not verified.
TEST_F(AccountWindows, BaseProfileShowsWhatIsVerified)
{
    SignIn("demo01");
    TfmMyBaseProfile* window = TfmMyBaseProfile::ShowMyBaseProfile(nullptr);
    ASSERT_TRUE(AnswerArrives(PTC_IMS_USER_USERINFO));
    EXPECT_EQ(child<QLineEdit>(window, "edtEmail").text(), QStringLiteral("demo01@qirra.example"));
    EXPECT_EQ(child<QLineEdit>(window, "edtTel").text(), QStringLiteral("미인증"));
    EXPECT_TRUE(child<QLineEdit>(window, "edtTel").styleSheet().contains(QStringLiteral("#ff0000")));
    EXPECT_FALSE(child<QLineEdit>(window, "edtTel").isEnabled());
    EXPECT_FALSE(child<TVqButton>(window, "btnOK").isEnabled());
    // With the old window gone, the next ShowMyBaseProfile builds a new one that asks the server
    // again; the wait for a second answer below relies on this.
    delete window;

    // The phone edit is disabled, so the number is stored by a command sent directly to the
    // server.
    ASSERT_TRUE(
        SendUserCommand(PTC_IMS_USER_CHANGE_BASEINFO, TVqJson()
                                                          .Put("userId", QStringLiteral("demo01"))
                                                          .Put("sex", QStringLiteral("2"))
                                                          .Put("birthday", QStringLiteral("19900101"))
                                                          .Put("tel", QStringLiteral("82)01012345678"))));
    ASSERT_TRUE(AnswerArrives(PTC_IMS_USER_CHANGE_BASEINFO));
    window = TfmMyBaseProfile::ShowMyBaseProfile(nullptr);
    ASSERT_TRUE(AnswerArrives(PTC_IMS_USER_USERINFO, 2));
    // The edit shows what follows the bracket of "82)01012345678", while Tel() keeps the stored
    // form with the country code.
    EXPECT_EQ(child<QLineEdit>(window, "edtTel").text(), QStringLiteral("01012345678"));
    EXPECT_FALSE(child<QLineEdit>(window, "edtTel").styleSheet().contains(QStringLiteral("#ff0000")));
    EXPECT_EQ(child<QLineEdit>(window, "edtBirthDay").text(), QStringLiteral("19900101"));
    EXPECT_TRUE(child<QRadioButton>(window, "rbFemale").isChecked());
    EXPECT_EQ(window->Tel(), QStringLiteral("82)01012345678"));
    SaveTestPicture(*window, QStringLiteral("signin-my-base-profile"));

    // The answer to an e-mail verification is built by hand and given straight to the window, so
    // no verification has to take place.
    TZOLPacket verified;
    verified.SetPTC(PTC_IMS_USER_EMAIL_CERTIFY);
    verified.SetBody(QByteArray(R"({"result":"success","params":{"email":"new@qirra.example"}})"));
    window->OnPacket(verified);
    EXPECT_EQ(child<QLineEdit>(window, "edtEmail").text(), QStringLiteral("new@qirra.example"));
}

// "확인" follows the difference from the stored values; a saved change stays.
TEST_F(AccountWindows, BaseProfileSavesAChangedBirthdayAndSex)
{
    SignIn("demo01");
    TfmMyBaseProfile* window = TfmMyBaseProfile::ShowMyBaseProfile(nullptr);
    ASSERT_TRUE(AnswerArrives(PTC_IMS_USER_USERINFO));
    QLineEdit& birthday = child<QLineEdit>(window, "edtBirthDay");
    TVqButton& ok = child<TVqButton>(window, "btnOK");
    birthday.setText(QStringLiteral("19851231"));
    EXPECT_TRUE(ok.isEnabled());
    // Empty is again equal to the stored birthday of this account, so nothing is left to save.
    birthday.setText(QString());
    EXPECT_FALSE(ok.isEnabled());
    // The sex alone is now the difference, which is enough to enable the button.
    child<QRadioButton>(window, "rbMale").click();
    EXPECT_TRUE(ok.isEnabled());
    EXPECT_EQ(window->ChosenGender(), QStringLiteral("1"));
    QString typed = QStringLiteral("1985-12");
    int at = 0;
    // The hyphen must make the text Invalid; Intermediate would still let it be typed.
    EXPECT_EQ(birthday.validator()->validate(typed, at), QValidator::Invalid); // digits only
    EXPECT_EQ(birthday.maxLength(), 8);
    birthday.setText(QStringLiteral("19851231"));
    ok.Click();
    ASSERT_TRUE(AnswerArrives(PTC_IMS_USER_CHANGE_BASEINFO));
    EXPECT_EQ(window->BirthDay(), QStringLiteral("19851231"));
    EXPECT_EQ(window->Gender(), QStringLiteral("1"));
    EXPECT_TRUE(toastOver(window, 1000));
    Kit.FinishToast();
    ASSERT_TRUE(WaitUntil([] { return TfmMyBaseProfile::Instance() == nullptr; }));

    // A new window reads the values back from the server, so this shows they were saved there and
    // not merely kept in the closed window.
    window = TfmMyBaseProfile::ShowMyBaseProfile(nullptr);
    ASSERT_TRUE(AnswerArrives(PTC_IMS_USER_USERINFO, 2));
    EXPECT_EQ(child<QLineEdit>(window, "edtBirthDay").text(), QStringLiteral("19851231"));
    EXPECT_TRUE(child<QRadioButton>(window, "rbMale").isChecked());
}

TEST_F(AccountWindows, BaseProfileLinksOpenTheirWindows)
{
    // Only ShowScreen looks at this flag, so the base profile window itself still opens for real.
    Account.RecordScreens = true;
    Account.ShowMyBaseProfile(nullptr);
    TfmMyBaseProfile* window = TfmMyBaseProfile::Instance();
    child<TVqButton>(window, "btnEmailAuth").Click();
    // Screen, parameter and stayOnTop joined by blanks; false is written as 0.
    EXPECT_EQ(Account.Screens, QStringList{QStringLiteral("pnlMain4 only_email_crtfc 0")});
    Account.RecordScreens = false;

    // Emitting the signal stands in for a mouse click on the link.
    Q_EMIT child<TLinkLabel>(window, "lblWithdraw").Clicked();
    ASSERT_NE(TfmUserExit::Instance(), nullptr);
    EXPECT_TRUE(TfmUserExit::Instance()->isVisible());
    Q_EMIT child<TLinkLabel>(window, "lblChangePassword").Clicked();
    ASSERT_NE(TfmChangePassword::Instance(), nullptr);
    EXPECT_TRUE(TfmChangePassword::Instance()->isVisible());
    EXPECT_TRUE(WaitUntil([] { return TfmMyBaseProfile::Instance() == nullptr; }));
}

// "확인" needs four characters (trimmed) in both new boxes; abcd against
// "abcd " passes that test and then fails the comparison as typed.
TEST_F(AccountWindows, PasswordChangeChecksBeforeItAsks)
{
    // No sign-in is needed, since the checks tried here end before anything is sent.
    TfmChangePassword* window = TfmChangePassword::ShowChangePassword();
    QLineEdit& current = child<QLineEdit>(window, "edtCurrentPassword");
    QLineEdit& fresh = child<QLineEdit>(window, "edtNewPassword");
    QLineEdit& confirm = child<QLineEdit>(window, "edtNewConfirmPassword");
    TVqButton& ok = child<TVqButton>(window, "btnOK");
    EXPECT_EQ(fresh.maxLength(), 12);
    confirm.setText(QStringLiteral("abc"));
    EXPECT_EQ(confirm.displayText(), QStringLiteral("***"));
    // "abc " has four characters but three when trimmed, so the button stays off. " abcd" against
    // "wxyz" turns it on although they differ, because equality is tested only on the click.
    const struct
    {
        const char* New;
        const char* Confirm;
        bool Enabled;
    } rules[] = {
        {"abc", "abcd", false}, {"abcd", "abc ", false}, {"abcd", "abcd ", true}, {" abcd", "wxyz", true}};
    for (const auto& rule : rules) {
        fresh.setText(QString::fromLatin1(rule.New));
        confirm.setText(QString::fromLatin1(rule.Confirm));
        EXPECT_EQ(ok.isEnabled(), rule.Enabled) << rule.New << "/" << rule.Confirm;
    }
    SaveTestPicture(*window, QStringLiteral("signin-change-password"));

    // One case for each check, in the order of the edits: a blank current password, a new one that
    // trims to two characters, and a confirmation that differs by a trailing blank. In the second
    // case the button is disabled by the rule above, yet Click() is still expected to reach the
    // check and raise its toast.
    const struct
    {
        const char* Current;
        const char* New;
        const char* Confirm;
        QLineEdit* Focus;
    } checks[] = {
        {"  ", "abcd", "abcd", &current}, {"pw", "ab  ", "ab  ", &fresh}, {"pw", "abcd", "abcd ", &confirm}};
    for (const auto& check : checks) {
        current.setText(QString::fromLatin1(check.Current));
        fresh.setText(QString::fromLatin1(check.New));
        confirm.setText(QString::fromLatin1(check.Confirm));
        ok.Click();
        EXPECT_TRUE(toastOver(window, 1000));
        Kit.FinishToast();
        // The focus is read after the toast has finished, and has to be on the edit that failed
        // the check.
        EXPECT_EQ(window->focusWidget(), check.Focus) << check.Current << "/" << check.New;
        EXPECT_TRUE(current.isEnabled()); // nothing was sent
    }
}

// The server's refusal of the current password gives the edits back; a change
// goes as typed, and the kept auto-login password follows it only with auto-login on.
TEST_F(AccountWindows, PasswordChangeReachesTheServerAsTyped)
{
    SignIn("demo01");
    Properties().WriteFlag(Settings::AutoLogin.Key, false);
    // A marker unlike any password used here, so a change to the kept secret cannot go unnoticed.
    Properties().WriteSecret(Settings::UserPassword, QStringLiteral("kept"));
    TfmChangePassword* window = TfmChangePassword::ShowChangePassword();
    QLineEdit& current = child<QLineEdit>(window, "edtCurrentPassword");
    QLineEdit& fresh = child<QLineEdit>(window, "edtNewPassword");
    QLineEdit& confirm = child<QLineEdit>(window, "edtNewConfirmPassword");
    const auto submit = [&](const char* now, const QString& next) {
        current.setText(QString::fromLatin1(now));
        fresh.setText(next);
        confirm.setText(next);
        child<TVqButton>(window, "btnOK").Click();
    };

    submit("wrong", QStringLiteral("abcd"));
    // The answer has not been processed yet at this point; the edits stay locked until it arrives.
    EXPECT_FALSE(current.isEnabled());
    ASSERT_TRUE(AnswerArrives(PTC_IMS_USER_CHANGE_PASSWORD));
    EXPECT_EQ(Watch->Last(PTC_IMS_USER_CHANGE_PASSWORD, "reason"), QStringLiteral("now_password_error"));
    EXPECT_TRUE(current.isEnabled());
    EXPECT_TRUE(toastOver(window, 1000));
    Toast::CloseToast();

    // Nine characters with the blanks, within the limit of 12, with blanks at both ends and inside
    // to show that nothing is trimmed.
    const QString blanks = QStringLiteral(" pass 12 ");
    submit("demo1234!", blanks);
    // The refused attempt was the first answer, so the successful one is the second.
    ASSERT_TRUE(AnswerArrives(PTC_IMS_USER_CHANGE_PASSWORD, 2));
    EXPECT_EQ(Watch->Last(PTC_IMS_USER_CHANGE_PASSWORD, "result"), QStringLiteral("success"));
    EXPECT_EQ(Properties().ReadSecret(Settings::UserPassword), QStringLiteral("kept"));
    Kit.FinishToast();
    ASSERT_TRUE(WaitUntil([] { return TfmChangePassword::Instance() == nullptr; }));

    Properties().WriteFlag(Settings::AutoLogin.Key, true);
    window = TfmChangePassword::ShowChangePassword();
    // The edits are looked up again because current, fresh and confirm belonged to the window that
    // has closed; submit uses those too and must not be called from here on.
    QLineEdit& now = child<QLineEdit>(window, "edtCurrentPassword");
    now.setText(blanks); // the password as typed is the password
    child<QLineEdit>(window, "edtNewPassword").setText(QStringLiteral("next1234"));
    child<QLineEdit>(window, "edtNewConfirmPassword").setText(QStringLiteral("next1234"));
    child<TVqButton>(window, "btnOK").Click();
    ASSERT_TRUE(AnswerArrives(PTC_IMS_USER_CHANGE_PASSWORD, 3));
    EXPECT_EQ(Watch->Last(PTC_IMS_USER_CHANGE_PASSWORD, "result"), QStringLiteral("success"));
    // With auto-login on, the kept secret becomes the new password, whereas the earlier change
    // left the marker in place.
    EXPECT_EQ(Properties().ReadSecret(Settings::UserPassword), QStringLiteral("next1234"));
}

TEST_F(AccountWindows, WithdrawalNeedsTheNotesConfirmed)
{
    TfmUserExit* window = TfmUserExit::ShowUserExit(nullptr);
    QCheckBox& agree = child<QCheckBox>(window, "chkAgree");
    TVqButton& exit = child<TVqButton>(window, "btnExit");
    EXPECT_FALSE(exit.isEnabled());
    agree.setChecked(true);
    EXPECT_TRUE(exit.isEnabled());
    SaveTestPicture(*window, QStringLiteral("signin-user-exit"));
    agree.setChecked(false);
    EXPECT_FALSE(exit.isEnabled());
    // Called directly, since the button is disabled; the window must check the box itself and stop
    // before asking the question.
    window->Withdraw();
    EXPECT_TRUE(toastOver(window, 1000));
    EXPECT_TRUE(Kit.DialogTexts.isEmpty());
}

// Declining the question sends nothing; after the server agreed and its toast
// ended, the kept account is gone and the main window signs out with a reset.
TEST_F(AccountWindows, WithdrawalForgetsTheAccountAndSignsOutWithAReset)
{
    SignIn("demo02");
    // Fills the settings that a withdrawal is expected to clear, so that the checks at the end
    // have something to compare with.
    Properties().WriteText(Settings::UserId.Key, QStringLiteral("demo02"));
    Properties().WriteFlag(Settings::AutoLogin.Key, true);
    Properties().WriteSecret(Settings::UserPassword, QStringLiteral("demo1234!"));
    Properties().WriteText(Settings::CheckEmailAuth, QStringLiteral("1"));
    std::vector<std::pair<bool, bool>> logouts;
    // Takes the place of the main window's sign-out and notes the arguments of each call.
    Session.Handler().MainWindowHooks().MessengerLogout = [&logouts](bool resetData, bool resetMsg) {
        logouts.emplace_back(resetData, resetMsg);
    };
    TfmUserExit* window = TfmUserExit::ShowUserExit(nullptr);
    child<QCheckBox>(window, "chkAgree").setChecked(true);
    Kit.Answer = mrNoAnswer;
    window->Withdraw();
    EXPECT_EQ(Kit.DialogTexts, QStringList{QStringLiteral("서비스를 탈퇴하시겠습니까?")});
    Kit.Answer = mrYesAnswer;
    window->Withdraw();
    ASSERT_TRUE(WaitUntil([window] { return toastOver(window, 1000); }));
    EXPECT_EQ(Watch->Count(PTC_IMS_USER_WITHDRAW), 0); // the dispatcher ends the success answer itself
    // The sign-out hangs on the end of this toast, so the checks of the hook and the settings come
    // after it.
    Kit.FinishToast();
    ASSERT_TRUE(WaitUntil([] { return TfmUserExit::Instance() == nullptr; }));
    // Exactly one sign-out, with the data reset and the messages not.
    EXPECT_EQ(logouts, (std::vector<std::pair<bool, bool>>{{true, false}}));
    EXPECT_EQ(Properties().ReadText(Settings::AutoLogin.Key, QString()), QStringLiteral("0"));
    // With "x" as the fallback, an empty result cannot be the fallback itself. The password is
    // read as plain text too, so this looks at the stored entry without going through ReadSecret.
    EXPECT_TRUE(Properties().ReadText(Settings::UserId.Key, QStringLiteral("x")).isEmpty());
    EXPECT_TRUE(Properties().ReadText(Settings::UserPassword, QStringLiteral("x")).isEmpty());
    EXPECT_EQ(Properties().ReadText(Settings::CheckEmailAuth, QString()), QStringLiteral("0"));
}

TEST_F(AccountWindows, ARefusedWithdrawalKeepsTheWindowAndTheAccount)
{
    SignIn("demo06"); // runs a channel
    Properties().WriteText(Settings::UserId.Key, QStringLiteral("demo06"));
    TfmUserExit* window = TfmUserExit::ShowUserExit(nullptr);
    child<QCheckBox>(window, "chkAgree").setChecked(true);
    Kit.Answer = mrYesAnswer;
    window->Withdraw();
    // The refusal shows for 2000, where the successful withdrawal above showed its toast for 1000.
    ASSERT_TRUE(WaitUntil([window] { return toastOver(window, 2000); }));
    Kit.FinishToast();
    // Checked after the toast's completion has run: no sign-out may be pending, and the window and
    // the stored user id must both remain.
    EXPECT_FALSE(window->TimerLogout()->isActive());
    EXPECT_EQ(TfmUserExit::Instance(), window);
    EXPECT_EQ(Properties().ReadText(Settings::UserId.Key, QString()), QStringLiteral("demo06"));
}
