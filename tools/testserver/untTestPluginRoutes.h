#pragma once

class TTestFileTypes;
class TTestHttpRoutes;

// Plug-in downloads of the file server (type 17 with "d" = "plugin"): the
// signed test plug-in "qirra-testplugin", its tampered copy
// "qirra-testplugin-tampered" and each one's ".sig", from the folder "plugins"
// beside the server (tools/testplugin builds it); other type-17 downloads go to
// the handler registered before. GET /test/plugin-key answers the public key of
// those signatures (64 hexadecimal digits).
void RegisterPluginRoutes(TTestHttpRoutes& routes, TTestFileTypes& types);
