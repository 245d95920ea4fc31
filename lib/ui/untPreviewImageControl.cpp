/*
 * Shows the picture attachments of a message as a strip of thumbnails and fills them one at a
 * time. SetAttachmentData makes the items, and Redraw lays them out and starts the first download.
 * Each result goes through the event loop to previewDone, which starts the next download and loads
 * the finished file. pictureLoaded finds the item again by its local path. Chat ID and download
 * address go into paths and requests, so they must be set before the attachments.
 */
#include "untPreviewImageControl.h"

#include "VqButton.h"
#include "VqFileControl.h"
#include "VqGDIUtil.h"
#include "VqUtils.h"
#include "untVqImageList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

namespace {

constexpr QRgb FrameBackground = 0xFFF2F2F2;
constexpr int FrameRadius = 10;

QString memberText(const TJsonValue& object, std::string_view name)
{
    const TJsonValue* member = JsonFindMember(object, name);
    return member ? JsonValueText(*member) : QString();
}

// The picture kinds of the message views: the lower-cased extension found in the list.
bool isPictureFile(const QString& fileName)
{
    // The empty test is needed because a lone dot would be found in the list. "photo.JPG" becomes
    // ".jpg" and is found; ".jpeg" is not.
    const QString suffix = QFileInfo(fileName).suffix();
    return !suffix.isEmpty() && QStringLiteral("*.jpg;*.gif;*.bmp;*.png").contains(u'.' + suffix.toLower());
}

// Scales the picture up or down until it fills one direction of the frame and centres it in the
// other: 400 x 200 in a 258 x 168 frame gives 258 x 129, 19 pixels down.
QRect fittedRect(const QSize& picture, const QRect& frame)
{
    const QSize size = picture.scaled(frame.size(), Qt::KeepAspectRatio);
    return QRect(frame.left() + (frame.width() - size.width()) / 2,
                 frame.top() + (frame.height() - size.height()) / 2, size.width(), size.height());
}

} // namespace

TPVImageItem::TPVImageItem(qint32 tag, const QString& thumbFile, qint32 thumbWidth, qint32 thumbHeight,
                           QWidget* parent)
    : TVqPanel(parent), FTag(tag), FImage(new TImageCustom(this)), FThumbFile(thumbFile),
      FThumbWidth(thumbWidth), FThumbHeight(thumbHeight)
{
    SetMode(pmFlat);
    SetColor(Qt::white);
    SetBorderColor(QColor::fromRgb(ColorToARGB(14737632)));
    SetRoundRadius(4);
    // Clicks on the image reach the item.
    FImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(260, 170);
}

void TPVImageItem::ShowPicture(const QImage& picture)
{
    FPicture = picture;
    compose();
}

void TPVImageItem::resizeEvent(QResizeEvent* event)
{
    TVqPanel::resizeEvent(event);
    // The flat border takes one pixel on every side.
    FImage->setGeometry(rect().adjusted(1, 1, -1, -1));
    // Comes after the new geometry, because compose takes the frame size from the image.
    compose();
}

void TPVImageItem::mouseReleaseEvent(QMouseEvent* event)
{
    // The pressed widget also receives a release outside its bounds; that one gives no click.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT OnClick(this, event->button());
}

