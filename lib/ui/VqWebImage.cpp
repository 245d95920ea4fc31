/*
 * Fetches a picture over HTTP and shows it in an image control. LoadFromURL creates a loader
 * object that downloads, hands the bytes to a pool thread for decoding and gets the result back
 * through the main event loop, where the control is changed. FThread is set while a load runs and
 * so admits one load at a time. The loader's paths end in finish, which schedules its deletion and
 * lets the control emit OnDone.
 */
#include "VqWebImage.h"

#include "VqHTTP.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>

// One load: the download on the owner's thread, the decoding on a pool thread.
class TVqWebImageThread : public QObject
{
public:
    // Only sDownloadComplete is reported as OnDone(true).
    enum TSuccess
    {
        sReading = 0,
        sPictureFailed = 1,
        sDownloadComplete = 2,
        sRequestFailed = 3,
    };

    // The loader is a child of the control and the HTTP object a child of the loader, so
    // destroying the control ends both.
    TVqWebImageThread(TVqWebImage& webImage, const QString& url, const QString& fileExt, bool scaleMode)
        : QObject(&webImage), FFileExt(fileExt), WebImage(webImage), ScaleMode(scaleMode),
          FHttp(new TVqHTTP(this))
    {
        connect(FHttp, &TVqHTTP::OnEnd, this, &TVqWebImageThread::downloaded);
        FHttp->SetMethod(QStringLiteral("GET"));
        FHttp->SetURL(url);
    }

    void Start() { FHttp->RequestHTTPData(); }

    QString FFileExt;
    TSuccess Success = sReading;
    TVqWebImage& WebImage;
    bool ViewBool = true;
    bool ScaleMode;

private:
    void downloaded(bool success)
    {
        if (!success) {
            Success = sRequestFailed;
            finish();
            return;
        }
        Success = sDownloadComplete;
        // A load stopped before the download ends skips decoding but still counts as complete, so
        // OnDone gets true.
        if (!ViewBool) {
            finish();
            return;
        }
        decode(FHttp->ReturnStr());
    }

    void decode(const QByteArray& bytes)
    {
        // The control may be destroyed while the pool thread decodes. The worker only passes this
        // pointer on, and it is tested on the main thread before use. The lambda carries its own
        // bytes, extension, mode and size, so the worker never touches a widget.
        QPointer<TVqWebImageThread> self(this);
        QThreadPool::globalInstance()->start(
            [self, bytes, ext = FFileExt, scale = ScaleMode, size = WebImage.size()]() mutable {
                TWebPicture picture = DecodeWebPicture(bytes, ext, scale, size);
                // Back on the main thread through the application, which outlives every control.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self = std::move(self), picture = std::move(picture)] {
                        if (self)
                            self->show(picture);
                    },
                    Qt::QueuedConnection);
            });
    }

    void show(const TWebPicture& picture)
    {
        if (picture.Failed) {
            Success = sPictureFailed;
        } else {
            // An unknown kind of picture gives a null image without failure: the control keeps its
            // present picture and the load still ends as a success.
            if (!picture.Picture.isNull())
                WebImage.SetPicture(picture.Picture);
            if (picture.Scaled)
                WebImage.SetCenter(true);
            WebImage.update();
        }
        finish();
    }

    void finish()
    {
        // deleteLater, because this can run inside a signal of FHttp, which the loader owns.
        deleteLater();
        WebImage.threadEnded(Success == sDownloadComplete);
    }

    TVqHTTP* FHttp;
};

namespace {

// The leading bytes win over the extension. The fallback is compared case-sensitively later, so it
// has to be upper case with its dot, as in ".PNG".
QString detectFileExt(const QByteArray& bytes, const QString& fileExt)
{
    if (bytes.startsWith("\xFF\xD8"))
        return QStringLiteral(".JPG");
    if (bytes.startsWith("\x89\x50"))
        return QStringLiteral(".PNG");
    if (bytes.startsWith("GIF"))
        return QStringLiteral(".GIF");
    return fileExt;
}

// The whole picture inside the control: the relatively longer side decides.
QImage fitScaled(const QImage& picture, const QSize& controlSize)
{
    const qint64 width = controlSize.width();
    const qint64 height = controlSize.height();
    QSize target;
    // Compares the aspect ratios by cross-multiplying in 64 bits. A 400x100 picture in a 200x100
    // control gives 20000 against 40000, so the width decides and the target is 200x50.
    if (width * picture.height() >= picture.width() * height)
        target = QSize(int(picture.width() * height / picture.height()), int(height));
    else
        target = QSize(int(width), int(picture.height() * width / picture.width()));
    return picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

TWebPicture DecodeWebPicture(const QByteArray& bytes, const QString& fileExt, bool scaleMode,
                             const QSize& controlSize)
{
    const QString ext = detectFileExt(bytes, fileExt);
    const char* format = nullptr;
    if (ext == u".JPG" || ext == u".JPEG")
        format = "JPEG";
    else if (ext == u".PNG")
        format = "PNG";
    else if (ext == u".GIF")
        format = "GIF";
    if (!format)
        return {};
    TWebPicture result;
    if (!result.Picture.loadFromData(bytes, format)) {
        result.Failed = true;
        return result;
    }
    // A GIF keeps its own size even in scale mode, and Scaled stays false, so the control's
    // centring is not touched.
    if (scaleMode && ext != u".GIF") {
        result.Picture = fitScaled(result.Picture, controlSize);
        result.Scaled = true;
    }
    return result;
}

TVqWebImage::TVqWebImage(QWidget* parent) : TImageCustom(parent) {}

TVqWebImage::~TVqWebImage() = default;

void TVqWebImage::LoadFromURL(const QString& url, const QString& ext, bool scaleMode)
{
    if (FThread)
        return;
    // Taking the URL's path drops the query: "/a/pic.jpg?w=1" gives ".JPG". A path without a
    // suffix gives just ".", and then only the bytes can tell the kind.
    const QString fileExt = !ext.trimmed().isEmpty() ? ext.trimmed().toUpper()
                                                     : u'.' + QFileInfo(QUrl(url).path()).suffix().toUpper();
    FThread = new TVqWebImageThread(*this, url, fileExt, scaleMode);
    FThread->Start();
}

bool TVqWebImage::IsLoading() const
{
    return !FThread.isNull();
}

void TVqWebImage::StopFromURL()
{
    if (FThread)
        FThread->ViewBool = false;
}

void TVqWebImage::threadEnded(bool done)
{
    // Cleared before the signal, so an OnDone handler can start the next load at once.
    FThread = nullptr;
    Q_EMIT OnDone(done);
}
