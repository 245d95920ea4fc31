#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The absolute, cleaned form of path when it stays inside the folder root: a
// relative path is taken against root (whatever the current folder), an
// absolute one must name root or something below it, ".." is refused, and
// where the path or its nearest existing parent is reached through a link, the
// link must lead inside root too. Empty when the path would leave root.
std::optional<QString> ConfinedPath(const QString& root, const QString& path);

// The same answer for many paths below one root, while nothing below it
// changes: the root's real place is found once and every folder on the way is
// resolved once, so a path that is no link costs a single lstat.
class TConfinedFolder
{
public:
    explicit TConfinedFolder(const QString& root);
    std::optional<QString> Place(const QString& path);

private:
    bool reachesInside(const QString& cleanPath);
    bool folderReachesInside(const QString& cleanFolder);

    QString FRoot;
    QString FRealRoot;
    QHash<QString, bool> FFolders;
};
