/*
 * Checks signature verification of an update package on bytes in memory and again on the same
 * bytes written to a file, so both functions must reach the same verdict. Each table row spoils
 * one thing, the content, the signature or the key, and the good row spoils nothing. A second test
 * keeps package and signature good and varies the text of the hex key.
 */
#include "UpdaterTestKit.h"
#include "untPackageSignature.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct TSignatureCase
{
    const char* Name;
    bool Tamper;
    int SignatureSize; // 0: the real signature
    bool OtherKey;
    bool Verifies;
};

class PackageSignature : public testing::TestWithParam<TSignatureCase>
{
};

TEST_P(PackageSignature, AcceptsOnlyTheSignerOfTheseBytes)
{
    const TSignatureCase& test = GetParam();
    const TTestSigner signer;
    const TTestSigner other;
    const QByteArray package = QByteArray(100000, 'p') + "end";
    QByteArray signature = signer.Sign(package);
    // Zero leaves the signature whole, so an empty one is asked for with -1, which
    // QByteArray::resize treats as size 0.
    if (test.SignatureSize)
        signature.resize(test.SignatureSize);
    QByteArray delivered = package;
    if (test.Tamper)
        delivered[5000] = 'q';
    const QString key = test.OtherKey ? other.PublicKeyHex() : signer.PublicKeyHex();

    QString reason;
    EXPECT_EQ(VerifyPackageSignature(delivered, signature, key, &reason), test.Verifies)
        << reason.toStdString();
    // The reason doubles as a verdict: it stays empty on success and must be filled on every
    // refusal.
    EXPECT_EQ(reason.isEmpty(), test.Verifies);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("patch.zip"));
    ASSERT_TRUE(WriteWholeFile(path, delivered));
    EXPECT_EQ(VerifyPackageFile(path, signature, key), test.Verifies);
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageSignature,
                         testing::Values(TSignatureCase{"Good", false, 0, false, true},
                                         TSignatureCase{"Tampered", true, 0, false, false},
                                         TSignatureCase{"Truncated", false, 63, false, false},
                                         TSignatureCase{"Empty", false, -1, false, false},
                                         TSignatureCase{"OtherKey", false, 0, true, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PackageSignatureKey, RefusesKeysThatAreNot64HexDigits)
{
    const TTestSigner signer;
    const QByteArray package("bytes");
    const QByteArray signature = signer.Sign(package);
    // The bad keys have 0, 62, 66 and 64 characters. The last has the right length and fails
    // through its leading zz, so a length check by itself would not pass.
    for (const QString& key : {QString(), signer.PublicKeyHex().left(62), signer.PublicKeyHex() + "00",
                               QStringLiteral("zz") + signer.PublicKeyHex().mid(2)}) {
        QString reason;
        EXPECT_FALSE(VerifyPackageSignature(package, signature, key, &reason)) << key.toStdString();
        EXPECT_TRUE(reason.contains(QStringLiteral("public key")));
    }
    EXPECT_TRUE(VerifyPackageSignature(package, signature, signer.PublicKeyHex().toUpper()));
    EXPECT_FALSE(
        VerifyPackageFile(QStringLiteral("/nonexistent/patch.zip"), signature, signer.PublicKeyHex()));
}

} // namespace
