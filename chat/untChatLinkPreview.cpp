/*
 * Fetches a web page or its picture for a link in a chat row and fills the row's site information
 * from it. BindLinkPreviews installs two callbacks, each of which creates a one-off preview object
 * that runs by itself and deletes itself in end(). Control goes from Start through an optional
 * name lookup to send and then httpEnded, which may lead back to Start for a redirect or an in-app
 * link. Each pass repeats the address check, while one deadline spans them all. The row can
 * disappear or change its message during the waits, so it is looked up again through liveRow
 * before use.
 */
#include "untChatLinkPreview.h"

#include "VqHTTP.h"
#include "untCBListControl.h"
#include "untChatHandler.h"
#include "untChatItem.h"
#include "untChatItemPainter.h"
#include "untChatSitePage.h"
#include "untProperties.h"

#include <QUrl>

#include <algorithm>

namespace {

// Stands in for a missing description; the text invites the user to press here to open the link.
const QString NoDescription = QStringLiteral("여기를 눌러 링크를 확인하세요.");

// Compares the leading prefixLength bits, so block must have zeros in all the bits after them. For
// example 0xAC140101 with prefix 12 is masked to 0xAC100000 and lies in that block, while
// 0xAC200001 gives 0xAC200000 and does not. A prefix of 0 is handled apart because shifting a
// 32-bit value by 32 is undefined.
bool inIPv4Block(quint32 address, quint32 block, int prefixLength)
{
    const quint32 mask = prefixLength == 0 ? 0 : ~quint32(0) << (32 - prefixLength);
    return (address & mask) == block;
}

// The host of the address is the site or lies under it; the rest of the address does not count.
bool isOnSite(const QString& url, const QString& site)
{
    if (site.isEmpty())
        return false;
    const QString host = QUrl(url).host().toLower();
    const QString domain = site.toLower();
    // The dot keeps look-alike names out: for the site "a.b" the host "x.a.b" matches, but "xa.b"
    // does not.
    return host == domain || host.endsWith(u'.' + domain);
}

// An IPv4 address first: where a name has both, the IPv4 route is the one more often working.
QHostAddress preferredAddress(const QList<QHostAddress>& addresses)
{
    const auto v4 = std::find_if(addresses.cbegin(), addresses.cend(), [](const QHostAddress& address) {
        return address.protocol() == QAbstractSocket::IPv4Protocol;
    });
    // The list must not be empty, since front() is the fallback; lookedUp checks that first.
    return v4 != addresses.cend() ? *v4 : addresses.front();
}

} // namespace

TLinkPreviewOptions LinkPreviewSettings()
{
    const TProperties& properties = Properties();
    TLinkPreviewOptions options;
    options.UncappedSite = properties.Read(Settings::PreviewUncappedSite);
    options.InAppBrowserPrefix = properties.Read(Settings::PreviewInAppBrowserPrefix);
    options.AllowLocalAddress = properties.Read(Settings::PreviewAllowLocalAddress);
    return options;
}

// Both callbacks hold their own copy of the options, so a setting changed later takes effect only
// after binding again. The new objects are not kept here: the list is their parent and end()
// disposes of them.
void BindLinkPreviews(TChatRowContext& rows, TChatPaintContext& paint, const TLinkPreviewOptions& options)
{
    rows.FetchSiteInfo = [options](TCBChatItem& row, const QString& link) {
        (new TChatLinkPreview(row, options))->Start(link);
    };
    // Needs the ImageURL that an earlier page fetch left in the row. An empty one becomes an
    // address without a host, which Start refuses.
    paint.FetchSitePicture = [options](TCBChatItem& row) {
        (new TChatLinkPreview(row, options, TLinkPreviewKind::Picture))->Start(row.SiteInfo().ImageURL);
    };
}

