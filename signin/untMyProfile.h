#pragma once

#include "untSingleWindow.h"
#include "untZOLForm.h"

#include <QImage>

class QLabel;
class QLineEdit;
class QMenu;
class TVqButton;
class TVqHTTP;
class TVqPopupMenuEx;

// The round own photo of the profile window: the cached photo cut to a centred
// square and scaled into the circle, or the default picture when the cache has none.
QImage MyProfilePhoto(const QImage& cachedPhoto, int diameter);

// "마이페이지": the signed-in user's display name and profile photo. One window
// at a time; closing frees it.
class TfmMyProfile : public TZOLForm, public TSingleWindow<TfmMyProfile>
{
    Q_OBJECT

public:
    static constexpr int NameMaxLength = 20;
    static constexpr int PhotoDiameter = 100;

    // Creates the window on first use and shows it beside the owner.
    static TfmMyProfile* ShowMyProfile(QWidget* owner);

    explicit TfmMyProfile(QWidget* owner = nullptr);

    void OnPacket(const TZOLPacket& packet) override;
    void OnMessage(int event, const QString& dataStr, const QString& dataStr2, QObject* dataObj) override;

    // "확인": the length and name checks, then the change request.
    void ChangeName();
    // "사진선택" after the picture dialog, and "삭제" after the confirmation.
    void UploadPhoto(const QString& fileName);
    void DeletePhoto();
    void ShowPhoto();

    const QString& UserName() const { return FUserName; }

private:
    void PopupPhotoMenu();
    void ChoosePhoto();
    void ConfirmDeletePhoto();
    void NameChecked(bool success);
    void UploadEnded(bool success);
    void DeleteEnded(bool success);
    void PhotoChanged(const QString& photoType, const QString& photoData);
    void ToastThenFocusName(const QString& text, int delay);

    QString FUserName;
    QLabel* lblTitle;
    QLabel* imgPhoto;
    TVqButton* btnPhoto;
    QLabel* lblUserID;
    QLineEdit* edtUserName2;
    TVqButton* btnOK;
    QMenu* mnuPhoto;
    TVqPopupMenuEx* FPopup;
    TVqHTTP* HttpUploader;
    TVqHTTP* HttpDelete;
    TVqHTTP* http1;
};
