#include "VqHTTP.h"
#include "untVqLogger.h"
#include <QCoreApplication>
#include <QList>
#include <atomic>
#include <future>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include "VqUtils.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <utility>

// One piece of a multipart body: text, or a file read from disk as it is sent.
struct TVqHTTPBodySegment
{
    QByteArray Text;
    QString Path;
    qint64 FileSize = 0;

    qint64 Size() const { return Path.isEmpty() ? Text.size() : FileSize; }
};

// The answer's file: a private temporary beside the target that takes the
// target's name only on commit and is removed otherwise. Synced to disk first
// unless the caller can fetch a lost file again.
class TVqHTTPDownFile
{
public:
    TVqHTTPDownFile(const QString& target, bool sync) : FTarget(target), FSync(sync), FSaved(target) {}
    ~TVqHTTPDownFile()
    {
        if (FOpened && !FCommitted && !FSync) {
            FPart.close();
            FPart.remove();
        }
    }
    TVqHTTPDownFile(const TVqHTTPDownFile&) = delete;
    TVqHTTPDownFile& operator=(const TVqHTTPDownFile&) = delete;

    bool open()
    {
        if (FSync)
            return FSaved.open(QIODevice::WriteOnly) && MakePrivateFile(FSaved);
        FPart.setFileName(FTarget + QStringLiteral(".part") +
                          QString::number(QRandomGenerator::global()->generate64(), 36));
        FOpened = FPart.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        return FOpened && MakePrivateFile(FPart);
    }
    qint64 write(const QByteArray& block) { return FSync ? FSaved.write(block) : FPart.write(block); }
    bool commit()
    {
        if (FSync)
            return FSaved.commit();
        const bool written = FPart.flush();
        FPart.close();
        // rename(2) replaces a file of the target's name in one step, as QSaveFile does.
        FCommitted = written && FPart.error() == QFileDevice::NoError &&
                     ::rename(QFile::encodeName(FPart.fileName()).constData(),
                              QFile::encodeName(FTarget).constData()) == 0;
        return FCommitted;
    }

private:
    QString FTarget;
    bool FSync;
    QSaveFile FSaved;
    QFile FPart;
    bool FOpened = false;
    bool FCommitted = false;
};

// The blocking request's loop and the last progress, delivered after it returns.
struct TVqHTTPBlockRun
{
    QEventLoop Loop;
    std::optional<std::pair<qint64, qint64>> Progress;
};

// State of the running request. The reply's signals and the idle timer are
// connected with this object as context, so dropping the transfer cuts them all.
// The idle timer is ours rather than the request's transfer timeout: Qt's own
// timer aborts the reply through a queued call that can outlive our handling.
struct TVqHTTPTransfer : public QObject
{
    ~TVqHTTPTransfer() override
    {
        if (Reply) {
            QObject::disconnect(Reply, nullptr, this, nullptr);
            if (!Reply->isFinished())
                Reply->abort();
            Reply->deleteLater();
        }
        if (Block)
            Block->Loop.quit();
    }

    QNetworkReply* Reply = nullptr;
    QUrl Address;                          // as asked, before a connect address replaced its host
    QTimer Idle;                           // ends a request that sent or received nothing for the time-out
    std::unique_ptr<TVqHTTPDownFile> File; // discarded unless committed
    QByteArray Body;
    bool StatusAccepted = false;
    qint64 Received = 0;
    qint64 ContentLength = 0;
    TVqHTTPBlockRun* Block = nullptr;
};

namespace {

constexpr qint64 BlockSize = 8192;
const QString CRLF = QStringLiteral("\r\n");
const QString ContentTypeName = QStringLiteral("Content-Type");

QString ComposeHttpVersionText()
{
    const QStringList parts = QString::fromLatin1(QIRRA_VERSION).split(u'.');
    if (parts.size() != 4)
        return {};
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<qint32> number = TryStrToInt(parts.at(i));
        if (!number)
            return {};
        numbers[i] = *number;
    }
    return QString::asprintf("%d.%d.%d.%d (%d)", numbers[0], numbers[1], numbers[2], numbers[3], numbers[3]);
}

const QString& versionText()
{
    static const QString text = ComposeHttpVersionText();
    return text;
}

QString makeBoundary()
{
    QRandomGenerator& random = *QRandomGenerator::global();
    return QString(27, u'-') +
           QString::asprintf("%07x%07x", random.bounded(0x0FFFFFFFu), random.bounded(0x0FFFFFFFu));
}

