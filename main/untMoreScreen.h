#pragma once

#include "untProperties.h"

#include <QWidget>

#include <functional>

class IAccountWindows;
class ISettingsWindow;
class QLabel;
class TBannerRotation;
class TMainHandler;
class TMainScreens;
class TMoreFunctionPanel;
class TVqButton;
class TVqHTTP;

namespace MoreSettings {
// Where the inquiry mail goes when the server names no "operator_email".
inline constexpr TTextSetting OperatorEmail{{Settings::Main, "MORE", "OperatorEmail"}, "help@qirra.example"};
// The shop server's user information, which carries the user's points.
inline constexpr TTextSetting PointsAddress{{Settings::Main, "MORE", "PointsAddress"},
                                            "https://shop.qirra.example:8082/api/user_info"};
} // namespace MoreSettings

// The "more" screen's five functions, by their place in the function panel.
enum class TMoreAction
{
    Settings,
    Notice,
    Inquiry,
    Help,
    About
};

// "mailto:" + address + "?subject=" + "[<user id>]님의 문의내용" + "&body=" + "키라 문의입니다",
// every part percent-encoded so no text can add fields of its own.
QString InquiryMailUrl(const QString& operatorEmail, const QString& userId);

// The "more" screen (screen 1004): the user's photo, sign-in kind and name,
// the points, and the function panel (settings, notices, inquiry mail, help,
// about). It takes the screen's name and id labels into its profile panel.
class TMoreScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int FunctionWidth = 90;
    static constexpr int FunctionHeight = 80;
    static constexpr int ProfileMask = 3;
    static constexpr int DefaultProfile = 1;

    // serverConfig reads a server setting of the login answer.
    TMoreScreen(QWidget& body, QLabel& userName, QLabel& userId,
                std::function<QString(const QString& name)> serverConfig, ISettingsWindow& settings,
                IAccountWindows& account);

    // The screen is entered: the photo, the verification mark and, when the
    // server uses points, the points.
    void Enter();
    void ShowMoreProfilePhoto();
    void GetMyPoint();
    void RunAction(TMoreAction action);

    QLabel* PhotoImage() const { return imgMoreMyProfile; }
    QLabel* CertifiedMark() const { return imgMoreMyCrtfc; }
    QWidget* PointPanel() const { return pnlPointMain; }
    QLabel* PointLabel() const { return lblMyPoint; }
    TVqButton* PointBackground() const { return btnMyPointBack; }
    QWidget* FunctionPanel() const { return pnlMoreButtonMain; }
    QWidget* FunctionButton(TMoreAction action) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* NewProfilePanel(QLabel& userName, QLabel& userId);
    QWidget* NewPointPanel();
    QWidget* NewFunctionPanel();
    void PlaceFunctions();
    void PointsArrived(bool success);
    void ShowMyProfile();

    std::function<QString(const QString& name)> FServerConfig;
    ISettingsWindow& FSettings;
    IAccountWindows& FAccount;
    QLabel* imgMoreMyProfile = nullptr;
    QLabel* imgMoreMyCrtfc = nullptr;
    QWidget* pnlPointMain = nullptr;
    QLabel* lblMyPoint = nullptr;
    TVqButton* btnMyPointBack = nullptr;
    QWidget* pnlMoreButtonMain = nullptr;
    QList<TMoreFunctionPanel*> FFunctions;
    TVqHTTP* HttpPoint = nullptr;
};

// The "more" screen and the banner above the left side of the tile area.
struct TMoreParts
{
    TMoreScreen* More = nullptr;
    TBannerRotation* Rotation = nullptr;
};

// Builds them into the main window's screens and fills the dispatcher's hook
// that restarts the banner.
TMoreParts BuildMoreScreen(TMainHandler& handler, TMainScreens& screens, QWidget& tileLeft,
                           ISettingsWindow& settings, IAccountWindows& account);
