/*
 * Checks a detached libsodium signature over a package held in memory or in a file. Both entry
 * points end in the same check, which tests the form of the key and the signature before the
 * package itself. Every failure returns false with a text in reason, if the caller gave one;
 * success leaves reason unchanged.
 */
#include "untPackageSignature.h"

#include <QFile>

#include <sodium.h>

namespace {

bool fail(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return false;
}

bool verifyBytes(const unsigned char* package, qint64 size, const QByteArray& signature,
                 const QString& publicKeyHex, QString* reason)
{
    // Repeated calls are harmless: sodium_init returns 1 when the library is already set up.
    if (sodium_init() < 0)
        return fail(reason, QStringLiteral("libsodium could not be initialised"));
    // fromHex skips characters that are not hex digits, so 63 digits and one stray letter still
    // decode to 32 bytes. Turning the key back into hex exposes that.
    const QByteArray key = QByteArray::fromHex(publicKeyHex.toLatin1());
    if (publicKeyHex.size() != 2 * crypto_sign_PUBLICKEYBYTES || key.size() != crypto_sign_PUBLICKEYBYTES ||
        key.toHex() != publicKeyHex.toLower().toLatin1())
        return fail(reason, QStringLiteral("the public key is not 64 hexadecimal digits"));
    // The verify call takes no signature length and reads a fixed number of bytes, so a shorter
    // array must stop here.
    if (signature.size() != crypto_sign_BYTES)
        return fail(reason, QStringLiteral("the signature has %1 bytes instead of %2")
                                .arg(signature.size())
                                .arg(crypto_sign_BYTES));
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()), package,
                                    static_cast<unsigned long long>(size),
                                    reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        return fail(reason, QStringLiteral("the signature does not match the package"));
    return true;
}

} // namespace

bool VerifyPackageSignature(const QByteArray& package, const QByteArray& signature,
                            const QString& publicKeyHex, QString* reason)
{
    return verifyBytes(reinterpret_cast<const unsigned char*>(package.constData()), package.size(), signature,
                       publicKeyHex, reason);
}

bool VerifyPackageFile(const QString& packagePath, const QByteArray& signature, const QString& publicKeyHex,
                       QString* reason)
{
    QFile file(packagePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(reason, QStringLiteral("the package cannot be read: ") + file.errorString());
    // An empty file cannot be mapped, so it is checked as a message of zero bytes.
    if (file.size() == 0)
        return verifyBytes(reinterpret_cast<const unsigned char*>(""), 0, signature, publicKeyHex, reason);
    const uchar* bytes = file.map(0, file.size());
    if (!bytes)
        return fail(reason, QStringLiteral("the package cannot be mapped: ") + file.errorString());
    // The mapping must last until the check is done.
    const bool verified = verifyBytes(bytes, file.size(), signature, publicKeyHex, reason);
    file.unmap(const_cast<uchar*>(bytes));
    return verified;
}