// A name inside a quoted form-data parameter: quotes and line breaks would end
// the part header early, so they are escaped the way browsers do.
QString quotedFormName(QString name)
{
    name.replace(u'"', QStringLiteral("%22"));
    name.replace(u'\r', QStringLiteral("%0D"));
    name.replace(u'\n', QStringLiteral("%0A"));
    return u'"' + name + u'"';
}

QByteArray statusLineAndHeaders(const QNetworkReply& reply)
{
    const bool http2 = reply.attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    QByteArray block = (http2 ? "HTTP/2 " : "HTTP/1.1 ") +
                       reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toByteArray() + ' ' +
                       reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray() + "\r\n";
    for (const QNetworkReply::RawHeaderPair& header : reply.rawHeaderPairs())
        block += header.first + ": " + header.second + "\r\n";
    return block + "\r\n";
}

// Appends each non-empty piece with "?" or, once the address has a query, "&".
void appendQuery(QUrl& url, const QStringList& pieces)
{
    QString query = url.query(QUrl::FullyEncoded);
    bool hasQuery = url.hasQuery();
    for (const QString& piece : pieces) {
        if (piece.isEmpty())
            continue;
        query = hasQuery ? query + u'&' + piece : piece;
        hasQuery = true;
    }
    if (hasQuery)
        url.setQuery(query, QUrl::TolerantMode);
}

// Multipart body as a sequential device, so files are never held in memory.
// A file whose size changed since it was added ends the upload with an error,
// since the announced Content-Length could no longer be met.
class TMultipartStream : public QIODevice
{
public:
    explicit TMultipartStream(QList<TVqHTTPBodySegment> segments) : FSegments(std::move(segments))
    {
        for (const TVqHTTPBodySegment& segment : FSegments)
            FTotalSize += segment.Size();
    }

    qint64 TotalSize() const { return FTotalSize; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return FTotalSize - FSent + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        while (maxSize > 0 && FIndex < FSegments.size()) {
            const TVqHTTPBodySegment& segment = FSegments.at(FIndex);
            const qint64 count = segment.Path.isEmpty() ? readText(segment.Text, data, maxSize)
                                                        : readFile(segment, data, maxSize);
            if (count != 0) {
                FSent += std::max<qint64>(count, 0);
                return count;
            }
            ++FIndex;
            FOffset = 0;
            FFile.close();
        }
        return 0;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 readText(const QByteArray& text, char* data, qint64 maxSize)
    {
        const qint64 count = std::min(maxSize, text.size() - FOffset);
        std::copy_n(text.constData() + FOffset, count, data);
        FOffset += count;
        return count;
    }

    qint64 readFile(const TVqHTTPBodySegment& segment, char* data, qint64 maxSize)
    {
        if (FOffset == segment.FileSize)
            return 0;
        if (!FFile.isOpen()) {
            FFile.setFileName(segment.Path);
            if (!FFile.open(QIODevice::ReadOnly) || FFile.size() != segment.FileSize)
                return -1;
        }
        const qint64 count = FFile.read(data, std::min({maxSize, BlockSize, segment.FileSize - FOffset}));
        if (count <= 0)
            return -1;
        FOffset += count;
        return count;
    }

    QList<TVqHTTPBodySegment> FSegments;
    qsizetype FIndex = 0;
    qint64 FOffset = 0;
    qint64 FSent = 0;
    qint64 FTotalSize = 0;
    QFile FFile;
};

} // namespace

bool TrustExtraCaFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QSslCertificate> extra = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (extra.isEmpty())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // A list of our own ends the on-demand loading of the system's authorities,
    // so they go into the list too.
    QList<QSslCertificate> authorities = configuration.caCertificates();
    if (authorities.isEmpty())
        authorities = QSslConfiguration::systemCaCertificates();
    for (const QSslCertificate& certificate : extra) {
        if (!authorities.contains(certificate))
            authorities.append(certificate);
    }
    configuration.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

