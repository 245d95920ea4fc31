#include "untConfinedPath.h"

#include <QDir>
#include <QFileInfo>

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
    if (path.isEmpty() || path.split(u'/').contains(QStringLiteral("..")))
        return std::nullopt;
    const QString cleanRoot = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const QString cleanPath = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : cleanRoot + u'/' + path);
    if (!isInside(cleanRoot, cleanPath))
        return std::nullopt;
    const QString realRoot = QFileInfo(cleanRoot).canonicalFilePath();
    const QString realPath = canonicalExistingPart(cleanPath);
    // A dangling link resolves to nothing and is refused with the rest.
    if (realRoot.isEmpty() || realPath.isEmpty() || !isInside(realRoot, realPath))
        return std::nullopt;
    return cleanPath;
}
