/*
 * Runs one download at a time through a TVqHTTP object and turns its end into an event code with a
 * text. Download sets up the request, httpEnded receives the result, and report sends it on. Stop
 * cancels the request and also invalidates a queued report, so Download can call it first to start
 * afresh.
 */
#include "VqFileControl.h"

#include "VqHTTP.h"

#include <algorithm>

void TVqFileItems::Add(const QString& originalFileName, const QString& fileName1, const QString& fileName2,
                       const QString& dir, qint64 fileSize)
{
    FItems.append({originalFileName, fileName1, fileName2, dir, fileSize});
    FTotalFileSize += fileSize;
}

bool TVqFileItems::Delete(int index)
{
    if (index < 0 || index >= FItems.size())
        return false;
    // The total is held at 0 or above, since entries may have negative sizes: with 10 and -4 the
    // total is 6, and deleting the 10 would leave -4.
    FTotalFileSize = std::max<qint64>(FTotalFileSize - FItems.takeAt(index).FileSize, 0);
    return true;
}

void TVqFileItems::Clear()
{
    FItems.clear();
    FIndex = -1;
    FTotalFileSize = 0;
}

TVqFileControl::TVqFileControl(QObject* parent) : QObject(parent), FHttp(new TVqHTTP(this))
{
    connect(FHttp, &TVqHTTP::OnProgress, this, &TVqFileControl::OnProgress);
    connect(FHttp, &TVqHTTP::OnEnd, this, &TVqFileControl::httpEnded);
}

TVqFileControl::~TVqFileControl()
{
    Stop();
}

void TVqFileControl::Download()
{
    // Has to come before the count is captured below, or the report queued there would already be
    // outdated.
    Stop();
    if (!FFileName1.startsWith(u"http", Qt::CaseInsensitive)) {
        // Queued like every other outcome, so callers see one order.
        QMetaObject::invokeMethod(
            this,
            [this, stopCount = FStopCount] {
                if (stopCount == FStopCount)
                    report(ecNotFound);
            },
            Qt::QueuedConnection);
        return;
    }
    FActive = true;
    FSuccess = false;
    FHttp->BufferClear();
    FHttp->SetMethod(QStringLiteral("GET"));
    FHttp->SetAutoHTTPEncode(true);
    FHttp->SetMaxSize(FMaxSize);
    // Without this, TVqHTTP would end an answer that reaches the cap as a success, with the file
    // cut off there.
    FHttp->SetRefuseLongAnswer(FMaxSize > 0);
    FHttp->SetDownFileName(FOriginalFileName);
    FHttp->SetSyncDownFile(FSyncFile);
    FHttp->SetURL(FFileName1);
    FHttp->RequestHTTPData();
}

void TVqFileControl::Stop()
{
    ++FStopCount;
    FHttp->Stop();
    FActive = false;
}

QString TVqFileControl::EventText(qint32 eventCode)
{
    switch (eventCode) {
    case ecCompleted:
        return QStringLiteral("Downloading File(s) has been completed.");
    case ecNotFound:
        return QStringLiteral("Downloading File(s) not found.");
    default:
        return QStringLiteral("Downloading File(s) has been Failed.");
    }
}

void TVqFileControl::httpEnded(bool success)
{
    // The state is updated before the event goes out, so a handler sees the finished state and may
    // call Download again.
    FActive = false;
    FSuccess = success;
    if (success)
        report(ecCompleted);
    else
        report(FHttp->StatusCode() == u"404" ? ecNotFound : ecFailed);
}

void TVqFileControl::report(qint32 eventCode)
{
    Q_EMIT OnEvent(eventCode, EventText(eventCode));
}
