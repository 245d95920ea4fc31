/*
 * Builds the settings window, in which a strip of tabs on the left switches a stack of pages. The
 * constructor builds the pages, fills the controls from the settings and only then connects most
 * of the handlers that store changes. A change is stored as soon as it is made, except the font
 * size, which waits for its button. The lists of hidden and blocked users come from the server:
 * showing a tab sends a request, and OnPacket fills the list or removes entries once the answer
 * arrives.
 */
#include "untConfig.h"

#include "ShellKnownPath.h"
#include "VqButton.h"
#include "VqUtilsGui.h"
#include "ZOLPacketCodes.h"
#include "untAddressConfig.h"
#include "untChangeLockPassword.h"
#include "untConfigAutoStart.h"
#include "untConfigFont.h"
#include "untConfigUserList.h"
#include "untIdleHandler.h"
#include "untKeywordFrame.h"
#include "untMainHandler.h"
#include "untProperties.h"
#include "untSessionUser.h"
#include "untSharedRoutines.h"
#include "untToast.h"
#include "untTrustedWebPage.h"
#include "untUiFonts.h"
#include "untVqLogger.h"
#include "untZOLPacket.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <array>

namespace {

constexpr int WindowWidth = 534;
constexpr int WindowHeight = 451;
constexpr int TabStripWidth = 120;
constexpr int TabHeight = 36;

// Milliseconds, row by row for the captions of cbAutoLockTime: row 3, "5분 후", is 300000. The row
// number is stored too, so a new order would change the meaning of settings already saved.
const std::array<qint32, 8> AutoLockIntervals = {60000,  120000, 180000,  300000,
                                                 600000, 900000, 1800000, 3600000};
// Seconds, row by row for the captions of cbGrpMsgTime: row 0 is "닫지 않음", row 5 is one minute, 60.
const std::array<qint32, 8> GrpMsgTimes = {0, 5, 10, 15, 30, 60, 300, 600};
// "30 초": the list's own choice while the file has none.
constexpr int DefaultGrpMsgTimeIndex = 4;
// The note window's places on the monitor: left top, right top, centre, left bottom, right bottom.
const std::array<int, 5> GrpMsgPositions = {1, 3, 9, 7, 5};
const QString PositionOn = QStringLiteral("#6474D6");
const QString PositionOff = QStringLiteral("#EEEEEE");

const QString TabStripStyle = QStringLiteral(
    "QListWidget { background: white; border: none; border-right: 1px solid #DDDDDD; outline: 0; }"
    "QListWidget::item { padding-left: 20px; color: black; background: white; margin-right: 1px; }"
    "QListWidget::item:selected { background: #F5F5F5; color: black; }");
const QString InnerTabStyle =
    QStringLiteral("QTabWidget::pane { border: none; border-top: 1px solid #DDDDDD; background: white; }"
                   "QTabBar::tab { background: white; color: #A9A9A9; padding: 6px 14px; border: none; }"
                   "QTabBar::tab:selected { color: black; border-bottom: 1px solid black; }");

// The box takes no keyboard focus, so it is switched with the mouse. It is returned without a
// parent; the layout it is put into hands it to the page.
QCheckBox* makeCheckBox(const QString& caption, const char* name)
{
    auto* box = new QCheckBox(caption);
    box->setObjectName(QLatin1String(name));
    box->setFocusPolicy(Qt::NoFocus);
    box->setMinimumHeight(20);
    return box;
}

QRadioButton* makeRadio(const QString& caption, const char* name)
{
    auto* radio = new QRadioButton(caption);
    radio->setObjectName(QLatin1String(name));
    radio->setFocusPolicy(Qt::NoFocus);
    radio->setMinimumHeight(20);
    return radio;
}

QComboBox* makeList(const QStringList& items, const char* name)
{
    auto* list = new QComboBox;
    list->setObjectName(QLatin1String(name));
    list->addItems(items);
    return list;
}

QLabel* makeHeading(const QString& caption)
{
    auto* label = new QLabel(caption);
    label->setFont(KoreanFont(13, true));
    return label;
}

QVBoxLayout* pageLayout(QWidget* page)
{
    // Given the page as parent, the layout is installed on it at once, and widgets added later
    // become the page's children and are freed with it.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(8);
    return layout;
}

// "사용" and "사용안함" under a heading; the first is returned, the pair is exclusive.
QRadioButton* addUsePair(QGridLayout& grid, int row, const QString& heading, const char* name)
{
    auto* on = makeRadio(QStringLiteral("사용"), name);
    auto* off = makeRadio(QStringLiteral("사용안함"), "");
    off->setObjectName(QLatin1String(name) + QStringLiteral("Off"));
    // Several pairs share one page. Without a group of their own, all their radio buttons would be
    // siblings that exclude each other, and only one on the whole page could be checked. The group
    // belongs to the first button, and setUsePair reaches the second through it.
    auto* group = new QButtonGroup(on);
    group->addButton(on);
    group->addButton(off);
    grid.addWidget(new QLabel(heading), row, 0);
    grid.addWidget(on, row, 1);
    grid.addWidget(off, row, 2);
    return on;
}

void setUsePair(QRadioButton& on, bool value)
{
    // With value false the first button is given false and its partner true; with value true it is
    // the other way round. An exclusive group does not let its checked button be cleared directly,
    // so it is the checking of the partner that moves the mark.
    for (QAbstractButton* button : on.group()->buttons())
        button->setChecked((button == &on) == value);
}

void sendCommand(qint32 ptg, qint32 ptc, const TVqJson& params)
{
    // Without a main handler the request is dropped silently. A send that throws is logged and
    // goes no further, so callers can't tell whether an answer will follow.
    TMainHandler* handler = MainHandler();
    if (!handler)
        return;
    try {
        handler->Messenger().SendCommand(ptg, ptc, params.ToUtf8());
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("settings: request 0x%1").arg(ptc, 0, 16), error);
    }
}

bool hasEntries(const TZOLPacket& packet)
{
    // The last test also protects the caller, which dereferences the array right after this
    // returns true.
    return packet.IsSuccess() && packet.Json().GetInt("count", 0) > 0 && packet.JsonParamArray();
}

// Labels draw their text with WindowText and push buttons with ButtonText; setting both lets one
// function serve either kind.
void setTextColor(QWidget& widget, const QColor& color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget.setPalette(palette);
}

} // namespace

