#pragma once

#include "untTestFileServer.h"

// Profile photos of the file server: type 3 (a user's photo, "userid"), type 12
// (a member's photo in a room, "userid" and "roomid") and type 7 (a server
// file's thumbnail, "serverfile" = "thumb_" + name). A user of the server's data
// gets the photo its seed names ("photo"), or 404 without one; any other id gets
// the same shipped photo, except ids beginning with "nophoto" (404), "broken"
// (500), "notimage" (a text file) and "wide" (a 2:1 PNG whose centre square is green).
void RegisterPhotoFileTypes(TTestFileTypes& types);
