#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The edits of the sign-up screen a refused input sends the focus back to.
enum class TSignUpField
{
    UserId,
    Password,
    PasswordConfirm,
    SubTitle
};

// A toast a check asks for.
struct TSignUpRefusal
{
    QString Text;
    int Delay = 1000;
    TSignUpField Focus = TSignUpField::UserId;
};

struct TSignUpInput
{
    QString UserId;
    QString CheckUserID;
    QString Password;
    QString PasswordConfirm;
    QString SubTitle;
};

// The local checks of the duplicate check, before the server is asked.
std::optional<TSignUpRefusal> CheckNewUserId(const QString& userId);
// The local checks of a sign-up, in their order; the nickname's server check follows.
std::optional<TSignUpRefusal> CheckSignUpInput(const TSignUpInput& input);
// The reset screen's checks: too short (focus on the first edit), or the two
// texts differ (focus on the second).
enum class TNewPasswordCheck
{
    Valid,
    TooShort,
    Mismatch
};
TNewPasswordCheck CheckNewPassword(const QString& password, const QString& confirmation);

enum class TPhoneNumberCheck
{
    Valid,
    Empty,
    Invalid
};
// Korean mobile numbers (dialling code empty or "82") must be 10 or 11 digits
// beginning with "01"; numbers of other countries are not checked.
TPhoneNumberCheck CheckPhoneNumber(const QString& number, const QString& smsCC);
// The toast of a refused number; empty for a valid one.
QString PhoneNumberRefusal(TPhoneNumberCheck check);
// "010-1234-5678": the first 3 characters, those up to the last 4, the last 4.
QString FormatPhoneNumber(const QString& number);

// The "lang" field of the phone requests.
QString PhoneLanguage(const QString& smsCC);

// One entry of the country code list.
struct TCountryCode
{
    QString Code;
    QString Text;
};
// Lines of TAB-separated fields (field 2 the code, fields 3 and 4 names);
// blank lines are skipped. An entry reads "<field 4> (<field 3>) +<field 2>".
QList<TCountryCode> ParseCountryCodes(const QString& text);
// The search compares with the entry's lower-cased text; the search text
// itself keeps its case.
bool CountryMatches(const QString& entryText, const QString& search);

// The time of the last SMS code request, on a millisecond clock that wraps
// like the system's 32-bit tick count; a new request is allowed more than
// 30 seconds after it.
class TSmsIssueThrottle
{
public:
    using TClock = std::function<quint32()>;
    static constexpr quint32 ReissueInterval = 30000;

    explicit TSmsIssueThrottle(TClock clock = SystemTickCount);

    static quint32 SystemTickCount();

    quint32 IssueTick() const { return FIssueTick; }
    void Issued() { FIssueTick = FClock(); }
    bool MayReissue() const { return quint32(FClock() - FIssueTick) > ReissueInterval; }

private:
    TClock FClock;
    quint32 FIssueTick = 0;
};
