/*
 * Sorts a link by its prefix into an action with its parameter, splits a stock record at its
 * commas and supplies the question shown before a password reset.
 */
#include "untMainHandOver.h"

#include "untProgramStartup.h"

#include <QStringList>

TDeepLink ClassifyDeepLink(const QString& link, bool signedIn)
{
    if (link.startsWith(QStringLiteral("merrow://tarn/find_password")))
        return {TDeepLinkAction::ResetPassword, link};
    if (signedIn && link.startsWith(QStringLiteral("merrow://join"))) {
        const QString shortId = GetJoinLinkParam(link);
        // A join link without an id falls through to Ignore.
        if (!shortId.isEmpty())
            return {TDeepLinkAction::ShowJoinRoom, shortId};
    }
    return {};
}

TStockHandOver ParseStockHandOver(const QString& text)
{
    const QStringList parts = text.split(u',');
    return {parts.value(0), parts.value(1)};
}

QString ResetLinkQuestion()
{
    return QStringLiteral("비밀번호를 재설정하려면 로그아웃해야 합니다.\r\n로그아웃할까요?");
}
