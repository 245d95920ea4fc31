/*
 * Walks a list it only borrows, wrapping round at the end, and turns what an advertisement says
 * about its picture and link into a cache file path and a checked browser call.
 */
#include "untAdvertisementList.h"

#include "VqList.h"
#include "VqUtils.h"
#include "VqUtilsGui.h"

#include <QCryptographicHash>
#include <QUrl>

int TAdvrtsList::Count() const
{
    return FList.Count();
}

TVqStringItem* TAdvrtsList::Item(int index) const
{
    return index >= 0 && index < Count() ? FList.GetData(index) : nullptr;
}

TVqStringItem* TAdvrtsList::Next()
{
    FCurIndex = NextIndex();
    return Item(FCurIndex);
}

TVqStringItem* TAdvrtsList::TryNext() const
{
    return Item(NextIndex());
}

// The list may have shrunk since the cursor last moved.
int TAdvrtsList::NextIndex() const
{
    if (Count() == 0)
        return -1;
    // With three entries the cursor goes 0, 1, 2 and back to 0; a cursor of 5 left from a longer
    // list also gives 0.
    return FCurIndex + 1 >= Count() || FCurIndex < -1 ? 0 : FCurIndex + 1;
}

QString AdvertisementPictureName(const QString& imageUrl, const QString& code)
{
    return imageUrl.isEmpty() ? code + QStringLiteral(".png") : imageUrl;
}

QString AdvertisementPictureFile(const QString& pictureName)
{
    const QByteArray digest = QCryptographicHash::hash(pictureName.toUtf8(), QCryptographicHash::Sha256);
    return GetDataRoot() + QStringLiteral("/temp/advrts/") + QString::fromLatin1(digest.toHex()) +
           QStringLiteral(".png");
}

bool OpenAdvertisementLink(const QString& url)
{
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return false;
    // The browser gets the parsed address, percent-encoded, so it is the same one whose scheme and
    // host were checked.
    return OpenUrlInBrowser(address.toString(QUrl::FullyEncoded));
}
