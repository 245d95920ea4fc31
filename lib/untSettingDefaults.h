#pragma once

// Defaults of the settings that hold keys and passwords. Each is a setting a
// deployment can change; the default lives here and nowhere else.

// Key of the passwords kept in settings files (16 printable ASCII characters).
inline constexpr char KeptPasswordKeyDefault[] = "Qr7!vK2#pLm9$xTa";

// Google Analytics 4 Measurement Protocol credentials ("G-" and 10 letters and
// digits; 22 letters and digits). Empty: usage analytics sends nothing.
inline constexpr char AnalyticsMeasurementIdDefault[] = "";
inline constexpr char AnalyticsApiSecretDefault[] = "";

// Password of the chat and note stores (16 printable ASCII characters); the
// database layer is given "aes-ecb-128:" followed by it.
inline constexpr char StorePasswordDefault[] = "m8#Vq2!cRz5&Lw0p";
static_assert(sizeof(StorePasswordDefault) == 17, "the store password has 16 characters");

// Client ids and secrets of the outside-account sign-in providers (Naver client id
// and secret, Kakao REST API key, Google client id and secret, Facebook app id and
// secret, Apple services id). Empty: that provider's sign-in fails at once.
inline constexpr char SnsNaverClientIdDefault[] = "";
inline constexpr char SnsNaverClientSecretDefault[] = "";
inline constexpr char SnsKakaoClientIdDefault[] = "";
inline constexpr char SnsGoogleClientIdDefault[] = "";
inline constexpr char SnsGoogleClientSecretDefault[] = "";
inline constexpr char SnsFacebookClientIdDefault[] = "";
inline constexpr char SnsFacebookClientSecretDefault[] = "";
inline constexpr char SnsAppleClientIdDefault[] = "";

// Ed25519 public key (64 hex digits) that update packages and plug-in installers
// are signed with; the release key's secret half is kept outside the tree.
inline constexpr char PackagePublicKeyDefault[] =
    "f0e6ae4efe97c5e59be26c376d282f79b2a0129045cdf3bd9be7f92e19d718db";