namespace {

constexpr int WorkerNice = 10;

struct TWaiter
{
    QPointer<QObject> Context;
    std::function<void()> Done;
};

struct TLoading
{
    std::future<void> Worker;
    std::atomic<bool> Ended{true};
    QList<TWaiter> Waiters; // touched on the application's thread only
};

TLoading& loading()
{
    static TLoading state;
    return state;
}

void callWaiters()
{
    const QList<TWaiter> waiters = std::exchange(loading().Waiters, {});
    for (const TWaiter& waiter : waiters) {
        if (waiter.Context)
            waiter.Done();
    }
}

// The worker must not outlive the Qt globals it uses.
void joinWorker()
{
    if (loading().Worker.valid())
        loading().Worker.wait();
}

} // namespace

void TrustExtraCaFileInBackground(const QString& path)
{
    TLoading& state = loading();
    joinWorker();
    state.Ended.store(false, std::memory_order_release);
    state.Worker = std::async(std::launch::async, [path, &state] {
        // Where the start's windows and this share a core, the windows go first.
        ::setpriority(PRIO_PROCESS, ::gettid(), WorkerNice);
        if (!TrustExtraCaFile(path))
            Logger().e(QStringLiteral("no certificate in the trusted CA file ") + path);
        state.Ended.store(true, std::memory_order_release);
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &callWaiters, Qt::QueuedConnection);
    });
    static bool joinAtExit = false;
    if (!std::exchange(joinAtExit, true))
        qAddPostRoutine(&joinWorker);
}

bool TrustedAuthoritiesReady()
{
    return loading().Ended.load(std::memory_order_acquire);
}

void AwaitTrustedAuthorities()
{
    joinWorker();
}

void WhenTrustedAuthoritiesReady(QObject* context, std::function<void()> done)
{
    if (TrustedAuthoritiesReady()) {
        done();
        return;
    }
    loading().Waiters.append({context, std::move(done)});
}

QString HTTPEncode(const QString& text)
{
    // Letters, digits and "-._" stay by default; "~" must not.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!$'()*@ ", "~").replace(' ', '+'));
}

TVqHTTP::TVqHTTP(QObject* parent) : QObject(parent), FBoundary(makeBoundary())
{
    SetHeader(QStringLiteral("Accept-Language"), QStringLiteral("ko"));
    SetHeader(QStringLiteral("User-Agent"), QStringLiteral("ZOL HTTP CONTROL/") + versionText());
}

TVqHTTP::~TVqHTTP() = default;

void TVqHTTP::SetMethod(const QString& value)
{
    FMethod = value;
    if (value.compare(u"GET", Qt::CaseInsensitive) == 0)
        FMultiPartMode = false;
}

void TVqHTTP::SetMultiPartMode(bool value)
{
    FMultiPartMode = value;
    if (value)
        FMethod = QStringLiteral("POST");
}

bool TVqHTTP::KeepAlive() const
{
    return GetHeader(QStringLiteral("Connection")).trimmed() == u"Keep-Alive";
}

void TVqHTTP::SetKeepAlive(bool value)
{
    if (value)
        SetHeader(QStringLiteral("Connection"), QStringLiteral("Keep-Alive"));
    else
        DeleteHeader(QStringLiteral("Connection"));
}

qint64 TVqHTTP::StreamSize() const
{
    qint64 size = 0;
    for (const TVqHTTPBodySegment& segment : multipartSegments())
        size += segment.Size();
    return size;
}

QString TVqHTTP::ParamList() const
{
    return FParams.Lines().join(u'&');
}

void TVqHTTP::SetDownFileName(const QString& value)
{
    FDownFileName = value;
    FDownFileMode = true;
}

QStringList TVqHTTP::FileList() const
{
    QStringList paths;
    for (const TUploadFile& file : FFiles)
        paths.append(file.Path);
    return paths;
}

void TVqHTTP::SetValue(const QString& name, const QString& value)
{
    const QString line = name + u'=' + value;
    const int index = FParams.IndexOfName(name);
    if (index < 0) {
        FParams.Add(line);
        return;
    }
    // TStringListEx drops a line set to an empty value; a parameter keeps "name=".
    QStringList lines = FParams.Lines();
    lines[index] = line;
    FParams.Clear();
    for (const QString& each : lines)
        FParams.Add(each);
}

void TVqHTTP::BufferClear()
{
    FStream.clear();
    FFiles.clear();
    FParams.Clear();
}