TfmConfig::TfmConfig(TIdleHandler& idleHandler, QWidget* owner)
    : TZOLForm(owner, TFormBorderStyle::Dialog), FIdleHandler(idleHandler), FTabStrip(new QListWidget),
      pgcMain(new QStackedWidget)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("fmConfig"));
    setWindowTitle(QStringLiteral("설정"));
    setFixedSize(WindowWidth, WindowHeight);
    ClientArea()->setFont(KoreanFont(12));
    // A child widget does not paint its own background by default, so the white palette set below
    // would not show without this.
    ClientArea()->setAutoFillBackground(true);
    QPalette white = ClientArea()->palette();
    white.setColor(QPalette::Window, Qt::white);
    ClientArea()->setPalette(white);

    FTabStrip->setObjectName(QStringLiteral("pgcMainTabs"));
    FTabStrip->setFixedWidth(TabStripWidth);
    FTabStrip->setStyleSheet(TabStripStyle);
    FTabStrip->setTextElideMode(Qt::ElideRight);
    FTabStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FTabStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    // Captions, pages and the tab constants share one numbering. A new tab has to be put at the
    // same position in both arrays and in the constants.
    const std::array<QString, TabCount> captions = {
        QStringLiteral("일반"),      QStringLiteral("쪽지 알림"),     QStringLiteral("쪽지 설정"),
        QStringLiteral("쪽지 차단"), QStringLiteral("채팅 알림"),     QStringLiteral("스타일"),
        QStringLiteral("채팅 설정"), QStringLiteral("친구"),          QStringLiteral("파일"),
        QStringLiteral("고급"),      QStringLiteral("업데이트 내역"), QStringLiteral("템플릿")};
    // Every page is built here, the unoffered style page too, because LoadConfigControls reaches
    // into the controls of all of them. Only the browser of the update history is left for later.
    const std::array<QWidget*, TabCount> pages = {
        BuildGeneralPage(),  BuildMsgAlertPage(),      BuildMsgSavePage(),
        BuildMsgBlockPage(), BuildChatAlertPage(),     BuildStylePage(),
        BuildFontPage(),     BuildBuddyPage(),         BuildFilePage(),
        BuildAdvancedPage(), BuildUpdateHistoryPage(), new QLabel(QStringLiteral("템플릿"))};
    for (int index = 0; index < TabCount; ++index) {
        // An item created with the list as parent appends itself, so row n of the strip and page n
        // of the stack come from the same pass of the loop.
        auto* item = new QListWidgetItem(captions.at(index), FTabStrip);
        item->setSizeHint(QSize(TabStripWidth, TabHeight));
        pgcMain->addWidget(pages.at(index));
    }
    // The style tab and the template are not offered.
    FTabStrip->item(tabStyle)->setHidden(true);
    // Hidden rather than removed: taking a row out would shift the rows after it, and they would
    // no longer match their pages.
    FTabStrip->item(tabTemplate)->setHidden(true);

    auto* layout = new QHBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FTabStrip);
    layout->addWidget(pgcMain, 1);

    // The overlay is a child of the client area but in no layout, so ShowKeywordOverlay can
    // stretch it over the strip and the pages.
    pnlOverlay = new QLabel(ClientArea());
    pnlOverlay->setObjectName(QStringLiteral("pnlOverlay"));
    pnlOverlay->hide();

    LoadConfigControls();
    // Connected before the first selection, so the opening tab goes through TabChanged like any
    // later one.
    connect(FTabStrip, &QListWidget::currentRowChanged, this, &TfmConfig::TabChanged);
    SelectTab(tabGeneral);
}

TfmConfig* TfmConfig::ShowConfig(TIdleHandler& idleHandler, QWidget* owner)
{
    return ShowBeside(owner, fdCenter, idleHandler, owner); // frees itself when closed
}

void TfmConfig::SelectTab(int index)
{
    FTabStrip->setCurrentRow(index);
}

int TfmConfig::CurrentTab() const
{
    return pgcMain->currentIndex();
}

TFrameKeyWord* TfmConfig::KeywordFrame() const
{
    return FKeywordFrame;
}

// ---- pages ----

QWidget* TfmConfig::BuildGeneralPage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = pageLayout(page);
    chkStartOnLogon = makeCheckBox(QStringLiteral("윈도우 시작시 자동 실행"), "chkStartOnLogon");
    chkStartLockMode = makeCheckBox(QStringLiteral("잠금모드로 로그인"), "chkStartLockMode");
    chkAutoLock = makeCheckBox(QStringLiteral("PC 미사용시 잠금모드 사용"), "chkAutoLock");
    cbAutoLockTime = makeList({QStringLiteral("1분 후"), QStringLiteral("2분 후"), QStringLiteral("3분 후"),
                               QStringLiteral("5분 후"), QStringLiteral("10분 후"), QStringLiteral("15분 후"),
                               QStringLiteral("30분 후"), QStringLiteral("1시간 후")},
                              "cbAutoLockTime");
    auto* btnLockPassword = new QPushButton(QStringLiteral("잠금 비밀번호 설정"));
    btnLockPassword->setObjectName(QStringLiteral("btnLockPassword"));
    // Both labels are put into the row, and ShowLockPasswordState decides which of them is
    // visible.
    lblLockPasswordSet = new QLabel(QStringLiteral("잠금 비밀번호가 설정된 상태입니다."));
    lblLockPasswordSet->setObjectName(QStringLiteral("lblLockPasswordSet"));
    lblLockPasswordNotSet = new QLabel(QStringLiteral("잠금 비밀번호를 설정하세요."));
    lblLockPasswordNotSet->setObjectName(QStringLiteral("lblLockPasswordNotSet"));
    chkAutoOpenRoom = makeCheckBox(QStringLiteral("로그인시 종료시 열려 있던 채팅방을 자동 오픈합니다."),
                                   "chkAutoOpenRoom");
    // These two need no button group: they are the only radio buttons on this page, and as
    // siblings they exclude each other.
    rbDefModeJJogJi = makeRadio(QStringLiteral("쪽지"), "rbDefModeJJogJi");
    rbDefModeChat = makeRadio(QStringLiteral("대화"), "rbDefModeChat");

    auto* lockTime = new QHBoxLayout;
    lockTime->addWidget(chkAutoLock);
    lockTime->addWidget(cbAutoLockTime);
    lockTime->addStretch(1);
    auto* lockPassword = new QHBoxLayout;
    lockPassword->addWidget(btnLockPassword);
    lockPassword->addWidget(lblLockPasswordSet);
    lockPassword->addWidget(lblLockPasswordNotSet);
    lockPassword->addStretch(1);
    auto* chatMode = new QHBoxLayout;
    chatMode->addWidget(new QLabel(QStringLiteral("기본 대화 방식")));
    chatMode->addWidget(rbDefModeJJogJi);
    chatMode->addWidget(rbDefModeChat);
    chatMode->addStretch(1);
    layout->addWidget(makeHeading(QStringLiteral("시작")));
    layout->addWidget(chkStartOnLogon);
    layout->addWidget(chkAutoOpenRoom);
    layout->addWidget(makeHeading(QStringLiteral("잠금")));
    layout->addWidget(chkStartLockMode);
    layout->addLayout(lockTime);
    layout->addLayout(lockPassword);
    layout->addWidget(makeHeading(QStringLiteral("대화")));
    layout->addLayout(chatMode);
    layout->addStretch(1);

    connect(btnLockPassword, &QPushButton::clicked, this, [this] {
        TfmChangeLockPassword* window = TfmChangeLockPassword::ShowBeside(this);
        // Should ShowBeside hand back a window that is already connected, the unique connection
        // keeps one signal from running the slot twice.
        connect(window, &TfmChangeLockPassword::OnPasswordSet, this, &TfmConfig::ShowLockPasswordState,
                Qt::UniqueConnection);
    });
    return page;
}

