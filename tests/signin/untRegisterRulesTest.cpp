/*
 * Checks the rules behind the account screens as plain functions, without a window or a server.
 * Most tests run a table of inputs, and SCOPED_TRACE names the failing row. Together they fix
 * which refusal comes first, where blanks are trimmed and where they count, and how numbers and
 * countries are read and shown. The limit on repeated SMS codes runs on a clock that the test
 * sets.
 */
#include "untRegisterRules.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The sign-up check and the duplicate check must both refuse a short id with this text, so the two
// tests share it.
const QString UserIdLength = QStringLiteral("아이디를 2~10자 이내로 입력해 주세요!");
const QString CheckFirst = QStringLiteral("아이디 중복확인을 해주세요!");
const QString PasswordLength = QStringLiteral("비밀번호를 4자~12자 이내로 입력해 주세요!");
const QString PasswordMismatch =
    QStringLiteral("비밀번호가 일치하지 않습니다.\r\n비밀번호를 다시 입력해 주세요!");
const QString NicknameLength = QStringLiteral("대화명을 2~10자 이내로 입력해 주세요!");

} // namespace

// Each row breaks exactly one more rule than the checks before it can see, so
// the row shows which check comes first.
TEST(RegisterRules, SignUpChecksRunInTheirOrder)
{
    const struct
    {
        const char* Name;
        // The rows fill this in order: id, the id last accepted by the duplicate check, password,
        // confirmation, nickname.
        TSignUpInput Input;
        QString Text; // empty: accepted
        // Not compared in accepted rows, where the value is only a filler.
        TSignUpField Focus;
    } cases[] = {
        {"id of one character, all else wrong too",
         {" a ", "", "", "x", ""},
         UserIdLength,
         TSignUpField::UserId},
        {"id not checked", {"ab", "", "", "x", ""}, CheckFirst, TSignUpField::UserId},
        {"id changed after the check",
         {"abc", "ab", "abcd", "abcd", "nick"},
         CheckFirst,
         TSignUpField::UserId},
        {"checked id with blanks around it",
         {" ab ", "ab", "abcd", "abcd", "nick"},
         QString(),
         TSignUpField::UserId},
        {"password of blanks", {"ab", "ab", " abc  ", " abc  ", ""}, PasswordLength, TSignUpField::Password},
        {"confirmation differs",
         {"ab", "ab", "abcd", "abce", ""},
         PasswordMismatch,
         TSignUpField::PasswordConfirm},
        {"trailing blank compared as typed",
         {"ab", "ab", "abcd ", "abcd", ""},
         PasswordMismatch,
         TSignUpField::PasswordConfirm},
        {"nickname of one character",
         {"ab", "ab", "abcd", "abcd", " n "},
         NicknameLength,
         TSignUpField::SubTitle},
        {"everything right", {"ab", "ab", " abcd ", " abcd ", "nick"}, QString(), TSignUpField::UserId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::optional<TSignUpRefusal> refusal = CheckSignUpInput(c.Input);
        // Fatal, so a missing refusal ends the test before it could be dereferenced below.
        ASSERT_EQ(refusal.has_value(), !c.Text.isEmpty());
        if (!refusal)
            continue;
        EXPECT_EQ(refusal->Text, c.Text);
        EXPECT_EQ(refusal->Focus, c.Focus);
        // Each refusal in this table carries 1000, while the character refusal of CheckNewUserId
        // carries 2000.
        EXPECT_EQ(refusal->Delay, 1000);
    }
}

TEST(RegisterRules, DuplicateCheckTakesOnlyDigitsAndLowerCaseLetters)
{
    const QString characters = QStringLiteral("아이디는 숫자, 영문소문자만\r\n사용가능합니다.");
    const struct
    {
        const char* Id;
        QString Text;
    } cases[] = {
        {"a", UserIdLength},  {" a ", UserIdLength}, {"Ab", characters}, {"a#b", characters},
        {"한글", characters}, {"a b", characters},   {"ab", QString()},  {" ab09z ", QString()},
    };
    // Length is tested before characters, on the trimmed id. "한글" passes the length check with two
    // characters and fails on their kind; "a b" fails for its inner blank, while the outer blanks
    // of " ab09z " are dropped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        const std::optional<TSignUpRefusal> refusal = CheckNewUserId(QString::fromUtf8(c.Id));
        EXPECT_EQ(refusal ? refusal->Text : QString(), c.Text);
        if (refusal && refusal->Text == characters) {
            EXPECT_EQ(refusal->Delay, 2000);
        }
    }
}

TEST(RegisterRules, NewPasswordIsMeasuredTrimmedAndComparedAsTyped)
{
    // Four characters as typed but two when trimmed, so too short. In the next line both sides
    // trim to "abcd", and only a comparison of the raw text finds the difference.
    EXPECT_EQ(CheckNewPassword(QStringLiteral(" ab "), QStringLiteral(" ab ")), TNewPasswordCheck::TooShort);
    EXPECT_EQ(CheckNewPassword(QStringLiteral("abcd "), QStringLiteral("abcd")), TNewPasswordCheck::Mismatch);
    EXPECT_EQ(CheckNewPassword(QStringLiteral(" abcd "), QStringLiteral(" abcd ")), TNewPasswordCheck::Valid);
}

