/*
 * Makes the packages, signatures and scripts that the updater tests feed in. Packages are written
 * through libarchive and signed with libsodium, the signature going into a separate .sig file. The
 * whole-file helpers sit below both: WriteStreamedZip reads a finished archive back and cuts it,
 * and SignFile signs the bytes as they lie on disk, so a package must be complete before it is
 * signed.
 */
#include "UpdaterTestKit.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <sys/sysmacros.h>

#include <memory>

namespace {

bool writePackage(const QString& path, const QList<TTestEntry>& entries, bool sizesRecorded)
{
    // The deleter frees the writer on the early returns too.
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    // An ending other than .7z gives a zip, whatever it is.
    const int format = path.endsWith(QStringLiteral(".7z")) ? archive_write_set_format_7zip(writer.get())
                                                            : archive_write_set_format_zip(writer.get());
    if (format != ARCHIVE_OK ||
        archive_write_open_filename(writer.get(), QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return false;
    for (const TTestEntry& item : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            archive_entry_free);
        archive_entry_set_pathname_utf8(entry.get(), item.Name.toUtf8().constData());
        archive_entry_set_perm(entry.get(), item.Executable ? 0755 : 0644);
        switch (item.Kind) {
        case TTestEntry::File:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // Left unset, the size is still unknown when the entry's header is written, as with a
            // writer that streams its data.
            if (sizesRecorded)
                archive_entry_set_size(entry.get(), item.Content.size());
            break;
        case TTestEntry::Folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            break;
        case TTestEntry::SymLink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), item.Content.constData());
            break;
        case TTestEntry::Device:
            archive_entry_set_filetype(entry.get(), AE_IFCHR);
            archive_entry_set_rdev(entry.get(), makedev(1, 3));
            break;
        }
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
            return false;
        // Only files carry data; a link's Content already went into the header as its target. A
        // negative error result and a short write both differ from the size, while an empty file
        // passes with 0.
        if (item.Kind == TTestEntry::File &&
            archive_write_data(writer.get(), item.Content.constData(), size_t(item.Content.size())) !=
                item.Content.size())
            return false;
    }
    // Closing writes the archive's closing tables, so its result decides whether the package is
    // whole.
    return archive_write_close(writer.get()) == ARCHIVE_OK;
}

} // namespace

bool WriteTestPackage(const QString& path, const QList<TTestEntry>& entries)
{
    return writePackage(path, entries, true);
}

bool WriteStreamedZip(const QString& path, const QList<TTestEntry>& entries)
{
    if (!writePackage(path, entries, false))
        return false;
    const QByteArray bytes = ReadWholeFile(path);
    // The search runs from the end because an entry's data could hold the same four bytes. Not
    // found gives -1 and is reported as a failure.
    const qsizetype endRecord = bytes.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    return endRecord > 0 && WriteWholeFile(path, bytes.left(endRecord));
}

TTestSigner::TTestSigner()
    : PublicKey(crypto_sign_PUBLICKEYBYTES, '\0'), SecretKey(crypto_sign_SECRETKEYBYTES, '\0')
{
    // A repeated call gives 1, which is normal as many signers are made in one process; only a
    // negative result is a failure.
    if (sodium_init() < 0)
        abort();
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(PublicKey.data()),
                        reinterpret_cast<unsigned char*>(SecretKey.data()));
}

QString TTestSigner::PublicKeyHex() const
{
    return QString::fromLatin1(PublicKey.toHex());
}

QByteArray TTestSigner::Sign(const QByteArray& bytes) const
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The length is not asked for, since a detached signature always fills crypto_sign_BYTES.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()),
                         reinterpret_cast<const unsigned char*>(SecretKey.constData()));
    return signature;
}

bool TTestSigner::SignFile(const QString& path) const
{
    return WriteWholeFile(path + QStringLiteral(".sig"), Sign(ReadWholeFile(path)));
}

QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    // A missing file reads as empty, so tests can poll for a record that is not written yet.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, bool executable)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    // Closed before it is made executable, as Linux refuses to start a program that is still open
    // for writing.
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFile::ExeOwner);
}

QByteArray RecordingScript(const QString& recordPath)
{
    // The arguments are joined by blanks: /S and /D=x give the line "/S /D=x". The path stands in
    // single quotes and so must not contain one.
    return "#!/bin/sh\necho \"$*\" >> '" + recordPath.toUtf8() + "'\n";
}
