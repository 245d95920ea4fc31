/*
 * Builds the "more" screen from a profile row, a points row and a grid of function buttons, and
 * sets up the advertisement banner in the left part of the window. The constructor only lays the
 * widgets out; Enter then fills in the photo, the badge and the points row. The points themselves
 * arrive later, when HttpPoint reports its end to PointsArrived. Clicks lead to the account and
 * settings windows or open an address in the browser. BuildMoreScreen joins all this to the
 * messenger and to the main window's hooks.
 */
#include "untMoreScreen.h"

#include "VqButton.h"
#include "VqHTTP.h"
#include "VqUtils.h"
#include "VqUtilsGui.h"
#include "untAddressConfig.h"
#include "untBannerPanel.h"
#include "untBannerRotation.h"
#include "untListPictures.h"
#include "untMainHandler.h"
#include "untMainScreens.h"
#include "untProgramServices.h"
#include "untUiFonts.h"
#include "untVqJSON.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QColor FunctionTextColor(0x5D, 0x5D, 0x5D);
constexpr quint32 GoldColor = 0xD9F3FF; // $BBGGRR
constexpr quint32 PointBackColor = 0xF4F4F4;
constexpr int PointPanelHeight = 44;
constexpr int PointLabelGap = 10;

// Row and Tag together give the grid cell: Tag is the column, counted from 0 in each row.
struct TMoreFunction
{
    TMoreAction Action;
    const char* Name;
    const char* Caption;
    const char* Glyph;
    int Row;
    int Tag;
};

// The panels keep references to these entries, so the table has to live as long as they do; being
// static, it does.
constexpr TMoreFunction MoreFunctions[] = {
    {TMoreAction::Settings, "pnlMoreSetting", "설정", "⚙", 0, 0},
    {TMoreAction::Notice, "pnlMoreNotice", "공지사항", "!", 0, 1},
    {TMoreAction::Inquiry, "pnlMoreInquiry", "문의하기", "✉", 0, 2},
    {TMoreAction::Help, "pnlMoreHelp", "도움말", "?", 1, 0},
    {TMoreAction::About, "pnlMoreAbout", "프로그램 정보", "i", 1, 1},
};

QLabel* newLabel(QWidget* parent, const char* name, const QString& text, int pixelSize, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(KoreanFont(pixelSize, bold));
    return label;
}

// Labels on a background button that must not act like the button.
class TSwallowClicks : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning true ends the event at the label. Otherwise a QLabel lets the press and
        // release go on to its parent, and the button behind would act on them.
        return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease;
    }
};

} // namespace

// One function of the panel: a picture over its caption; the whole panel is the button.
class TMoreFunctionPanel : public QWidget
{
public:
    TMoreFunctionPanel(const TMoreFunction& function, QWidget* parent, std::function<void()> onClick)
        : QWidget(parent), FFunction(function), FOnClick(std::move(onClick))
    {
        setObjectName(QLatin1String(function.Name));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(TMoreScreen::FunctionWidth, TMoreScreen::FunctionHeight);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 10, 0, 6);
        column->setSpacing(6);
        auto* picture = newLabel(this, "", QString::fromUtf8(function.Glyph), 18, true);
        picture->setAlignment(Qt::AlignCenter);
        picture->setFixedSize(36, 36);
        picture->setStyleSheet(QStringLiteral("background: #eef1f5; color: #5d5d5d; border-radius: 18px;"));
        FCaption = newLabel(this, "", QString::fromUtf8(function.Caption), 12, false);
        FCaption->setAlignment(Qt::AlignCenter);
        column->addWidget(picture, 0, Qt::AlignHCenter);
        column->addWidget(FCaption);
        // The labels let the mouse through, so a click on the picture or the caption reaches the
        // panel itself.
        for (QLabel* label : {picture, FCaption})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        SetCaptionColor(FunctionTextColor);
    }

    const TMoreFunction& Function() const { return FFunction; }
    QColor CaptionColor() const { return FCaption->palette().color(QPalette::WindowText); }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QWidget::enterEvent(event);
        SetCaptionColor(Qt::black);
    }
    void leaveEvent(QEvent* event) override
    {
        QWidget::leaveEvent(event);
        SetCaptionColor(FunctionTextColor);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release goes to the widget where the press began, even when the pointer has left it.
        // The position test therefore cancels a press that was dragged off the panel.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            FOnClick();
    }

private:
    void SetCaptionColor(const QColor& color)
    {
        QPalette colours = FCaption->palette();
        colours.setColor(QPalette::WindowText, color);
        FCaption->setPalette(colours);
    }

    const TMoreFunction& FFunction;
    std::function<void()> FOnClick;
    QLabel* FCaption;
};

