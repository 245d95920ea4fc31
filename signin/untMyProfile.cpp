/*
 * Shows the signed-in user's photo, login provider and name, and lets the user change the name or
 * replace or delete the photo. A name change takes two steps: an HTTP request checks the name, and
 * after a positive answer a command packet asks for the change, whose result arrives in OnPacket.
 * Photo changes go the other way round: the HTTP request does the work, then PhotoChanged drops
 * the cached picture, redraws and announces the change by packet. The picture shown comes from the
 * shared photo cache and is redrawn when EventOwnPhoto is received.
 */
#include "untMyProfile.h"
#include "untUiFonts.h"

#include "VqButton.h"
#include "VqHTTP.h"
#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untAccountShared.h"
#include "untAddressConfig.h"
#include "untMainHandler.h"
#include "untPhotoControl.h"
#include "untSessionUser.h"
#include "untSharedRoutines.h"
#include "untToast.h"
#include "untVqJSON.h"
#include "untVqPopupMenuEx.h"
#include "untZOLPacket.h"

#include <QDateTime>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {

constexpr QSize MyProfileWindowSize(294, 537);
constexpr int ProfileRequestTimeOutMs = 10000;
constexpr int NameMinLength = 2;
constexpr int CameraSize = 28;

// Scales the drawing to fill a square of the given size. The image is cleared first because a new
// QImage holds undefined pixels; if the file cannot be loaded, nothing is painted and the result
// is fully transparent.
QImage svgPicture(const QString& name, int size)
{
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QSvgRenderer(ShippedDataPath(QStringLiteral("skin/default/") + name)).render(&painter);
    return picture;
}

// The parent owns the returned object. Automatic encoding is switched on just for the plain form
// requests and off for the multipart upload, which carries a file. A request may take 10000 ms,
// that is ten seconds.
TVqHTTP* makeHttp(QObject* parent, bool multipart)
{
    auto* http = new TVqHTTP(parent);
    http->SetMethod(QStringLiteral("POST"));
    http->SetCharSet(QStringLiteral("UTF-8"));
    http->SetTimeOut(ProfileRequestTimeOutMs);
    http->SetMultiPartMode(multipart);
    http->SetAutoHTTPEncode(!multipart);
    return http;
}

// Two conditions must hold: the transfer succeeded and the JSON answer has "success" as its
// result. After a failed transfer the answer is not read at all.
bool answeredSuccess(const TVqHTTP& http, bool success)
{
    return success && JsonTextValue(QString::fromUtf8(http.ReturnStr()), "result") == u"success";
}

// Overlays the camera button on the lower right corner of the photo, which a layout would place
// side by side. The photo gets its parent first, so that the button, added later, lies above it
// and receives the clicks. The holder takes ownership of both, which were created without a
// parent.
QWidget* photoHolder(QWidget* parent, QLabel* photo, TVqButton* button)
{
    auto* holder = new QWidget(parent);
    holder->setFixedSize(TfmMyProfile::PhotoDiameter, TfmMyProfile::PhotoDiameter);
    photo->setParent(holder);
    photo->setGeometry(0, 0, TfmMyProfile::PhotoDiameter, TfmMyProfile::PhotoDiameter);
    button->setParent(holder);
    button->setGeometry(TfmMyProfile::PhotoDiameter - CameraSize, TfmMyProfile::PhotoDiameter - CameraSize,
                        CameraSize, CameraSize);
    return holder;
}

} // namespace

// A null photo yields the default picture. Otherwise the photo is cropped to a square before it is
// scaled, so a wide or tall one is not distorted, and the clip path leaves the corners outside the
// circle transparent.
QImage MyProfilePhoto(const QImage& cachedPhoto, int diameter)
{
    if (cachedPhoto.isNull())
        return svgPicture(QStringLiteral("프로필42.svg"), diameter);
    QImage round(diameter, diameter, QImage::Format_ARGB32_Premultiplied);
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, diameter, diameter));
    painter.setClipPath(circle);
    painter.drawImage(QRect(0, 0, diameter, diameter), CropBitmapToSquare(cachedPhoto));
    return round;
}

TfmMyProfile* TfmMyProfile::ShowMyProfile(QWidget* owner)
{
    return ShowBeside(owner, fdRight, owner); // frees itself when closed
}

