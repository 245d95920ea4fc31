#include "untTestPhotoFiles.h"

#include "VqUtils.h"

#include <QFile>

namespace {

constexpr int UserPhotoType = 3;
constexpr int ThumbnailType = 7;
constexpr int MemberPhotoType = 12;

QByteArray shippedPhoto(const QString& name)
{
    QFile file(ShippedDataPath(QStringLiteral("testserver/photos/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The query as a form encodes it: "+" is a blank.
QString formValue(const TTestHttpRequest& request, const QString& name)
{
    QByteArray value = request.Query.queryItemValue(name, QUrl::FullyEncoded).toLatin1();
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value.replace('+', ' ')));
}

// The id only picks an answer; it never names a file.
TTestHttpResponse photoOf(const QString& id)
{
    if (id.isEmpty() || id.startsWith(u"nophoto"))
        return {404, "text/plain", "no photo"};
    if (id.startsWith(u"broken"))
        return {500, "text/plain", "broken"};
    if (id.startsWith(u"notimage"))
        return {200, "text/plain", "no picture here"};
    if (id.startsWith(u"wide"))
        return {200, "image/png", shippedPhoto(QStringLiteral("wide.png"))};
    return {200, "image/jpeg", shippedPhoto(QStringLiteral("photo.jpg"))};
}

TTestHttpResponse userPhoto(TTestContext&, const TTestHttpRequest& request)
{
    return photoOf(formValue(request, QStringLiteral("userid")));
}

TTestHttpResponse thumbnail(TTestContext&, const TTestHttpRequest& request)
{
    const QString serverFile = formValue(request, QStringLiteral("serverfile"));
    if (!serverFile.startsWith(u"thumb_"))
        return {404, "text/plain", "no thumbnail"};
    return photoOf(serverFile.mid(6));
}

} // namespace

void RegisterPhotoFileTypes(TTestFileTypes& types)
{
    types.Register(UserPhotoType, userPhoto);
    types.Register(MemberPhotoType, userPhoto);
    types.Register(ThumbnailType, thumbnail);
}