// Subject and body are percent-encoded so that their characters can't break up the address: for
// the user id "a&b" the subject starts with "%5Ba%26b%5D", and the "&" does not begin a new field.
// The "@" of the mail address is exempt and stays as it is.
QString InquiryMailUrl(const QString& operatorEmail, const QString& userId)
{
    const QString subject = QStringLiteral("[%1]님의 문의내용").arg(userId);
    const QString body = QStringLiteral("키라 문의입니다");
    return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(operatorEmail, "@")) +
           QStringLiteral("?subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)) +
           QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(body));
}

// The server setting reader, the settings window and the account windows are used long after
// construction, at Enter and at clicks, so they must outlive this screen. The two labels come from
// the caller and move into the profile row.
TMoreScreen::TMoreScreen(QWidget& body, QLabel& userName, QLabel& userId,
                         std::function<QString(const QString& name)> serverConfig, ISettingsWindow& settings,
                         IAccountWindows& account)
    : QWidget(&body), FServerConfig(std::move(serverConfig)), FSettings(settings), FAccount(account),
      HttpPoint(new TVqHTTP(this))
{
    setObjectName(QStringLiteral("pnlMoreClient"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(NewProfilePanel(userName, userId));
    column->addWidget(NewPointPanel());
    column->addWidget(NewFunctionPanel());
    connect(HttpPoint, &TVqHTTP::OnEnd, this, &TMoreScreen::PointsArrived);
    // The cast is unchecked: the body must already have a box layout. Index 0 puts this screen
    // above whatever the body holds.
    static_cast<QBoxLayout*>(body.layout())->insertWidget(0, this);
}

QWidget* TMoreScreen::NewProfilePanel(QLabel& userName, QLabel& userId)
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlMoreProfile"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(10);
    imgMoreMyProfile = newLabel(panel, "imgMoreMyProfile", QString(), 12, false);
    imgMoreMyProfile->setCursor(Qt::PointingHandCursor);
    // The badge is a child of the photo label, so it is placed in the photo's coordinates and
    // moves along with it.
    imgMoreMyCrtfc = newLabel(imgMoreMyProfile, "imgMoreMyCrtfc", QStringLiteral("✓"), 10, true);
    imgMoreMyCrtfc->setAlignment(Qt::AlignCenter);
    imgMoreMyCrtfc->setFixedSize(14, 14);
    imgMoreMyCrtfc->setStyleSheet(QStringLiteral("background: #2f6fed; color: white; border-radius: 7px;"));
    imgMoreMyCrtfc->hide();
    row->addWidget(imgMoreMyProfile, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    // The panel becomes the parent of both labels and deletes them with itself; pointers to them
    // held elsewhere are good only until then.
    for (QLabel* label : {&userName, &userId}) {
        label->setParent(panel);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setCursor(Qt::PointingHandCursor);
        names->addWidget(label);
    }
    row->addLayout(names, 1);
    auto* baseProfile =
        NewColorButton(panel, "btnMoreBaseProfile", QStringLiteral("기본정보"), 0xF4F4F4, FunctionTextColor);
    baseProfile->setFixedSize(64, 26);
    // window() is asked at the click, so the dialog gets the top-level window of that moment.
    connect(baseProfile, &TVqButton::OnClick, this, [this] { FAccount.ShowMyBaseProfile(window()); });
    row->addWidget(baseProfile, 0, Qt::AlignVCenter);
    // A plain QLabel has no click signal, so eventFilter watches these labels for the release of
    // the left button.
    for (QObject* opensProfile : std::initializer_list<QObject*>{imgMoreMyProfile, imgMoreMyCrtfc, &userName})
        opensProfile->installEventFilter(this);
    return panel;
}

QWidget* TMoreScreen::NewPointPanel()
{
    pnlPointMain = new QWidget(this);
    pnlPointMain->setObjectName(QStringLiteral("pnlPointMain"));
    pnlPointMain->setFixedHeight(PointPanelHeight);
    // Stays hidden until Enter finds that the server uses points.
    pnlPointMain->hide();
    btnMyPointBack = NewColorButton(pnlPointMain, "btnMyPointBack", QString(), GoldColor, FunctionTextColor);
    btnMyPointBack->setGeometry(16, 6, 120, 32);
    lblMyPoint = newLabel(btnMyPointBack, "lblMyPoint", QStringLiteral("0 골드"), 13, true);
    // Unlike the labels on the second button, this one lets clicks through, so a click on the
    // amount opens the profile as well.
    lblMyPoint->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblMyPoint->move(12, 8);
    lblMyPoint->adjustSize();
    auto* manageBack =
        NewColorButton(pnlPointMain, "btnPointManageBack", QString(), PointBackColor, FunctionTextColor);
    manageBack->setGeometry(200, 6, 100, 32);
    // Clicks on the two captions end here and do nothing; only the bare background around them
    // opens the profile. The button owns the filter.
    auto* swallow = new TSwallowClicks(manageBack);
    int left = 12;
    for (const char* caption : {"관리", "충전"}) {
        QLabel* label = newLabel(manageBack, "", QString::fromUtf8(caption), 12, false);
        label->move(left, 8);
        label->adjustSize();
        label->installEventFilter(swallow);
        // Each caption starts 20 pixels after the one before: if the first is 24 wide, the second
        // starts at 12 + 24 + 20 = 56.
        left += label->width() + 20;
    }
    for (TVqButton* background : {btnMyPointBack, manageBack})
        connect(background, &TVqButton::OnClick, this, &TMoreScreen::ShowMyProfile);
    return pnlPointMain;
}

QWidget* TMoreScreen::NewFunctionPanel()
{
    pnlMoreButtonMain = new QWidget(this);
    pnlMoreButtonMain->setObjectName(QStringLiteral("pnlMoreButtonMain"));
    // Room for rows 0 and 1 of the table; a function in a third row would need more height here.
    pnlMoreButtonMain->setMinimumHeight(2 * FunctionHeight);
    for (const TMoreFunction& function : MoreFunctions) {
        const TMoreAction action = function.Action;
        FFunctions.append(
            new TMoreFunctionPanel(function, pnlMoreButtonMain, [this, action] { RunAction(action); }));
    }
    // The functions are in no layout, so the filter places them whenever the panel is resized.
    pnlMoreButtonMain->installEventFilter(this);
    return pnlMoreButtonMain;
}

// Null when no panel carries the action.
QWidget* TMoreScreen::FunctionButton(TMoreAction action) const
{
    for (TMoreFunctionPanel* panel : FFunctions) {
        if (panel->Function().Action == action)
            return panel;
    }
    return nullptr;
}

// Each function sits at (panel width / 3) x its tag in its row.
void TMoreScreen::PlaceFunctions()
{
    for (TMoreFunctionPanel* panel : FFunctions) {
        const TMoreFunction& function = panel->Function();
        // The division comes first and drops the remainder: at width 320 a column is 106, so tags
        // 0, 1 and 2 stand at 0, 106 and 212.
        panel->move(pnlMoreButtonMain->width() / 3 * function.Tag, function.Row * FunctionHeight);
    }
}

bool TMoreScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The grid panel is handled first and leaves early, so a release on its empty space never
    // opens the profile. Returning false lets the panel handle its own events too.
    if (watched == pnlMoreButtonMain) {
        if (event->type() == QEvent::Resize)
            PlaceFunctions();
        return false;
    }
    // From here on the event belongs to one of the profile labels. A left release opens the
    // profile and stops there; other events go on as usual.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ShowMyProfile();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TMoreScreen::Enter()
{
    ShowMoreProfilePhoto();
    const TStringListEx& info = DispatchData().LoginInfo;
    // One confirmed channel, mail or telephone, is enough for the badge.
    imgMoreMyCrtfc->setVisible(info.Values(u"email_crtfc") == u"1" || info.Values(u"tel_crtfc") == u"1");
    // A missing or non-numeric setting counts as 0, which hides the row and sends no request.
    const bool usesPoints = StrToIntDef(FServerConfig(QStringLiteral("use_point_yn")), 0) == 1;
    pnlPointMain->setVisible(usesPoints);
    if (usesPoints)
        GetMyPoint();
}

void TMoreScreen::ShowMoreProfilePhoto()
{
    const QImage photo = CachedPhoto(Properties().UserID());
    // Without a cached photo the default picture is used, and it gets no mask here.
    const QPixmap picture = photo.isNull() ? QPixmap::fromImage(GetProfileImage(DefaultProfile))
                                           : MaskedPhoto(photo, ProfileMask);
    imgMoreMyProfile->setPixmap(picture);
    // The label takes the picture's size before the badge is placed in its lower right corner:
    // with a 56 x 56 picture, the 14 x 14 badge goes to (42, 42).
    imgMoreMyProfile->setFixedSize(picture.size());
    imgMoreMyCrtfc->move(picture.width() - imgMoreMyCrtfc->width(),
                         picture.height() - imgMoreMyCrtfc->height());
}

void TMoreScreen::GetMyPoint()
{
    // The same HttpPoint serves every request, so the earlier one is stopped and its buffer
    // cleared before new fields are added.
    HttpPoint->Stop();
    HttpPoint->BufferClear();
    HttpPoint->SetMethod(QStringLiteral("GET"));
    HttpPoint->SetMultiPartMode(false);
    HttpPoint->SetAutoHTTPEncode(true);
    HttpPoint->SetCharSet(QStringLiteral("UTF-8"));
    HttpPoint->SetURL(Properties().Read(MoreSettings::PointsAddress));
    HttpPoint->AddData(QStringLiteral("userId"), Properties().UserID());
    HttpPoint->AddData(QStringLiteral("tkn"), DispatchData().LoginInfo.Values(u"atk"));
    HttpPoint->RequestHTTPData();
}

// A failed or unreadable answer leaves the points as they were.
void TMoreScreen::PointsArrived(bool success)
{
    if (!success)
        return;
    const std::unique_ptr<TVqJSONParser> answer = ParseJsonText(HttpPoint->ReturnStr());
    // The object is read through a pointer that is not freed here, so answer has to stay alive
    // until the value is taken.
    const TJsonValue* user = answer->GetJSONObject("user");
    if (!user)
        return;
    const QString points = JsonObjectValue(user, "POINT_SUM");
    if (points.isEmpty())
        return;
    lblMyPoint->setText(points);
    // The label must take its new size before the button is measured from it: at x = 12 and 60
    // wide, the button becomes 12 + 60 + 10 = 82 wide.
    lblMyPoint->adjustSize();
    btnMyPointBack->setFixedWidth(lblMyPoint->x() + lblMyPoint->width() + PointLabelGap);
}

void TMoreScreen::ShowMyProfile()
{
    FAccount.ShowMyProfile(window());
}

void TMoreScreen::RunAction(TMoreAction action)
{
    switch (action) {
    case TMoreAction::Settings:
        FSettings.ShowSettings();
        break;
    case TMoreAction::Notice:
        OpenUrlInBrowser(AddressConfig().NoticeUrl);
        break;
    case TMoreAction::Inquiry: {
        const QString serverAddress = FServerConfig(QStringLiteral("operator_email")).trimmed();
        // The value is trimmed first, so a server setting of nothing but spaces also falls back to
        // the address in the settings.
        const QString address =
            serverAddress.isEmpty() ? Properties().Read(MoreSettings::OperatorEmail) : serverAddress;
        OpenUrlInBrowser(InquiryMailUrl(address, Properties().UserID()));
        break;
    }
    case TMoreAction::Help:
        OpenUrlInBrowser(AddressConfig().HelpUrl);
        break;
    case TMoreAction::About:
        FAccount.ShowAbout(window());
        break;
    }
}

// The screens must already have the body of the "more" screen and both user labels, and tileLeft
// must have a layout, as none of these is tested for null. The handler must outlive the screens,
// because their destruction still reaches into it.
TMoreParts BuildMoreScreen(TMainHandler& handler, TMainScreens& screens, QWidget& tileLeft,
                           ISettingsWindow& settings, IAccountWindows& account)
{
    TMessengerClient& messenger = handler.Messenger();
    // Holds the messenger by reference, and copies of this lambda go into the screen and the
    // advertisement hook, so the messenger must outlive both.
    const auto serverConfig = [&messenger](const QString& name) { return messenger.ServerConfig(name); };
    auto* more = new TMoreScreen(*screens.ScreenBody(smMore), *screens.MoreUserNameLabel(),
                                 *screens.MoreUserIdLabel(), serverConfig, settings, account);

    auto* banner = new TBannerPanel;
    // The banner is made without a parent; adding it to the layout makes tileLeft its owner.
    tileLeft.layout()->addWidget(banner);
    TBannerHooks hooks;
    hooks.SendCommand = [&messenger](qint32 ptc, const QByteArray& params) {
        messenger.SendCommand(PTG_IMS_ADVERTISE, ptc, params);
    };
    // Asked anew at each call, so a changed address configuration takes effect without rebuilding
    // the banner.
    hooks.DownloadAddress = [] { return AddressConfig().FileDownloadUrl(); };
    const QPointer<TBannerRotation> rotation = new TBannerRotation(
        DispatchData().AdvrtsList, *banner, std::make_unique<TQtBannerClock>(), std::move(hooks), banner);

    // The hook may be called after the rotation is gone; the QPointer is null by then and the call
    // does nothing. A missing or unreadable delay gives the default interval.
    handler.MainWindowHooks().ShowAdvertisements = [rotation, serverConfig] {
        if (rotation)
            rotation->Restart(StrToIntDef(serverConfig(QStringLiteral("advrts_slide_delay")),
                                          TBannerRotation::DefaultIntervalMs));
    };
    // Clears the hook when the screens go, which also drops the messenger reference it holds. It
    // runs from the QObject destructor, when the TMainScreens part is already destroyed, so it may
    // touch only the handler.
    QObject::connect(&screens, &QObject::destroyed,
                     [&handler] { handler.MainWindowHooks().ShowAdvertisements = nullptr; });
    return {more, rotation};
}
