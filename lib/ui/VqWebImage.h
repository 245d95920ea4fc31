#pragma once

#include "VqButton.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>

class TVqWebImageThread;

// A picture decoded from downloaded bytes, ready to be shown.
struct TWebPicture
{
    QImage Picture;
    bool Failed = false;
    bool Scaled = false;
};

// Decodes by the first bytes (JPEG, PNG, GIF), else by fileExt (".JPG", ".JPEG",
// ".PNG", ".GIF"); any other kind gives no picture and no failure. With scaleMode a
// JPEG or PNG picture is fit into controlSize keeping its aspect.
TWebPicture DecodeWebPicture(const QByteArray& bytes, const QString& fileExt, bool scaleMode,
                             const QSize& controlSize);

// An image control that can fetch its picture from an HTTP address. The download and
// the decoding never block the main thread; OnDone reports the end of each load.
class TVqWebImage : public TImageCustom
{
    Q_OBJECT

public:
    explicit TVqWebImage(QWidget* parent = nullptr);
    ~TVqWebImage() override;

    // Ignored while a load runs. ext (".jpg", ".png", ".gif") names the kind when the
    // bytes do not; empty takes the extension of the address's path.
    void LoadFromURL(const QString& url, const QString& ext = QString(), bool scaleMode = false);
    // The running load still ends with OnDone, but its picture is not shown.
    void StopFromURL();
    void Clear() { SetPicture(QImage()); }
    bool IsLoading() const;

Q_SIGNALS:
    void OnDone(bool done);

private:
    friend class TVqWebImageThread;
    void threadEnded(bool done);

    QPointer<TVqWebImageThread> FThread;
};
