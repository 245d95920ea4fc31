/*
 * Translates a folder id into the matching Qt standard location and asks Qt for its writable path,
 * keeping no state.
 */
#include "ShellKnownPath.h"

#include <QStandardPaths>

QString TShellKnownPath::GetFolderPath(TKnownFolder folderId)
{
    // Left unset on purpose: a case either assigns it or the default returns before it is read.
    QStandardPaths::StandardLocation location;
    switch (folderId) {
    case TKnownFolder::Downloads:
        location = QStandardPaths::DownloadLocation;
        break;
    case TKnownFolder::Documents:
        location = QStandardPaths::DocumentsLocation;
        break;
    case TKnownFolder::Desktop:
        location = QStandardPaths::DesktopLocation;
        break;
    case TKnownFolder::Pictures:
        location = QStandardPaths::PicturesLocation;
        break;
    case TKnownFolder::Music:
        location = QStandardPaths::MusicLocation;
        break;
    case TKnownFolder::Videos:
        location = QStandardPaths::MoviesLocation;
        break;
    default:
        return {};
    }
    // The path may name a folder that does not exist yet, so a caller that writes there has to
    // create it.
    return QStandardPaths::writableLocation(location);
}