void TPVImageItem::compose()
{
    QImage frame(FImage->size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter canvas(&frame);
    FillRoundRect(canvas, frame.rect(), TCornerRadii::Uniform(FrameRadius), FrameBackground);
    if (!FPicture.isNull())
        DrawGraphicRound(FPicture, canvas, fittedRect(FPicture.size(), frame.rect()), FrameRadius);
    canvas.end();
    FImage->SetPicture(frame);
}

TPVImageControl::TPVImageControl(QWidget& stripPanel, QObject* parent)
    : QObject(parent), FParent(&stripPanel), FCPreview(new TVqFileControl(this)),
      FImages(new TImageListEx(this))
{
    // The strip must already sit in its scroll area here, or no box is found to align.
    if (QScrollArea* box = scrollBox())
        box->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    connect(FCPreview, &TVqFileControl::OnEvent, this, [this](qint32 code) { postPreviewDone(code); });
    connect(FImages, &TImageListEx::OnPictureLoaded, this, &TPVImageControl::pictureLoaded);
}

// The items are children of the strip, not of this object, so they are deleted here. Those freed
// with the strip have left null pointers, which delete ignores.
TPVImageControl::~TPVImageControl()
{
    for (const QPointer<TPVImageItem>& item : std::as_const(FItems))
        delete item.data();
}

void TPVImageControl::SetAttachmentData(const TJsonValue& attachments)
{
    if (!FParent || !attachments.IsArray())
        return;
    const int before = Count();
    for (rapidjson::SizeType i = 0; i < attachments.Size(); ++i) {
        const TJsonValue& attachment = attachments[i];
        if (!attachment.IsObject() || !isPictureFile(memberText(attachment, "file_name")))
            continue;
        QString thumbFile = memberText(attachment, "thumb_file");
        if (thumbFile.isEmpty())
            thumbFile = memberText(attachment, "save_file");
        // The tag is the position in the message, while FItems counts only pictures: with a text
        // file at 0, the picture at 1 gets tag 1 but item index 0.
        auto* item = new TPVImageItem(static_cast<qint32>(i), thumbFile,
                                      StrToIntDef(memberText(attachment, "thumb_width"), 0),
                                      StrToIntDef(memberText(attachment, "thumb_height"), 0), FParent);
        connect(item, &TPVImageItem::OnClick, this, &TPVImageControl::OnClick);
        FItems.append(item);
    }
    if (Count() > before)
        Redraw();
}

void TPVImageControl::Redraw()
{
    if (!FParent)
        return;
    // A strip 100 high gives items 90 high and 120 wide; three of them bring x to 380, which
    // becomes the strip's width.
    const int height = FParent->height() - 2 * FItemGap;
    const int width = qRound(height * 1.33);
    int x = FItemGap;
    for (TPVImageItem* item : std::as_const(FItems)) {
        if (!item)
            continue;
        item->setGeometry(x, FItemGap, width, height);
        item->show();
        x += width + FItemGap;
    }
    FParent->resize(x, FParent->height());
    ResizeUpdate();
    downloadNext();
}

// Compares the strip with the viewport as it would be without scroll bars, so a bar already
// showing does not change the answer. A strip that fits leaves the height of the box's parent
// alone.
void TPVImageControl::ResizeUpdate()
{
    QScrollArea* box = scrollBox();
    if (!box || !FParent)
        return;
    // The box centres a narrower strip by itself; a wider one starts at the left with a bar below.
    const bool scrolls = FParent->width() > box->maximumViewportSize().width();
    QWidget* boxParent = box->parentWidget();
    if (scrolls && boxParent)
        boxParent->resize(boxParent->width(),
                          FParent->height() +
                              box->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, box));
}

// The index counts items, not tags, and must not be negative; from Count() on, the name has no
// extension. Chat ID "42", index 3 and a ".png" thumbnail give "temp/423.png" below the data root.
QString TPVImageControl::LocalFileName(int index) const
{
    const QString thumbFile = index < Count() && FItems.at(index) ? FItems.at(index)->ThumbFile() : QString();
    const QString suffix = QFileInfo(thumbFile).suffix();
    return GetDataRoot() + QStringLiteral("/temp/") + FChatID + QString::number(index) +
           (suffix.isEmpty() ? QString() : u'.' + suffix);
}

QScrollArea* TPVImageControl::scrollBox() const
{
    QWidget* viewport = FParent ? FParent->parentWidget() : nullptr;
    return viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
}

void TPVImageControl::downloadNext()
{
    const int index = FPreviewIndex + 1;
    if (index >= Count())
        return;
    FPreviewIndex = index;
    const QString localFile = LocalFileName(index);
    FCPreview->Stop();
    FCPreview->SetFileName1(FDownloadAddress + QStringLiteral("?type=1&savefile=") +
                            QStringLiteral("&serverfile=") +
                            (FItems.at(index) ? FItems.at(index)->ThumbFile() : QString()));
    FCPreview->SetOriginalFileName(localFile + QStringLiteral(".download"));
    // A file already there takes the same queued path as a finished download, so a row of such
    // files does not nest calls.
    if (QFileInfo::exists(localFile)) {
        postPreviewDone(TVqFileControl::ecCompleted);
        return;
    }
    QDir().mkpath(QFileInfo(localFile).path());
    FCPreview->Download();
}

void TPVImageControl::postPreviewDone(qint32 code)
{
    // Handled from the event loop, never inside the download's own event.
    QMetaObject::invokeMethod(
        this, [this, code] { previewDone(code); }, Qt::QueuedConnection);
}

void TPVImageControl::previewDone(qint32 code)
{
    // Taken before downloadNext moves FPreviewIndex on. The next download starts before the code
    // is checked, so a failed thumbnail does not hold up the rest.
    const int index = FPreviewIndex;
    downloadNext();
    if (code != TVqFileControl::ecCompleted)
        return;
    const QString localFile = LocalFileName(index);
    // For a file that was already there the rename fails without effect, and the existing file is
    // loaded.
    QFile::rename(localFile + QStringLiteral(".download"), localFile);
    FImages->LoadFromFileAsync(localFile, localFile);
}

void TPVImageControl::pictureLoaded(const QString& key, bool loaded)
{
    const TImageItem* entry = FImages->GetItem(key);
    // Without a loaded entry the loop is skipped, but the key is still deleted. The paths are
    // built anew for the comparison, so the chat ID must not have changed since the download.
    for (int index = 0; loaded && entry && index < Count(); ++index) {
        if (FItems.at(index) && LocalFileName(index) == key)
            FItems.at(index)->ShowPicture(entry->Picture());
    }
    FImages->Delete(key);
}
