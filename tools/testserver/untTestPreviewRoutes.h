#pragma once

#include <QString>

class TTestHttpRoutes;

// Pages for link previews that a static file cannot give, from the folder's
// preview/ files: GET /preview/euckr-header (EUC-KR with the charset in the
// header), /preview/euckr-meta (only a meta charset), /preview/big (a page whose
// og:description lies beyond 20480 bytes), /preview/inapp (an in-app-browser
// link to this server's preview/utf8.html), /preview/gone (404) and
// /preview/busy (503).
void RegisterPreviewRoutes(TTestHttpRoutes& routes, const QString& folder);