TEST(RegisterRules, KoreanMobileNumbersAreCheckedOthersNot)
{
    const struct
    {
        const char* Number;
        const char* CC;
        TPhoneNumberCheck Check;
    } cases[] = {
        {"01012345678", "82", TPhoneNumberCheck::Valid},
        {"0101234567", "82", TPhoneNumberCheck::Valid},
        {" 01012345678 ", "", TPhoneNumberCheck::Valid},
        {"0211234567", "82", TPhoneNumberCheck::Invalid},
        {"010-1234-5678", "82", TPhoneNumberCheck::Invalid},
        {"010123456789", "82", TPhoneNumberCheck::Invalid},
        {"010123456", "82", TPhoneNumberCheck::Invalid},
        {"٠١٠١٢٣٤٥٦٧٨", "82", TPhoneNumberCheck::Invalid}, // other scripts' digits
        {"   ", "82", TPhoneNumberCheck::Empty},
        {"", "1", TPhoneNumberCheck::Empty},
        {"any text", "1", TPhoneNumberCheck::Valid},
    };
    // Korean numbers need 10 or 11 ASCII digits: the rows with 9 and 12 fail, and so do hyphens.
    // Emptiness is tested before the country, so "" is Empty for "1" too, while "any text" passes
    // there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Number);
        EXPECT_EQ(CheckPhoneNumber(QString::fromUtf8(c.Number), QString::fromLatin1(c.CC)), c.Check);
    }
    EXPECT_EQ(PhoneNumberRefusal(TPhoneNumberCheck::Empty), QStringLiteral("휴대폰번호를 입력해 주세요!"));
    EXPECT_EQ(PhoneNumberRefusal(TPhoneNumberCheck::Invalid),
              QStringLiteral("올바른 휴대폰번호를 입력해 주세요!"));
    EXPECT_EQ(PhoneLanguage(QStringLiteral("82")), QStringLiteral("kr"));
    EXPECT_EQ(PhoneLanguage(QStringLiteral("1")), QStringLiteral("en"));
}

TEST(RegisterRules, PhoneNumbersAreShownInThreeGroups)
{
    EXPECT_EQ(FormatPhoneNumber(QStringLiteral("01012345678")), QStringLiteral("010-1234-5678"));
    EXPECT_EQ(FormatPhoneNumber(QStringLiteral("0101234567")), QStringLiteral("010-123-4567"));
    // The first three and the last four digits are taken separately. Five digits leave no middle
    // group, and 2 and 3 appear in both outer ones.
    EXPECT_EQ(FormatPhoneNumber(QStringLiteral("12345")), QStringLiteral("123--2345"));
}

TEST(RegisterRules, CountryListReadsTabSeparatedLinesAndSearchesLowerCasedEntries)
{
    const QList<TCountryCode> codes = ParseCountryCodes(
        QStringLiteral("KR\t82\t대한민국\tKorea, Republic of\r\n\r\n  \n\t1\t미국\tUnited States\n"));
    // Blank lines are dropped and both kinds of line end are accepted. The second entry starts
    // with a tab, so trimming the whole line would move its fields by one.
    ASSERT_EQ(codes.size(), 2);
    EXPECT_EQ(codes[0].Code, QStringLiteral("82"));
    EXPECT_EQ(codes[0].Text, QStringLiteral("Korea, Republic of (대한민국) +82"));
    EXPECT_EQ(codes[1].Code, QStringLiteral("1")) << "an empty first field keeps the others in place";

    EXPECT_TRUE(CountryMatches(codes[0].Text, QStringLiteral("kor")));
    // Only the entry is lower-cased, not the search text, so a capital in the search finds
    // nothing. A search of blanks matches.
    EXPECT_FALSE(CountryMatches(codes[0].Text, QStringLiteral("Kor")));
    EXPECT_TRUE(CountryMatches(codes[0].Text, QStringLiteral("대한")));
    EXPECT_TRUE(CountryMatches(codes[1].Text, QStringLiteral("  ")));
}

TEST(RegisterRules, SmsCodeMayBeAskedAgainOnlyAfterThirtySeconds)
{
    quint32 now = std::numeric_limits<quint32>::max() - 10000; // the tick count wraps meanwhile
    // The throttle reads now by reference, so assigning to it moves the clock.
    TSmsIssueThrottle throttle([&now] { return now; });
    throttle.Issued();
    EXPECT_EQ(throttle.IssueTick(), now);
    // The issue tick is 4294957295. Adding 20000 wraps to 9999, and only an unsigned difference
    // still gives 20000. Exactly 30000 is refused, and 30001 is the first value to pass.
    for (const quint32 later : {0u, 20000u, 30000u}) {
        SCOPED_TRACE(later);
        now = throttle.IssueTick() + later;
        EXPECT_FALSE(throttle.MayReissue());
    }
    now = throttle.IssueTick() + 30001;
    EXPECT_TRUE(throttle.MayReissue());
}