TfmMyProfile::TfmMyProfile(QWidget* owner)
    : TZOLForm(owner, TFormBorderStyle::Single),
      lblTitle(new QLabel(QStringLiteral("프로필 설정"), ClientArea())), imgPhoto(new QLabel),
      btnPhoto(new TVqButton), lblUserID(new QLabel(ClientArea())),
      edtUserName2(MakeRowEdit(ClientArea(), "edtUserName2", QStringLiteral("이름을 입력하세요."))),
      btnOK(MakeAccentButton(ClientArea(), "btnOK", QStringLiteral("확인"))), mnuPhoto(new QMenu(this)),
      FPopup(new TVqPopupMenuEx(this, this)), HttpUploader(makeHttp(this, true)),
      HttpDelete(makeHttp(this, false)), http1(makeHttp(this, false))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("마이페이지"));
    LoadSkin(QStringLiteral("skin\\default\\white.skin"));
    setFixedSize(MyProfileWindowSize);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setFont(KoreanFont(16, true));
    lblTitle->setAlignment(Qt::AlignCenter);
    imgPhoto->setObjectName(QStringLiteral("imgPhoto"));
    btnPhoto->setObjectName(QStringLiteral("btnPhoto"));
    btnPhoto->SetPicture(svgPicture(QStringLiteral("myprofile_camera.svg"), CameraSize));
    btnPhoto->setToolTip(QStringLiteral("사진 변경"));
    btnPhoto->setCursor(Qt::PointingHandCursor);
    lblUserID->setObjectName(QStringLiteral("lblUserID"));
    lblUserID->setFont(KoreanFont(12));
    lblUserID->setAlignment(Qt::AlignCenter);
    lblUserID->setStyleSheet(QStringLiteral("color: #737373;"));
    edtUserName2->setMaxLength(NameMaxLength);
    mnuPhoto->setObjectName(QStringLiteral("mnuPhoto"));
    mnuPhoto->addAction(QStringLiteral("사진선택"), this, &TfmMyProfile::ChoosePhoto);
    mnuPhoto->addAction(QStringLiteral("삭제"), this, &TfmMyProfile::ConfirmDeletePhoto);

    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(lblTitle);
    layout->addSpacing(12);
    layout->addWidget(photoHolder(ClientArea(), imgPhoto, btnPhoto), 0, Qt::AlignHCenter);
    layout->addWidget(lblUserID);
    layout->addSpacing(12);
    layout->addWidget(edtUserName2->parentWidget());
    layout->addStretch(1);
    layout->addWidget(btnOK);

    connect(btnPhoto, &TVqButton::OnClick, this, &TfmMyProfile::PopupPhotoMenu);
    connect(btnOK, &TVqButton::OnClick, this, &TfmMyProfile::ChangeName);
    connect(http1, &TVqHTTP::OnEnd, this, &TfmMyProfile::NameChecked);
    connect(HttpUploader, &TVqHTTP::OnEnd, this, &TfmMyProfile::UploadEnded);
    connect(HttpDelete, &TVqHTTP::OnEnd, this, &TfmMyProfile::DeleteEnded);

    const QString userId = SessionUserId();
    lblUserID->setText(GetLoginProviderCaption(userId));
    // The locally known name fills the edit at once, if the main handler exists; the answer to the
    // request below then overwrites it.
    if (TMainHandler* handler = MainHandler())
        edtUserName2->setText(QString::fromStdString(handler->Messenger().MyInfo().UserName));
    SendUserCommand(PTC_IMS_USER_USERINFO, TVqJson().Put("userId", userId));
    ShowPhoto();
}

void TfmMyProfile::ShowPhoto()
{
    QImage photo;
    if (TPhotoControl* cache = PhotoControl()) {
        // With any result other than psPhoto the image is reset, so that MyProfilePhoto draws the
        // default picture whatever the call left in it. Without a cache the image is null from the
        // start.
        if (cache->GetUserPhoto(SessionUserId(), photo) != psPhoto)
            photo = QImage();
    }
    imgPhoto->setPixmap(QPixmap::fromImage(MyProfilePhoto(photo, PhotoDiameter)));
}

void TfmMyProfile::OnMessage(int event, const QString& dataStr, const QString& dataStr2, QObject* dataObj)
{
    TZOLForm::OnMessage(event, dataStr, dataStr2, dataObj);
    // The own photo may reach the cache after the window was drawn; this event is the moment to
    // fetch it again.
    if (event == EventOwnPhoto)
        ShowPhoto();
}

void TfmMyProfile::OnPacket(const TZOLPacket& packet)
{
    if (packet.PTC() != PTC_IMS_USER_USERINFO && packet.PTC() != PTC_IMS_USER_CHANGE_NAME)
        return;
    if (!IsOwnSuccess(packet))
        return;
    FUserName = packet.GetJsonParamValues("userName");
    edtUserName2->setText(FUserName);
    // Both packets refresh the name, but only a completed name change goes on to the toast and
    // closes the window.
    if (packet.PTC() != PTC_IMS_USER_CHANGE_NAME)
        return;
    const QPointer<TfmMyProfile> self(this);
    Toast::MakeText(
        QStringLiteral("프로필이 변경되었습니다."), this,
        [self] {
            if (self)
                self->close();
        },
        1000);
}

void TfmMyProfile::ToastThenFocusName(const QString& text, int delay)
{
    // The callback needs just the edit, so that is what the QPointer watches; if the window is
    // freed before the callback runs, the pointer is null and nothing happens.
    const QPointer<QLineEdit> edit(edtUserName2);
    Toast::MakeText(
        text, this,
        [edit] {
            if (edit)
                edit->setFocus();
        },
        delay);
}

