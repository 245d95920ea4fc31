#pragma once

class TMainHandler;

// The plug-in services of the main window (catalogue, launcher, buttons,
// closing at sign-out) and the dispatcher's handling of the catalogue answer
// of a sign-in ("mode" "main").
void BindPluginServices(TMainHandler& handler);
