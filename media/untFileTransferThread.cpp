/*
 * Moves an offer's items over a peer link, with one worker thread per Start. The fetching worker
 * leads: it asks for the list, then goes through the items in order, requesting, skipping or
 * cancelling, while the serving worker answers frame by frame. Signals for the window are posted
 * to the TFileTransfer's thread, and a worker that has a question sleeps until AnswerPrompt or
 * Stop wakes it. The item list, the current index and the item being written belong to
 * TFileTransfer, so a new worker on a new link can go on where the last one broke off.
 */
#include "untFileTransferThread.h"

#include "VqUtils.h"
#include "untAnsiText.h"
#include "untAnswerSignal.h"
#include "untReceivePath.h"
#include "untTransferChannel.h"
#include "untVqLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// How long the fetching side waits for each answer.
constexpr std::chrono::milliseconds AnswerWait{30000};
// Progress reaches the window at most this often (besides item starts and ends).
constexpr std::chrono::milliseconds ProgressInterval{40};
// File bytes are read from the link in blocks of up to this size.
constexpr qsizetype ReceiveBlock = 1 << 20;

// Opening never waits: a FIFO or a device named by the peer would hold the
// worker, and with it Stop, until someone opened its other end.
constexpr int OpenFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

struct TLocalFile
{
    bool Exists = false;
    bool Regular = false; // not a link, a FIFO, a device or a folder
    bool ReadOnly = false;
};

// A link is described itself, not its target. ReadOnly looks at the owner's write bit alone: mode
// 0444 gives true, 0644 false. A failed lstat counts as a missing file.
TLocalFile localFile(const QString& path)
{
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {true, S_ISREG(status.st_mode), (status.st_mode & S_IWUSR) == 0};
}

// Asks the open descriptor rather than the path, so the answer holds for the very file that will
// be written.
bool isRegularFile(int file)
{
    struct stat status
    {
    };
    return ::fstat(file, &status) == 0 && S_ISREG(status.st_mode);
}

// SendFileName and Tag are left out: what decides a resume is that the same target and size are
// announced.
bool sameItem(const TFileListItem& left, const TFileListItem& right)
{
    return left.FileType == right.FileType && left.RecvFileName == right.RecvFileName &&
           left.Size == right.Size;
}

// Adds the owner's write bit and keeps the rest: 0444 becomes 0644.
bool clearReadOnly(const QString& path)
{
    struct stat status
    {
    };
    const QByteArray name = QFile::encodeName(path);
    return ::stat(name.constData(), &status) == 0 && ::chmod(name.constData(), status.st_mode | S_IWUSR) == 0;
}

// Open in another program: a write lease is refused while any other
// descriptor of the file is open. Where leases are not offered, nothing counts as open.
bool fileInUse(const QString& path)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | OpenFlags);
    if (file < 0)
        return false;
    const bool leased = ::fcntl(file, F_SETLEASE, F_WRLCK) == 0;
    // Worked out before the next calls can change errno. Other errors, such as from a file system
    // without leases, do not count as in use.
    const bool refused = !leased && (errno == EAGAIN || errno == EBUSY);
    if (leased)
        ::fcntl(file, F_SETLEASE, F_UNLCK);
    ::close(file);
    return refused;
}

