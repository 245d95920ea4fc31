#pragma once

// Starting the program with the desktop session: the autostart entry
// ~/.config/autostart/qirra.desktop, which runs the program without parameters.
bool IsAutoStartRegistered();
// Writes or removes the entry; false when the file could not be changed.
bool SetAutoStart(bool enabled);