QWidget* TfmConfig::BuildMsgAlertPage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = pageLayout(page);
    cbGrpMsgTime = makeList({QStringLiteral("닫지 않음"), QStringLiteral("5 초"), QStringLiteral("10 초"),
                             QStringLiteral("15 초"), QStringLiteral("30 초"), QStringLiteral("1 분"),
                             QStringLiteral("5 분"), QStringLiteral("10 분")},
                            "cbGrpMsgTime");
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(new QLabel(QStringLiteral("쪽지 수신창 닫힘")));
    timeRow->addWidget(cbGrpMsgTime);
    timeRow->addStretch(1);

    // The monitor picture with the five places of the note window.
    auto* monitor = new QFrame;
    monitor->setObjectName(QStringLiteral("pnlMonitor"));
    monitor->setFixedSize(180, 110);
    monitor->setStyleSheet(QStringLiteral("#pnlMonitor { border: 4px solid #555555; background: white; }"));
    auto* places = new QGridLayout(monitor);
    places->setContentsMargins(8, 8, 8, 8);
    // Column and row in the grid, matched by index with GrpMsgPositions: index 1 is position 3 at
    // column 2, row 0, and index 2 is position 9 in the middle cell.
    const std::array<QPoint, 5> cells = {QPoint(0, 0), QPoint(2, 0), QPoint(1, 1), QPoint(0, 2),
                                         QPoint(2, 2)};
    for (size_t index = 0; index < GrpMsgPositions.size(); ++index) {
        const int position = GrpMsgPositions.at(index);
        auto* panel = new QPushButton;
        // The position number lives in the object name, and SetGrpMsgPosition recognises the
        // chosen panel by it. Both places must build the name in the same way.
        panel->setObjectName(QStringLiteral("pnlPosition%1").arg(position));
        panel->setFixedSize(40, 22);
        panel->setFlat(true);
        panel->setCursor(Qt::PointingHandCursor);
        places->addWidget(panel, cells.at(index).y(), cells.at(index).x());
        FPositionPanels.append(panel);
        // This can be connected before the settings are loaded, because loading only recolours the
        // panels and never clicks one. The position is captured by value, as the loop variable is
        // gone when the click comes.
        connect(panel, &QPushButton::clicked, this, [this, position] {
            Properties().Data.Main.GrpMsgPosition = position;
            Properties().WriteInt(Settings::GrpMsgPosition.Key, position);
            SetGrpMsgPosition(position);
        });
    }

    auto* grid = new QGridLayout;
    rbUseMsgIcon = addUsePair(*grid, 0, QStringLiteral("새쪽지 알림 아이콘"), "rbUseMsgIcon");
    rbUseMsgSound = addUsePair(*grid, 1, QStringLiteral("쪽지 알림 소리"), "rbUseMsgSound");
    rbUseMsgAni = addUsePair(*grid, 2, QStringLiteral("쪽지 수신창 에니메이션"), "rbUseMsgAni");
    rbUseGrpMsg = addUsePair(*grid, 3, QStringLiteral("쪽지 수신창 표시"), "rbUseGrpMsg");
    layout->addLayout(timeRow);
    layout->addWidget(monitor);
    layout->addLayout(grid);
    layout->addStretch(1);
    return page;
}

QWidget* TfmConfig::BuildMsgSavePage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = pageLayout(page);
    chkNotSaveSendMsg = makeCheckBox(QStringLiteral("송신 쪽지 저장 안 함"), "chkNotSaveSendMsg");
    chkNotSaveRecvMsg = makeCheckBox(QStringLiteral("수신 쪽지 저장 안 함"), "chkNotSaveRecvMsg");
    chkLogoutDeleteMsg = makeCheckBox(QStringLiteral("로그아웃시 송/수신 메시지 모두 삭제(보호쪽지 제외)"),
                                      "chkLogoutDeleteMsg");
    chkLogoutDeleteNotCheck =
        makeCheckBox(QStringLiteral("삭제여부를 체크하지 않고 삭제"), "chkLogoutDeleteNotCheck");
    for (QCheckBox* box : {chkNotSaveSendMsg, chkNotSaveRecvMsg, chkLogoutDeleteMsg, chkLogoutDeleteNotCheck})
        layout->addWidget(box);
    layout->addStretch(1);
    return page;
}

QWidget* TfmConfig::BuildMsgBlockPage()
{
    pgcMsgBlock = new QTabWidget;
    pgcMsgBlock->setObjectName(QStringLiteral("pgcMsgBlock"));
    pgcMsgBlock->setStyleSheet(InnerTabStyle);
    lvMsgBlockList = new TConfigUserList(QStringLiteral("차단해제"), true);
    lvMsgBlockList->setObjectName(QStringLiteral("lvMsgBlockList"));
    // The notice is a child of the list and floats over its rows; ShowMsgBlockEmpty centres it and
    // shows it when the list has none.
    pnlMsgBlockEmpty = new QLabel(QStringLiteral("차단 목록이 없습니다."), lvMsgBlockList);
    pnlMsgBlockEmpty->setObjectName(QStringLiteral("pnlMsgBlockEmpty"));
    pnlMsgBlockEmpty->hide();
    pgcMsgBlock->addTab(lvMsgBlockList, QStringLiteral("쪽지 차단 목록"));
    connect(lvMsgBlockList, &TConfigUserList::LiftClicked, this,
            [this](const QString& keyId, const QString&) {
                TVqJson params;
                // Only the request goes out here. The entry stays in the list until OnPacket gets
                // a successful answer with mode "0". Unlike LiftState with a destination, this
                // request carries no "dstUserIds", so the user id from the signal is not used.
                params.Put("userId", SessionUserId()).Put("users", keyId).Put("mode", QStringLiteral("0"));
                sendCommand(PTG_IMS_JJOGJI, PTC_IMS_JJOGJI_BLOCK, params);
            });
    // Adding the first tab has already made it current. Connecting after that keeps the building
    // of the page from sending a request.
    connect(pgcMsgBlock, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0)
            RequestMsgBlockList();
    });
    auto* page = new QWidget;
    pageLayout(page)->addWidget(pgcMsgBlock);
    return page;
}