bool IsForbiddenPreviewAddress(const QHostAddress& address)
{
    bool isIPv4 = false;
    // An IPv6 address that wraps an IPv4 one also converts here, so it is judged by the IPv4
    // blocks and cannot slip past them in its longer form.
    const quint32 v4 = address.toIPv4Address(&isIPv4);
    if (isIPv4)
        return inIPv4Block(v4, 0x00000000, 8) || inIPv4Block(v4, 0x7F000000, 8) ||
               inIPv4Block(v4, 0x0A000000, 8) || inIPv4Block(v4, 0xAC100000, 12) ||
               inIPv4Block(v4, 0xC0A80000, 16) || inIPv4Block(v4, 0xA9FE0000, 16) ||
               inIPv4Block(v4, 0x64400000, 10) || inIPv4Block(v4, 0xC6120000, 15) ||
               inIPv4Block(v4, 0xE0000000, 4) || v4 == 0xFFFFFFFF;
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return true; // nothing we can judge
    return address.isLoopback() || address.isLinkLocal() || address.isSiteLocal() ||
           address.isUniqueLocalUnicast() || address.isMulticast() ||
           address == QHostAddress(QHostAddress::AnyIPv6);
}

TLinkPreviewRequest BuildPreviewRequest(const QString& link, const TLinkPreviewOptions& options)
{
    TLinkPreviewRequest request;
    QString url = link;
    const QString lower = url.toLower();
    request.UseSSL = lower.startsWith(QLatin1String("https://"));
    if (!request.UseSSL && !lower.contains(QLatin1String("http://")))
        url.prepend(QStringLiteral("http://"));
    // Runs after the scheme is in front, because QUrl finds no host in a bare "a.b/c" and the site
    // would never match.
    if (isOnSite(url, options.UncappedSite))
        request.Cap = TLinkPreviewRequest::UncappedMaxSize;
    const qsizetype question = url.indexOf(u'?');
    request.URL = question < 0 ? url : url.left(question);
    request.Query = question < 0 ? QString() : url.mid(question + 1);
    return request;
}

QString InAppBrowserTarget(const QString& appLink, const QString& prefix)
{
    const qsizetype at = prefix.isEmpty() ? -1 : appLink.indexOf(prefix);
    if (at < 0)
        return {};
    const qsizetype start = at + prefix.size();
    const qsizetype amp = appLink.indexOf(u'&', start);
    if (amp < 0)
        return {};
    return QUrl::fromPercentEncoding(appLink.mid(start, amp - start).toUtf8());
}

// As a child of the list the preview cannot outlive it, which keeps the FList reference valid. The
// chat ID is noted now so that liveRow can later tell whether the row still shows the same
// message.
TChatLinkPreview::TChatLinkPreview(TCBChatItem& row, const TLinkPreviewOptions& options,
                                   TLinkPreviewKind kind)
    : QObject(&row.List()), FList(row.List()), FRow(&row),
      FChatID(row.ChatData() ? row.ChatData()->ChatID : QString()), FOptions(options), FKind(kind)
{
    // The list tells before it frees a row; the row is not looked at after that.
    connect(&FList, &TCBListControl::OnItemDelete, this, [this](TCBListItem* item) {
        if (item == FRow)
            FRow = nullptr;
    });
    FDeadline.setSingleShot(true);
    connect(&FDeadline, &QTimer::timeout, this, [this] { end(TLinkPreviewEnd::Failed); });
}

// Covers a preview destroyed without end(), as when the list goes away during a lookup.
TChatLinkPreview::~TChatLinkPreview()
{
    abortLookup();
}

void TChatLinkPreview::Start(const QString& link)
{
    // A redirect or an in-app link starts again within the first start's time.
    if (!FDeadline.isActive())
        FDeadline.start(FOptions.Deadline);
    // A link of another scheme would otherwise get "http://" put in front.
    const QString given = QUrl(link).scheme().toLower();
    const bool otherScheme = link.contains(QLatin1String("://")) && given != u"http" && given != u"https";
    FRequest = BuildPreviewRequest(link, FOptions);
    // Set after BuildPreviewRequest so that the picture limit also replaces the larger cap of the
    // uncapped site.
    if (FKind == TLinkPreviewKind::Picture)
        FRequest.Cap = TLinkPreviewRequest::PictureMaxSize;
    const QUrl url(FRequest.URL);
    const QString scheme = url.scheme().toLower();
    if (otherScheme || !url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        end(TLinkPreviewEnd::Refused);
        return;
    }
    // A host written as a number needs no lookup and so never reaches lookedUp; it has to pass the
    // address check here.
    const QHostAddress literal(url.host());
    if (!literal.isNull()) {
        if (!FOptions.AllowLocalAddress && IsForbiddenPreviewAddress(literal)) {
            end(TLinkPreviewEnd::Refused);
        } else {
            FAddress = literal;
            send();
        }
        return;
    }
    // Returns at once; the answer comes to lookedUp, and the ID is kept so that end() can cancel
    // the wait.
    FLookupId = QHostInfo::lookupHost(url.host(), this, &TChatLinkPreview::lookedUp);
}

