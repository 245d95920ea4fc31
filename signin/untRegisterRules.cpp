/*
 * Judges what was typed into the account screens and converts a few texts for them, without
 * touching any widget. Each check stops at its first failure and hands back a refusal with toast
 * text, delay and field, or an enum value. Apart from the SMS throttle, which keeps the time of
 * the last request, nothing here holds state between calls.
 */
#include "untRegisterRules.h"

#include "untSharedRoutines.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString UserIdLength = QStringLiteral("아이디를 2~10자 이내로 입력해 주세요!");

} // namespace

std::optional<TSignUpRefusal> CheckNewUserId(const QString& userId)
{
    // Trimming affects the test alone; a caller that sends the id on has to trim it as well.
    const QString id = userId.trimmed();
    if (id.size() < 2)
        return TSignUpRefusal{UserIdLength};
    // "#" marks the ids of SNS sign-ins; it fails this test too.
    if (!IsLowerAlnum(id))
        return TSignUpRefusal{QStringLiteral("아이디는 숫자, 영문소문자만\r\n사용가능합니다."), 2000};
    return std::nullopt;
}

std::optional<TSignUpRefusal> CheckSignUpInput(const TSignUpInput& input)
{
    const QString id = input.UserId.trimmed();
    if (id.size() < 2)
        return TSignUpRefusal{UserIdLength};
    // CheckUserID has to hold the trimmed id that passed the duplicate check. If "abc" was checked
    // and the edit now reads "abcd", the two differ and the check is due again.
    if (id != input.CheckUserID)
        return TSignUpRefusal{QStringLiteral("아이디 중복확인을 해주세요!")};
    switch (CheckNewPassword(input.Password, input.PasswordConfirm)) {
    case TNewPasswordCheck::TooShort:
        return TSignUpRefusal{QStringLiteral("비밀번호를 4자~12자 이내로 입력해 주세요!"), 1000,
                              TSignUpField::Password};
    case TNewPasswordCheck::Mismatch:
        return TSignUpRefusal{
            QStringLiteral("비밀번호가 일치하지 않습니다.\r\n비밀번호를 다시 입력해 주세요!"), 1000,
            TSignUpField::PasswordConfirm};
    case TNewPasswordCheck::Valid:
        break;
    }
    if (input.SubTitle.trimmed().size() < 2)
        return TSignUpRefusal{QStringLiteral("대화명을 2~10자 이내로 입력해 주세요!"), 1000,
                              TSignUpField::SubTitle};
    return std::nullopt;
}

TNewPasswordCheck CheckNewPassword(const QString& password, const QString& confirmation)
{
    // The length counts the trimmed text but the comparison takes both texts as typed: four spaces
    // are TooShort, while "abcd" against "abcd " is a Mismatch.
    if (password.trimmed().size() < 4)
        return TNewPasswordCheck::TooShort;
    if (password != confirmation)
        return TNewPasswordCheck::Mismatch;
    return TNewPasswordCheck::Valid;
}

TPhoneNumberCheck CheckPhoneNumber(const QString& number, const QString& smsCC)
{
    static const QRegularExpression mobile(QStringLiteral("^[0-9]{3}[0-9]{3,4}[0-9]{4}$"));
    const QString trimmed = number.trimmed();
    if (trimmed.isEmpty())
        return TPhoneNumberCheck::Empty;
    if (!smsCC.isEmpty() && smsCC != u"82")
        return TPhoneNumberCheck::Valid;
    if (!mobile.match(trimmed).hasMatch() || !trimmed.startsWith(u"01"))
        return TPhoneNumberCheck::Invalid;
    return TPhoneNumberCheck::Valid;
}

QString PhoneNumberRefusal(TPhoneNumberCheck check)
{
    switch (check) {
    case TPhoneNumberCheck::Empty:
        return QStringLiteral("휴대폰번호를 입력해 주세요!");
    case TPhoneNumberCheck::Invalid:
        return QStringLiteral("올바른 휴대폰번호를 입력해 주세요!");
    case TPhoneNumberCheck::Valid:
        break;
    }
    return {};
}

QString FormatPhoneNumber(const QString& number)
{
    // The clamp matters below 7 characters, because mid() with a negative length returns the whole
    // rest. "0111234567" has 3 middle digits and gives "011-123-4567"; "12345" has none and gives
    // "123--2345".
    const qsizetype middle = std::max<qsizetype>(number.size() - 7, 0);
    return QStringLiteral("%1-%2-%3").arg(number.left(3), number.mid(3, middle), number.right(4));
}

QString PhoneLanguage(const QString& smsCC)
{
    return smsCC == u"82" ? QStringLiteral("kr") : QStringLiteral("en");
}

QList<TCountryCode> ParseCountryCodes(const QString& text)
{
    QList<TCountryCode> codes;
    for (const QString& line : text.split(u'\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // Only the line end goes: an empty first field keeps its TAB.
        const QStringList fields = QString(line).remove(u'\r').split(u'\t');
        // Counts fields from 1 and yields an empty text for a missing one, so a short line still
        // makes an entry.
        const auto field = [&fields](int index) { return fields.value(index - 1).trimmed(); };
        codes.append({field(2), QStringLiteral("%1 (%2) +%3").arg(field(4), field(3), field(2))});
    }
    return codes;
}

bool CountryMatches(const QString& entryText, const QString& search)
{
    return search.trimmed().isEmpty() || entryText.toLower().contains(search);
}

TSmsIssueThrottle::TSmsIssueThrottle(TClock clock) : FClock(std::move(clock)) {}

quint32 TSmsIssueThrottle::SystemTickCount()
{
    // The cast drops the high bits, so the value wraps after about 49.7 days. The unsigned
    // subtraction in MayReissue survives this: issued at 4294967290 and asked at 10, the
    // difference is 16 ms.
    return quint32(QDeadlineTimer::current(Qt::PreciseTimer).deadline());
}
