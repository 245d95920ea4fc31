#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

class ETestCertificateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A certificate and its private key (EC P-256), both as PEM text.
struct TPemPair
{
    QByteArray Certificate;
    QByteArray Key;
};

// The four files of a certificate folder.
struct TTestCertificateFiles
{
    QString CaCertificate; // ca.pem
    QString CaKey;         // ca-key.pem
    QString ServerCertificate;
    QString ServerKey;
};

// A self-signed CA (CA:TRUE) valid for ten years.
TPemPair MakeCertificateAuthority(const QString& commonName);

// A server certificate signed by the CA; each host becomes a subjectAltName
// entry: an IP entry when it is an address, a DNS entry otherwise.
TPemPair MakeServerCertificate(const TPemPair& authority, const QStringList& hosts);

// A server certificate for the hosts signed by a fresh CA that nobody trusts.
TPemPair MakeUntrustedServerCertificate(const QStringList& hosts);

// The hosts of the server certificate in a certificate folder.
QStringList LoopbackHosts();

// ca.pem, ca-key.pem, server.pem and server-key.pem in the folder, made when
// missing and reused when present, so a restart keeps the same CA. Keys are
// written with mode 0600. Throws ETestCertificateError.
TTestCertificateFiles EnsureTestCertificates(const QString& folder);
