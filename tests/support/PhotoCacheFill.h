#pragma once

#include "untPhotoControl.h"
#include "untSqlStore.h"

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

// Puts a plain 64x48 picture of that colour into the photo cache as the key's
// photo (of that room, when one is given), as a finished download leaves it.
inline void PutCachedPhoto(TPhotoControl& photos, const QString& key, QRgb color,
                           const QString& roomId = QString())
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    TSqlStore store;
    store.Open(photos.DataFolder() + photos.DatabaseName(), QByteArray());
    TSqlStatement& insert = store.Statement(
        "INSERT INTO PHOTO (USERID, ROOMID, FILEEXISTS, DOWNDATE, PHOTO) VALUES (?, ?, 1, ?, ?)");
    if (!roomId.isEmpty())
        insert.Bind(2, roomId);
    insert.Bind(1, key)
        .Bind(3, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .BindBlob(4, png)
        .Run();
}