// write may take less than asked: with 10 bytes due and 4 written, the loop goes on with 6. A
// result of 0 counts as a failure, so it cannot spin.
bool writeAllToFile(int file, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(file, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Closes its descriptor on each way out of a function. A negative one, from a failed open, is held
// but not closed; copying is barred because two owners would close the same number twice.
class TFileDescriptor
{
public:
    explicit TFileDescriptor(int descriptor) : FDescriptor(descriptor) {}
    ~TFileDescriptor()
    {
        if (FDescriptor >= 0)
            ::close(FDescriptor);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return FDescriptor; }

private:
    int FDescriptor;
};

} // namespace

// One run of the exchange over one link, on its own thread.
class TTransferThread
{
public:
    TTransferThread(TFileTransfer& owner, TPeerLinkPtr link, quint64 serial);
    ~TTransferThread();
    TTransferThread(const TTransferThread&) = delete;
    TTransferThread& operator=(const TTransferThread&) = delete;

    void Terminate();
    quint64 Serial() const { return FSerial; }
    // The answer signal of the question the worker may be waiting on.
    TAnswerSignal& Event() { return FEvent; }

private:
    enum class TEnd
    {
        Failed,
        Success,
        Cancelled
    };

    void run();
    TEnd fetch();
    TEnd serve();
    // Fetching: one item; false ends the loop (cancelled set for a cancel).
    bool fetchFolder(qint32 index, const QString& path, bool& cancelled);
    bool fetchFile(qint32 index, const TFileListItem& item, const QString& path, bool& cancelled);
    std::optional<QString> localPath(const TFileListItem& item) const;
    TPromptMode fileAnswer(const QString& path, bool insideFolder);
    bool receiveFile(qint32 index, const TFileListItem& item, const QString& path,
                     const TTransferFrame& head);
    bool sendFile(const QString& path, qint64 start);
    void skipItem(qint32 index, qint64 size);

    bool terminated() const { return FTerminated || !FChannel.IsOpen(); }
    TPromptMode ask(int code, TPromptMode standing, const QString& fileName);
    void post(std::function<void(TFileTransfer&)> call);
    void event(int code, const QString& text);
    void setProgress(qint64 done, qint64 size);
    void addProgress(qint64 bytes);
    void reportProgress(bool always);

    TFileTransfer& FFileTransfer;
    const quint64 FSerial;
    TTransferChannel FChannel;
    std::atomic_bool FTerminated = false;
    TAnswerSignal FEvent;
    bool SendResume = false;
    qint64 FProgress_SendSize = 0;
    qint64 FProgress_FileSize = 0;
    std::chrono::steady_clock::time_point FLastProgress;
    std::thread FThread;
};

TTransferThread::TTransferThread(TFileTransfer& owner, TPeerLinkPtr link, quint64 serial)
    : FFileTransfer(owner), FSerial(serial), FChannel(std::move(link))
{
    ++FFileTransfer.FThreadCount;
    FFileTransfer.FSuccess = false;
    for (std::atomic<TPromptMode>* standing :
         {&owner.FPromptMode_Dir, &owner.FPromptMode_File, &owner.FPromptMode_ReadOnly}) {
        // A refusal from an earlier run is not carried over as the value passed with the next
        // question; pmAll stays in force.
        if (*standing == pmNo)
            *standing = pmYes;
    }
    FThread = std::thread([this] { run(); });
}

TTransferThread::~TTransferThread()
{
    // The join waits for run to return, so the worker must be told to end first.
    Terminate();
    if (FThread.joinable())
        FThread.join();
}

void TTransferThread::Terminate()
{
    // Set before the two wake-ups, so a worker roused from the link or from a question finds it
    // true.
    FTerminated = true;
    FChannel.Wake();
    FEvent.Stop();
}

void TTransferThread::post(std::function<void(TFileTransfer&)> call)
{
    // The owner is also the context object: calls run on its thread in the order posted, and Qt
    // drops those still queued when it is destroyed.
    TFileTransfer* owner = &FFileTransfer;
    QMetaObject::invokeMethod(
        owner, [owner, call = std::move(call)] { call(*owner); }, Qt::QueuedConnection);
}

void TTransferThread::event(int code, const QString& text)
{
    post([code, text](TFileTransfer& owner) { Q_EMIT owner.OnEvent(code, text); });
}

void TTransferThread::setProgress(qint64 done, qint64 size)
{
    FProgress_SendSize = done;
    FProgress_FileSize = size;
    reportProgress(true);
}

void TTransferThread::addProgress(qint64 bytes)
{
    FFileTransfer.FSendSize += bytes;
    FFileTransfer.FNowBufferSize = qint32(bytes);
    FProgress_SendSize += bytes;
    // The last block is reported whatever the interval, so the window sees the item reach its full
    // size.
    reportProgress(FProgress_SendSize == FProgress_FileSize);
}

void TTransferThread::reportProgress(bool always)
{
    const auto now = std::chrono::steady_clock::now();
    // After a report at 0 ms, one at 10 ms is dropped and one at 45 ms goes out. Nothing is lost,
    // since each report carries running sums.
    if (!always && now - FLastProgress < ProgressInterval)
        return;
    FLastProgress = now;
    post([done = FProgress_SendSize, size = FProgress_FileSize](TFileTransfer& owner) {
        Q_EMIT owner.OnProgress(done, size);
    });
}

TPromptMode TTransferThread::ask(int code, TPromptMode standing, const QString& fileName)
{
    // Cleared before the question is posted; afterwards it could wipe out an answer already given,
    // and the worker would go on waiting.
    FEvent.Reset();
    if (FTerminated)
        return pmCancel;
    post([code, standing, fileName](TFileTransfer& owner) {
        // With nothing connected to OnPrompt no answer would come, so the question answers itself
        // with yes.
        if (owner.isSignalConnected(QMetaMethod::fromSignal(&TFileTransfer::OnPrompt)))
            Q_EMIT owner.OnPrompt(code, standing, fileName);
        else
            owner.AnswerPrompt(pmYes);
    });
    // A stop while the question is open ends the receive as a cancel.
    return FEvent.Wait() ? FFileTransfer.FEventPromptMode.load() : pmCancel;
}

void TTransferThread::run()
{
    const bool fetching = FFileTransfer.FTransferMode == tmReceiver;
    pthread_setname_np(pthread_self(), fetching ? "qirra-fetch" : "qirra-serve");
    // A peer that leaves while a file streams to it must fail the send (EPIPE),
    // not end the program; sendfile has no flag to say so.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    TEnd end = TEnd::Failed;
    try {
        end = fetching ? fetch() : serve();
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("transfer: the worker failed"), error);
    }
    // The other side's worker would otherwise wait on a link nobody uses any more.
    if (end != TEnd::Success)
        FChannel.Shutdown();
    // Whoever hears of the end must find the transfer no longer active.
    --FFileTransfer.FThreadCount;
    if (fetching) {
        if (end == TEnd::Success)
            event(tecReceiveSuccess, QStringLiteral("File Receive Success !!!"));
        else if (end == TEnd::Cancelled)
            event(tecReceiveCancel, QStringLiteral("File Receive Cancel !!!"));
        else
            event(tecReceiveError, QStringLiteral("File Receive Error !!!"));
    } else {
        if (end == TEnd::Success)
            event(tecSendSuccess, QStringLiteral("File Send Success !!!"));
        else if (end == TEnd::Cancelled)
            event(tecRecvCancelled, QStringLiteral("File Recv Cancel !!!"));
        else
            event(tecSendError, QStringLiteral("File Send Error !!!"));
    }
    // Posted after the closing event, so the window hears the result before this object is
    // destroyed.
    post([serial = FSerial](TFileTransfer& owner) { owner.workerEnded(serial); });
}

