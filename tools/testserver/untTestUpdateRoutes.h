#pragma once

class TTestHttpRoutes;

// The API server's update pages: the check names the build of the release
// notes (the server setting "version_pc"), the history page shows them.
void RegisterUpdateRoutes(TTestHttpRoutes& routes);
