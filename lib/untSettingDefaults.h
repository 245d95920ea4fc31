#pragma once

// Defaults of the settings that hold keys and passwords. Each is a setting a
// deployment can change; the default lives here and nowhere else.

// Key of the passwords kept in settings files (16 printable ASCII characters).
inline constexpr char KeptPasswordKeyDefault[] = "Qr7!vK2#pLm9$xTa";
