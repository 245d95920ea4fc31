#pragma once

#include "VqUtils.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkRequest;
class QNetworkReply;
class QUrl;
struct TVqHTTPBlockRun;
struct TVqHTTPBodySegment;
struct TVqHTTPTransfer;

// Adds the PEM certificates of the file to the authorities every TLS connection
// of the process trusts, beside the system's (a private deployment's CA, or the
// loopback test server's). False, and nothing changes, when the file holds none.
bool TrustExtraCaFile(const QString& path);
// The same on a worker thread: loading the system's authorities beside the file
// takes a tenth of a second and more, which the program's start does not wait
// for. Requests wait for it before they go (a file without a certificate is
// logged).
void TrustExtraCaFileInBackground(const QString& path);
// True when no loading is under way: it has ended, or none was started.
bool TrustedAuthoritiesReady();
// Blocks until a started loading has ended.
void AwaitTrustedAuthorities();
// Calls done on the context's thread once the loading has ended (at once when
// it has); not when the context is gone by then.
void WhenTrustedAuthoritiesReady(QObject* context, std::function<void()> done);

// Form encoding of one value: ASCII letters, digits and ! $ ' ( ) * - . @ _
// stay, a space becomes "+", everything else is "%XX" per UTF-8 byte.
QString HTTPEncode(const QString& text);

// The one HTTP client: GET with query parameters, form POST, raw POST body,
// multipart upload (files streamed) and download to a file. Events are
// emitted on the owner's thread, always after RequestHTTPData has returned.
class TVqHTTP : public QObject
{
    Q_OBJECT

public:
    explicit TVqHTTP(QObject* parent = nullptr);
    ~TVqHTTP() override;

    qint32 TimeOut() const { return FTimeOut; }
    void SetTimeOut(qint32 value) { FTimeOut = value; }
    const QString& Agent() const { return FAgent; }
    void SetAgent(const QString& value) { FAgent = value; }
    const QString& URL() const { return FURL; }
    void SetURL(const QString& value) { FURL = value; }
    const QString& CharSet() const { return FCharSet; }
    void SetCharSet(const QString& value) { FCharSet = value; }
    const QString& Method() const { return FMethod; }
    void SetMethod(const QString& value);
    bool MultiPartMode() const { return FMultiPartMode; }
    void SetMultiPartMode(bool value);
    bool AutoHTTPEncode() const { return FAutoHTTPEncode; }
    void SetAutoHTTPEncode(bool value) { FAutoHTTPEncode = value; }
    bool BlockMode() const { return FBlockMode; }
    void SetBlockMode(bool value) { FBlockMode = value; }
    bool KeepAlive() const;
    void SetKeepAlive(bool value);
    // Greater than 0: no more than this is taken from the network; the answer
    // is cut once this much has arrived.
    qint32 MaxSize() const { return FMaxSize; }
    void SetMaxSize(qint32 value) { FMaxSize = value; }
    // With MaxSize, an answer that reaches it fails instead of being cut; one
    // that announces as long a Content-Length fails at its header, unread.
    bool RefuseLongAnswer() const { return FRefuseLongAnswer; }
    void SetRefuseLongAnswer(bool value) { FRefuseLongAnswer = value; }
    // The last answer was refused for reaching MaxSize.
    bool AnswerTooLong() const { return FAnswerTooLong; }
    // Not null: the request connects to this address instead of resolving the
    // address's host, which still names the Host header and the TLS server
    // name and certificate check (a caller that checked where a name leads
    // keeps it from leading elsewhere by the time of the connection).
    const QHostAddress& ConnectAddress() const { return FConnectAddress; }
    void SetConnectAddress(const QHostAddress& value) { FConnectAddress = value; }
    // Redirects are followed unless switched off; then a 3xx answer ends the
    // request unsuccessfully with RedirectTarget set, for the caller to check.
    bool FollowRedirects() const { return FFollowRedirects; }
    void SetFollowRedirects(bool value) { FFollowRedirects = value; }
    // The absolute "Location" of the last 3xx answer; empty after any other.
    const QString& RedirectTarget() const { return FRedirectTarget; }