QWidget* TfmConfig::BuildChatAlertPage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = pageLayout(page);
    rbAlarmOn = makeRadio(QStringLiteral("ON"), "rbAlarmOn");
    rbAlarmOff = makeRadio(QStringLiteral("OFF"), "rbAlarmOff");
    cbAlarmSound = makeList({QStringLiteral("띠링~")}, "cbAlarmSound");
    // There is one sound to choose from, so the list is shown but can't be opened.
    cbAlarmSound->setEnabled(false);
    cbAlarmPopupMode = makeList(
        {QStringLiteral("소리 알림"), QStringLiteral("알림창"), QStringLiteral("소리 알림 + 알림창")},
        "cbAlarmPopupMode");
    cbAlarmPopupMsg = makeList(
        {QStringLiteral("보낸 사람"), QStringLiteral("메시지"), QStringLiteral("보낸 사람 + 메시지")},
        "cbAlarmPopupMsg");
    // The button and its notes sit in one container, so ShowShakePanel can enable or disable them
    // together.
    pnlShake = new QWidget;
    pnlShake->setObjectName(QStringLiteral("pnlShake"));
    btnShakeOff = new QPushButton(QStringLiteral("흔들기 액션 끄기"), pnlShake);
    btnShakeOff->setObjectName(QStringLiteral("btnShakeOff"));
    // The pressed state stands for "shake off", the reverse of the UseAction setting; loading and
    // storing both turn the value round.
    btnShakeOff->setCheckable(true);
    auto* shakeLayout = new QVBoxLayout(pnlShake);
    shakeLayout->setContentsMargins(0, 0, 0, 0);
    shakeLayout->addWidget(btnShakeOff, 0, Qt::AlignLeft);
    for (const QString& note : {QStringLiteral("알림을 꺼도 흔들기는 수신됩니다. "),
                                QStringLiteral("원치 않으실 경우 흔들기 액션을 꺼주세요.")}) {
        auto* label = new QLabel(note, pnlShake);
        shakeLayout->addWidget(label);
        // Kept because ShowShakePanel colours each note by hand.
        FShakeNotes.append(label);
    }
    auto* btnKeywordEdit = new QPushButton(QStringLiteral("키워드 편집"));
    btnKeywordEdit->setObjectName(QStringLiteral("btnKeywordEdit"));

    auto* onOff = new QHBoxLayout;
    onOff->addWidget(new QLabel(QStringLiteral("알림받기 설정")));
    onOff->addWidget(rbAlarmOn);
    onOff->addWidget(rbAlarmOff);
    onOff->addStretch(1);
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("알림음")), 0, 0);
    lists->addWidget(cbAlarmSound, 0, 1);
    lists->addWidget(new QLabel(QStringLiteral("알림 방식")), 1, 0);
    lists->addWidget(cbAlarmPopupMode, 1, 1);
    lists->addWidget(new QLabel(QStringLiteral("알림 내용")), 2, 0);
    lists->addWidget(cbAlarmPopupMsg, 2, 1);
    lists->setColumnStretch(2, 1);
    layout->addLayout(onOff);
    layout->addLayout(lists);
    layout->addWidget(pnlShake);
    layout->addWidget(makeHeading(QStringLiteral("키워드 알림")));
    layout->addWidget(btnKeywordEdit, 0, Qt::AlignLeft);
    layout->addStretch(1);
    connect(btnKeywordEdit, &QPushButton::clicked, this, &TfmConfig::ShowKeywordOverlay);
    return page;
}

QWidget* TfmConfig::BuildStylePage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = pageLayout(page);
    const std::array<QString, 3> captions = {QStringLiteral("큰 아이콘"), QStringLiteral("보통 아이콘"),
                                             QStringLiteral("작은 아이콘")};
    auto* group = new QButtonGroup(page);
    // The position in FListModeRadios is the list mode itself: the captions from large to small
    // icons stand for 0, 1 and 2, and that number is stored.
    for (int mode = 0; mode < int(captions.size()); ++mode) {
        QRadioButton* radio = makeRadio(captions.at(mode), "");
        radio->setObjectName(QStringLiteral("rbListMode%1").arg(mode));
        group->addButton(radio);
        layout->addWidget(radio);
        FListModeRadios.append(radio);
    }
    layout->addStretch(1);
    return page;
}

QWidget* TfmConfig::BuildFontPage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = pageLayout(page);
    FFontLevel = new TFontLevelButtons;
    TVqButton* btnFontOK = NewColorButton(page, "btnFontOK", QStringLiteral("확인"), 0x825846, Qt::white);
    btnFontOK->setFixedSize(90, 34);
    layout->addWidget(makeHeading(QStringLiteral("채팅 글자 크기")));
    layout->addWidget(FFontLevel);
    layout->addWidget(btnFontOK);
    layout->addStretch(1);
    // The chosen size is stored only on this click. The toast appears only when StoreLevel returns
    // true.
    connect(btnFontOK, &TVqButton::OnClick, this, [this] {
        if (FFontLevel->StoreLevel())
            Toast::MakeText(QStringLiteral("적용되었습니다.\r\n새로 열리는 대화방부터 적용됩니다."), this,
                            FontToastDelay);
    });
    return page;
}

QWidget* TfmConfig::BuildBuddyPage()
{
    pgcBuddy = new QTabWidget;
    pgcBuddy->setObjectName(QStringLiteral("pgcBuddy"));
    pgcBuddy->setStyleSheet(InnerTabStyle);
    lvHiddenList = new TConfigUserList(QStringLiteral("숨김해제"), true);
    lvHiddenList->setObjectName(QStringLiteral("lvHiddenList"));
    lvBlockedList = new TConfigUserList(QStringLiteral("차단해제"), false);
    lvBlockedList->setObjectName(QStringLiteral("lvBlockedList"));
    pgcBuddy->addTab(lvHiddenList, QStringLiteral("숨김 친구 목록"));
    pgcBuddy->addTab(lvBlockedList, QStringLiteral("차단 친구 목록"));
    // Both ids of the entry are needed: LiftState sends keyId as "users" and userId as
    // "dstUserIds".
    connect(lvHiddenList, &TConfigUserList::LiftClicked, this,
            [this](const QString& keyId, const QString& userId) {
                LiftState(PTG_IMS_ADDRESS, PTC_IMS_ADDRESS_HIDDEN, keyId, userId, true);
            });
    connect(lvBlockedList, &TConfigUserList::LiftClicked, this,
            [this](const QString& keyId, const QString& userId) {
                LiftState(PTG_IMS_ADDRESS, PTC_IMS_ADDRESS_BLOCK, keyId, userId, true);
            });
    // Connected after the tabs are added, since the first addTab changes the current tab and would
    // otherwise ask for the hidden list while the window is still being built.
    connect(pgcBuddy, &QTabWidget::currentChanged, this, &TfmConfig::BuddyTabChanged);
    auto* page = new QWidget;
    pageLayout(page)->addWidget(pgcBuddy);
    return page;
}

