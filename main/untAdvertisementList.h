#pragma once

#include <QString>

class TVqStringItem;
class TVqStringList;

// Walks the program's advertisement list (the dispatcher fills it, keyed by
// "advrts_code") round and round for the banner.
class TAdvrtsList
{
public:
    explicit TAdvrtsList(const TVqStringList& list) : FList(list) {}

    int Count() const;
    // -1 before the first Next and after Reset.
    int CurIndex() const { return FCurIndex; }
    TVqStringItem* Item(int index) const;
    // The next Next gives the first entry.
    void Reset() { FCurIndex = -1; }
    // Moves on, wrapping to the first after the last; null (and -1) when empty.
    TVqStringItem* Next();
    // What Next would give, without moving.
    TVqStringItem* TryNext() const;

private:
    int NextIndex() const;

    const TVqStringList& FList;
    int FCurIndex = -1;
};

// The name the server knows an advertisement's picture by: "image_url", or
// "advrts_code" + ".png" without one.
QString AdvertisementPictureName(const QString& imageUrl, const QString& code);
// Where the picture of that name is kept: temp/advrts/ below the data root,
// under the SHA-256 of the name, so no server text ever becomes a path.
QString AdvertisementPictureFile(const QString& pictureName);
// Advertisement links open in the browser only as http or https addresses;
// false for anything else.
bool OpenAdvertisementLink(const QString& url);