void TVqHTTP::AddData(const QString& dataName, const QString& dataStr, const QString& contentType)
{
    const QString value = FAutoHTTPEncode ? HTTPEncode(dataStr) : dataStr;
    if (!FMultiPartMode) {
        SetValue(dataName, value);
        return;
    }
    QString part = "--" + FBoundary + CRLF +
                   "Content-Disposition: form-data; name=" + quotedFormName(dataName) + " " + CRLF;
    if (!contentType.isEmpty())
        part += "Content-Type: " + contentType + CRLF;
    FStream.append(part + CRLF + value + CRLF);
}

void TVqHTTP::AddFile(const QString& dataName, const QString& fileName, const QString& contentType)
{
    if (!FMultiPartMode)
        return;
    const QFileInfo info(fileName);
    const QString type = contentType.isEmpty() ? QStringLiteral("application/octet-stream") : contentType;
    const QString header =
        "--" + FBoundary + CRLF + "Content-Disposition: form-data; name=" + quotedFormName(dataName) +
        "; filename=" + quotedFormName(info.fileName()) + CRLF + "Content-Type: " + type + CRLF + CRLF;
    FFiles.append({fileName, header, info.size()});
}

void TVqHTTP::RequestHTTPData()
{
    if (FTransfer)
        Stop();
    FReturnStr.clear();
    FReturnHeader.clear();
    FSuccess = false;
    FStatusCode.clear();
    FRedirectTarget.clear();
    FAnswerTooLong = false;
    FTransfer = std::make_unique<TVqHTTPTransfer>();
    if (FBlockMode) {
        runBlocking();
        return;
    }
    post([this] { Q_EMIT OnStart(); });
    launch(network());
}

void TVqHTTP::Stop()
{
    ++FStopCount;
    FTransfer.reset();
}

QString TVqHTTP::MakeHeader()
{
    if (FMultiPartMode)
        SetHeader(ContentTypeName, "multipart/form-data; charset=" + FCharSet + "; boundary=" + FBoundary);
    else if (FHeaders.IndexOfName(ContentTypeName) < 0)
        SetHeader(ContentTypeName, FCharSet == u"UTF-8"
                                       ? QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8")
                                       : QStringLiteral("application/x-www-form-urlencoded"));
    if (!FAgent.isEmpty())
        SetHeader(QStringLiteral("User-Agent"), FAgent + u'/' + versionText());
    QString text;
    for (int i = 0; i < FHeaders.Count(); ++i)
        text += FHeaders.Names(i) + QStringLiteral(": ") + FHeaders.ValueFromIndex(i) + CRLF;
    return text;
}

void TVqHTTP::DeleteHeader(const QString& headerName)
{
    const int index = FHeaders.IndexOfName(headerName);
    if (index >= 0)
        FHeaders.Delete(index);
}

QString TVqHTTP::GetReturnCharSet() const
{
    for (const QByteArray& line : FReturnHeader.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().compare("Content-Type", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& piece : line.mid(colon + 1).split(';')) {
            if (!piece.toLower().contains("charset"))
                continue;
            const qsizetype equals = piece.indexOf('=');
            return equals < 0 ? QString() : QString::fromUtf8(piece.mid(equals + 1)).trimmed();
        }
        return {};
    }
    return {};
}

QList<TVqHTTPBodySegment> TVqHTTP::multipartSegments() const
{
    QList<TVqHTTPBodySegment> segments;
    const auto addText = [&segments](const QString& text) { segments.append({text.toUtf8(), QString(), 0}); };
    for (const QString& part : FStream)
        addText(part);
    for (const TUploadFile& file : FFiles) {
        addText(file.PartHeader);
        segments.append({QByteArray(), file.Path, file.Size});
        addText(CRLF);
    }
    addText("--" + FBoundary + "--" + CRLF);
    return segments;
}

QNetworkAccessManager& TVqHTTP::network()
{
    if (!FNetwork)
        FNetwork = new QNetworkAccessManager(this);
    return *FNetwork;
}

// Runs the request to its end in the caller's thread. Its events are queued
// only after the loop is left, so none arrives before this returns.
void TVqHTTP::runBlocking()
{
    const QPointer<TVqHTTP> self(this);
    const quint64 stopCount = FStopCount;
    TVqHTTPBlockRun run;
    QNetworkAccessManager network;
    FTransfer->Block = &run;
    launch(network);
    if (FTransfer)
        run.Loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!self || stopCount != FStopCount)
        return;
    post([this] { Q_EMIT OnStart(); });
    if (run.Progress)
        post([this, progress = *run.Progress] { Q_EMIT OnProgress(progress.first, progress.second); });
    post([this, success = FSuccess] { Q_EMIT OnEnd(success); });
}

