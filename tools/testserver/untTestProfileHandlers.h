#pragma once

#include "untTestHandlerTable.h"
#include "untTestHttpServer.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// One part of a multipart/form-data body.
struct TTestFormPart
{
    QString Name;
    QString FileName;
    QByteArray Data;
};

// The parts of a multipart/form-data request; empty when the body is no such form.
QHash<QString, TTestFormPart> ParseMultipartForm(const TTestHttpRequest& request);

// The signed-in user's own account on the messaging server (user info, name,
// photo, birthday and sex, password, withdrawal), the sign-up of outside
// accounts ("<id>#<provider>" with no password: the server makes the password
// and gives it back at every sign-up), and on the HTTPS side the profile photo
// upload and delete of the file server and the Apple sign-in relay.
// Registered after the session handlers, whose sign-up it extends.
void RegisterProfileHandlers(TTestHandlerTable& imsp, TTestHttpRoutes& routes);