// First step of a name change: it asks the server whether the name may be used, and NameChecked
// continues from there. Surrounding blanks do not count towards the minimum, so " a " is trimmed
// to one character and refused without a request. The upper limit is kept by the edit's maximum
// length.
void TfmMyProfile::ChangeName()
{
    const QString name = edtUserName2->text().trimmed();
    if (name.size() < NameMinLength) {
        ToastThenFocusName(QStringLiteral("대화명을 2~10자 이내로 입력해 주세요!"), 1000);
        return;
    }
    // http1 is reused for each attempt, so the data of the previous one is cleared before new
    // fields are added. The upload and delete requests do the same.
    http1->BufferClear();
    http1->SetURL(AddressConfig().ApiAddress(QStringLiteral("/api/user/checkusername")));
    http1->AddData(QStringLiteral("username"), name);
    http1->RequestHTTPData();
}

// The name check answers asynchronously; the name sent is the one in the edit now.
void TfmMyProfile::NameChecked(bool success)
{
    // A failed transfer or timeout is reported with the same toast as a refused name, and no
    // change is sent.
    if (!answeredSuccess(*http1, success)) {
        ToastThenFocusName(QStringLiteral("사용 불가한 대화명입니다.\r\n다시 입력하세요."), 1500);
        return;
    }
    SendUserCommand(PTC_IMS_USER_CHANGE_NAME,
                    TVqJson().Put("userId", SessionUserId()).Put("userName", edtUserName2->text()));
}

void TfmMyProfile::PopupPhotoMenu()
{
    // Opens the menu near the button's lower left corner, overlapping it slightly: with the button
    // 28 pixels high, the point is (2, 26) in its coordinates.
    FPopup->Popup(mnuPhoto, btnPhoto->mapToGlobal(QPoint(2, btnPhoto->height() - 2)));
}

void TfmMyProfile::ChoosePhoto()
{
    const QString fileName = QFileDialog::getOpenFileName(
        this, QString(), QString(),
        QStringLiteral(
            "JPEG Image File (*.jpg);;JPEG Image File (*.jpeg);;Portable Network Graphics (*.png)"));
    // A cancelled dialog returns an empty name, and the photo stays as it is.
    if (!fileName.isEmpty())
        UploadPhoto(fileName);
}

void TfmMyProfile::UploadPhoto(const QString& fileName)
{
    HttpUploader->BufferClear();
    HttpUploader->SetURL(AddressConfig().PhotoUploadUrl());
    // The user is identified by UserIdKey here, whereas DeletePhoto sends SessionUserId() under
    // the same field name.
    HttpUploader->AddData(QStringLiteral("userid"), DispatchData().UserIdKey);
    HttpUploader->AddFile(QStringLiteral("file"), fileName, QStringLiteral("application/octet-stream"));
    HttpUploader->RequestHTTPData();
}

void TfmMyProfile::UploadEnded(bool success)
{
    if (!answeredSuccess(*HttpUploader, success)) {
        Toast::MakeText(QStringLiteral("프로필 사진 업로드가 실패하였습니다."), this, 500);
        return;
    }
    // The type "1" announces a photo, and the local time, as fourteen digits down to the second,
    // serves as its data, so uploads made in different seconds carry different values.
    PhotoChanged(QStringLiteral("1"),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")));
    const QPointer<TfmMyProfile> self(this);
    Toast::MakeText(
        QStringLiteral("프로필 사진이 업로드되었습니다."), this,
        [self] {
            if (self)
                self->close();
        },
        500);
}

void TfmMyProfile::ConfirmDeletePhoto()
{
    // Only an explicit yes deletes; any other way of leaving the dialog keeps the photo.
    if (ShowMessageDialog(QStringLiteral("사진을 삭제하시겠습니까?"),
                          DialogButton(mbYes) | DialogButton(mbNo), this) == mrYes)
        DeletePhoto();
}

void TfmMyProfile::DeletePhoto()
{
    HttpDelete->BufferClear();
    HttpDelete->SetURL(AddressConfig().PhotoDeleteUrl());
    HttpDelete->AddData(QStringLiteral("userid"), SessionUserId());
    HttpDelete->RequestHTTPData();
}

void TfmMyProfile::DeleteEnded(bool success)
{
    if (!answeredSuccess(*HttpDelete, success)) {
        Toast::MakeText(QStringLiteral("프로필 사진 삭제가 실패하였습니다."), this, 500);
        return;
    }
    Toast::MakeText(QStringLiteral("프로필 사진이 삭제되었습니다."), this, 500);
    // The type "0" with empty data announces that there is no photo. Unlike after an upload, the
    // window stays open and shows the result.
    PhotoChanged(QStringLiteral("0"), QString());
}

// Every list draws the photo anew from the server once the cached one is gone.
void TfmMyProfile::PhotoChanged(const QString& photoType, const QString& photoData)
{
    const QString userId = SessionUserId();
    // The cached picture must go before ShowPhoto runs, or the old one would be drawn again.
    // Without a cache this step is skipped, but the change is still announced to the server.
    if (TPhotoControl* cache = PhotoControl())
        cache->DeleteUserPhoto(userId);
    ShowPhoto();
    SendUserCommand(PTC_IMS_USER_CHANGE_PHOTO,
                    TVqJson().Put("userId", userId).Put("photoType", photoType).Put("photoData", photoData));
}
