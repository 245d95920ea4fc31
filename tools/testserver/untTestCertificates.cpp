/*
 * Makes a small certificate authority and a server certificate signed by it, and keeps both as PEM
 * files in a folder. EnsureTestCertificates() reuses what it finds while the pairs are current and
 * belong together, and otherwise makes the missing part anew, the authority before the server
 * since the second is checked against the first. OpenSSL objects are held by owning pointers, and
 * check() turns a failed call into an exception, so an early exit frees what was made. Keys and
 * certificates pass between the functions as PEM text.
 */
#include "untTestCertificates.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// The free function is part of the type, so the deleter holds no data and the pointers below stay
// as small as raw ones. unique_ptr does not call it for null.
template <auto Free> struct TOpenSslFree
{
    template <typename T> void operator()(T* object) const { Free(object); }
};

using TKey = std::unique_ptr<EVP_PKEY, TOpenSslFree<EVP_PKEY_free>>;
using TCertificate = std::unique_ptr<X509, TOpenSslFree<X509_free>>;
using TBio = std::unique_ptr<BIO, TOpenSslFree<BIO_free_all>>;
using TBigNumber = std::unique_ptr<BIGNUM, TOpenSslFree<BN_free>>;
using TExtension = std::unique_ptr<X509_EXTENSION, TOpenSslFree<X509_EXTENSION_free>>;
using TGeneralName = std::unique_ptr<GENERAL_NAME, TOpenSslFree<GENERAL_NAME_free>>;
using TGeneralNames = std::unique_ptr<GENERAL_NAMES, TOpenSslFree<GENERAL_NAMES_free>>;

// The authority outlasts about four server certificates in a row (3650 / 825 is 4.4), so a client
// that has taken in ca.pem can keep it when the server's pair is renewed.
constexpr int CaDays = 3650;
constexpr int ServerDays = 825;

[[noreturn]] void fail(const char* what)
{
    // Takes the oldest queued error, which is usually the cause, and clears the rest so that a
    // later failure does not report it. With an empty queue the message is just the given text.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string text = what;
    if (code != 0) {
        char reason[256] = {};
        ERR_error_string_n(code, reason, sizeof reason);
        text += std::string(": ") + reason;
    }
    throw ETestCertificateError(text);
}

void check(bool ok, const char* what)
{
    if (!ok)
        fail(what);
}

// Hands the pointer back, so a call can be checked and wrapped in its owner in one expression.
// Pointer results pick this overload, comparisons the one for bool.
template <typename T> T* check(T* object, const char* what)
{
    check(object != nullptr, what);
    return object;
}

TKey newKey()
{
    return TKey(check(EVP_EC_gen("P-256"), "EC key generation"));
}

void setRandomSerial(X509* certificate)
{
    TBigNumber number(check(BN_new(), "BN_new"));
    // At most 127 bits keep the number positive within 16 bytes, below the 20 that X.509 allows. A
    // random serial also keeps certificates apart that the same authority issues one after
    // another.
    check(BN_rand(number.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "serial number");
    check(BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate)), "serial number");
}

TCertificate newCertificate(const QString& commonName, EVP_PKEY* key, int days)
{
    // The result still lacks issuer, extensions and signature; the two callers add them in that
    // order.
    TCertificate certificate(check(X509_new(), "X509_new"));
    // The field counts from zero, so 2 stands for X.509 version 3, the one that allows extensions.
    check(X509_set_version(certificate.get(), 2) == 1, "certificate version");
    setRandomSerial(certificate.get());
    // An hour back, so a clock a little behind still accepts a new certificate.
    check(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600), "validity start");
    check(X509_gmtime_adj(X509_getm_notAfter(certificate.get()), days * 86400L), "validity end");
    const QByteArray name = commonName.toUtf8();
    check(X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(name.constData()), -1, -1,
                                     0) == 1,
          "subject name");
    check(X509_set_pubkey(certificate.get(), key) == 1, "public key");
    return certificate;
}

// The value texts are fixed here; nothing from outside is parsed as extension text.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Gives the texts something to refer to: "hash" is computed from the subject's public key, and
    // "keyid" is copied from the issuer certificate.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    TExtension extension(check(X509V3_EXT_conf_nid(nullptr, &context, nid, value), "certificate extension"));
    // X509_add_ext() stores a copy, so the local extension is still freed here.
    check(X509_add_ext(certificate, extension.get(), -1) == 1, "certificate extension");
}