    const QString& Boundary() const { return FBoundary; }
    const QByteArray& ReturnStr() const { return FReturnStr; }
    const QByteArray& ReturnHeader() const { return FReturnHeader; }
    bool Success() const { return FSuccess; }
    const QString& StatusCode() const { return FStatusCode; }
    // The multipart data parts in order; the file parts and the closing
    // line are added when the body is sent.
    const QStringList& Stream() const { return FStream; }
    // Byte length of the multipart body the next request sends.
    qint64 StreamSize() const;
    QString ParamList() const;
    const QString& Parameter2() const { return FParameter2; }
    void SetParameter2(const QString& value) { FParameter2 = value; }
    const QString& PostData() const { return FPostData; }
    void SetPostData(const QString& value) { FPostData = value; }
    bool UseSSL() const { return FUseSSL; }
    void SetUseSSL(bool value) { FUseSSL = value; }
    const QString& Host() const { return FHost; }
    bool DownFileMode() const { return FDownFileMode; }
    void SetDownFileMode(bool value) { FDownFileMode = value; }
    const QString& DownFileName() const { return FDownFileName; }
    void SetDownFileName(const QString& value);
    // True (at start): the downloaded file is synced to disk before it takes its
    // name. A cache that fetches a lost file again turns it off.
    bool SyncDownFile() const { return FSyncDownFile; }
    void SetSyncDownFile(bool value) { FSyncDownFile = value; }
    const QString& TagStr() const { return FTagStr; }
    void SetTagStr(const QString& value) { FTagStr = value; }
    QStringList FileList() const;

    // The indexed properties Header and Values (names compare case-insensitively).
    QString GetHeader(const QString& name) const { return FHeaders.Values(name); }
    void SetHeader(const QString& name, const QString& value) { FHeaders.SetValues(name, value); }
    QString GetValue(const QString& name) const { return FParams.Values(name); }
    void SetValue(const QString& name, const QString& value);

    void HeaderClear() { FHeaders.Clear(); }
    void BufferClear();
    void AddData(const QString& dataName, const QString& dataStr, const QString& contentType = QString());
    void AddFile(const QString& dataName, const QString& fileName, const QString& contentType);
    void RequestHTTPData();
    void Stop();
    QString MakeHeader();
    void DeleteHeader(const QString& headerName);
    QString GetReturnCharSet() const;

Q_SIGNALS:
    void OnStart();
    void OnProgress(qint64 transSize, qint64 totalSize);
    void OnEnd(bool success);

private:
    struct TUploadFile
    {
        QString Path;
        QString PartHeader;
        qint64 Size = 0;
    };

    QList<TVqHTTPBodySegment> multipartSegments() const;
    QNetworkAccessManager& network();
    void runBlocking();
    void launch(QNetworkAccessManager& network);
    bool buildRequest(QNetworkRequest& request);
    void connectToAddress(QNetworkRequest& request, QUrl& url) const;
    bool checkUploadFiles() const;
    bool openDownFile();
    QNetworkReply* send(QNetworkAccessManager& network, QNetworkRequest& request);
    void watch(QNetworkReply* reply);
    bool acceptStatus();
    void readBody();
    void refuseLongAnswer();
    void finish(bool success);
    void progress(qint64 transSize, qint64 totalSize);
    void post(std::function<void()> event);

    qint32 FTimeOut = 10000;
    QString FAgent;
    QString FURL;
    QString FCharSet = QStringLiteral("UTF-8");
    QString FMethod = QStringLiteral("POST");
    bool FMultiPartMode = false;
    bool FAutoHTTPEncode = false;
    bool FBlockMode = false;
    qint32 FMaxSize = 0;
    bool FRefuseLongAnswer = false;
    bool FAnswerTooLong = false;
    QHostAddress FConnectAddress;
    QString FBoundary;
    QByteArray FReturnStr;
    QByteArray FReturnHeader;
    bool FSuccess = false;
    QString FStatusCode;
    bool FFollowRedirects = true;
    QString FRedirectTarget;
    QStringList FStream;
    QList<TUploadFile> FFiles;
    QString FParameter2;
    QString FPostData;
    bool FUseSSL = false;
    QString FHost;
    bool FDownFileMode = false;
    QString FDownFileName;
    bool FSyncDownFile = true;
    QString FTagStr;
    TStringListEx FHeaders;
    TStringListEx FParams;

    QNetworkAccessManager* FNetwork = nullptr;
    std::unique_ptr<TVqHTTPTransfer> FTransfer;
    // Bumped by Stop: events queued before it are dropped on delivery.
    quint64 FStopCount = 0;
};
