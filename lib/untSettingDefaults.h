#pragma once

// Defaults of the settings that hold keys and passwords. Each is a setting a
// deployment can change; the default lives here and nowhere else.

// Key of the passwords kept in settings files (16 printable ASCII characters).
inline constexpr char KeptPasswordKeyDefault[] = "Qr7!vK2#pLm9$xTa";

// Google Analytics 4 Measurement Protocol credentials ("G-" and 10 letters and
// digits; 22 letters and digits). Empty: usage analytics sends nothing.
inline constexpr char AnalyticsMeasurementIdDefault[] = "";
inline constexpr char AnalyticsApiSecretDefault[] = "";