QWidget* TfmConfig::BuildFilePage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = pageLayout(page);
    chkAutoRecvFile =
        makeCheckBox(QStringLiteral("상대방이 보낸 1:1 파일전송을 자동 수신합니다."), "chkAutoRecvFile");
    edtFileSaveFolder = new QLineEdit;
    edtFileSaveFolder->setObjectName(QStringLiteral("edtFileSaveFolder"));
    // The path can't be typed, so it comes from the stored setting or the folder dialog. Setting
    // it from code still emits textChanged, which the warnings below rely on.
    edtFileSaveFolder->setReadOnly(true);
    auto* btnFolder = new QPushButton(QStringLiteral("폴더선택"));
    btnFolder->setObjectName(QStringLiteral("btnFolder"));
    lblFolderMissing = new QLabel(QStringLiteral("설정한 폴더를 찾을 수 없습니다."));
    lblFolderMissing->setObjectName(QStringLiteral("lblFolderMissing"));
    lblFolderFallback = new QLabel(QStringLiteral("설정한 폴더를 못 찾는경우 다운로드 폴더에  저장됩니다."));
    lblFolderFallback->setObjectName(QStringLiteral("lblFolderFallback"));
    for (QLabel* warning : {lblFolderMissing, lblFolderFallback}) {
        warning->setStyleSheet(QStringLiteral("color: #E03C3C;"));
        warning->hide();
    }
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edtFileSaveFolder, 1);
    folderRow->addWidget(btnFolder);
    layout->addWidget(chkAutoRecvFile);
    layout->addWidget(makeHeading(QStringLiteral("파일 저장 폴더")));
    layout->addLayout(folderRow);
    layout->addWidget(lblFolderMissing);
    layout->addWidget(lblFolderFallback);
    layout->addStretch(1);
    // Connected already here, before LoadConfigControls sets the text, so a stored folder that no
    // longer exists is reported as soon as the page is first seen.
    connect(edtFileSaveFolder, &QLineEdit::textChanged, this, &TfmConfig::FolderTextChanged);
    connect(btnFolder, &QPushButton::clicked, this, &TfmConfig::ChooseFolder);
    return page;
}

QWidget* TfmConfig::BuildAdvancedPage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = pageLayout(page);
    auto* btnClearData = new QPushButton(QStringLiteral("데이터 정리 하기"));
    btnClearData->setObjectName(QStringLiteral("btnClearData"));
    layout->addWidget(makeHeading(QStringLiteral("데이터 정리")));
    layout->addWidget(btnClearData, 0, Qt::AlignLeft);
    layout->addStretch(1);
    connect(btnClearData, &QPushButton::clicked, this, &TfmConfig::ClearData);
    return page;
}

QWidget* TfmConfig::BuildUpdateHistoryPage()
{
    // The browser is made on the first visit: most windows never show it.
    FHistoryPage = new QWidget;
    auto* layout = new QVBoxLayout(FHistoryPage);
    layout->setContentsMargins(0, 0, 0, 0);
    return FHistoryPage;
}

// ---- settings ----

