// qirra-testplugin-sign PROGRAM FOLDER: puts the test plug-in files the test
// server offers into FOLDER: the program and its signature under the test key,
// a tampered copy (one byte more) with the same signature, and the public key
// (64 hexadecimal digits) in "test-key.pub".
#include "untTestPlugin.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <sodium.h>

namespace {

// Returns true only when the whole content was accepted and, for an executable, the mode was set;
// main() joins these results into its exit code.
bool writeFile(const QString& path, const QByteArray& content, bool executable)
{
    QFile file(path);
    // Truncate drops the tail of an older, longer file, and a short write counts as a failure just
    // like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    file.close();
    return !executable || file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

int main(int argc, char** argv)
{
    QTextStream errors(stderr);
    // sodium_init() is negative only on failure and 1 when the library is already set up, hence
    // the test for less than 0. It has to come before the other sodium calls.
    if (argc != 3 || sodium_init() < 0) {
        errors << "usage: qirra-testplugin-sign PROGRAM FOLDER\n";
        return 2;
    }
    QFile programFile(QString::fromLocal8Bit(argv[1]));
    if (!programFile.open(QIODevice::ReadOnly)) {
        errors << "cannot read " << argv[1] << "\n";
        return 1;
    }
    const QByteArray program = programFile.readAll();
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    // The pair depends on the seed alone, so each run gives the same keys. The call reads 32
    // bytes, which leaves out the terminating zero of the 33 in KeySeed.
    crypto_sign_seed_keypair(publicKey, secretKey,
                             reinterpret_cast<const unsigned char*>(TestPlugin::KeySeed));
    // A detached signature has a fixed length, so the buffer is sized beforehand and the length
    // output below is left null.
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(program.constData()),
                         static_cast<unsigned long long>(program.size()), secretKey);
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    if (!folder.mkpath(QStringLiteral("."))) {
        errors << "cannot make " << argv[2] << "\n";
        return 1;
    }
    const QString name = QLatin1String(TestPlugin::ProgramName);
    const QString tampered = name + QStringLiteral("-tampered");
    // The chain stops at the first write that fails; files written before it stay in the folder.
    const bool written =
        writeFile(folder.filePath(name), program, true) &&
        writeFile(folder.filePath(name + QStringLiteral(".sig")), signature, false) &&
        writeFile(folder.filePath(tampered), program + '\0', true) &&
        writeFile(folder.filePath(tampered + QStringLiteral(".sig")), signature, false) &&
        writeFile(folder.filePath(QStringLiteral("test-key.pub")),
                  QByteArray(reinterpret_cast<const char*>(publicKey), crypto_sign_PUBLICKEYBYTES).toHex(),
                  false);
    // Placed before the return, so the secret key is wiped whether or not the files were written.
    sodium_memzero(secretKey, sizeof secretKey);
    return written ? 0 : 1;
}
