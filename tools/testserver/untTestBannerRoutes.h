#pragma once

class TTestFileTypes;
class TTestHttpRoutes;

// Advertising of the test server. File server: type 16 gives a banner picture
// and type 17 with "d" = "advrts" the popup picture, both by "serverfile" among
// the pictures of data/testserver/www/banner/ (404 for any other name; type 17
// of other folders goes on to the handler registered before). Shop server:
// GET /api/user_info with "userId" and "tkn" answers the user's points
// {"user": {"POINT_SUM": "1,250 골드"}}; an unknown user or no token gets
// {"result": "fail"}.
void RegisterBannerRoutes(TTestHttpRoutes& routes, TTestFileTypes& fileTypes);
