#include "untConfinedPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

bool isInside(const QString& root, const QString& path)
{
    return path == root || path.startsWith(root + u'/');
}

// The real place of the path's nearest existing part, links resolved.
QString canonicalExistingPart(QString path)
{
    while (!path.isEmpty()) {
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink())
            return info.canonicalFilePath();
        const QString parent = info.path();
        if (parent == path)
            break;
        path = parent;
    }
    return QString();
}

} // namespace

std::optional<QString> ConfinedPath(const QString& root, const QString& path)
{
    return TConfinedFolder(root).Place(path);
}

TConfinedFolder::TConfinedFolder(const QString& root)
    : FRoot(QDir::cleanPath(QFileInfo(root).absoluteFilePath())),
      FRealRoot(QFileInfo(FRoot).canonicalFilePath())
{
}

std::optional<QString> TConfinedFolder::Place(const QString& path)
{
    if (path.isEmpty() || path.split(u'/').contains(QStringLiteral("..")))
        return std::nullopt;
    const QString cleanPath = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : FRoot + u'/' + path);
    // A dangling link resolves to nothing and is refused with the rest.
    if (!isInside(FRoot, cleanPath) || FRealRoot.isEmpty() || !reachesInside(cleanPath))
        return std::nullopt;
    return cleanPath;
}

// Whether the path's nearest existing part, links resolved, lies inside the
// real root. Below a folder already resolved only a link can lead elsewhere,
// and a path that is missing is as good as its folder.
bool TConfinedFolder::reachesInside(const QString& cleanPath)
{
    struct stat status;
    const bool isLink =
        ::lstat(QFile::encodeName(cleanPath).constData(), &status) == 0 && S_ISLNK(status.st_mode);
    if (!isLink && cleanPath != FRoot)
        return folderReachesInside(QFileInfo(cleanPath).path());
    const QString realPath = canonicalExistingPart(cleanPath);
    return !realPath.isEmpty() && isInside(FRealRoot, realPath);
}

bool TConfinedFolder::folderReachesInside(const QString& cleanFolder)
{
    const auto known = FFolders.constFind(cleanFolder);
    if (known != FFolders.cend())
        return *known;
    const bool inside = reachesInside(cleanFolder);
    FFolders.insert(cleanFolder, inside);
    return inside;
}
