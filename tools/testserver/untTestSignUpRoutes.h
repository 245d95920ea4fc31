#pragma once

#include "untTestHttpServer.h"

// The API server's account routes under "/api/user/" (id and nickname checks,
// id and password recovery, e-mail and SMS codes and their confirmation) and
// the country code list. Nothing is mailed or texted: every code and reset link
// "sent" is kept as the last message to its address, and tests read it back:
//   GET /test/outbox?to=<e-mail address or phone digits>  -> {"result", "code", "link"}
//   GET /test/reset_password?userid=<id>                  -> {"result", "pw"} (the last "pw" of a reset)
void RegisterSignUpRoutes(TTestHttpRoutes& routes);
