#pragma once

#include <QString>

#include <functional>

// The user's emoticon catalogue: the image file of a code (its "dir" joined
// with its "Image"), empty for a code the catalogue does not know.
using TEmoticonCatalogue = std::function<QString(const QString& code)>;

// Where an emoticon message's picture is, and where to fetch it from when it is
// not there yet.
struct TEmoticonFile
{
    // Empty when the message names no usable emoticon.
    QString LocalPath;
    // Empty when the file is in the catalogue or already fetched.
    QString DownloadUrl;
};

// The picture of an emoticon message from its attachment's "code", "goodsid"
// (else the code's part before "_") and "type": the catalogue's file, else the
// code's ".gif" or ".png" in the temporary folder, fetched with type 10 from the
// download address. The fetch is the caller's, off the main thread.
TEmoticonFile GetEmoticonFile(const QString& attachment, const TEmoticonCatalogue& catalogue,
                              const QString& tempFolder, const QString& downloadAddress);
