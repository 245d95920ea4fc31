#pragma once

// What the test plug-in, its signer and the tests agree on.
namespace TestPlugin {

// The plug-in id the program asks the hand-shake with.
inline constexpr char PluginId[] = "qirra_test";
// Written into the program's folder after the hand-shake: the user id, the user
// name and the SHA-256 of the token (hexadecimal, empty without a token), one a line.
inline constexpr char HandShakeFile[] = "handshake.txt";
// The installed program's name in the plug-in's folder.
inline constexpr char ProgramName[] = "qirra-testplugin";
// Seed of the test key pair (32 bytes); the program's own key is never this one.
inline constexpr char KeySeed[] = "qirra test plug-in signing seed!";
static_assert(sizeof(KeySeed) == 33, "the seed has 32 bytes");

} // namespace TestPlugin
