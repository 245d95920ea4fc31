#pragma once

#include <QString>

#include <optional>

// Where a received item goes: the save folder (with a trailing "/") followed
// by the receive name, its "\" read as "/". Null for a name the peer must not
// choose: empty, absolute ("/", "\" or a drive first), holding a ".." segment
// or a NUL, or reaching through a link that leads out of the save folder.
std::optional<QString> ReceivePath(const QString& saveFolder, const QString& receiveName);
