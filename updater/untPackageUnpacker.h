#pragma once

#include <QString>

#include <functional>

// Unpacks a .zip or .7z package into the folder. Every entry is written to a
// staging folder inside it first, and the files move into place only when the
// whole archive is out, so a broken package changes nothing. Absolute names,
// "..", links and device entries are refused, and nothing is ever written
// outside the folder (a link already in the folder is not followed out).
// onProgress gets each entry's percent while it is written.
bool UnpackPackage(const QString& packagePath, const QString& folder,
                   const std::function<void(int percent)>& onProgress, QString* reason);
