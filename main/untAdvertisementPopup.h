#pragma once

#include "untZOLForm.h"

#include <QPointer>
#include <QSize>
#include <QString>

class QLabel;
class TStringListEx;
class TVqButton;
class TVqHTTP;

// How large the popup's client area is for a picture: a picture wider than 320
// shows at 320 wide with its height in proportion (truncated), a narrower one
// at its own size; the link button's 48 pixels are added when it shows.
QSize AdvertisementPopupClientSize(const QSize& picture, bool hasLink);

// The popup advertisement of the login answer: its picture and, when it has a
// link, the button "채널로 이동". It shows once the picture has arrived; a
// picture that cannot be had closes it unseen. One at a time; closing frees it.
class TfmAdvrtsPopup : public TZOLForm
{
    Q_OBJECT

public:
    static constexpr int MaxPictureWidth = 320;
    static constexpr int LinkHeight = 48;
    // What "link_ty" asks a click to do.
    static constexpr int LinkWeb = 0;
    static constexpr int LinkRoom = 3;

    // ad: "advrts_code", "image_url", "link_ty", "link_url", "link_nm".
    TfmAdvrtsPopup(const TStringListEx& ad, QWidget* owner);
    ~TfmAdvrtsPopup() override;

    const QString& Code() const { return FCode; }
    QLabel* PictureImage() const { return imgAdvrts; }
    TVqButton* LinkButton() const { return lbLink; }
    // The picture or the button: the popup closes and the link opens by its kind.
    void Link();

private:
    void PictureArrived(bool success);

    QString FCode;
    int FLinkType;
    QString FLinkUrl;
    QPointer<QWidget> FOwner;
    QString FPictureFile;
    // Only a popup the user has seen is not shown again.
    bool FSeen = false;
    QLabel* imgAdvrts;
    TVqButton* lbLink;
    TVqHTTP* FHttp;
};

// The open popup, or null.
TfmAdvrtsPopup* AdvertisementPopup();
// The popup of the login answer, when it names an advertisement other than the
// one the user has seen last (per-user "AdvrtsPopupId"); an open popup closes first.
void ShowAdvertisementPopup(const TStringListEx& ad, QWidget* owner);