// Runs the fetching side from the list request to the end mark. An item that returns false stops
// the loop with FCurrentIndex and the written item left as they are, and the next run starts from
// these two.
TTransferThread::TEnd TTransferThread::fetch()
{
    TFileListItems& items = FFileTransfer.FFileListItems;
    if (!FChannel.WriteFrame(tfListRequest, QString()))
        return TEnd::Failed;
    // Without a list answer the items of an earlier run stay in use; if there are none, count is 0
    // and the run ends as Failed.
    if (const std::optional<TTransferFrame> answer = FChannel.ReadFrame(AnswerWait);
        answer && answer->Code == tfListInfo) {
        const auto info = ParseListInfo(answer->Text());
        if (!info) {
            Logger().e(QStringLiteral("transfer: the item list is no list: %1").arg(answer->Text().left(80)));
            return TEnd::Failed;
        }
        items.SetCount(info->first);
        items.SetTotalSize(info->second);
    }
    // After a break at item 3 the next run starts at 3, and items 0 to 2 are not asked for again.
    const qint32 first = FFileTransfer.FCurrentIndex < 0 ? 0 : FFileTransfer.FCurrentIndex.load();
    // Only the file that was being written when the last link broke is
    // resumed, and only while the serving side names it as before; anything
    // else is a new item and asks before it overwrites.
    const std::optional<TWrittenItem> interrupted = FFileTransfer.writtenItem();
    SendResume = interrupted && interrupted->Index == first;
    const qint32 count = qint32(items.Count());
    qint32 refused = 0;
    bool cancelled = false;
    for (qint32 index = first; index < count; ++index) {
        FFileTransfer.FCurrentIndex = index;
        if (terminated() || !FChannel.WriteFrame(tfItemRequest, QString::number(index)))
            break;
        const std::optional<TTransferFrame> answer = FChannel.ReadFrame(AnswerWait);
        if (!answer)
            break;
        if (answer->Code == tfItemInfo)
            items.SetItem(index, ParseItemInfo(answer->Text()));
        const TFileListItem item = items.Item(index);
        // Can hold for the first item only: a mismatch clears it, and so does the end of each
        // finished item.
        SendResume = SendResume && sameItem(interrupted->Item, item);
        const std::optional<QString> path = localPath(item);
        bool itemWent = true;
        if (!path) {
            ++refused;
            skipItem(index, item.Size);
        } else {
            event(tecItemStart, *path);
            itemWent = item.FileType == ftDir ? fetchFolder(index, *path, cancelled)
                                              : fetchFile(index, item, *path, cancelled);
        }
        if (!itemWent)
            break;
        SendResume = false;
        // Cleared only once the item is complete; the break above keeps it, which is what makes a
        // resume possible.
        FFileTransfer.setWrittenItem(std::nullopt);
        event(tecItemDone, path.value_or(QString()));
        // Refusals are counted within this run, so this can hold only for a run that began at item
        // 0: with 3 items, all 3 must have been refused.
        if (index == count - 1 && refused == count) {
            // Nothing of the offer could be taken: both sides end as after a cancel.
            Logger().e(QStringLiteral("transfer: every item of the offer was refused"));
            FChannel.WriteFrame(tfCancel, QString::number(index));
            cancelled = true;
        } else if (index == count - 1) {
            FFileTransfer.FSuccess = true;
        }
    }
    if (FFileTransfer.FSuccess) {
        FChannel.WriteFrame(tfEndSuccess, QString());
        return TEnd::Success;
    }
    return cancelled ? TEnd::Cancelled : TEnd::Failed;
}

