#include "untReceivePath.h"

#include <QFileInfo>

namespace {

bool isAbsoluteName(const QString& name)
{
    const bool drive = name.size() >= 2 && name.at(1) == u':' && name.at(0).isLetter();
    return name.startsWith(u'/') || name.startsWith(u'\\') || drive;
}

// Whether a path lies in the folder (both canonical).
bool liesIn(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

} // namespace

std::optional<QString> ReceivePath(const QString& saveFolder, const QString& receiveName)
{
    if (receiveName.isEmpty() || isAbsoluteName(receiveName) || receiveName.contains(QChar(0)))
        return std::nullopt;
    QString relative = receiveName;
    relative.replace(u'\\', u'/');
    QStringList segments = relative.split(u'/', Qt::SkipEmptyParts);
    segments.removeAll(QStringLiteral("."));
    if (segments.isEmpty() || segments.contains(QStringLiteral("..")))
        return std::nullopt;
    QString folder = saveFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // Every part of the path that exists already must resolve inside the
    // save folder; a link part that dangles resolves nowhere.
    const QString root = QFileInfo(folder).canonicalFilePath();
    QString path = folder;
    for (const QString& segment : segments) {
        path += segment;
        const QFileInfo part(path);
        if (part.isSymLink() || part.exists()) {
            if (root.isEmpty() || !liesIn(part.canonicalFilePath(), root))
                return std::nullopt;
        }
        path += u'/';
    }
    path.chop(1);
    return path;
}
