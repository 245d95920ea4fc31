#pragma once

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QString>
#include <QTimer>

class TCBChatItem;
class TCBListControl;
struct TChatPaintContext;
class TChatRowContext;
class TVqHTTP;

// The GET of one link: "http://" is put in front of a link without it, the
// query goes apart.
struct TLinkPreviewRequest
{
    static constexpr qint32 MaxSize = 20480;
    // Even the uncapped site's pages are cut somewhere.
    static constexpr qint32 UncappedMaxSize = 1024 * 1024;
    // Without a byte sent or received for this long a request ends.
    static constexpr qint32 TimeOut = 5000;
    // A whole fetch ends after this long, however its bytes trickle in.
    static constexpr qint32 Deadline = 15000;
    // A preview picture this large or larger is not fetched.
    static constexpr qint32 PictureMaxSize = 2 * 1024 * 1024;

    QString URL;
    QString Query;
    bool UseSSL = false;
    qint32 Cap = MaxSize;
};

struct TLinkPreviewOptions
{
    // A domain whose pages (its own host and those under it) are read up to
    // UncappedMaxSize instead of MaxSize.
    QString UncappedSite;
    // The in-app-browser link prefix of a search app; empty follows no such link.
    QString InAppBrowserPrefix;
    // Loopback and private addresses may be reached (tests against the loopback server).
    bool AllowLocalAddress = false;
    qint32 Deadline = TLinkPreviewRequest::Deadline;
};

// The options as the settings give them.
TLinkPreviewOptions LinkPreviewSettings();

// Sets the rows' FetchSiteInfo hook and the painter's FetchSitePicture hook:
// each fetch is a TChatLinkPreview owned by the row's list.
void BindLinkPreviews(TChatRowContext& rows, TChatPaintContext& paint,
                      const TLinkPreviewOptions& options = LinkPreviewSettings());

// Loopback, private (10/8, 172.16/12, 192.168/16, fc00::/7), shared (100.64/10),
// benchmarking (198.18/15), link-local, multicast (224/4, ff00::/8), broadcast,
// unspecified and "this network" (0/8) addresses, also in IPv4-mapped form.
bool IsForbiddenPreviewAddress(const QHostAddress& address);

TLinkPreviewRequest BuildPreviewRequest(const QString& link, const TLinkPreviewOptions& options);

// The inner address of an in-app-browser link: the percent-decoded text between
// the prefix and the next "&"; empty without the prefix or the "&".
QString InAppBrowserTarget(const QString& appLink, const QString& prefix);

// How a fetch ended.
enum class TLinkPreviewEnd
{
    // The page was read: the row shows its preview; stored.
    Shown,
    // A definitive answer without a preview (4xx, a page leading nowhere); stored.
    NoPreview,
    // Not fetched: the scheme is not http or https, an address is forbidden, or
    // a second HTTP redirect came.
    Refused,
    // A time-out, a refused connection, 5xx or a failed lookup: not stored, so a
    // later view of the message tries again.
    Failed,
    // The message was blinded or recalled meanwhile: no preview, nothing stored.
    Withdrawn,
    // The row is gone: nothing touched.
    RowGone
};

// What one fetch reads: the linked page, or the picture the page named.
enum class TLinkPreviewKind
{
    Page,
    Picture
};

// The fetch of one row's link preview or its picture. It resolves the host once and fetches
// only when no address of it is forbidden, connecting to an address it checked; it
// follows one HTTP redirect, whose target is checked the same way. The row is found
// again by its list and message id when the answer comes, so a row freed meanwhile is
// not touched. The whole fetch ends Failed at the options' deadline. It deletes itself
// after Ended.
class TChatLinkPreview : public QObject
{
    Q_OBJECT

public:
    TChatLinkPreview(TCBChatItem& row, const TLinkPreviewOptions& options,
                     TLinkPreviewKind kind = TLinkPreviewKind::Page);
    ~TChatLinkPreview() override;

    void Start(const QString& link);

Q_SIGNALS:
    void Ended(TLinkPreviewEnd end);

private:
    void lookedUp(const QHostInfo& info);
    void abortLookup();
    void send();
    void redirected(const QString& target);
    void httpEnded(bool success);
    // The row when it is still in its list with the same message, else null.
    TCBChatItem* liveRow() const;
    void readPage(TCBChatItem& row, const QString& page) const;
    void readPicture(TCBChatItem& row);
    void store(TCBChatItem& row) const;
    void end(TLinkPreviewEnd how);

    TCBListControl& FList;
    TCBChatItem* FRow;
    QString FChatID;
    TLinkPreviewOptions FOptions;
    TLinkPreviewKind FKind;
    TLinkPreviewRequest FRequest;
    // The in-app-browser link was followed once; a second one is not.
    bool FFollowedInApp = false;
    // One HTTP redirect was followed; a second one ends the fetch.
    bool FRedirected = false;
    int FLookupId = -1;
    // Where the request connects: the address the checks passed.
    QHostAddress FAddress;
    QTimer FDeadline;
    TVqHTTP* FHttp = nullptr;
};
