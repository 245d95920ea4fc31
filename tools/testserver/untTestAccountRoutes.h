#pragma once

#include "untTestHttpServer.h"

// The API routes the sign-in windows call: the notice check "/api/ntccheck"
// (no notice unless a test set one) and the two terms pages under
// "/static/agree/". Two controls let tests and trials set what the server
// answers: "/test/notice" (fields "ntc_tp", "ntc_url") and "/test/agree"
// (fields "userid", "agree" "0" or "1": a user without consent gets the
// login answer "no_agree").
void RegisterAccountRoutes(TTestHttpRoutes& routes);
