#pragma once

#include <QByteArray>
#include <QString>

// A package is trusted only when its detached signature (the raw 64-byte
// Ed25519 signature of all its bytes) verifies against the public key given as
// 64 hexadecimal digits. False with the reason for the log otherwise.
bool VerifyPackageSignature(const QByteArray& package, const QByteArray& signature,
                            const QString& publicKeyHex, QString* reason = nullptr);
// The same for a package file, mapped rather than read, so large packages are
// not copied into memory.
bool VerifyPackageFile(const QString& packagePath, const QByteArray& signature, const QString& publicKeyHex,
                       QString* reason = nullptr);
