/*
 * Decides whether a downloaded file may be used by checking it against the signature file beside
 * it. The caller gets a short text for the user, while the detailed reason goes to the log.
 */
#include "untPluginSignature.h"

#include "untPackageSignature.h"
#include "untProperties.h"
#include "untVqLogger.h"

#include <QFile>

namespace {

// A raw Ed25519 signature; anything longer is no signature file of ours.
constexpr qint64 SignatureBytes = 64;

} // namespace

QString SignatureFileOf(const QString& path)
{
    return path + QStringLiteral(".sig");
}

std::optional<QString> CheckSignedFile(const QString& path)
{
    QFile signatureFile(SignatureFileOf(path));
    // The size is compared before anything is read, so an oversized file never reaches memory.
    if (!signatureFile.open(QIODevice::ReadOnly) || signatureFile.size() != SignatureBytes)
        return QStringLiteral("서명이 없습니다.");
    QString reason;
    if (!VerifyPackageFile(path, signatureFile.readAll(),
                           Properties().Read(Settings::UpdatePublicKey).trimmed(), &reason)) {
        Logger().e(QStringLiteral("plug-in file refused: %1: %2").arg(path, reason));
        return QStringLiteral("서명이 올바르지 않습니다.");
    }
    return std::nullopt;
}
