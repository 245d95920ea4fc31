// Installing a 200 MB package of 5,000 files: the signature check and the
// unpacking into the program folder, beside "bsdtar -xf" of the same archive.
#include "BenchMain.h"
#include "UpdaterTestKit.h"
#include "untPackageSignature.h"
#include "untPackageUnpacker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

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

const TPackage& Package()
{
    static TPackage package;
    if (!package.Path.isEmpty())
        return package;
    QRandomGenerator random(151);
    const QByteArray text =
        QByteArray("stock coin chat room note ").repeated(TextBytes / 26 + 1).left(TextBytes);
    QList<TTestEntry> entries;
    for (int i = 0; i < Files; ++i) {
        QByteArray content(RandomBytes, Qt::Uninitialized);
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
    double bsdtarSeconds = 0;
    for (auto _ : state) {
        {
            QTemporaryDir target;
            QElapsedTimer timer;
            timer.start();
            QProcess::execute(bsdtar,
                              {QStringLiteral("-xf"), package.Path, QStringLiteral("-C"), target.path()});
            bsdtarSeconds += Seconds(timer);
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
    const double megabytes = double(package.Bytes) * double(state.iterations()) / 1e6;
    state.counters["package_MB"] = double(package.Bytes) / 1e6;
    state.counters["updater_MB_per_s"] = megabytes / oursSeconds;
    state.counters["bsdtar_MB_per_s"] = megabytes / bsdtarSeconds;
    // Target: at least 0.8.
    state.counters["ratio"] = bsdtarSeconds / oursSeconds;
}

} // namespace

BENCHMARK(BM_InstallPackageBesideBsdtar)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