// Where the item goes; null when the peer's name must not be written: it
// leads out of the save folder, or a file item names something there that is
// no regular file.
std::optional<QString> TTransferThread::localPath(const TFileListItem& item) const
{
    const std::optional<QString> path = ReceivePath(FFileTransfer.FSavePath, item.RecvFileName);
    if (!path) {
        Logger().e(QStringLiteral("transfer: skipped the item name %1").arg(item.RecvFileName));
        return std::nullopt;
    }
    if (item.FileType == ftFile) {
        const TLocalFile file = localFile(*path);
        if (file.Exists && !file.Regular) {
            Logger().e(QStringLiteral("transfer: refused %1, which is no regular file").arg(*path));
            return std::nullopt;
        }
    }
    return path;
}

void TTransferThread::skipItem(qint32 index, qint64 size)
{
    FChannel.WriteFrame(tfItemSkip, QString::number(index));
    // The whole size counts as moved, so the offer's total still comes out full. serve does the
    // same when tfItemSkip arrives.
    FFileTransfer.FSendSize += size;
    setProgress(size, size);
}

bool TTransferThread::fetchFolder(qint32 index, const QString& path, bool& cancelled)
{
    std::atomic<TPromptMode>& folderAnswer = FFileTransfer.FPromptMode_Dir;
    // An answer other than pmAll is good for one folder only, so it goes back to yes.
    if (folderAnswer != pmAll)
        folderAnswer = pmYes;
    const bool exists = QFileInfo(path).isDir();
    if (!SendResume && exists && folderAnswer != pmAll)
        folderAnswer = ask(tecFolderExists, folderAnswer, path + u'/');
    // Taking all folders also takes the files, so fileAnswer puts no tecFileExists question after
    // this.
    if (folderAnswer == pmAll)
        FFileTransfer.FPromptMode_File = pmAll;
    // For a folder, no ends the whole receive as cancel does; for a file it only skips that one.
    if (folderAnswer == pmNo || folderAnswer == pmCancel) {
        FChannel.WriteFrame(tfCancel, QString::number(index));
        event(tecItemFailed, path);
        cancelled = true;
        return false;
    }
    if (!exists && !QDir().mkpath(path)) {
        Logger().e(QStringLiteral("transfer: cannot make the folder %1").arg(path));
        event(tecItemFailed, path);
        return false;
    }
    // An empty request closes the folder item: serve reports it done and sends no frame back, so
    // none is read here.
    if (!FChannel.WriteFrame(tfFileRequest, QString()))
        return false;
    setProgress(0, 0);
    return true;
}

