#pragma once

#include <QString>

class TTestHttpRoutes;

// GET of any path without a route of its own: the file of that path below the
// folder, typed by its extension. Paths with "." or ".." segments, and files
// whose real place (symbolic links resolved) lies outside the folder, get 404.
void RegisterStaticFileRoutes(TTestHttpRoutes& routes, const QString& folder);