// The request connects to an address checked here, so a name whose answer
// changes between the check and the connection (DNS rebinding) gains nothing.
void TChatLinkPreview::lookedUp(const QHostInfo& info)
{
    FLookupId = -1;
    const QList<QHostAddress> addresses = info.addresses();
    if (info.error() != QHostInfo::NoError || addresses.isEmpty()) {
        end(TLinkPreviewEnd::Failed);
        return;
    }
    // One forbidden address refuses the whole name, even if preferredAddress would have picked
    // another one from the list.
    const bool forbidden = std::any_of(addresses.cbegin(), addresses.cend(), IsForbiddenPreviewAddress);
    if (forbidden && !FOptions.AllowLocalAddress) {
        end(TLinkPreviewEnd::Refused);
        return;
    }
    FAddress = preferredAddress(addresses);
    send();
}

// An ID of -1 means that no lookup is pending, so this may be called repeatedly, as by end() and
// then the destructor.
void TChatLinkPreview::abortLookup()
{
    if (FLookupId >= 0)
        QHostInfo::abortHostLookup(FLookupId);
    FLookupId = -1;
}

void TChatLinkPreview::send()
{
    // One TVqHTTP serves all passes of a preview, so OnEnd is connected once and httpEnded runs
    // once per signal. The values that depend on the request are set again below for each pass.
    if (!FHttp) {
        FHttp = new TVqHTTP(this);
        connect(FHttp, &TVqHTTP::OnEnd, this, &TChatLinkPreview::httpEnded);
        // A redirect's target goes through the same address checks first.
        FHttp->SetFollowRedirects(false);
    }
    FHttp->Stop();
    FHttp->SetMethod(QStringLiteral("GET"));
    FHttp->SetBlockMode(false);
    FHttp->SetTimeOut(TLinkPreviewRequest::TimeOut);
    FHttp->SetMaxSize(FRequest.Cap);
    // A cut picture is no picture.
    FHttp->SetRefuseLongAnswer(FKind == TLinkPreviewKind::Picture);
    FHttp->SetConnectAddress(FAddress);
    FHttp->SetUseSSL(FRequest.UseSSL);
    FHttp->SetURL(FRequest.URL);
    FHttp->SetParameter2(FRequest.Query);
    FHttp->RequestHTTPData();
}

// One redirect is allowed per preview and a second one ends it. The in-app link is counted
// separately, so a preview sends at most three requests.
void TChatLinkPreview::redirected(const QString& target)
{
    if (FRedirected) {
        end(TLinkPreviewEnd::Refused);
        return;
    }
    FRedirected = true;
    Start(target);
}

// The order of the checks matters: the row must still be there before anything touches it, and a
// withdrawn message stops the fetch before a redirect or an answer is followed.
void TChatLinkPreview::httpEnded(bool success)
{
    TCBChatItem* row = liveRow();
    if (!row) {
        end(TLinkPreviewEnd::RowGone);
        return;
    }
    TChatSiteInfo& info = row->SiteInfo();
    // ChatData is not null here, because liveRow returns a row only if it has data.
    if (row->ChatData()->IsWithdrawn()) {
        info.IsSite = false;
        end(TLinkPreviewEnd::Withdrawn);
        return;
    }
    // As redirects are not followed by TVqHTTP, one shows up as a failure with a target and must
    // be caught before the failure branches.
    if (!success && !FHttp->RedirectTarget().isEmpty()) {
        redirected(FHttp->RedirectTarget());
        return;
    }
    if (FKind == TLinkPreviewKind::Picture) {
        if (success)
            readPicture(*row);
        // An answer that arrived but gave no picture, or was too long, counts as NoPreview; other
        // failures, such as a broken connection, count as Failed.
        end(success && !row->SitePicture().isNull() ? TLinkPreviewEnd::Shown
            : success || FHttp->AnswerTooLong()     ? TLinkPreviewEnd::NoPreview
                                                    : TLinkPreviewEnd::Failed);
        return;
    }
    if (!success) {
        info.IsSite = false;
        // Only a client error is the page's final word; anything else may pass.
        if (FHttp->StatusCode().startsWith(u'4')) {
            // Keeps the negative result: a 404 is stored as no site, while a 503 or a timeout
            // leaves the store as it was.
            store(*row);
            end(TLinkPreviewEnd::NoPreview);
        } else {
            end(TLinkPreviewEnd::Failed);
        }
        return;
    }
    const QString page = DecodeSitePage(FHttp->ReturnStr(), FHttp->GetReturnCharSet());
    const QString appLink = GetMetaContent(page, QStringLiteral("\"al:android:url\"")).trimmed();
    // FFollowedInApp stops a loop: if the inner page names an in-app link too, it is read as an
    // ordinary page.
    if (!FFollowedInApp && !FOptions.InAppBrowserPrefix.isEmpty() &&
        appLink.contains(FOptions.InAppBrowserPrefix)) {
        info.IsSite = false;
        const QString target = InAppBrowserTarget(appLink, FOptions.InAppBrowserPrefix);
        if (target.isEmpty()) {
            store(*row);
            end(TLinkPreviewEnd::NoPreview);
            return;
        }
        // The inner address is fetched with its own query, TLS use and cap.
        FFollowedInApp = true;
        Start(target);
        return;
    }
    // The fields are filled before the row is calculated and the list resized, so both work with
    // the new content.
    readPage(*row, page);
    row->ForceInvalidate();
    row->CalcRect();
    FList.ForceResize();
    store(*row);
    end(TLinkPreviewEnd::Shown);
}

