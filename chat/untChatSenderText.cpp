/*
 * Builds the gift toast, filling both places at once, so "%2" in a name stays.
 */
#include "untChatSenderText.h"

QString GiftToastText(const QString& senderName, const QString& point)
{
    return QStringLiteral("<b>%1</b>님께서<br><b>%2골드</b>를 선물하셨습니다.")
        .arg(senderName.toHtmlEscaped(), point.toHtmlEscaped());
}
