/*
 * Unpacks a package with libarchive in two phases. extract checks each entry's name and kind,
 * writes it to a temporary folder and records it in TStaged; moveIntoPlace then checks every
 * target and renames the files over. Failures go through refuse, which throws, and UnpackPackage
 * turns the exception into false and a reason. The staging folder lies inside the target folder
 * because rename cannot cross file systems, and QTemporaryDir removes it with whatever is left in
 * it.
 */
#include "untPackageUnpacker.h"

#include "untConfinedPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

namespace {

using TArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;

struct TUnpackFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void refuse(const QString& text)
{
    throw TUnpackFailure(text.toStdString());
}

QString entryName(archive_entry* entry)
{
    // The UTF-8 form is null when the stored name cannot be converted; the raw bytes are then
    // decoded as a local file name.
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const QString name = utf8 ? QString::fromUtf8(utf8) : QFile::decodeName(archive_entry_pathname(entry));
    // ".." is matched as a whole path part: "a..b" passes, while "a/../b" is refused although
    // cleaning would turn it into "b".
    if (name.isEmpty() || name.startsWith(u'/') || name.split(u'/').contains(QStringLiteral("..")))
        refuse(QStringLiteral("entry name refused: \"%1\"").arg(name));
    const QString clean = QDir::cleanPath(name);
    // An entry such as "./" cleans to ".", which names the folder itself and not something in it.
    if (clean == u".")
        refuse(QStringLiteral("entry name refused: \"%1\"").arg(name));
    return clean;
}

void checkKind(archive_entry* entry, const QString& name)
{
    const mode_t type = archive_entry_filetype(entry);
    // A hard link names its target in a field of its own and can carry the type of a regular file,
    // so the type alone would not show it.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) || type == AE_IFLNK)
        refuse(QStringLiteral("link entry refused: \"%1\"").arg(name));
    if (type != AE_IFREG && type != AE_IFDIR)
        refuse(QStringLiteral("device or special entry refused: \"%1\"").arg(name));
}

void writeEntryData(archive* reader, archive_entry* entry, const QString& path,
                    const std::function<void(int)>& onProgress)
{
    // Of the archive's permission bits only one fact is kept, whether anyone may execute the file.
    // Setuid bits and write access for others never come from the package.
    const mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        refuse(QStringLiteral("cannot write \"%1\"").arg(path));
    // A streamed .zip may name an entry's size only after its data: then the
    // data read up to the entry's end is the file.
    const bool sizeRecorded = archive_entry_size_is_set(entry);
    la_int64_t size = sizeRecorded ? archive_entry_size(entry) : 0;
    int shown = -1;
    const void* block = nullptr;
    size_t length = 0;
    la_int64_t offset = 0;
    int result = ARCHIVE_OK;
    while ((result = archive_read_data_block(reader, &block, &length, &offset)) == ARCHIVE_OK) {
        const la_int64_t end = offset + la_int64_t(length);
        // pwrite may take fewer bytes than asked, so the loop goes on after those written. The
        // position comes from the block's own offset, which leaves the gaps of a sparse entry as
        // holes.
        for (size_t written = 0; written < length;) {
            const ssize_t count = ::pwrite(fd, static_cast<const char*>(block) + written, length - written,
                                           offset + static_cast<la_int64_t>(written));
            if (count <= 0) {
                ::close(fd);
                refuse(QStringLiteral("cannot write \"%1\"").arg(path));
            }
            written += static_cast<size_t>(count);
        }
        // Without a recorded size the furthest block end becomes the file's length, and there is
        // nothing to work out a percent from until the final 100.
        if (!sizeRecorded) {
            size = qMax(size, end);
        } else if (size > 0 && onProgress) {
            // Adding 0.5 rounds to the nearest percent: 333 of 1000 bytes give 33, 335 give 34.
            // Only a changed value is passed on, so many small blocks do not flood the caller.
            const int percent = int(end * 100.0 / double(size) + 0.5);
            if (percent != shown)
                onProgress(shown = percent);
        }
    }
    // Sparse tails are holes the writes above never reached.
    const bool complete = result == ARCHIVE_EOF && ::ftruncate(fd, size) == 0;
    // close stands first in the condition so that the descriptor is released whatever happened
    // before; a failing close counts as a failed write.
    if (::close(fd) != 0 || !complete)
        refuse(QStringLiteral("cannot unpack \"%1\": %2")
                   .arg(path, QString::fromUtf8(archive_error_string(reader))));
    // Empty files and entries without a recorded size have reported nothing so far and still end
    // at 100.
    if (onProgress && shown != 100)
        onProgress(100);
}

struct TStaged
{
    // Both lists hold cleaned names relative to the root, in archive order; Files has each name
    // once.
    QStringList Folders;
    QStringList Files;
};

TStaged extract(const QString& packagePath, const QString& staging,
                const std::function<void(int)>& onProgress)
{
    TArchive reader(archive_read_new(), archive_read_free);
    // Only these two formats are enabled, so a file of another format is refused whatever its name
    // ends in.
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_7zip(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(packagePath).constData(), 1 << 20) !=
        ARCHIVE_OK)
        refuse(QStringLiteral("not a package: ") + QString::fromUtf8(archive_error_string(reader.get())));
    TStaged staged;
    QSet<QString> seen;
    // Folders already created, so that many files in one folder cost a single mkpath.
    QSet<QString> made;
    archive_entry* entry = nullptr;
    int result = ARCHIVE_OK;
    while ((result = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const QString name = entryName(entry);
        checkKind(entry, name);
        const QString path = staging + u'/' + name;
        const bool isFolder = archive_entry_filetype(entry) == AE_IFDIR;
        const QString parent = isFolder ? path : QFileInfo(path).path();
        if (!made.contains(parent)) {
            if (!QDir().mkpath(parent))
                refuse(QStringLiteral("cannot create the folder of \"%1\"").arg(name));
            made.insert(parent);
        }
        if (isFolder) {
            staged.Folders.append(name);
            continue;
        }
        writeEntryData(reader.get(), entry, path, onProgress);
        // A name repeated in the archive is written again; its last copy wins.
        if (!seen.contains(name)) {
            seen.insert(name);
            staged.Files.append(name);
        }
    }
    // Anything but the regular end of the archive, a mere warning included, fails the package
    // here, before moveIntoPlace has touched a file.
    if (result != ARCHIVE_EOF)
        refuse(QStringLiteral("broken package: ") + QString::fromUtf8(archive_error_string(reader.get())));
    return staged;
}

QString placeOf(TConfinedFolder& places, const QString& name)
{
    const std::optional<QString> target = places.Place(name);
    if (!target)
        refuse(QStringLiteral("\"%1\" would land outside the folder").arg(name));
    return *target;
}

void moveIntoPlace(const TStaged& staged, const QString& staging, const QString& folder)
{
    // Every place is checked before the first file moves, so nothing below the
    // folder changes while the checks are made.
    TConfinedFolder places(folder);
    // Entry i of targets belongs to entry i of staged.Files; the move loop below relies on the two
    // keeping the same order and length.
    QStringList targets;
    for (const QString& name : staged.Files) {
        targets.append(placeOf(places, name));
        // rename cannot put a file over a folder, so this case is caught while nothing has moved
        // yet.
        if (QFileInfo(targets.last()).isDir())
            refuse(QStringLiteral("\"%1\" is a folder in the way").arg(name));
    }
    QStringList folders;
    // Folders listed in the archive are handled on their own, because an empty one has no file
    // whose parent would bring it along.
    for (const QString& name : staged.Folders)
        folders.append(placeOf(places, name));
    QSet<QString> made;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (!QDir().mkpath(folders.at(i)))
            refuse(QStringLiteral("cannot create the folder \"%1\"").arg(staged.Folders.at(i)));
    }
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QString parent = QFileInfo(targets.at(i)).path();
        if (!made.contains(parent) && !QDir().mkpath(parent))
            refuse(QStringLiteral("cannot create the folder of \"%1\"").arg(staged.Files.at(i)));
        made.insert(parent);
        // rename swaps the directory entry in one step and leaves the old file's contents alone,
        // so a program still running from the old file is not disturbed.
        if (::rename(QFile::encodeName(staging + u'/' + staged.Files.at(i)).constData(),
                     QFile::encodeName(targets.at(i)).constData()) != 0)
            refuse(QStringLiteral("cannot put \"%1\" in place").arg(staged.Files.at(i)));
    }
}

} // namespace

bool UnpackPackage(const QString& packagePath, const QString& folder,
                   const std::function<void(int)>& onProgress, QString* reason)
{
    QTemporaryDir staging(QDir(folder).filePath(QStringLiteral(".unpack-XXXXXX")));
    try {
        if (!staging.isValid())
            refuse(QStringLiteral("no staging folder: ") + staging.errorString());
        // extract's result is an argument of moveIntoPlace, so the whole archive is out before the
        // first move; an exception in extract skips the moves altogether.
        moveIntoPlace(extract(packagePath, staging.path(), onProgress), staging.path(), folder);
        return true;
    } catch (const std::exception& error) {
        if (reason)
            *reason = QString::fromStdString(error.what());
        return false;
    }
}
