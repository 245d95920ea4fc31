#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

// Base of the string ciphers: holds the prepared key and the Base64 switch.
class TVqCipherBase
{
public:
    TVqCipherBase() = default;
    TVqCipherBase(const TVqCipherBase&) = delete;
    TVqCipherBase& operator=(const TVqCipherBase&) = delete;
    virtual ~TVqCipherBase() = default;

    // Keeps the first 16 bytes of the key, padded with zero bytes when shorter.
    virtual void SetKey(const QByteArray& key);
    // Both return the result's length, or -1 (with an empty result) when the
    // input is empty or the cipher fails.
    virtual int Encrypt(QByteArrayView inData, bool useBase64, QByteArray& result) = 0;
    virtual int Decrypt(QByteArrayView inData, bool useBase64, QByteArray& result) = 0;

    const QByteArray& KeyData() const { return FKeyData; }
    bool UseBase64() const { return FUseBase64; }
    void SetUseBase64(bool value) { FUseBase64 = value; }

    static constexpr int KeySize = 16;

private:
    QByteArray FKeyData;
    bool FUseBase64 = true;
};

struct evp_cipher_ctx_st;

// AES-128 in ECB mode with PKCS#7 padding; output and input in Base64 by default.
class TVqCipherAES : public TVqCipherBase
{
public:
    explicit TVqCipherAES(const QByteArray& key);
    ~TVqCipherAES() override;

    int Encrypt(QByteArrayView inData, bool useBase64, QByteArray& result) override;
    int Decrypt(QByteArrayView inData, bool useBase64, QByteArray& result) override;

    QByteArray EncryptStr(const QByteArray& text);
    QByteArray DecryptStr(const QByteArray& text);

private:
    struct TContextDeleter
    {
        void operator()(evp_cipher_ctx_st* context) const;
    };

    bool RunBlocks(const QByteArray& input, bool encrypt, QByteArray& output);

    std::unique_ptr<evp_cipher_ctx_st, TContextDeleter> AES;
};

// Key and text as UTF-8 bytes; empty text gives empty text.
QString EncryptText(const QString& key, const QString& text);
QString DecryptText(const QString& key, const QString& text);

// Base64 of the SHA-256 digest of the text's UTF-8 bytes (44 characters).
QString Sha256Base64(const QString& text);
