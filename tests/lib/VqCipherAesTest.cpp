/*
 * Pins the stored format of enciphered text: AES-128 in ECB mode with PKCS#7 padding, optionally
 * wrapped in base64. Fixed vectors tie the output to standard AES, so text already stored stays
 * readable, and the remaining tests cover key sizing, lengths, round trips and malformed input.
 * The flag passed to Encrypt and Decrypt selects base64, while the text functions take the key
 * first and then the text.
 */
#include "VqCipherAes.h"

#include <gtest/gtest.h>

namespace {

// AES-128 example vector of FIPS-197, appendix C.1.
const QByteArray StandardKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QByteArray StandardPlain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
const QByteArray StandardCipher = QByteArray::fromHex("69c4e0d86a7b0430d8cdb78070b4c55a");

// Enciphers a 16-byte block and drops the padding block that Encrypt adds after it. What is left
// deciphers to exactly the given bytes, so a test can choose the padding that Decrypt will see.
QByteArray FirstCipherBlock(TVqCipherAES& cipher, const QByteArray& plain)
{
    QByteArray raw;
    cipher.Encrypt(plain, false, raw);
    return raw.left(16);
}

} // namespace

TEST(VqCipherAes, EnciphersEachBlockLikeStandardAes)
{
    TVqCipherAES cipher(StandardKey);
    QByteArray raw;
    // Two full blocks give 48 bytes, because a whole block of padding follows input that is
    // already a multiple of 16. Equal plain blocks give equal cipher blocks, as ECB chains
    // nothing.
    ASSERT_EQ(cipher.Encrypt(StandardPlain + StandardPlain, false, raw), 48);
    EXPECT_EQ(raw.left(16), StandardCipher);
    EXPECT_EQ(raw.mid(16, 16), StandardCipher);
}

TEST(VqCipherAes, StoredTextMatchesAesEcbWithPkcs7)
{
    // Produced independently with "openssl enc -aes-128-ecb".
    EXPECT_EQ(EncryptText("abcde", "secret"), "bCc3I6otsNgP5mrL2zI21Y==");
    EXPECT_EQ(EncryptText("0123456789abcdef", "비밀번호"), "YHXAYoDxGcP9OKJ72FpMWw==");
    // The 19-byte key gives the same text as the 16-byte one above, since only its first 16 bytes
    // count.
    EXPECT_EQ(EncryptText("0123456789abcdefXYZ", "비밀번호"), "YHXAYoDxGcP9OKJ72FpMWw==");
}

TEST(VqCipherAes, KeyIsCutOrZeroPaddedToSixteenBytes)
{
    EXPECT_EQ(TVqCipherAES("0123456789abcdefXYZ").KeyData(), "0123456789abcdef");
    EXPECT_EQ(TVqCipherAES("abcde").KeyData(), QByteArray("abcde") + QByteArray(11, '\0'));
    EXPECT_EQ(TVqCipherAES("").KeyData(), QByteArray(16, '\0'));
}

TEST(VqCipherAes, OutputGrowsByWholeBlocks)
{
    TVqCipherAES cipher("key");
    for (int size = 1; size <= 33; ++size) {
        const qsizetype blocks = size / 16 + 1;
        // Base64 writes 4 characters for each started group of 3 bytes. 15 bytes fill one block,
        // 18 / 3 * 4 = 24 characters; 16 bytes need two, 34 / 3 * 4 = 44.
        const qsizetype base64Length = (blocks * 16 + 2) / 3 * 4;
        EXPECT_EQ(cipher.EncryptStr(QByteArray(size, 'x')).size(), base64Length) << "plain text of " << size;
    }
    EXPECT_EQ(cipher.EncryptStr(QByteArray(15, 'x')).size(), 24);
    EXPECT_EQ(cipher.EncryptStr(QByteArray(16, 'x')).size(), 44);
}

