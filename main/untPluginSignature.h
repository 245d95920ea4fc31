#pragma once

#include <QString>

#include <optional>

// A downloaded program runs only when the file "<path>.sig" beside it holds the
// detached Ed25519 signature of the whole file, made with the key the update
// key setting names (the one Updater checks packages with).
QString SignatureFileOf(const QString& path);

// None when the signature holds; otherwise the reason, as the user reads it.
std::optional<QString> CheckSignedFile(const QString& path);