TGeneralName hostEntry(const QString& host)
{
    TGeneralName entry(check(GENERAL_NAME_new(), "GENERAL_NAME_new"));
    const QByteArray text = host.toUtf8();
    if (!QHostAddress(host).isNull()) {
        ASN1_OCTET_STRING* address = check(a2i_IPADDRESS(text.constData()), "IP address entry");
        // The set0 call hands the address over to the entry, which frees it from now on.
        GENERAL_NAME_set0_value(entry.get(), GEN_IPADD, address);
        return entry;
    }
    // A DNS entry is an ASCII string type, so only characters from 0x21 to 0x7E pass. An empty
    // host ends up here too and is refused.
    const bool plain = !host.isEmpty() && std::all_of(host.cbegin(), host.cend(), [](QChar c) {
        return c.unicode() > 0x20 && c.unicode() < 0x7F;
    });
    check(plain, "host name must be printable ASCII");
    ASN1_IA5STRING* name = check(ASN1_IA5STRING_new(), "DNS entry");
    // Attached before it is filled, so if setting the text fails, the entry frees the string along
    // with itself.
    GENERAL_NAME_set0_value(entry.get(), GEN_DNS, name);
    check(ASN1_STRING_set(name, text.constData(), static_cast<int>(text.size())) == 1, "DNS entry");
    return entry;
}

void addSubjectAltNames(X509* certificate, const QStringList& hosts)
{
    TGeneralNames names(check(sk_GENERAL_NAME_new_null(), "subjectAltName"));
    for (const QString& host : hosts) {
        TGeneralName entry = hostEntry(host);
        // The list keeps the pointer itself. The entry is released only after a successful push;
        // released earlier it would leak on failure, and kept it would be freed twice.
        check(sk_GENERAL_NAME_push(names.get(), entry.get()) > 0, "subjectAltName");
        entry.release();
    }
    // The names are encoded into the certificate, so the list stays owned by this function.
    check(X509_add1_ext_i2d(certificate, NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) == 1,
          "subjectAltName");
}

void sign(X509* certificate, EVP_PKEY* issuerKey)
{
    // The signature covers the content as it is now, so this has to be the last change to a
    // certificate. The call returns the signature's length, hence the test for more than 0.
    check(X509_sign(certificate, issuerKey, EVP_sha256()) > 0, "certificate signature");
}

QByteArray bioText(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The pointer leads into the BIO's own buffer; the byte array copies it, so the text outlives
    // the BIO.
    return QByteArray(data, size);
}