// Looks at what stands at the path and asks only where something is in the way. A file inside an
// offered folder takes that folder's standing answer, one directly in the save folder gets its own
// question, and a read-only file is asked about in both cases unless pmAll was given for such
// files.
TPromptMode TTransferThread::fileAnswer(const QString& path, bool insideFolder)
{
    TPromptMode answer = insideFolder ? FFileTransfer.FPromptMode_Dir.load() : pmYes;
    const TLocalFile file = localFile(path);
    if (!file.Exists)
        return answer;
    if (file.ReadOnly) {
        std::atomic<TPromptMode>& readOnly = FFileTransfer.FPromptMode_ReadOnly;
        if (readOnly != pmAll)
            readOnly = ask(tecReadOnlyExists, readOnly, path);
        answer = readOnly;
        if (!clearReadOnly(path)) {
            ask(tecFileInUse, pmCancel, path);
            return pmCancel;
        }
        return answer;
    }
    if (fileInUse(path)) {
        // The question only informs: its answer is not used and the receive is cancelled.
        ask(tecFileInUse, pmCancel, path);
        return pmCancel;
    }
    if (!insideFolder) {
        std::atomic<TPromptMode>& existing = FFileTransfer.FPromptMode_File;
        if (existing != pmAll)
            existing = ask(tecFileExists, existing, path);
        answer = existing;
    }
    return answer;
}

bool TTransferThread::fetchFile(qint32 index, const TFileListItem& item, const QString& path, bool& cancelled)
{
    TPromptMode answer = pmYes;
    if (!SendResume) {
        // FSavePath ends in a slash, so one is added here for the comparison. With "/save/", the
        // file "/save/a.txt" lies directly in it and "/save/sub/a.txt" inside a folder.
        const QString folder = QFileInfo(path).path() + u'/';
        answer = fileAnswer(path, folder != FFileTransfer.FSavePath);
    }
    if (answer == pmNo) {
        skipItem(index, item.Size);
        return true;
    }
    if (answer == pmCancel) {
        FChannel.WriteFrame(tfCancel, QString::number(index));
        event(tecItemFailed, path);
        cancelled = true;
        return false;
    }
    TFileRequest request{item.SendFileName, 0, false};
    if (SendResume) {
        const QFileInfo local(path);
        // What is on disk already sets the start: with 3000 bytes of a 10000-byte file, the rest
        // is asked for from 3000.
        request.Start = local.exists() ? local.size() : 0;
        request.Resume = true;
    }
    if (!FChannel.WriteFrame(tfFileRequest, FileRequestText(request)))
        return false;
    const std::optional<TTransferFrame> answerFrame = FChannel.ReadFrame(AnswerWait);
    if (!answerFrame)
        return false;
    if (answerFrame->Code != tfFileHead)
        return true; // done without data
    if (!receiveFile(index, item, path, *answerFrame)) {
        event(tecItemFailed, path);
        return false;
    }
    return true;
}