void TVqHTTP::launch(QNetworkAccessManager& network)
{
    AwaitTrustedAuthorities();
    QNetworkRequest request;
    if (!buildRequest(request) || !checkUploadFiles() || !openDownFile()) {
        finish(false);
        return;
    }
    watch(send(network, request));
}

bool TVqHTTP::buildRequest(QNetworkRequest& request)
{
    if (FURL.startsWith(u"https://", Qt::CaseInsensitive))
        FUseSSL = true;
    QUrl url(FURL);
    FHost = url.host();
    const QString scheme = url.scheme().toLower();
    const QString method = FMethod.toUpper();
    // Only HTTP: the access manager would also read file: and data: addresses.
    if (!url.isValid() || FHost.isEmpty() || (scheme != u"http" && scheme != u"https"))
        return false;
    if (method != u"GET" && method != u"POST")
        return false;
    if (FUseSSL)
        url.setScheme(QStringLiteral("https"));
    if (method == u"GET")
        appendQuery(url, {ParamList(), FParameter2});
    FTransfer->Address = url;
    if (!FConnectAddress.isNull())
        connectToAddress(request, url);
    request.setUrl(url);
    // A compressed answer is unpacked before the cap sees it: past the cap, an
    // unlikely packing ratio ends it as a bomb.
    if (FMaxSize > 0)
        request.setDecompressedSafetyCheckThreshold(FMaxSize);
    if (!FFollowRedirects)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "*/*");
    MakeHeader();
    for (int i = 0; i < FHeaders.Count(); ++i) {
        const QString name = FHeaders.Names(i);
        const QString value = FHeaders.ValueFromIndex(i);
        if (name.isEmpty() || HasLineBreak(name) || HasLineBreak(value))
            return false; // a line break would smuggle in headers of its own
        request.setRawHeader(name.toUtf8(), value.toUtf8());
    }
    return true;
}

void TVqHTTP::connectToAddress(QNetworkRequest& request, QUrl& url) const
{
    request.setRawHeader("Host", url.authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo).toLatin1());
    request.setPeerVerifyName(FHost);
    // HTTP/2 names the host from the address, not from the Host header.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    url.setHost(FConnectAddress.toString());
}

bool TVqHTTP::checkUploadFiles() const
{
    return !FMultiPartMode || std::all_of(FFiles.cbegin(), FFiles.cend(), [](const TUploadFile& file) {
        const QFileInfo info(file.Path);
        return info.isFile() && info.size() == file.Size;
    });
}

// The answer goes to a private temporary file beside the target, which takes
// the target's name only once the answer is complete.
bool TVqHTTP::openDownFile()
{
    if (!FDownFileMode)
        return true;
    auto file = std::make_unique<TVqHTTPDownFile>(FDownFileName, FSyncDownFile);
    if (FDownFileName.isEmpty() || !file->open())
        return false;
    FTransfer->File = std::move(file);
    return true;
}

QNetworkReply* TVqHTTP::send(QNetworkAccessManager& network, QNetworkRequest& request)
{
    if (FMultiPartMode) {
        auto body = std::make_unique<TMultipartStream>(multipartSegments());
        body->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // With a length announced the access manager streams instead of buffering the body.
        request.setHeader(QNetworkRequest::ContentLengthHeader, body->TotalSize());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        QNetworkReply* reply = network.post(request, body.get());
        body.release()->setParent(reply); // read until the reply is gone
        return reply;
    }
    if (FMethod.compare(u"GET", Qt::CaseInsensitive) == 0)
        return network.get(request);
    return network.post(request, (FPostData.isEmpty() ? ParamList() : FPostData).toUtf8());
}

