// Installing a 200 MB package of 5,000 files: the signature check and the
// unpacking into the program folder, beside the same work done plainly: the
// detached signature checked by libsodium over the mapped file, then
// "bsdtar -xf" of the archive.
#include "BenchMain.h"
#include "UpdaterTestKit.h"
#include "untPackageSignature.h"
#include "untPackageUnpacker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>

namespace {

// Each file holds 40 KiB of random bytes and 16 KiB of text, so 5,000 files unpack to about 287
// MB. The random part alone is 204.8 MB and barely shrinks, which is why the archive comes to
// roughly 200 MB.
constexpr int Files = 5000;
constexpr qsizetype RandomBytes = 40 * 1024; // like compiled code: barely compresses
constexpr qsizetype TextBytes = 16 * 1024;

struct TPackage
{
    QTemporaryDir Folder;
    QString Path;
    QByteArray Signature;
    QString PublicKey;
    qint64 Bytes = 0;
};

// Builds the package on the first call and returns the same object afterwards; a filled Path marks
// it as built. The caller fetches it before its timed loop, so neither building nor signing enters
// the figures.
const TPackage& Package()
{
    static TPackage package;
    if (!package.Path.isEmpty())
        return package;
    // A fixed seed gives the same file contents on every run, which keeps results comparable.
    QRandomGenerator random(151);
    // The phrase is 26 characters long: 16,384 / 26 + 1 gives 631 repeats or 16,406 bytes, then
    // cut to 16,384.
    const QByteArray text =
        QByteArray("stock coin chat room note ").repeated(TextBytes / 26 + 1).left(TextBytes);
    QList<TTestEntry> entries;
    for (int i = 0; i < Files; ++i) {
        QByteArray content(RandomBytes, Qt::Uninitialized);
        // The count is in 32-bit words, so 40,960 bytes take 10,240 of them.
        random.fillRange(reinterpret_cast<quint32*>(content.data()), RandomBytes / 4);
        entries.append({QStringLiteral("plugin/%1/file%2.so").arg(i % 50).arg(i), content + text});
    }
    package.Path = package.Folder.filePath(QStringLiteral("patch.zip"));
    const TTestSigner signer;
    WriteTestPackage(package.Path, entries);
    package.Signature = signer.Sign(ReadWholeFile(package.Path));
    package.PublicKey = signer.PublicKeyHex();
    package.Bytes = QFileInfo(package.Path).size();
    return package;
}

// The baseline's check: the whole file's bytes against the signature, straight
// through libsodium.
bool PlainVerify(const TPackage& package)
{
    QFile file(package.Path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const uchar* bytes = file.map(0, file.size());
    const QByteArray key = QByteArray::fromHex(package.PublicKey.toLatin1());
    // A failed mapping stops here as unverified. sodium_init returns 1 when the library is already
    // initialised, so only a negative result is a failure.
    const bool verified =
        bytes && sodium_init() >= 0 &&
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(package.Signature.constData()),
                                    bytes, static_cast<unsigned long long>(file.size()),
                                    reinterpret_cast<const unsigned char*>(key.constData())) == 0;
    if (bytes)
        file.unmap(const_cast<uchar*>(bytes));
    return verified;
}

double Seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_InstallPackageBesideBsdtar(benchmark::State& state)
{
    const TPackage& package = Package();
    const QString bsdtar = QStandardPaths::findExecutable(QStringLiteral("bsdtar"));
    if (bsdtar.isEmpty()) {
        state.SkipWithError("bsdtar is not installed (libarchive-tools)");
        return;
    }
    double oursSeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : state) {
        {
            // Each side gets an empty folder of its own, made before its timer starts and removed
            // after the time is read, so neither step counts in the seconds summed here.
            QTemporaryDir target;
            QElapsedTimer timer;
            timer.start();
            // The archive is unpacked only after its signature has been accepted, the same order
            // as on the updater's side below.
            if (!PlainVerify(package) ||
                QProcess::execute(
                    bsdtar, {QStringLiteral("-xf"), package.Path, QStringLiteral("-C"), target.path()}) != 0)
                state.SkipWithError("the baseline failed");
            baselineSeconds += Seconds(timer);
        }
        {
            QTemporaryDir target;
            QElapsedTimer timer;
            timer.start();
            QString reason;
            if (!VerifyPackageFile(package.Path, package.Signature, package.PublicKey, &reason) ||
                !UnpackPackage(package.Path, target.path(), nullptr, &reason))
                state.SkipWithError(reason.toUtf8().constData());
            oursSeconds += Seconds(timer);
        }
    }
    // The summed seconds cover every iteration, so the size is multiplied by their number: three
    // rounds of 200 MB in 4 seconds give 150 MB/s.
    const double megabytes = double(package.Bytes) * double(state.iterations()) / 1e6;
    state.counters["package_MB"] = double(package.Bytes) / 1e6;
    state.counters["updater_MB_per_s"] = megabytes / oursSeconds;
    state.counters["verify_then_bsdtar_MB_per_s"] = megabytes / baselineSeconds;
    // Target: at least 0.8.
    state.counters["ratio"] = baselineSeconds / oursSeconds;
}

} // namespace

// Wall time is needed because bsdtar works in a child process, whose processor time is not counted
// in this one.
BENCHMARK(BM_InstallPackageBesideBsdtar)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
