/*
 * Encrypts and decrypts short texts with AES through OpenSSL's EVP interface. Text to encrypt is
 * padded to whole blocks, run through RunBlocks and then optionally turned into Base64; decrypting
 * takes the same steps backwards. The padding is handled here and not by OpenSSL, so that damaged
 * input still yields bytes instead of an error. The key and the OpenSSL context belong to the
 * cipher object, and the context is set up again on every run.
 */
#include "VqCipherAes.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

namespace {

constexpr int AesBlockSize = 16;

// Padding is added even to full blocks, so the last byte always tells how much to remove: 5 bytes
// get 11 bytes of value 11, and 16 bytes get 16 more of value 16.
QByteArray AddPadding(QByteArrayView data)
{
    const int padding = AesBlockSize - static_cast<int>(data.size() % AesBlockSize);
    return data.toByteArray() + QByteArray(padding, static_cast<char>(padding));
}

// Damaged text or a wrong key leaves bytes that fail this test; they are
// handed back as they are.
QByteArray RemoveValidPadding(const QByteArray& data)
{
    if (data.isEmpty())
        return data;
    // Read as unsigned, so a byte of 0x80 or above counts as too large rather than negative.
    const int padding = static_cast<unsigned char>(data.back());
    if (padding < 1 || padding > AesBlockSize)
        return data;
    // Taking this many bytes is within bounds because the data is whole blocks and not empty, so
    // it has at least 16.
    const QByteArrayView tail = QByteArrayView(data).last(padding);
    for (char byte : tail) {
        if (byte != data.back())
            return data;
    }
    return data.chopped(padding);
}

// Leaves out an incomplete last group of four: 26 characters are read as 24, which give 18 bytes,
// and Decrypt then cuts those to one block of 16.
QByteArray DecodeBase64Groups(QByteArrayView text)
{
    const QByteArrayView groups = text.first(text.size() - text.size() % 4);
    return QByteArray::fromBase64(groups.toByteArray());
}

} // namespace

void TVqCipherBase::SetKey(const QByteArray& key)
{
    // RunBlocks hands OpenSSL a bare pointer without a length, so exactly 16 bytes must be there.
    // After left() the count to append cannot be negative.
    FKeyData = key.left(KeySize);
    FKeyData.append(KeySize - FKeyData.size(), '\0');
}

void TVqCipherAES::TContextDeleter::operator()(evp_cipher_ctx_st* context) const
{
    EVP_CIPHER_CTX_free(context);
}

TVqCipherAES::TVqCipherAES(const QByteArray& key) : AES(EVP_CIPHER_CTX_new())
{
    SetKey(key);
}

TVqCipherAES::~TVqCipherAES() = default;

// Runs whole 16-byte blocks through the cipher, each on its own (ECB).
bool TVqCipherAES::RunBlocks(const QByteArray& input, bool encrypt, QByteArray& output)
{
    const auto key = reinterpret_cast<const unsigned char*>(KeyData().constData());
    // Setting up key and direction on each call lets one context serve both directions and makes a
    // new SetKey count from the next call. A failed allocation in the constructor shows up here as
    // a null context.
    if (!AES || EVP_CipherInit_ex(AES.get(), EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) != 1)
        return false;
    // Must follow the setup. With OpenSSL's own padding on, encryption would add a second padding
    // and output would no longer fit a buffer of the input's size.
    EVP_CIPHER_CTX_set_padding(AES.get(), 0);
    output.resize(input.size());
    int written = 0;
    int finalWritten = 0;
    const auto in = reinterpret_cast<const unsigned char*>(input.constData());
    auto out = reinterpret_cast<unsigned char*>(output.data());
    if (EVP_CipherUpdate(AES.get(), out, &written, in, static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(AES.get(), out + written, &finalWritten) != 1) {
        output.clear();
        return false;
    }
    output.resize(written + finalWritten);
    return true;
}

int TVqCipherAES::Encrypt(QByteArrayView inData, bool useBase64, QByteArray& result)
{
    result.clear();
    if (inData.size() < 1 || !RunBlocks(AddPadding(inData), true, result))
        return -1;
    if (useBase64)
        result = result.toBase64();
    return static_cast<int>(result.size());
}

int TVqCipherAES::Decrypt(QByteArrayView inData, bool useBase64, QByteArray& result)
{
    result.clear();
    if (inData.size() < 1)
        return -1;
    QByteArray cipherText = useBase64 ? DecodeBase64Groups(inData) : inData.toByteArray();
    // A trailing partial block belongs to no valid text.
    cipherText.truncate(cipherText.size() - cipherText.size() % AesBlockSize);
    QByteArray plain;
    if (!RunBlocks(cipherText, false, plain))
        return -1;
    // The length is 0 when the text was nothing but padding, which differs from the -1 of a
    // failure.
    result = RemoveValidPadding(plain);
    return static_cast<int>(result.size());
}

QByteArray TVqCipherAES::EncryptStr(const QByteArray& text)
{
    QByteArray result;
    return Encrypt(text, UseBase64(), result) > 0 ? result : QByteArray();
}

// A failure and an empty plain text both come back as an empty array; call Decrypt to tell them
// apart.
QByteArray TVqCipherAES::DecryptStr(const QByteArray& text)
{
    QByteArray result;
    return Decrypt(text, UseBase64(), result) > 0 ? result : QByteArray();
}

QString EncryptText(const QString& key, const QString& text)
{
    if (text.isEmpty())
        return QString();
    // The key is cut by bytes, not characters: of a Korean key, at 3 bytes a character, five
    // characters and one byte of the sixth count.
    TVqCipherAES cipher(key.toUtf8());
    return QString::fromLatin1(cipher.EncryptStr(text.toUtf8()));
}

QString DecryptText(const QString& key, const QString& text)
{
    if (text.isEmpty())
        return QString();
    TVqCipherAES cipher(key.toUtf8());
    return QString::fromUtf8(cipher.DecryptStr(text.toUtf8()));
}

QString Sha256Base64(const QString& text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64());
}
