#pragma once

#include <QString>

// A row's link preview state.
struct TChatSiteInfo
{
    // The link found in the message.
    QString SiteURL;
    // A preview is shown.
    bool IsSite = false;
    // The row shows the hidden-link notice instead.
    bool NoGrantSite = false;
    QString ImageURL;
    QString ImageFile;
    QString Title;
    QString Description;
    // The address text shown on the card.
    QString URL;
    // The link the card opens.
    QString RealURL;
    // The text has stock marks and no link.
    bool IsStock = false;
    QString StockCode;

    // The stored preview: compact JSON with "ImageURL", "Title", "Description",
    // "URL" and "IsSite" (1 or 0), in that order.
    QString GetSiteInfoJson() const;
    // Takes a stored preview; false, changing nothing, for a text that is no JSON object.
    bool ReadStored(const QString& json);
};