void TfmConfig::LoadConfigControls()
{
    const TProperties& properties = Properties();
    const TPropertyMain& main = properties.Data.Main;
    const TPropertyMsg& msg = properties.Data.Msg;

    // The box follows the autostart check and not the stored StartOnLogon flag, as the two can
    // differ.
    chkStartOnLogon->setChecked(IsAutoStartRegistered());
    chkStartLockMode->setChecked(main.StartLockMode);
    chkAutoLock->setChecked(main.AutoLock);
    cbAutoLockTime->setEnabled(main.AutoLock);
    // An index outside the list is drawn to the nearest end: 12 becomes 7 and -1 becomes 0.
    cbAutoLockTime->setCurrentIndex(
        qBound(0, properties.Read(Settings::AutoLockIndex), int(AutoLockIntervals.size()) - 1));
    ShowLockPasswordState();
    chkAutoOpenRoom->setChecked(properties.Read(Settings::StartAutoOpenChatRoom));
    (main.DefaultChatMode == cmChat ? rbDefModeChat : rbDefModeJJogJi)->setChecked(true);

    const int timeIndex = properties.ReadInt(Settings::GrpMsgTimeIndex, DefaultGrpMsgTimeIndex);
    // Unlike the lock time, an index outside this list falls back to the default: 9 selects row 4,
    // "30 초", where the nearest end would have been ten minutes.
    cbGrpMsgTime->setCurrentIndex(
        timeIndex >= 0 && timeIndex < cbGrpMsgTime->count() ? timeIndex : DefaultGrpMsgTimeIndex);
    SetGrpMsgPosition(main.GrpMsgPosition);
    setUsePair(*rbUseMsgIcon, msg.UseMsgIcon);
    setUsePair(*rbUseMsgSound, msg.UseMsgSound);
    setUsePair(*rbUseMsgAni, msg.UseMsgAni);
    setUsePair(*rbUseGrpMsg, main.GrpMsgUseYn);

    chkNotSaveSendMsg->setChecked(msg.NotSaveSendMsg);
    chkNotSaveRecvMsg->setChecked(msg.NotSaveRecvMsg);
    chkLogoutDeleteMsg->setChecked(msg.LogoutDeleteMsg);
    chkLogoutDeleteNotCheck->setChecked(msg.LogoutDeleteMsgNotCheck);

    (main.UseAlarm ? rbAlarmOn : rbAlarmOff)->setChecked(true);
    // The stored modes count from 1 and the rows from 0, so mode 3 selects row 2. A stored 0 gives
    // -1, which leaves the list without a selection.
    cbAlarmPopupMode->setCurrentIndex(main.AlarmPopupMode - 1);
    cbAlarmPopupMsg->setCurrentIndex(main.AlarmPopupMsg - 1);
    cbAlarmPopupMode->setEnabled(main.UseAlarm);
    cbAlarmPopupMsg->setEnabled(main.UseAlarm);
    // The button is down only when alerts and the shake action are both off. With alerts on it
    // stays up, and the call below disables its panel.
    btnShakeOff->setChecked(!main.UseAlarm && !main.UseAction);
    ShowShakePanel(!main.UseAlarm);

    // QList::value gives null for a mode outside the list, in which case no radio button is
    // checked.
    if (QRadioButton* radio = FListModeRadios.value(properties.Read(Settings::AddrListMode)))
        radio->setChecked(true);

    chkAutoRecvFile->setChecked(properties.Read(Settings::AutoRecvFile));
    const QString folder = properties.Read(Settings::FileSaveFolder);
    // The download folder is only shown here, not stored; the setting stays empty until a folder
    // is chosen.
    edtFileSaveFolder->setText(folder.isEmpty() ? TShellKnownPath::GetFolderPath(TKnownFolder::Downloads)
                                                : folder);

    // Connected after the load, so loading writes nothing.
    connect(chkStartOnLogon, &QCheckBox::toggled, this, [](bool on) {
        // Like most handlers below, this one changes the value in memory and the stored one
        // together, so that readers of either see the same.
        Properties().Data.Main.StartOnLogon = on;
        Properties().WriteFlag(Settings::StartOnLogon.Key, on);
        if (!SetAutoStart(on))
            Logger().e(QStringLiteral("settings: the autostart entry could not be changed"));
    });
    connect(chkStartLockMode, &QCheckBox::toggled, this, [this](bool on) {
        // When no password is set, LockBoxAllowed has already cleared the box again, and nothing
        // may be stored.
        if (!LockBoxAllowed(*chkStartLockMode, on))
            return;
        Properties().Data.Main.StartLockMode = on;
        Properties().WriteFlag(Settings::StartLockMode.Key, on);
    });
    connect(chkAutoLock, &QCheckBox::toggled, this, [this](bool on) {
        if (!LockBoxAllowed(*chkAutoLock, on))
            return;
        Properties().Data.Main.AutoLock = on;
        Properties().WriteFlag(Settings::AutoLock.Key, on);
        cbAutoLockTime->setEnabled(on);
        ApplyAutoLock();
    });
    connect(cbAutoLockTime, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Qt reports -1 when the selection is cleared, and that must not be used as an index into
        // the intervals.
        if (index < 0)
            return;
        Properties().WriteInt(Settings::AutoLockIndex.Key, index);
        // The row is kept for this list and the time for the idle handler: row 2 stores 180000.
        // ApplyAutoLock reads the stored interval, so it has to be written before that call.
        Properties().WriteInt(Settings::AutoLockInterval.Key, AutoLockIntervals.at(index));
        ApplyAutoLock();
    });
    connect(chkAutoOpenRoom, &QCheckBox::toggled, this,
            [](bool on) { Properties().WriteFlag(Settings::StartAutoOpenChatRoom.Key, on); });
    // One connection covers both choices: checking the other radio button unchecks this one, and
    // the signal then arrives with false.
    connect(rbDefModeChat, &QRadioButton::toggled, this, [](bool chat) {
        Properties().Data.Main.DefaultChatMode = chat ? cmChat : cmJJogJi;
        Properties().WriteText(Settings::DefChatMode.Key,
                               chat ? QStringLiteral("cmChat") : QStringLiteral("cmJJogJi"));
    });

    connect(cbGrpMsgTime, &QComboBox::currentIndexChanged, this, [](int index) {
        if (index < 0)
            return;
        Properties().WriteInt(Settings::GrpMsgTimeIndex, index);
        // For example, row 5 gives 60 seconds. The row itself is stored separately, because
        // loading selects by row and not by time.
        Properties().Data.Main.GrpMsgTime = GrpMsgTimes.at(index);
        Properties().WriteInt(Settings::GrpMsgTime.Key, GrpMsgTimes.at(index));
    });
    // The inner lambda keeps references to key and value, so both must outlive the window. The
    // calls below pass setting keys and members of Properties().Data; a local variable would
    // dangle. The partner of each radio button needs no connection, since it always changes along
    // with this one.
    const auto useFlag = [this](QRadioButton* on, const TSettingKey& key, bool& value) {
        connect(on, &QRadioButton::toggled, this, [&key, &value](bool checked) {
            value = checked;
            Properties().WriteFlag(key, checked);
        });
    };
    TPropertyTypes& data = Properties().Data;
    useFlag(rbUseMsgIcon, Settings::UseMsgIcon.Key, data.Msg.UseMsgIcon);
    useFlag(rbUseMsgSound, Settings::UseMsgSound.Key, data.Msg.UseMsgSound);
    useFlag(rbUseMsgAni, Settings::UseMsgAni.Key, data.Msg.UseMsgAni);
    useFlag(rbUseGrpMsg, Settings::GrpUseMsg.Key, data.Main.GrpMsgUseYn);

    const auto checkFlag = [this](QCheckBox* box, const TSettingKey& key, bool& value) {
        connect(box, &QCheckBox::toggled, this, [&key, &value](bool checked) {
            value = checked;
            Properties().WriteFlag(key, checked);
        });
    };
    // The captions of these boxes say "do not save", and that sense is passed on as it is: a
    // checked box writes true, although the keys are named after saving.
    checkFlag(chkNotSaveSendMsg, Settings::SaveSendMsg.Key, data.Msg.NotSaveSendMsg);
    checkFlag(chkNotSaveRecvMsg, Settings::SaveRecvMsg.Key, data.Msg.NotSaveRecvMsg);
    checkFlag(chkLogoutDeleteMsg, Settings::LogoutDeleteMsg.Key, data.Msg.LogoutDeleteMsg);
    checkFlag(chkLogoutDeleteNotCheck, Settings::LogoutDeleteMsgCheck.Key, data.Msg.LogoutDeleteMsgNotCheck);

    connect(rbAlarmOn, &QRadioButton::toggled, this, &TfmConfig::AlarmChanged);
    connect(cbAlarmPopupMode, &QComboBox::currentIndexChanged, this, [](int index) {
        // The counterpart of the subtraction at load: row 0 is stored as 1, row 2 as 3.
        Properties().Data.Main.AlarmPopupMode = index + 1;
        Properties().WriteInt(Settings::AlarmPopupMode.Key, index + 1);
    });
    connect(cbAlarmPopupMsg, &QComboBox::currentIndexChanged, this, [](int index) {
        Properties().Data.Main.AlarmPopupMsg = index + 1;
        Properties().WriteInt(Settings::AlarmPopupMsg.Key, index + 1);
    });
    connect(btnShakeOff, &QPushButton::toggled, this, [](bool down) {
        // Down means that the shake action is not wanted, hence the negation.
        Properties().Data.Main.UseAction = !down;
        Properties().WriteFlag(Settings::UseAction.Key, !down);
    });

    for (int mode = 0; mode < FListModeRadios.size(); ++mode) {
        connect(FListModeRadios.at(mode), &QRadioButton::toggled, this, [mode](bool checked) {
            // Changing the mode toggles two radio buttons. Only the one that becomes checked may
            // write, or the mode just left could be stored last.
            if (!checked)
                return;
            Properties().Data.Main.AddressListMode = mode;
            Properties().WriteInt(Settings::AddrListMode.Key, mode);
        });
    }

    connect(chkAutoRecvFile, &QCheckBox::toggled, this,
            [](bool on) { Properties().WriteFlag(Settings::AutoRecvFile.Key, on); });
}

