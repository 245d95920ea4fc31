#pragma once

#include "untFileListItems.h"
#include "untPeerLink.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

enum TPromptMode
{
    pmYes,
    pmAll,
    pmNo,
    pmCancel,
    pmOther // never given
};

enum TTransferMode
{
    tmSender,  // serves the offered files
    tmReceiver // fetches them: drives the exchange, asks, writes
};

// Events (OnEvent) and questions (OnPrompt) of a transfer.
enum TTransferEventCode
{
    tecReceiveError = 2054,   // fetching: "File Receive Error !!!"
    tecSendError = 2055,      // serving: "File Send Error !!!"
    tecSendSuccess = 2066,    // serving: "File Send Success !!!"
    tecReceiveSuccess = 2067, // fetching: "File Receive Success !!!"
    tecItemStart = 2073,      // the local path, or the send name
    tecItemFailed = 2080,     // fetching: the path of the item that failed or was cancelled
    tecItemDone = 2081,       // the local path, or the requested name (empty for a skip)
    tecFolderExists = 2082,
    tecFileExists = 2083,
    tecReadOnlyExists = 2084,
    tecFileInUse = 2085,
    tecReceiveCancel = 2086, // fetching: "File Receive Cancel !!!"
    tecRecvCancelled = 2087  // serving: "File Recv Cancel !!!"
};

class TTransferThread;

// A file the fetching side has begun to write, by its index in the offer.
struct TWrittenItem
{
    qint32 Index = -1;
    TFileListItem Item;
};

// Moves the items of one offer over a connected peer link, on a worker thread
// per Start. Events, progress and questions reach the owner's thread in order;
// progress at most a few dozen times a second. A question holds the worker
// until AnswerPrompt. After a reconnect, Start again continues at CurrentIndex
// and, when that is the file the broken link left half written, resumes it
// from what is already on disk.
class TFileTransfer : public QObject
{
    Q_OBJECT

public:
    explicit TFileTransfer(TTransferMode mode, QObject* parent = nullptr);
    ~TFileTransfer() override;

    // A worker on Socket.
    void Start();
    // Ends every worker (releasing one held by a question) and waits for them.
    void Stop();
    // The window's answer to the open question.
    void AnswerPrompt(TPromptMode mode);

    TTransferMode TransferMode() const { return FTransferMode; }
    // The fetching side's save folder; kept with a trailing "/".
    const QString& SavePath() const { return FSavePath; }
    void SetSavePath(const QString& value);
    const TPeerLinkPtr& Socket() const { return FSocket; }
    void SetSocket(TPeerLinkPtr value) { FSocket = std::move(value); }
    TFileListItems& FileListItems() { return FFileListItems; }
    qint32 CurrentIndex() const { return FCurrentIndex; }
    // Bytes moved since the object was made.
    qint64 SendSize() const { return FSendSize; }
    qint32 NowBufferSize() const { return FNowBufferSize; }
    TPromptMode EventPromptMode() const { return FEventPromptMode; }
    bool Active() const { return FThreadCount > 0; }
    bool Success() const { return FSuccess; }

Q_SIGNALS:
    void OnEvent(int eventCode, const QString& eventString);
    void OnProgress(qint64 transSize, qint64 fileSize);
    // mode: the standing answer for this kind of question.
    void OnPrompt(int eventCode, TPromptMode mode, const QString& fileName);

private:
    friend class TTransferThread;

    // Joins a worker that has reported its end (by its serial, as the worker is gone by then).
    void workerEnded(quint64 serial);
    std::optional<TWrittenItem> writtenItem();
    void setWrittenItem(std::optional<TWrittenItem> item);

    const TTransferMode FTransferMode;
    QString FSavePath;
    TPeerLinkPtr FSocket;
    TFileListItems FFileListItems;
    std::vector<std::unique_ptr<TTransferThread>> FThreadList;
    quint64 FThreadSerial = 0;
    std::atomic_int FThreadCount = 0;
    std::atomic_bool FSuccess = false;
    std::atomic<qint32> FCurrentIndex = -1;
    std::atomic<qint64> FSendSize = 0;
    std::atomic<qint32> FNowBufferSize = 0;
    std::atomic<TPromptMode> FPromptMode_Dir = pmYes;
    std::atomic<TPromptMode> FPromptMode_File = pmYes;
    std::atomic<TPromptMode> FPromptMode_ReadOnly = pmYes;
    std::atomic<TPromptMode> FEventPromptMode = pmYes;
    // Set while a file is being written and kept when its link breaks: only
    // that file may be resumed.
    std::mutex FWrittenLock;
    std::optional<TWrittenItem> FWrittenItem;
};
