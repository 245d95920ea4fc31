#pragma once

#include "VqPanel.h"
#include "untVqJSON.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>

class QScrollArea;
class TImageCustom;
class TImageListEx;
class TVqFileControl;

// One thumbnail of a TPVImageControl: a flat white panel with a light border whose
// image shows the picture fitted into a rounded frame.
class TPVImageItem : public TVqPanel
{
    Q_OBJECT

public:
    TPVImageItem(qint32 tag, const QString& thumbFile, qint32 thumbWidth, qint32 thumbHeight,
                 QWidget* parent);

    // The index of the attachment in the message.
    qint32 Tag() const { return FTag; }
    const QString& TagStr() const { return FTagStr; }
    void SetTagStr(const QString& value) { FTagStr = value; }
    const QString& ThumbFile() const { return FThumbFile; }
    qint32 ThumbWidth() const { return FThumbWidth; }
    qint32 ThumbHeight() const { return FThumbHeight; }
    TImageCustom& Image() const { return *FImage; }
    const QImage& Picture() const { return FPicture; }
    // A null picture shows the empty frame.
    void ShowPicture(const QImage& picture);

Q_SIGNALS:
    void OnClick(TPVImageItem* item, Qt::MouseButton button);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void compose();

    qint32 FTag;
    QString FTagStr;
    TImageCustom* FImage;
    QString FThumbFile;
    qint32 FThumbWidth;
    qint32 FThumbHeight;
    QImage FPicture;
};

// The picture attachments of a message as a horizontal strip of thumbnails inside a
// scroll box (the strip panel is the box's widget). Thumbnails are fetched one after
// another into "temp" below the data root, a file already there is not fetched again.
class TPVImageControl : public QObject
{
    Q_OBJECT

public:
    explicit TPVImageControl(QWidget& stripPanel, QObject* parent = nullptr);
    ~TPVImageControl() override;

    const QString& ChatID() const { return FChatID; }
    void SetChatID(const QString& value) { FChatID = value; }
    // The file server's download point ("/down_proc.jsp"), kept by the main window.
    const QString& DownloadAddress() const { return FDownloadAddress; }
    void SetDownloadAddress(const QString& value) { FDownloadAddress = value; }
    int ItemGap() const { return FItemGap; }
    int Count() const { return static_cast<int>(FItems.size()); }
    TPVImageItem* Items(int index) const { return FItems.at(index); }
    // The last thumbnail whose download was started; -1 before the first.
    int PreviewIndex() const { return FPreviewIndex; }

    // An item for every attachment whose "file_name" names a picture.
    void SetAttachmentData(const TJsonValue& attachments);
    void Redraw();
    void ResizeUpdate();

    // Where the thumbnail of that attachment index is kept.
    QString LocalFileName(int index) const;

Q_SIGNALS:
    void OnClick(TPVImageItem* item, Qt::MouseButton button);

private:
    QScrollArea* scrollBox() const;
    void downloadNext();
    void postPreviewDone(qint32 code);
    void previewDone(qint32 code);
    void pictureLoaded(const QString& key, bool loaded);

    QPointer<QWidget> FParent;
    QList<QPointer<TPVImageItem>> FItems;
    int FItemGap = 5;
    QString FChatID;
    QString FDownloadAddress;
    int FPreviewIndex = -1;
    TVqFileControl* FCPreview;
    TImageListEx* FImages;
};