void TVqHTTP::watch(QNetworkReply* reply)
{
    TVqHTTPTransfer& transfer = *FTransfer;
    transfer.Reply = reply;
    // The network thread reads no further ahead than this. The reply passes the
    // size on only once the request has started there, which is queued too.
    if (FMaxSize > 0)
        QMetaObject::invokeMethod(
            reply, [reply, size = FMaxSize] { reply->setReadBufferSize(size); }, Qt::QueuedConnection);
    if (FTimeOut > 0) {
        transfer.Idle.setSingleShot(true);
        transfer.Idle.start(FTimeOut);
        // Queued, so the timer is not destroyed inside its own signal.
        connect(
            &transfer.Idle, &QTimer::timeout, &transfer, [this] { finish(false); }, Qt::QueuedConnection);
        const auto stillMoving = [&transfer] { transfer.Idle.start(); };
        connect(reply, &QNetworkReply::downloadProgress, &transfer, stillMoving);
        connect(reply, &QNetworkReply::uploadProgress, &transfer, stillMoving);
    }
    // An answer's length is judged as soon as its header is in; only a 200 is
    // sure to be the answer (a redirect being followed passes here too).
    connect(reply, &QNetworkReply::metaDataChanged, &transfer, [this] {
        if (FTransfer->Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
            acceptStatus();
    });
    connect(reply, &QNetworkReply::readyRead, &transfer, [this] {
        if (acceptStatus())
            readBody();
    });
    connect(reply, &QNetworkReply::finished, &transfer, [this] {
        if (!acceptStatus())
            return;
        readBody();
        if (FTransfer)
            finish(FTransfer->Reply->error() == QNetworkReply::NoError);
    });
    if (FMultiPartMode)
        connect(reply, &QNetworkReply::uploadProgress, &transfer, [this](qint64 sent, qint64 total) {
            if (total > 0)
                progress(sent, total);
        });
}

// Any status but 200 ends the request unread. Without a status (a failed
// connection) the reply's error decides.
bool TVqHTTP::acceptStatus()
{
    TVqHTTPTransfer& transfer = *FTransfer;
    if (transfer.StatusAccepted)
        return true;
    const QVariant status = transfer.Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    FStatusCode = status.isValid() ? status.toString().left(3) : QString();
    if (status.isValid() && FStatusCode != u"200") {
        const QVariant location = transfer.Reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (FStatusCode.startsWith(u'3') && location.isValid())
            FRedirectTarget = transfer.Address.resolved(location.toUrl()).toString(QUrl::FullyEncoded);
        finish(false);
        return false;
    }
    transfer.StatusAccepted = true;
    if (status.isValid())
        FReturnHeader = statusLineAndHeaders(*transfer.Reply);
    transfer.ContentLength = transfer.Reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (FRefuseLongAnswer && FMaxSize > 0 && transfer.ContentLength >= FMaxSize) {
        refuseLongAnswer();
        return false;
    }
    return true;
}

void TVqHTTP::readBody()
{
    TVqHTTPTransfer& transfer = *FTransfer;
    while (transfer.Reply->bytesAvailable() > 0) {
        const QByteArray block = transfer.Reply->read(BlockSize);
        if (transfer.File && transfer.File->write(block) != block.size()) {
            finish(false);
            return;
        }
        if (!transfer.File)
            transfer.Body += block;
        transfer.Received += block.size();
        if (!FMultiPartMode && transfer.ContentLength > 0)
            progress(transfer.Received, transfer.ContentLength);
        if (FMaxSize > 0 && transfer.Received >= FMaxSize) {
            if (FRefuseLongAnswer)
                refuseLongAnswer();
            else
                finish(true);
            return;
        }
    }
}

void TVqHTTP::refuseLongAnswer()
{
    FAnswerTooLong = true;
    finish(false);
}

void TVqHTTP::finish(bool success)
{
    const std::unique_ptr<TVqHTTPTransfer> transfer = std::move(FTransfer);
    if (success && transfer->File)
        success = transfer->File->commit();
    FReturnStr = success && !transfer->File ? std::move(transfer->Body) : QByteArray();
    FSuccess = success;
    if (!transfer->Block)
        post([this, success] { Q_EMIT OnEnd(success); });
}

void TVqHTTP::progress(qint64 transSize, qint64 totalSize)
{
    if (FTransfer->Block)
        FTransfer->Block->Progress = std::pair(transSize, totalSize);
    else
        post([this, transSize, totalSize] { Q_EMIT OnProgress(transSize, totalSize); });
}

// Every event goes through the owner's queue, so handlers never run inside
// this class's own code and may stop or destroy the component.
void TVqHTTP::post(std::function<void()> event)
{
    QMetaObject::invokeMethod(
        this,
        [this, stopCount = FStopCount, event = std::move(event)] {
            if (stopCount == FStopCount)
                event();
        },
        Qt::QueuedConnection);
}
