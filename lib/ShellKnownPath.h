#pragma once

#include <QString>

// Folders the desktop keeps for the user (the XDG user directories).
enum class TKnownFolder
{
    Downloads,
    Documents,
    Desktop,
    Pictures,
    Music,
    Videos
};

class TShellKnownPath
{
public:
    // The folder's path as the desktop names it; empty for an id it does not know.
    static QString GetFolderPath(TKnownFolder folderId);
};
