#include "untTestPhotoFiles.h"

#include "VqUtils.h"
#include "untTestContext.h"

#include <QFile>
#include <QHash>

namespace {

constexpr int UserPhotoType = 3;
constexpr int ThumbnailType = 7;
constexpr int MemberPhotoType = 12;

// Read once: a benchmark community asks for thousands of photos.
QByteArray shippedPhoto(const QString& name)
{
    static QHash<QString, QByteArray> cache;
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return found.value();
    QFile file(ShippedDataPath(QStringLiteral("testserver/photos/") + name));
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    cache.insert(name, bytes);
    return bytes;
}

TTestHttpResponse picture(const QString& name)
{
    const QByteArray bytes = shippedPhoto(name);
    if (bytes.isEmpty())
        return {404, "text/plain", "no photo"};
    return {200, name.endsWith(u".png") ? "image/png" : "image/jpeg", bytes};
}

// The query as a form encodes it: "+" is a blank.
QString formValue(const TTestHttpRequest& request, const QString& name)
{
    QByteArray value = request.Query.queryItemValue(name, QUrl::FullyEncoded).toLatin1();
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value.replace('+', ' ')));
}

// The id only picks an answer; it never names a file. A user of the data has
// the photo its seed names, or none; other ids get the shipped photo.
TTestHttpResponse photoOf(TTestServerData& data, const QString& id)
{
    if (id.isEmpty() || id.startsWith(u"nophoto"))
        return {404, "text/plain", "no photo"};
    if (id.startsWith(u"broken"))
        return {500, "text/plain", "broken"};
    if (id.startsWith(u"notimage"))
        return {200, "text/plain", "no picture here"};
    if (id.startsWith(u"wide"))
        return picture(QStringLiteral("wide.png"));
    if (const TTestUser* user = data.FindUser(id))
        return user->Photo.isEmpty() ? TTestHttpResponse{404, "text/plain", "no photo"}
                                     : picture(user->Photo);
    return picture(QStringLiteral("photo.jpg"));
}

TTestHttpResponse userPhoto(TTestContext& context, const TTestHttpRequest& request)
{
    return photoOf(context.Data, formValue(request, QStringLiteral("userid")));
}

TTestHttpResponse thumbnail(TTestContext& context, const TTestHttpRequest& request)
{
    const QString serverFile = formValue(request, QStringLiteral("serverfile"));
    if (!serverFile.startsWith(u"thumb_"))
        return {404, "text/plain", "no thumbnail"};
    return photoOf(context.Data, serverFile.mid(6));
}

} // namespace

void RegisterPhotoFileTypes(TTestFileTypes& types)
{
    types.Register(UserPhotoType, userPhoto);
    types.Register(MemberPhotoType, userPhoto);
    types.Register(ThumbnailType, thumbnail);
}