void TfmConfig::ShowLockPasswordState()
{
    // Runs at load and again whenever the password window reports a new password, so exactly one
    // of the two labels is switched on.
    const bool set = LockPasswordSet();
    lblLockPasswordSet->setVisible(set);
    lblLockPasswordNotSet->setVisible(!set);
}

bool TfmConfig::LockBoxAllowed(QCheckBox& box, bool checked)
{
    // Clearing a box is allowed without a password; only checking it needs one.
    if (!checked || LockPasswordSet())
        return true;
    {
        // Without the blocker, clearing the box would emit toggled again and run the caller's
        // handler a second time with false, which would write the setting. The inner block ends
        // the silence before the toast is shown.
        const QSignalBlocker quiet(box);
        box.setChecked(false);
    }
    Toast::MakeText(QStringLiteral("잠금 비밀번호를 설정 후 사용가능합니다."), this, LockToastDelay);
    return false;
}

void TfmConfig::ApplyAutoLock()
{
    // Reads the flag from memory, so the chkAutoLock handler has to set it before calling.
    if (!Properties().Data.Main.AutoLock) {
        FIdleHandler.SetActive(false);
        return;
    }
    // The interval comes first, so the handler is switched on with the time now chosen.
    FIdleHandler.SetCheckInterval(Properties().Read(Settings::AutoLockInterval));
    FIdleHandler.SetActive(true);
}

void TfmConfig::SetGrpMsgPosition(int position)
{
    for (QPushButton* panel : FPositionPanels) {
        // Every panel is recoloured, which also clears the place chosen before. A position without
        // a panel, such as 2, leaves them all in the off colour.
        const bool on = panel->objectName() == QStringLiteral("pnlPosition%1").arg(position);
        panel->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; }")
                                 .arg(on ? PositionOn : PositionOff));
    }
}

void TfmConfig::AlarmChanged(bool on)
{
    Properties().Data.Main.UseAlarm = on;
    Properties().WriteFlag(Settings::UseAlarm.Key, on);
    cbAlarmPopupMode->setEnabled(on);
    cbAlarmPopupMsg->setEnabled(on);
    if (on) {
        // Alerts on always take the shake action along.
        btnShakeOff->setChecked(false);
        // Raising the button stores the action through its own handler only if it was down. If it
        // was already up no signal comes, so the value is written here in either case.
        Properties().Data.Main.UseAction = true;
        Properties().WriteFlag(Settings::UseAction.Key, true);
    }
    // The shake panel can be used only while alerts are off, the one state in which the action has
    // a switch of its own.
    ShowShakePanel(!on);
}

void TfmConfig::ShowShakePanel(bool enabled)
{
    pnlShake->setEnabled(enabled);
    // setTextColor sets the colour for every state of the widget, so the greying that normally
    // comes with disabling is lost and has to be chosen here at each change.
    const QColor color =
        enabled ? QColor(Qt::black) : palette().color(QPalette::Disabled, QPalette::WindowText);
    setTextColor(*btnShakeOff, color);
    for (QLabel* note : FShakeNotes)
        setTextColor(*note, color);
}

void TfmConfig::SetFileSaveFolder(const QString& folder)
{
    Properties().WriteText(Settings::FileSaveFolder.Key, folder);
    // Changing the text runs FolderTextChanged, which checks the new folder and updates the
    // warnings.
    edtFileSaveFolder->setText(folder);
}

void TfmConfig::FolderTextChanged(const QString& folder)
{
    // QDir takes an empty path as the current directory, so testing it would say nothing about the
    // save folder.
    if (folder.isEmpty())
        return;
    const bool missing = !QDir(folder).exists();
    lblFolderMissing->setVisible(missing);
    lblFolderFallback->setVisible(missing);
}

void TfmConfig::ChooseFolder()
{
    const QString current = edtFileSaveFolder->text();
    // The dialog opens in the present folder if that still exists; otherwise an empty start path
    // leaves the choice to Qt.
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("파일을 저장할 폴더를 선택하세요."),
                                          QDir(current).exists() ? current : QString());
    // A cancelled dialog returns an empty path, and the setting then stays as it was.
    if (!folder.isEmpty())
        SetFileSaveFolder(folder);
}

void TfmConfig::ClearData()
{
    // Any answer but Yes ends here with nothing changed.
    if (ShowMessageDialog(QStringLiteral("데이터를 정리 하시겠습니까?"),
                          DialogButton(mbYes) | DialogButton(mbNo), this) != mrYes)
        return;
    // The work is left to the main window's logout hook. Both the handler and the hook may be
    // absent, in which case the click has no effect.
    if (TMainHandler* handler = MainHandler(); handler && handler->MainWindowHooks().MessengerLogout)
        handler->MainWindowHooks().MessengerLogout(true, true);
}

// ---- tabs and lists ----

void TfmConfig::TabChanged(int index)
{
    // The page is switched first; the cases below then refresh those pages whose content may have
    // changed since the last visit.
    pgcMain->setCurrentIndex(index);
    switch (index) {
    case tabFont:
        // The level in use is shown again on each visit, so a choice that was left without
        // pressing the button is dropped.
        FFontLevel->ShowLevel(Properties().Data.Main.FontLevel);
        break;
    case tabBuddy:
        pgcBuddy->setCurrentIndex(0);
        // Called directly, because setting the index emits nothing when the first inner tab is
        // already current, as it is on the first visit.
        BuddyTabChanged(0);
        break;
    case tabMsgBlock:
        pgcMsgBlock->setCurrentIndex(0);
        // The inner control has a single tab, so its change signal can't be relied on to send this
        // request.
        RequestMsgBlockList();
        break;
    case tabUpdateHistory:
        // The view is made once and kept, but the address is loaded anew on every visit.
        if (!FHistoryView) {
            FHistoryView = NewTrustedWebView(FHistoryPage);
            FHistoryView->setObjectName(QStringLiteral("wbUpdateHistory"));
            FHistoryPage->layout()->addWidget(FHistoryView);
        }
        FHistoryView->load(QUrl(AddressConfig().ApiAddress(QStringLiteral("/pcuh?device=PC"))));
        break;
    default:
        break;
    }
}

void TfmConfig::BuddyTabChanged(int index)
{
    TConfigUserList* list = index == 0 ? lvHiddenList : lvBlockedList;
    // A list counts as loaded once OnPacket has seen an answer for it. Until then each visit asks
    // again, so a request that got lost is repeated.
    if (!list->Loaded())
        RequestList(PTG_IMS_ADDRESS, index == 0 ? PTC_IMS_ADDRESS_HIDDEN_LIST : PTC_IMS_ADDRESS_BLOCK_LIST);
}

