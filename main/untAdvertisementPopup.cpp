/*
 * Shows an advertisement's picture in a dialog that has no parent and frees itself when closed.
 * ShowAdvertisementPopup compares codes and creates the form; the constructor builds it unseen and
 * starts the download, and PictureArrived either sizes and shows it or closes it. The destructor
 * writes the code of a seen popup to the settings, where a later ShowAdvertisementPopup finds it.
 */
#include "untAdvertisementPopup.h"

#include "VqButton.h"
#include "VqHTTP.h"
#include "VqUtils.h"
#include "untAddressConfig.h"
#include "untAdvertisementList.h"
#include "untProperties.h"
#include "untSkinTitleBar.h"
#include "untUiFonts.h"
#include "untWindowOpeners.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Set by the constructor; as a QPointer it turns null by itself once the popup is destroyed.
QPointer<TfmAdvrtsPopup> openPopup;

constexpr quint32 LinkColor = 0xED6F2F; // $BBGGRR

// Clicks on the picture act like the link button once the picture shows.
class TPictureClick : public QObject
{
public:
    TPictureClick(TfmAdvrtsPopup& popup) : QObject(&popup), FPopup(popup) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonRelease ||
            static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        FPopup.Link();
        return true;
    }

private:
    TfmAdvrtsPopup& FPopup;
};

} // namespace

QSize AdvertisementPopupClientSize(const QSize& picture, bool hasLink)
{
    QSize size = picture;
    // A 640 by 400 picture becomes 320 by 200, or 320 by 248 with the link button. The product is
    // taken in 64 bits so that a tall picture does not overflow it, and a width of zero never
    // reaches the division.
    if (picture.width() > TfmAdvrtsPopup::MaxPictureWidth)
        size = QSize(TfmAdvrtsPopup::MaxPictureWidth,
                     int(qint64(picture.height()) * TfmAdvrtsPopup::MaxPictureWidth / picture.width()));
    if (hasLink)
        size.rheight() += TfmAdvrtsPopup::LinkHeight;
    return size;
}

TfmAdvrtsPopup::TfmAdvrtsPopup(const TStringListEx& ad, QWidget* owner)
    : TZOLForm(nullptr, TFormBorderStyle::Dialog), FCode(ad.Values(u"advrts_code")),
      FLinkType(StrToIntDef(ad.Values(u"link_ty"), -1)), FLinkUrl(ad.Values(u"link_url")), FOwner(owner),
      imgAdvrts(new QLabel(ClientArea())),
      lbLink(NewColorButton(ClientArea(), "lbLink", ad.Values(u"link_nm"), LinkColor, Qt::white)),
      FHttp(new TVqHTTP(this))
{
    setObjectName(QStringLiteral("fmAdvrtsPopup%1").arg(QDateTime::currentMSecsSinceEpoch()));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Tool);
    openPopup = this;
    auto* pnlAdvrtsMain = new QWidget(ClientArea());
    pnlAdvrtsMain->setObjectName(QStringLiteral("pnlAdvrtsMain"));
    pnlAdvrtsMain->setAutoFillBackground(true);
    pnlAdvrtsMain->setPalette(QPalette(Qt::white));
    auto* main = new QVBoxLayout(pnlAdvrtsMain);
    main->setContentsMargins(0, 0, 0, 0);
    imgAdvrts->setObjectName(QStringLiteral("imgAdvrts"));
    imgAdvrts->setAlignment(Qt::AlignCenter);
    main->addWidget(imgAdvrts);
    lbLink->setFixedHeight(LinkHeight);
    lbLink->SetFont(dtUp, {KoreanFont(14, true), Qt::white});
    lbLink->setVisible(!FLinkUrl.isEmpty());
    connect(lbLink, &TVqButton::OnClick, this, &TfmAdvrtsPopup::Link);
    auto* client = new QVBoxLayout(ClientArea());
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    client->addWidget(pnlAdvrtsMain, 1);
    client->addWidget(lbLink);

    const QString tempFolder = GetDataRoot() + QStringLiteral("/temp/");
    MakePrivateFolder(tempFolder);
    FPictureFile = tempFolder + QStringLiteral("advrts.png");
    connect(FHttp, &TVqHTTP::OnEnd, this, &TfmAdvrtsPopup::PictureArrived);
    FHttp->SetAutoHTTPEncode(true);
    // The picture's name is encoded because it is pasted into the query string, where an & in it
    // would start another parameter.
    FHttp->SetURL(AddressConfig().FileDownloadUrl() + QStringLiteral("?type=17&d=advrts&serverfile=") +
                  HTTPEncode(ad.Values(u"image_url")));
    FHttp->SetDownFileName(FPictureFile);
    FHttp->RequestHTTPData();
}

TfmAdvrtsPopup::~TfmAdvrtsPopup()
{
    // FHttp is a child and outlives this body, so its OnEnd is cut off before it could reach a
    // popup that is half gone.
    FHttp->disconnect(this);
    if (FSeen)
        Properties().WriteText(Settings::AdvrtsPopupId.Key, FCode);
}

void TfmAdvrtsPopup::PictureArrived(bool success)
{
    // QImage reads the whole picture into memory, so the file can go at once; it is removed after
    // a failed download too.
    const QImage picture = success ? QImage(FPictureFile) : QImage();
    QFile::remove(FPictureFile);
    if (picture.isNull()) {
        close();
        return;
    }
    const QSize client = AdvertisementPopupClientSize(picture.size(), !FLinkUrl.isEmpty());
    const int pictureHeight = client.height() - (FLinkUrl.isEmpty() ? 0 : LinkHeight);
    // The target size is already in proportion, so the ratio is ignored here to fill it exactly.
    imgAdvrts->setPixmap(QPixmap::fromImage(
        picture.scaled(client.width(), pictureHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    setFixedSize(client.width() + 2, client.height() + TSkinTitleBar::BarHeight + 2);
    FSeen = true;
    ShowOwner(FOwner, fdCenter);
    PostTopMost();
    imgAdvrts->setCursor(Qt::PointingHandCursor);
    imgAdvrts->installEventFilter(new TPictureClick(*this));
}

// WA_DeleteOnClose defers the deletion, so the members can still be read after close. A link type
// that is no number became -1 in the constructor and matches neither kind: the click then just
// closes the popup.
void TfmAdvrtsPopup::Link()
{
    close();
    if (FLinkType == LinkWeb)
        OpenAdvertisementLink(FLinkUrl);
    else if (FLinkType == LinkRoom && !FLinkUrl.isEmpty())
        OpenRoomOrProfile(FLinkUrl);
}

TfmAdvrtsPopup* AdvertisementPopup()
{
    return openPopup;
}

void ShowAdvertisementPopup(const TStringListEx& ad, QWidget* owner)
{
    const QString code = ad.Values(u"advrts_code");
    if (code.isEmpty() || code == Properties().Read(Settings::AdvrtsPopupId))
        return;
    // Deleting at once, where close would leave it to the event loop, lets the old popup save its
    // code and drop its download before the new one uses the same picture file.
    if (openPopup)
        delete openPopup.data();
    new TfmAdvrtsPopup(ad, owner); // frees itself when closed
}
