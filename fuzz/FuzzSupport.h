#pragma once

// Set-up shared by the fuzz targets.
#include "untVqLogger.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace fuzz {

inline QByteArrayView Bytes(const uint8_t* data, size_t size)
{
    return QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline QString Text(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

// Targets with two inputs take them from one: before and after the first NUL.
inline std::pair<QByteArrayView, QByteArrayView> SplitAtNul(QByteArrayView bytes)
{
    const qsizetype at = bytes.indexOf('\0');
    if (at < 0)
        return {bytes, {}};
    return {bytes.first(at), bytes.sliced(at + 1)};
}

// A private data root and configuration folder, so the units that write files
// write there; windows off screen; no log: every malformed input is logged, and
// on disk that would dominate the run. Call first, from LLVMFuzzerInitialize.
inline const QString& Prepare()
{
    // In memory where the system has such a folder: the INI writer syncs every file
    // it saves, and on disk that alone would cut the runs to a few dozen a second.
    static const QString base =
        QFileInfo(QStringLiteral("/dev/shm")).isDir() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir scratch(base + QStringLiteral("/qirra-fuzz-XXXXXX"));
    static const QString folder = [] {
        QDir().mkpath(scratch.path() + QStringLiteral("/data"));
        qputenv("QIRRA_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/config")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.path()));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        Logger().SetLogLevel(0);
        return scratch.path();
    }();
    return folder;
}

inline void WriteFile(const QString& path, QByteArrayView bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), bytes.size()) != bytes.size())
        std::abort();
}

// One application object for the whole run; never destroyed, so nothing of Qt
// is torn down while the fuzzer is still exiting.
template <typename TApplication> void MakeApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static TApplication* application = new TApplication(argc, argv);
    (void)application;
}

} // namespace fuzz