TPemPair toPem(X509* certificate, EVP_PKEY* key)
{
    TBio certificateBio(check(BIO_new(BIO_s_mem()), "BIO_new"));
    check(PEM_write_bio_X509(certificateBio.get(), certificate) == 1, "certificate PEM");
    TBio keyBio(check(BIO_new(BIO_s_mem()), "BIO_new"));
    // No cipher is given, so the key is written as plain PEM text and parsePair() can read it back
    // without a password.
    check(PEM_write_bio_PrivateKey(keyBio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
    return {bioText(certificateBio.get()), bioText(keyBio.get())};
}

TBio memoryBio(const QByteArray& data)
{
    // The BIO reads straight from the given bytes without copying them, so the data has to outlive
    // it.
    return TBio(check(BIO_new_mem_buf(data.constData(), static_cast<int>(data.size())), "BIO_new_mem_buf"));
}

// A certificate and its key, or nulls when the texts are no matching, current pair.
struct TParsedPair
{
    TCertificate Certificate;
    TKey Key;
    bool IsUsable() const { return Certificate && Key; }
};

TParsedPair parsePair(const TPemPair& pem)
{
    TParsedPair pair;
    // readFile() gives an empty array for a file it cannot open, so a first run in a new folder
    // ends here.
    if (pem.Certificate.isEmpty() || pem.Key.isEmpty())
        return pair;
    TCertificate certificate(PEM_read_bio_X509(memoryBio(pem.Certificate).get(), nullptr, nullptr, nullptr));
    TKey key(PEM_read_bio_PrivateKey(memoryBio(pem.Key).get(), nullptr, nullptr, nullptr));
    // Failed reads leave errors in the queue. They are expected here and would otherwise show up
    // in the message of a later fail().
    ERR_clear_error();
    if (!certificate || !key || X509_check_private_key(certificate.get(), key.get()) != 1 ||
        X509_cmp_current_time(X509_get0_notAfter(certificate.get())) <= 0) {
        ERR_clear_error();
        return pair;
    }
    pair.Certificate = std::move(certificate);
    pair.Key = std::move(key);
    return pair;
}

TParsedPair parseAuthority(const TPemPair& authority)
{
    TParsedPair pair = parsePair(authority);
    // Unlike the check in EnsureTestCertificates(), which makes a new pair, an unusable authority
    // is an error here, since there is nothing to sign with.
    check(pair.IsUsable(), "the CA certificate and key do not form a current pair");
    return pair;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A stale file is replaced, never written through (it could be a link).
void writeFile(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions)
{
    QFile::remove(path);
    QFile file(path);
    // NewOnly fails if something has appeared at the path since the removal. The permissions are
    // given on opening, so the file has them from its creation. flush() brings write errors out
    // while they can still be reported.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions) ||
        file.write(data) != data.size() || !file.flush())
        throw ETestCertificateError("cannot write " + path.toStdString() + ": " +
                                    file.errorString().toStdString());
}

void writePair(const TPemPair& pair, const QString& certificatePath, const QString& keyPath)
{
    // If the run stops between the two files, the new key has no matching certificate; parsePair()
    // rejects that, and the next run makes the pair again.
    writeFile(keyPath, pair.Key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeFile(certificatePath, pair.Certificate,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                  QFileDevice::ReadOther);
}

bool isIssuedBy(const TPemPair& server, const TPemPair& authority)
{
    const TParsedPair serverPair = parsePair(server);
    const TParsedPair authorityPair = parsePair(authority);
    const bool issued = serverPair.IsUsable() && authorityPair.IsUsable() &&
                        X509_verify(serverPair.Certificate.get(), authorityPair.Key.get()) == 1;
    ERR_clear_error();
    return issued;
}

} // namespace

TPemPair MakeCertificateAuthority(const QString& commonName)
{
    TKey key = newKey();
    TCertificate certificate = newCertificate(commonName, key.get(), CaDays);
    X509* raw = certificate.get();
    // Issuer and subject are the same name, and the key that signs below is the certificate's own:
    // this makes it self-signed.
    check(X509_set_issuer_name(raw, X509_get_subject_name(raw)) == 1, "issuer name");
    addExtension(raw, raw, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(raw, raw, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Needed for the server certificates, whose "keyid" extension copies this identifier from the
    // authority.
    addExtension(raw, raw, NID_subject_key_identifier, "hash");
    sign(raw, key.get());
    return toPem(raw, key.get());
}

TPemPair MakeServerCertificate(const TPemPair& authority, const QStringList& hosts)
{
    // Also guards hosts.first() below, which needs a list with at least one element.
    check(!hosts.isEmpty(), "a server certificate needs a host");
    const TParsedPair issuer = parseAuthority(authority);
    TKey key = newKey();
    TCertificate certificate = newCertificate(hosts.first(), key.get(), ServerDays);
    X509* raw = certificate.get();
    // Has to equal the authority's subject, because clients find the issuer of a certificate by
    // this name.
    check(X509_set_issuer_name(raw, X509_get_subject_name(issuer.Certificate.get())) == 1, "issuer name");
    addExtension(raw, issuer.Certificate.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(raw, issuer.Certificate.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(raw, issuer.Certificate.get(), NID_ext_key_usage, "serverAuth");
    addExtension(raw, issuer.Certificate.get(), NID_subject_key_identifier, "hash");
    addExtension(raw, issuer.Certificate.get(), NID_authority_key_identifier, "keyid");
    // Every host goes in here, the first one included although it is the common name too, since
    // clients match hosts against these entries.
    addSubjectAltNames(raw, hosts);
    sign(raw, issuer.Key.get());
    return toPem(raw, key.get());
}

TPemPair MakeUntrustedServerCertificate(const QStringList& hosts)
{
    // The authority is made for this one call and its certificate is not handed out, so the result
    // is well formed but does not lead to a root that a client knows.
    return MakeServerCertificate(MakeCertificateAuthority(QStringLiteral("Qirra Untrusted Test CA")), hosts);
}

QStringList LoopbackHosts()
{
    return {QStringLiteral("127.0.0.1"), QStringLiteral("::1"), QStringLiteral("localhost")};
}

TTestCertificateFiles EnsureTestCertificates(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw ETestCertificateError("cannot create the folder " + folder.toStdString());
    const QDir dir(folder);
    const TTestCertificateFiles files{dir.absoluteFilePath(QStringLiteral("ca.pem")),
                                      dir.absoluteFilePath(QStringLiteral("ca-key.pem")),
                                      dir.absoluteFilePath(QStringLiteral("server.pem")),
                                      dir.absoluteFilePath(QStringLiteral("server-key.pem"))};
    TPemPair authority{readFile(files.CaCertificate), readFile(files.CaKey)};
    // A new authority invalidates an existing server pair as well: isIssuedBy() below then fails
    // on the signature, and that pair is replaced in the same call.
    if (!parsePair(authority).IsUsable()) {
        authority = MakeCertificateAuthority(QStringLiteral("Qirra Test CA"));
        writePair(authority, files.CaCertificate, files.CaKey);
    }
    const TPemPair server{readFile(files.ServerCertificate), readFile(files.ServerKey)};
    if (!isIssuedBy(server, authority))
        writePair(MakeServerCertificate(authority, LoopbackHosts()), files.ServerCertificate,
                  files.ServerKey);
    return files;
}