bool TTransferThread::receiveFile(qint32 index, const TFileListItem& item, const QString& path,
                                  const TTransferFrame& head)
{
    const auto sizes = ParseFileHead(head.Text());
    if (!sizes) {
        Logger().e(QStringLiteral("transfer: a file head without sizes: %1").arg(head.Text().left(80)));
        return false;
    }
    const auto [size, start] = *sizes;
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray name = QFile::encodeName(path);
    // If the partly written file has gone, it is created anew, and then only a start of 0 is
    // accepted.
    const bool resume = SendResume && QFileInfo::exists(path);
    // The bytes come from where the serving side says; a resumed file is cut
    // there, a new one must start at 0, so no byte lands in the wrong place.
    // Something put there since the name was looked at is refused here too.
    const TFileDescriptor file(
        resume ? ::open(name.constData(), O_WRONLY | OpenFlags)
               : ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | OpenFlags, 0666));
    if (file.Get() < 0 || !isRegularFile(file.Get()) || (!resume && start != 0)) {
        Logger().e(QStringLiteral("transfer: cannot write %1").arg(path));
        return false;
    }
    // Noted before the first byte, so a break while bytes arrive leaves a file that the next run
    // can resume.
    FFileTransfer.setWrittenItem(TWrittenItem{index, item});
    if (resume) {
        const off_t length = ::lseek(file.Get(), 0, SEEK_END);
        // A file shorter than start would get a gap. With 3000 bytes on disk a start of 2000 cuts
        // 1000 off, while a start of 4000 fails.
        if (length < start || ::ftruncate(file.Get(), start) != 0 ||
            ::lseek(file.Get(), start, SEEK_SET) != start)
            return false;
    }
    setProgress(start, size);
    qint64 due = size - start;
    std::unique_ptr<char[]> buffer(new char[ReceiveBlock]);
    while (due > 0 && !FTerminated) {
        // Never asks for more than is due, because bytes after the file's own belong to the next
        // frame.
        const qsizetype count =
            FChannel.ReadSome(buffer.get(), qsizetype(std::min<qint64>(due, ReceiveBlock)));
        if (count <= 0 || !writeAllToFile(file.Get(), buffer.get(), count))
            break;
        due -= count;
        addProgress(count);
    }
    // A closed link, a stop or a failed write leaves due above 0. An empty file starts with 0,
    // skips the loop and succeeds.
    return due == 0;
}

// Answers one frame at a time and keeps the item last asked for in FCurrentIndex, which the file
// and skip cases then rely on.
TTransferThread::TEnd TTransferThread::serve()
{
    TFileListItems& items = FFileTransfer.FFileListItems;
    while (!FTerminated) {
        // No time limit: the fetching side may be waiting for its user to answer a question.
        const std::optional<TTransferFrame> frame = FChannel.ReadFrame(std::nullopt);
        if (!frame)
            return TEnd::Failed;
        switch (frame->Code) {
        case tfListRequest:
            if (!FChannel.WriteFrame(tfListInfo, ListInfoText(items.Count(), items.TotalSize())))
                return TEnd::Failed;
            break;
        case tfItemRequest: {
            const std::optional<qint32> index = TryStrToInt(frame->Text());
            if (!index)
                break;
            if (*index < 0 || *index >= items.Count()) {
                Logger().e(
                    QStringLiteral("transfer: asked for item %1 of %2").arg(*index).arg(items.Count()));
                return TEnd::Failed;
            }
            FFileTransfer.FCurrentIndex = *index;
            const TFileListItem item = items.Item(*index);
            if (!FChannel.WriteFrame(tfItemInfo, ItemInfoText(item)))
                return TEnd::Failed;
            event(tecItemStart, item.SendFileName);
            break;
        }
        case tfFileRequest: {
            const TFileRequest request = ParseFileRequest(frame->Text());
            // fetchFolder sends an empty name, since a folder has no bytes to send.
            if (request.Name.trimmed().isEmpty()) {
                setProgress(0, 0);
            } else {
                // The name must be the one announced for the current item, as it travelled.
                const QString sendName = items.Item(FFileTransfer.FCurrentIndex).SendFileName;
                // Characters that CP949 lacks do not survive the trip, so the own name is put
                // through the same conversion before comparing. The file opened is the list's
                // entry, not the text received.
                if (FFileTransfer.FCurrentIndex < 0 || DecodeCp949(EncodeCp949(sendName)) != request.Name ||
                    !sendFile(sendName, request.Start))
                    return TEnd::Failed;
            }
            event(tecItemDone, request.Name);
            break;
        }
        case tfItemSkip: {
            event(tecItemDone, QString());
            const qint64 size = items.Item(FFileTransfer.FCurrentIndex).Size;
            FFileTransfer.FSendSize += size;
            setProgress(size, size);
            break;
        }
        case tfCancel:
            return TEnd::Cancelled;
        case tfEndSuccess:
            FFileTransfer.FSuccess = true;
            return TEnd::Success;
        case tfFailed:
        case tfAborted:
            return TEnd::Failed;
        default:
            break;
        }
    }
    return TEnd::Failed;
}