TEST(VqCipherAes, EmptyInputFails)
{
    TVqCipherAES cipher("key");
    QByteArray result("stale");
    EXPECT_EQ(cipher.Encrypt(QByteArrayView(), true, result), -1);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(cipher.Decrypt(QByteArrayView(), true, result), -1);
    EXPECT_TRUE(cipher.EncryptStr(QByteArray()).isEmpty());
    EXPECT_TRUE(EncryptText("key", "").isEmpty());
    EXPECT_TRUE(DecryptText("key", "").isEmpty());
}

TEST(VqCipherAes, TextRoundTripsWithTheSameKey)
{
    const QString texts[] = {"p", "fifteen chars..", "sixteen chars...", "비밀번호 with = and +/",
                             QString(100, u'z')};
    for (const QString& text : texts)
        EXPECT_EQ(DecryptText("settings-key-16!", EncryptText("settings-key-16!", text)), text);
}

TEST(VqCipherAes, AnotherKeyGivesOtherText)
{
    const QString stored = EncryptText("right key", "lock password");
    EXPECT_NE(DecryptText("wrong key", stored), "lock password");
    // Without its last 4 characters the text decodes to 15 bytes, less than a block.
    EXPECT_NE(DecryptText("right key", stored.left(stored.size() - 4)), "lock password");
}

TEST(VqCipherAes, InvalidPaddingLeavesDecipheredBytesUnchanged)
{
    TVqCipherAES cipher(StandardKey);
    QByteArray result;
    // The deciphered block ends in 0xff, which is no padding length, so all 16 bytes come back.
    EXPECT_EQ(cipher.Decrypt(StandardCipher.toBase64(), true, result), 16);
    EXPECT_EQ(result, StandardPlain);

    struct Case
    {
        QByteArray block;
        QByteArray expected;
    };
    const QByteArray body(13, 'A');
    const Case cases[] = {
        {body + QByteArray("\x01\x02\x00", 3), body + QByteArray("\x01\x02\x00", 3)}, // 0 is no length
        {body + "\x01\x02\x11", body + "\x01\x02\x11"},                               // above 16
        {body + "\x01\x03\x03", body + "\x01\x03\x03"}, // the padding bytes differ
        {body + "\x03\x03\x03", body},
        {body + "BC\x01", body + "BC"},
        {QByteArray(16, '\x10'), QByteArray()},
    };
    for (const Case& c : cases) {
        const QByteArray cipherBlock = FirstCipherBlock(cipher, c.block);
        // Valid padding is cut off: three bytes of 3 leave 13. A block of sixteen 0x10 bytes
        // leaves nothing and returns 0, unlike the -1 for empty input.
        EXPECT_EQ(cipher.Decrypt(cipherBlock, false, result), c.expected.size());
        EXPECT_EQ(result, c.expected) << c.block.toHex().constData();
    }
}

TEST(VqCipherAes, TrailingPartialInputIsIgnored)
{
    TVqCipherAES cipher("key");
    const QByteArray stored = cipher.EncryptStr("hello");
    EXPECT_EQ(cipher.DecryptStr(stored + "QQ"), "hello");

    QByteArray raw;
    cipher.Encrypt("hello", false, raw);
    QByteArray result;
    // 16 + 5 bytes hold one whole block; the remaining 5 are dropped.
    cipher.Decrypt(raw + "12345", false, result);
    EXPECT_EQ(result, "hello");
    EXPECT_TRUE(cipher.DecryptStr("QUJD").isEmpty()); // three bytes: no whole block
}

TEST(VqCipherAes, Sha256Base64MatchesKnownDigests)
{
    EXPECT_EQ(Sha256Base64(""), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    EXPECT_EQ(Sha256Base64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
    EXPECT_EQ(Sha256Base64("비밀번호"), "T6IQoG+fqpCq3KGpd9eE1dTpXtTJk6YLLWxfC/WVZjM=");
}