void TfmConfig::RequestMsgBlockList()
{
    if (!lvMsgBlockList->Loaded())
        RequestList(PTG_IMS_JJOGJI, PTC_IMS_JJOGJI_BLOCK_LIST);
}

void TfmConfig::RequestList(qint32 ptg, qint32 ptc)
{
    // The lists all take the same parameters; the pair of codes alone says which one is wanted.
    TVqJson params;
    params.Put("userId", SessionUserId());
    sendCommand(ptg, ptc, params);
}

void TfmConfig::LiftState(qint32 ptg, qint32 ptc, const QString& keyId, const QString& userId,
                          bool withDestination)
{
    TVqJson params;
    params.Put("userId", SessionUserId()).Put("users", keyId);
    if (withDestination)
        params.Put("dstUserIds", userId);
    // Mode "0" lifts the state. OnPacket reads the mode and the "users" text from the answer, and
    // markAnswer removes the entries by the same key id that was sent here.
    params.Put("mode", QStringLiteral("0"));
    sendCommand(ptg, ptc, params);
}

void TfmConfig::ShowMsgBlockEmpty()
{
    // Counts the rows as they are now, so callers have to change the list before calling this.
    const bool empty = lvMsgBlockList->topLevelItemCount() == 0;
    pnlMsgBlockEmpty->setVisible(empty);
    if (empty) {
        pnlMsgBlockEmpty->adjustSize();
        // The label must have its final size first, since its centre is subtracted. In a list of
        // 300 by 200 the centre is (149, 99), and a label of 100 by 20 has its own at (49, 9), so
        // it goes to (100, 90).
        pnlMsgBlockEmpty->move(lvMsgBlockList->rect().center() - pnlMsgBlockEmpty->rect().center());
    }
}

void TfmConfig::OnPacket(const TZOLPacket& packet)
{
    TZOLForm::OnPacket(packet);
    const auto changedUsers = [&packet] {
        // Empty parts are skipped: "a,,b" names two users, and an empty text names none.
        return packet.GetJsonParamValues("users").split(u',', Qt::SkipEmptyParts);
    };
    // Handles the answer to a block or hide command. A failed one leaves the list as it is; a
    // lifted state removes the named entries on the spot, without asking the server for the list
    // again.
    const auto markAnswer = [&](TConfigUserList& list, qint32 listPtc, qint32 listPtg) {
        if (!packet.IsSuccess())
            return;
        const QString mode = packet.GetJsonParamValues("mode");
        if (mode == u"0") {
            for (const QString& keyId : changedUsers())
                list.RemoveByKeyId(keyId);
        } else if (mode == u"1") {
            // Asks even when the list is already loaded, because a user has just been added that
            // it does not show yet.
            RequestList(listPtg, listPtc);
        }
    };
    const auto listAnswer = [&](TConfigUserList& list) {
        // An empty answer counts as well, so a user with no entries is not asked about again at
        // every visit.
        list.SetLoaded(true);
        if (hasEntries(packet))
            list.Refill(*packet.JsonParamArray());
    };
    switch (packet.PTC()) {
    case PTC_IMS_ADDRESS_DELETE:
        if (const TJsonValue* deleted = packet.JsonParamArray()) {
            for (const TJsonValue& buddy : deleted->GetArray()) {
                // A deleted buddy is named by user id, not by the key id used in the other
                // answers. Both lists are tried, since the packet does not say where the buddy was
                // shown.
                const QString buddyId = JsonObjectValue(&buddy, "buddy_id");
                lvHiddenList->RemoveByUserId(buddyId);
                lvBlockedList->RemoveByUserId(buddyId);
            }
        }
        break;
    case PTC_IMS_ADDRESS_BLOCK:
        markAnswer(*lvBlockedList, PTC_IMS_ADDRESS_BLOCK_LIST, PTG_IMS_ADDRESS);
        break;
    case PTC_IMS_ADDRESS_HIDDEN:
        markAnswer(*lvHiddenList, PTC_IMS_ADDRESS_HIDDEN_LIST, PTG_IMS_ADDRESS);
        break;
    case PTC_IMS_ADDRESS_BLOCK_LIST:
        listAnswer(*lvBlockedList);
        break;
    case PTC_IMS_ADDRESS_HIDDEN_LIST:
        listAnswer(*lvHiddenList);
        break;
    case PTC_IMS_JJOGJI_BLOCK:
        // The dispatcher has already told the notes handler.
        markAnswer(*lvMsgBlockList, PTC_IMS_JJOGJI_BLOCK_LIST, PTG_IMS_JJOGJI);
        // After a lift the last row may be gone. With mode "1" the list is requested again, and
        // its answer updates the notice.
        if (packet.IsSuccess() && packet.GetJsonParamValues("mode") == u"0")
            ShowMsgBlockEmpty();
        break;
    case PTC_IMS_JJOGJI_BLOCK_LIST:
        listAnswer(*lvMsgBlockList);
        // Comes after the refill, so the notice is judged by the new rows.
        ShowMsgBlockEmpty();
        break;
    default:
        break;
    }
}

// ---- keyword frame ----

void TfmConfig::ShowKeywordOverlay()
{
    pnlOverlay->setGeometry(ClientArea()->rect());
    // The picture is taken while the overlay is still hidden, or an overlay shown before would
    // appear in it. It has to be taken anew each time, as the page beneath may have changed.
    pnlOverlay->setPixmap(QPixmap::fromImage(CaptureWindowDimmed(ClientArea())));
    pnlOverlay->show();
    // Brings the overlay above its siblings, the strip and the pages, so they can't be clicked
    // while the frame is open.
    pnlOverlay->raise();
    auto* frame = new TFrameKeyWord(this);
    frame->setObjectName(QStringLiteral("FrameKeyWord_%1").arg(QDateTime::currentMSecsSinceEpoch()));
    // The margins leave the dimmed picture visible around the frame: an overlay of 500 by 400
    // gives a frame of 300 by 350.
    frame->resize(pnlOverlay->width() - 200, pnlOverlay->height() - 50);
    frame->SetParentCenter(pnlOverlay);
    // Confirming and closing both do no more here than take the picture away.
    frame->SetOnOk([this] { HideKeywordOverlay(); });
    frame->SetOnClose([this] { HideKeywordOverlay(); });
    frame->show();
    FKeywordFrame = frame;
}

void TfmConfig::HideKeywordOverlay()
{
    // The label is only hidden, so the next call can use it again.
    pnlOverlay->hide();
}

void TConfigWindows::ShowSettings()
{
    // The window works on this idle handler for as long as it is open, so the handler must outlive
    // it.
    TfmConfig::ShowConfig(FIdleHandler, MainForm());
}