bool TTransferThread::sendFile(const QString& path, qint64 start)
{
    // An offered link is followed; an offered FIFO must not hold the worker.
    const TFileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status
    {
    };
    if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        Logger().e(QStringLiteral("transfer: cannot read %1").arg(path));
        return false;
    }
    const qint64 size = status.st_size;
    // A start equal to size is allowed: the head goes out with no bytes behind it, and the other
    // side finds nothing due.
    if (start < 0 || start > size)
        return false;
    SendResume = start > 0;
    setProgress(SendResume ? start : 0, size);
    // The head goes first, since the other side takes size minus start as the number of bytes to
    // read.
    if (!FChannel.WriteFrame(tfFileHead, FileHeadText(size, start)))
        return false;
    if (size == start)
        return true;
    return FChannel.SendFileBytes(file.Get(), start, size - start,
                                  [this](qint64 bytes) { addProgress(bytes); });
}

TFileTransfer::TFileTransfer(TTransferMode mode, QObject* parent) : QObject(parent), FTransferMode(mode) {}

TFileTransfer::~TFileTransfer()
{
    // Workers hold a reference to this object, so they must have ended before its members go.
    Stop();
}

void TFileTransfer::SetSavePath(const QString& value)
{
    FSavePath = value;
    if (!FSavePath.endsWith(u'/'))
        FSavePath += u'/';
}

// Each worker shares the link and gets a serial of its own. Without a link nothing starts, and no
// event tells of it.
void TFileTransfer::Start()
{
    if (!FSocket)
        return;
    FThreadList.push_back(std::make_unique<TTransferThread>(*this, FSocket, ++FThreadSerial));
}

void TFileTransfer::Stop()
{
    // All are told before clear joins the first, so they wind down side by side rather than one
    // after another.
    for (auto worker = FThreadList.rbegin(); worker != FThreadList.rend(); ++worker)
        (*worker)->Terminate();
    // Workers never wait on this thread, so they end promptly once told.
    FThreadList.clear();
}

// The mode is stored before the signal, so the worker that wakes reads the new one. The answer
// goes to the worker started last.
void TFileTransfer::AnswerPrompt(TPromptMode mode)
{
    FEventPromptMode = mode;
    if (!FThreadList.empty())
        FThreadList.back()->Event().Answer();
}

// A copy is returned, so what fetch holds as interrupted does not change when it notes the next
// item.
std::optional<TWrittenItem> TFileTransfer::writtenItem()
{
    const std::lock_guard lock(FWrittenLock);
    return FWrittenItem;
}

void TFileTransfer::setWrittenItem(std::optional<TWrittenItem> item)
{
    const std::lock_guard lock(FWrittenLock);
    FWrittenItem = std::move(item);
}

// Runs on the owner's thread through post. Erasing joins a thread that has nothing left to do; if
// Stop has removed the worker already, no serial matches.
void TFileTransfer::workerEnded(quint64 serial)
{
    std::erase_if(FThreadList, [serial](const std::unique_ptr<TTransferThread>& each) {
        return each->Serial() == serial;
    });
}