// Null if the row was deleted or now holds another message; call it anew after each wait instead
// of keeping its result.
TCBChatItem* TChatLinkPreview::liveRow() const
{
    if (!FRow)
        return nullptr;
    const TChatData* data = FRow->ChatData();
    return data && data->ChatID == FChatID ? FRow : nullptr;
}

void TChatLinkPreview::readPage(TCBChatItem& row, const QString& page) const
{
    TChatSiteInfo& info = row.SiteInfo();
    info.IsSite = true;
    QString image = GetMetaContent(page, QStringLiteral("\"og:image\""));
    // Makes a relative address absolute: "/p.png" is put after the site's root, "p.png" after
    // SiteURL and a slash. An address starting with "//" skips this and gets "http:" below.
    if (!image.isEmpty() && !image.contains(QLatin1String("//")))
        image = image.startsWith(u'/') ? SiteRootURL(info.SiteURL) + image : info.SiteURL + u'/' + image;
    if (image.startsWith(QLatin1String("//")))
        image.prepend(QStringLiteral("http:"));
    info.ImageURL = image;
    info.Title = GetMetaContent(page, QStringLiteral("\"og:title\""));
    if (info.Title.trimmed().isEmpty())
        info.Title = GetHtmlTagText(page, QStringLiteral("title"));
    info.Description = GetMetaContent(page, QStringLiteral("\"og:description\""));
    if (info.Description.trimmed().isEmpty())
        info.Description = NoDescription;
    // The host of the request is preferred, then the page's own og:url, and last the full request
    // URL.
    info.URL = FHttp->Host();
    if (info.URL.isEmpty())
        info.URL = GetMetaContent(page, QStringLiteral("\"og:url\"")).trimmed();
    if (info.URL.isEmpty())
        info.URL = FHttp->URL();
}

// Data that does not decode leaves the row untouched, and httpEnded then finds no picture in it.
void TChatLinkPreview::readPicture(TCBChatItem& row)
{
    QImage picture;
    if (!picture.loadFromData(FHttp->ReturnStr()))
        return;
    row.SetSitePicture(picture);
    row.Invalidate();
}

// Saves the site information as JSON under the message's ID, negative results included. The row
// must have chat data; without a ChatHandler nothing is saved.
void TChatLinkPreview::store(TCBChatItem& row) const
{
    const TChatData& data = *row.ChatData();
    if (TChatHandler* chatStore = row.State().ChatHandler)
        chatStore->SetSaveSiteInfo(data.ChatID, row.SiteInfo().GetSiteInfoJson());
}

// The single way out for every outcome; callers return right after it. Deletion is deferred
// because this can run inside a signal of FHttp or FDeadline, both of which belong to this object
// and would be destroyed while still emitting.
void TChatLinkPreview::end(TLinkPreviewEnd how)
{
    // Nothing of the fetch arrives after its end.
    FDeadline.stop();
    abortLookup();
    if (FHttp)
        FHttp->Stop();
    Q_EMIT Ended(how);
    deleteLater();
}
