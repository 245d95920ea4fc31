#pragma once

#include "untTestFileServer.h"

#include <QByteArray>
#include <QSize>

// Chat files of the file server:
// - POST "/file/api/fileupload_proc.jsp": a multipart form with "userid" (a
//   user of the server's data, URL-encoded) and "file". The bytes are kept in
//   memory under a new unique "save_file"; a JPEG, PNG, GIF or BMP picture is
//   answered as "type" "image" with a thumbnail "thumb_" + save_file and its
//   size, anything else as "file". "end_date" is a week from today.
// - download type 1: a kept file, or its thumbnail, by "serverfile"; the name
//   is only looked up, never used as a path; 404 for an unknown name and for a
//   file past its "end_date". The demo's shipped chat files
//   (data/testserver/chatfiles, listed in its files.json) are kept from the start.
// - POST "/test/upload" "mode": "answer" (the default), "fail" (every upload is
//   answered "result" "fail"), "error" (status 500) or "slow" (the answer comes
//   after three seconds, for cancelling a running upload).
void RegisterChatFileRoutes(TTestHttpRoutes& routes, TTestFileTypes& types);

// The thumbnail of a picture's bytes (at most 200 x 200, never enlarged, PNG);
// empty when the bytes are no picture.
QByteArray ChatThumbnail(const QByteArray& picture, QSize& size);
