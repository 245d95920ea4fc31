/*
 * Gives the windows the signed-in user's id and a way to send user commands through the main
 * handler's messenger; without a handler, or on a std::exception, they get an empty id or false.
 */
#include "untSessionUser.h"

#include "ZOLPacketCodes.h"
#include "untMainHandler.h"
#include "untVqJSON.h"
#include "untVqLogger.h"

#include <exception>

QString SessionUserId()
{
    TMainHandler* handler = MainHandler();
    if (!handler)
        return {};
    try {
        return QString::fromStdString(handler->Messenger().MyInfo().UserID);
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("account: session user"), error);
        return {};
    }
}

bool SendUserCommand(qint32 ptc, const TVqJson& params)
{
    TMainHandler* handler = MainHandler();
    if (!handler)
        return false;
    try {
        handler->Messenger().SendCommand(PTG_IMS_USER, ptc, params.ToUtf8());
        // True means only that SendCommand returned without throwing, not that an answer has come.
        return true;
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("account: request 0x%1").arg(ptc, 0, 16), error);
        return false;
    }
}
