#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What tests put into a package.
struct TTestEntry
{
    enum TKind
    {
        File,
        Folder,
        SymLink,
        Device
    };
    QString Name;
    QByteArray Content; // a file's bytes, or a link's target
    TKind Kind = File;
    bool Executable = false;
};

// Writes a .zip or .7z (by the path's ending) holding the entries.
bool WriteTestPackage(const QString& path, const QList<TTestEntry>& entries);
// A .zip as a writer that cannot seek back leaves it, without its end record:
// a reader takes it as a stream and learns no entry's size before its data.
bool WriteStreamedZip(const QString& path, const QList<TTestEntry>& entries);

// A key pair of the tests' own, as the release key would sign.
struct TTestSigner
{
    TTestSigner();
    QString PublicKeyHex() const;
    QByteArray Sign(const QByteArray& bytes) const;
    // Writes path + ".sig" for the package file.
    bool SignFile(const QString& path) const;

    QByteArray PublicKey;
    QByteArray SecretKey;
};

QByteArray ReadWholeFile(const QString& path);
bool WriteWholeFile(const QString& path, const QByteArray& bytes, bool executable = false);
// A shell script that appends its arguments, one line per call, to the record file.
QByteArray RecordingScript(const QString& recordPath);
