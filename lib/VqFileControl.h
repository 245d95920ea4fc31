#pragma once

#include <QList>
#include <QObject>
#include <QString>

class TVqHTTP;

struct TVqFileItem
{
    QString OriginalFileName;
    QString FileName1;
    QString FileName2;
    QString Dir;
    qint64 FileSize = 0;
};

// A list of files the owner keeps with its component; downloads do not read it.
class TVqFileItems
{
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const TVqFileItem& Items(int index) const { return FItems.at(index); }
    qint32 Index() const { return FIndex; }
    void SetIndex(qint32 value) { FIndex = value; }
    qint64 TotalFileSize() const { return FTotalFileSize; }

    void Add(const QString& originalFileName, const QString& fileName1, const QString& fileName2,
             const QString& dir, qint64 fileSize);
    // False when index is out of range.
    bool Delete(int index);
    void Clear();

private:
    QList<TVqFileItem> FItems;
    qint32 FIndex = -1;
    qint64 FTotalFileSize = 0;
};

// Downloads one file from an HTTP address to a local path and reports the
// outcome by OnEvent on the owner's thread. The file appears under its name
// only when complete.
class TVqFileControl : public QObject
{
    Q_OBJECT

public:
    enum TEventCode : qint32
    {
        ecCompleted = 1,
        ecFailed = 2,
        ecNotFound = 3,
    };

    explicit TVqFileControl(QObject* parent = nullptr);
    ~TVqFileControl() override;

    // Address of the file; it must begin with "http".
    const QString& FileName1() const { return FFileName1; }
    void SetFileName1(const QString& value) { FFileName1 = value; }
    // Full local path the file is written to.
    const QString& OriginalFileName() const { return FOriginalFileName; }
    void SetOriginalFileName(const QString& value) { FOriginalFileName = value; }
    const QString& FileName2() const { return FFileName2; }
    void SetFileName2(const QString& value) { FFileName2 = value; }
    const QString& Dir() const { return FDir; }
    void SetDir(const QString& value) { FDir = value; }
    // Greater than 0: an answer of this many bytes or more fails (ecFailed) and
    // leaves no file; 0 (at start) takes any length.
    qint32 MaxSize() const { return FMaxSize; }
    void SetMaxSize(qint32 value) { FMaxSize = value; }
    // True (at start): the file is synced to disk before it takes its name; a
    // cache that fetches a lost file again turns it off.
    bool SyncFile() const { return FSyncFile; }
    void SetSyncFile(bool value) { FSyncFile = value; }

    bool Active() const { return FActive; }
    bool Success() const { return FSuccess; }
    TVqFileItems& Items() { return FItems; }
    const TVqFileItems& Items() const { return FItems; }

    // Starts the download; a running one is stopped first without an event.
    void Download();
    // Cancels at once; no event of the cancelled download follows.
    void Stop();

    static QString EventText(qint32 eventCode);

Q_SIGNALS:
    void OnEvent(qint32 eventCode, const QString& eventString);
    void OnProgress(qint64 transSize, qint64 fileSize);

private:
    void httpEnded(bool success);
    void report(qint32 eventCode);

    QString FFileName1;
    QString FOriginalFileName;
    QString FFileName2;
    QString FDir;
    qint32 FMaxSize = 0;
    bool FSyncFile = true;
    bool FActive = false;
    bool FSuccess = false;
    TVqFileItems FItems;
    TVqHTTP* FHttp;
    // Bumped by Stop, so a queued event of an earlier download is dropped.
    quint64 FStopCount = 0;
};
