#pragma once

#include <QString>

#include <optional>

// The absolute, cleaned form of path when it stays inside the folder root: a
// relative path is taken against root (whatever the current folder), an
// absolute one must name root or something below it, ".." is refused, and
// where the path or its nearest existing parent is reached through a link, the
// link must lead inside root too. Empty when the path would leave root.
std::optional<QString> ConfinedPath(const QString& root, const QString& path);
