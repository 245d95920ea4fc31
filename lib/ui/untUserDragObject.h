#pragma once

#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class QDrag;

// What a drag of buddy rows carries: the user, the row it came from and a
// 150 x 54 picture of the user's photo and name. Drop targets recognise it with
// qobject_cast on the event's mime data.
class TUserDragObject : public QMimeData
{
    Q_OBJECT

public:
    static constexpr QSize DragImageSize{150, 54};
    static inline const QString MimeType = QStringLiteral("application/x-qirra-user-id");

    // Gives the cached photo of a user, or a null picture when there is none yet.
    using TPhotoLookup = std::function<QImage(const QString& userId)>;
    static void SetPhotoLookup(TPhotoLookup lookup);

    TUserDragObject(QWidget& control, const QString& displayText, const QString& userId);

    QWidget* Control() const { return FControl; }
    const QString& UserID() const { return FUserID; }
    void SetUserID(const QString& value);
    const QString& UserName() const { return FUserName; }
    void SetUserName(const QString& value) { FUserName = value; }
    const QString& DisplayText() const { return FDisplayText; }
    const QString& UserIDNames() const { return FUserIDNames; }
    void SetUserIDNames(const QString& value) { FUserIDNames = value; }
    qint32 Tag() const { return FTag; }
    void SetTag(qint32 value) { FTag = value; }
    const QString& Gid() const { return FGid; }
    void SetGid(const QString& value) { FGid = value; }
    const QString& Bid() const { return FBid; }
    void SetBid(const QString& value) { FBid = value; }
    // The dragged row; not owned.
    const QVariant& Data() const { return FData; }
    void SetData(const QVariant& value) { FData = value; }

    // Made on the first call; the name shown is UserIDNames.
    const QPixmap& GetDragImages();
    QPoint HotSpot() const { return {DragImageSize.width() / 2, DragImageSize.height() - 17}; }

    // A drag from the object's control that shows the drag picture and owns the object.
    // Run it with exec(); Qt deletes it after the drop.
    static QDrag* CreateDrag(std::unique_ptr<TUserDragObject> object);

private:
    void drawPhoto(QPainter& painter, const QRect& area) const;

    QPointer<QWidget> FControl;
    QPixmap FDragImages;
    QString FUserID;
    QString FUserName;
    QString FDisplayText;
    QString FUserIDNames;
    qint32 FTag = 0;
    QString FGid;
    QString FBid;
    QVariant FData;
};
