/*
 * Builds the main window's content: a tab bar at the left, then a splitter with the stacked
 * screens on one side and the tile area on the other. Clicks leave as signals and the owner
 * answers by calling ShowPanel, SetTileMode and the like; this class does not switch screens by
 * itself. Screens are looked up by mode in FPanels, tabs by their position in the MainTabs table.
 * InitTabs places the tabs and has to run before SetPluginButtons, which continues below them.
 */
#include "untMainScreens.h"

#include "VqButton.h"
#include "VqUtils.h"
#include "untTypes.h"
#include "untUiFonts.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

// Blue comes first here: this is red 0x22, green 0x2A, blue 0x3A, the same colour BuildTabBar
// gives the bar through its palette. Change both together.
constexpr quint32 TabBarColor = 0x3A2A22; // $BBGGRR
constexpr quint32 TabDownColor = 0x5A4234;
const QColor TabTextColor(0xB4, 0xBC, 0xC8);
constexpr int HeaderHeight = 45;
constexpr int PluginTopGap = 15;
constexpr int PluginGap = 10;
constexpr int TileWidthRefusalMargin = 50;
// Tile buttons are numbered from here up, which keeps them clear of TabGroup.
constexpr int TileGroupBase = 100;
constexpr int TabGroup = 1;

// Header panels and the tab bar move the window when dragged.
class TWindowDragFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress ||
            static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        // The native window handle is null until the window has been created, and there is nothing
        // to move before that.
        if (window->windowHandle())
            window->windowHandle()->startSystemMove();
        // The press is passed on, so the watched widget still handles it as usual.
        return false;
    }
};

// Gives the common look of the buttons on the bar. The tile, menu and bell buttons start from it
// as well and then set their own size, the tile button also its own colours and fonts.
TVqButton* newTabButton(QWidget* parent, const char* name, const QString& caption, const QString& hint)
{
    auto* button = NewColorButton(parent, name, caption, TabBarColor, TabTextColor);
    button->ButtonDown().SetColors(TabDownColor);
    button->ButtonOver().SetColors(TabDownColor);
    button->SetFont(dtDown, {KoreanFont(11, true), Qt::white});
    for (TDrawType state : {dtUp, dtOver, dtDisable})
        button->SetFont(state, {KoreanFont(11, true), TabTextColor});
    button->ButtonDisable().SetColors(TabBarColor);
    button->setToolTip(hint);
    button->setFixedSize(TMainScreens::TabBarWidth - 8, TMainScreens::TabHeight);
    return button;
}

QLabel* newBadge(QWidget* parent, const char* name)
{
    auto* badge = new QLabel(parent);
    badge->setObjectName(QLatin1String(name));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(KoreanFont(10, true));
    badge->setStyleSheet(
        QStringLiteral("background: #ff4b4b; color: white; border-radius: 8px; padding: 0 3px;"));
    // A height of 16 with a corner radius of 8 gives round ends, and the equal minimum width makes
    // a one-digit badge a circle.
    badge->setFixedHeight(16);
    badge->setMinimumWidth(16);
    badge->hide();
    return badge;
}

QLabel* newText(QWidget* parent, const QString& text, int pixelSize, bool bold, const char* color)
{
    auto* label = new QLabel(text, parent);
    label->setFont(KoreanFont(pixelSize, bold));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(color)));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// The position of a row is its index everywhere else: TabOrder returns these indexes, and
// BuildTabBar fills FTabs in the same order. Rows may be moved only as long as both lists are
// built from this table.
const std::vector<TMainTab>& MainTabs()
{
    static const std::vector<TMainTab> tabs = {
        {"tb_buddy", "tabAddrListNew", "친구", "친구", ttBuddies},
        {"tb_chat", "tabChatListNew", "채팅", "채팅", ttRooms},
        {"tb_more", "tabMoreNew", "설정", "더보기", ttMore},
        {"tb_timeline", "tabTimeLineNew", "타임라인", "타임라인", ttTimeline},
        {"tb_channel", "tabChanelNew", "채널", "채널", ttChannel},
        {"tb_search", "tabUserSearch", "친구 검색", "검색", ttSearchUser},
        {"tb_box", "tabMsgBox", "쪽지함", "쪽지함", ttNoteBox},
        {"tb_write", "tabWriteNew", "쪽지쓰기", "쪽지쓰기", ttWriteNote},
        {"tb_webchat", "tabWebChat", "대화방", "대화방", ttWebChat},
    };
    return tabs;
}

// Turns the comma-separated list of tab ids into indexes of MainTabs, keeping the order given.
// Case and surrounding spaces do not matter, unknown ids are skipped and a repeated id counts
// once: "tb_chat, TB_BUDDY,foo,tb_chat" gives 1, 0.
QList<int> TabOrder(const QString& tabMenu)
{
    QList<int> order;
    for (const QString& id : tabMenu.split(u',')) {
        const QString key = id.trimmed().toLower();
        const auto& tabs = MainTabs();
        const auto found = std::find_if(tabs.cbegin(), tabs.cend(), [&key](const TMainTab& tab) {
            return key == QLatin1String(tab.ServerId);
        });
        // For an unknown id this equals the table's size, so the check against cend() below must
        // come before any use of it.
        const int index = int(found - tabs.cbegin());
        if (found != tabs.cend() && !order.contains(index))
            order.append(index);
    }
    return order;
}

// Tags that have no screen in this window, such as ttSearchUser or ttWriteNote, give nullopt, and
// the caller has to handle them in another way.
std::optional<TMainScreenMode> ScreenOfTab(int tag)
{
    switch (tag) {
    case ttBuddies:
        return smBuddies;
    case ttRooms:
        return smRooms;
    case ttMore:
        return smMore;
    case ttNoPanel:
        return smNoPanel;
    case ttTimeline:
        return smTimeline;
    case ttChannel:
        return smChannel;
    case ttNoteBox:
        return smNoteBox;
    default:
        return std::nullopt;
    }
}

TMainScreens::TMainScreens(QWidget& window, QWidget& clientArea) : QObject(&window), FWindow(window)
{
    auto* row = new QHBoxLayout(&clientArea);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Creates pnlMainMenu, so it has to run before the bar is added to the row.
    BuildTabBar();
    row->addWidget(pnlMainMenu);

    FSplitter = new QSplitter(Qt::Horizontal, &clientArea);
    FSplitter->setObjectName(QStringLiteral("splTileLeft"));
    // Dragging the handle can narrow a side only to its minimum, not fold it away.
    FSplitter->setChildrenCollapsible(false);
    FSplitter->setHandleWidth(4);
    row->addWidget(FSplitter, 1);

    pnlTileLeft = new QWidget(FSplitter);
    pnlTileLeft->setObjectName(QStringLiteral("pnlTileLeft"));
    auto* left = new QVBoxLayout(pnlTileLeft);
    left->setContentsMargins(0, 0, 0, 0);
    auto* pnlTileLeftClient = new QWidget(pnlTileLeft);
    pnlTileLeftClient->setObjectName(QStringLiteral("pnlTileLeftClient"));
    left->addWidget(pnlTileLeftClient);
    auto* screens = new QVBoxLayout(pnlTileLeftClient);
    screens->setContentsMargins(0, 0, 0, 0);
    screens->setSpacing(0);

    // Registers a screen under its mode and leaves it hidden until ShowPanel picks it. Panel and
    // ScreenBody find a screen only after this call.
    const auto addScreen = [&](int mode, QWidget* panel) {
        panel->setParent(pnlTileLeftClient);
        screens->addWidget(panel);
        panel->hide();
        FPanels.append({mode, panel});
    };
    addScreen(smBuddies, NewScreen("pnlMainAddrList", QStringLiteral("친구"), "btnTileClient_Friend",
                                   {{"btnAddrAddUser", "친구추가"},
                                    {"btnAddrGroupManager", "그룹관리"},
                                    {"btnAddrSearch", "검색"}}));
    addScreen(smRooms, NewScreen("pnlMainChatList", QStringLiteral("채팅"), "btnTileClient_Chat",
                                 {{"btnChatNew", "일반 채팅"},
                                  {"btnChannelAdd", "채널 추가"},
                                  {"btnChannelSearch", "채널 검색"},
                                  {"btnChatSearch", "검색"},
                                  {"btnChatListSort", "채팅 정렬"}}));
    QWidget* more = NewScreen("pnlMainMore", QStringLiteral("더보기"), "btnTileClient_Config");
    FMoreUserName = newText(more, QString(), 16, true, "#222222");
    FMoreUserName->setObjectName(QStringLiteral("lblMoreUserName"));
    FMoreUserId = newText(more, QString(), 12, false, "#8a8f98");
    FMoreUserId->setObjectName(QStringLiteral("lblMoreUserID"));
    addScreen(smMore, more);
    // The labels were created as children of the whole screen; adding them to the body's layout
    // moves them into the body. This has to follow addScreen, since ScreenBody searches the
    // registered panels.
    ScreenBody(smMore)->layout()->addWidget(FMoreUserName);
    ScreenBody(smMore)->layout()->addWidget(FMoreUserId);
    // The cast holds because NewScreen gives each body a QVBoxLayout. The stretch keeps the two
    // labels at the top.
    static_cast<QVBoxLayout*>(ScreenBody(smMore)->layout())->addStretch(1);
    // The lock screen is a bare panel without header or body, so its content goes into
    // Panel(smLock) and its layout, not into ScreenBody.
    auto* lock = new QWidget;
    lock->setObjectName(QStringLiteral("pnlMainLock"));
    new QVBoxLayout(lock);
    lock->layout()->setContentsMargins(0, 0, 0, 0);
    addScreen(smLock, lock);
    addScreen(smTimeline, NewScreen("pnlMainTimeLine", QStringLiteral("타임라인"), "btnTileClient_TimeLine"));
    addScreen(smChannel, NewScreen("pnlMainChannel", QStringLiteral("채널"), "btnTileClient_Channel"));
    addScreen(smNoteBox, NewScreen("pnlMainMsgBox", QStringLiteral("쪽지함"), "btnTileClient_MsgBox",
                                   {{"btnMsgRecv", "수신"}, {"btnMsgSend", "발신"}}));
    pnlMsgBoxClient = new QWidget(ScreenBody(smNoteBox));
    pnlMsgBoxClient->setObjectName(QStringLiteral("pnlMsgBoxClient"));
    ScreenBody(smNoteBox)->layout()->addWidget(pnlMsgBoxClient);

    // Creates pnlTileClient, which the splitter then takes over as its second part.
    BuildTileArea();
    // The left part must be index 0 and the tile area index 1: the stretch factors and the code
    // that reads or sets the splitter's sizes rely on it.
    FSplitter->addWidget(pnlTileLeft);
    FSplitter->addWidget(pnlTileClient);
    // The left part keeps its width; the tile area takes what the window gains or loses.
    FSplitter->setStretchFactor(0, 0);
    FSplitter->setStretchFactor(1, 1);
    pnlTileClient->hide();
    // QSplitter emits this when its handle is moved, not for setSizes, so the correction made in
    // KeepSplitterLimits does not call itself again.
    connect(FSplitter, &QSplitter::splitterMoved, this, [this] { KeepSplitterLimits(); });
}

// Stacks a fixed-height header, an optional row of buttons and an empty body that takes the
// remaining height. The parts are named after the screen with "Header", "Buttons" and "Body"
// added, and ScreenBody depends on the last of these. The panel is returned without a parent;
// addScreen gives it one.
QWidget* TMainScreens::NewScreen(const char* name, const QString& title, const char* tileButton,
                                 const QList<std::pair<const char*, const char*>>& headerButtons)
{
    auto* panel = new QWidget;
    panel->setObjectName(QLatin1String(name));
    panel->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(panel);
    header->setObjectName(QLatin1String(name) + QStringLiteral("Header"));
    header->setFixedHeight(HeaderHeight);
    header->installEventFilter(new TWindowDragFilter(header));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 8, 0);
    auto* caption = new QLabel(title, header);
    caption->setFont(KoreanFont(17, true));
    headerRow->addWidget(caption);
    headerRow->addStretch(1);
    auto* tile = newTabButton(header, tileButton, QStringLiteral("▣"), QStringLiteral("타일 모드"));
    tile->SetFont(dtUp, {KoreanFont(16), QColor(0x8a, 0x8f, 0x98)});
    tile->SetFont(dtOver, {KoreanFont(16), QColor(0x8a, 0x8f, 0x98)});
    tile->SetFont(dtDown, {KoreanFont(16), QColor(0x2f, 0x6f, 0xed)});
    for (TButtonObject* colors : {&tile->ButtonUp(), &tile->ButtonOver(), &tile->ButtonDown()})
        colors->SetColors(0xFFFFFF);
    tile->setFixedSize(32, 32);
    // Each in a group of its own, so it stays down on its own and can come up again.
    tile->SetGroupIndex(TileGroupBase + int(FTileButtons.size()));
    tile->SetAllowAllUp(true);
    connect(tile, &TVqButton::OnClick, this, &TMainScreens::TileButtonReleased);
    // SetTileMode goes through this list to show the same state on the button of each screen.
    FTileButtons.append(tile);
    headerRow->addWidget(tile);
    column->addWidget(header);
    if (!headerButtons.isEmpty()) {
        auto* buttons = new QWidget(panel);
        buttons->setObjectName(QLatin1String(name) + QStringLiteral("Buttons"));
        auto* buttonRow = new QHBoxLayout(buttons);
        buttonRow->setContentsMargins(8, 0, 8, 4);
        buttonRow->setSpacing(2);
        for (const auto& [buttonName, buttonCaption] : headerButtons) {
            const QString text = QString::fromUtf8(buttonCaption);
            auto* button = NewColorButton(buttons, buttonName, text, 0xF4F4F4, QColor(0x5d, 0x5d, 0x5d));
            for (TDrawType state : {dtUp, dtOver, dtDown})
                button->SetFont(state, {KoreanFont(11), QColor(0x5d, 0x5d, 0x5d)});
            button->ButtonOver().SetColors(0xE8E8E8);
            // The width follows the measured caption plus 12 pixels, so a new caption needs no
            // size of its own.
            button->setFixedSize(QFontMetrics(KoreanFont(11)).horizontalAdvance(text) + 12, 24);
            // The signal carries the object name, which is how the receiver tells the header
            // buttons apart. Renaming a button therefore changes what it reports.
            const QString objectName = QLatin1String(buttonName);
            connect(button, &TVqButton::OnClick, this,
                    [this, objectName] { Q_EMIT HeaderButtonClicked(objectName); });
            buttonRow->addWidget(button);
        }
        buttonRow->addStretch(1);
        column->addWidget(buttons);
    }
    auto* body = new QWidget(panel);
    body->setObjectName(QLatin1String(name) + QStringLiteral("Body"));
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    column->addWidget(body, 1);
    return panel;
}

// The bar has no layout: its children are placed by coordinates, the tabs in InitTabs, the plugins
// in SetPluginButtons and the bell in eventFilter.
void TMainScreens::BuildTabBar()
{
    pnlMainMenu = new QWidget;
    pnlMainMenu->setObjectName(QStringLiteral("pnlMainMenu"));
    pnlMainMenu->setFixedWidth(TabBarWidth);
    pnlMainMenu->setAutoFillBackground(true);
    QPalette palette = pnlMainMenu->palette();
    palette.setColor(QPalette::Window, QColor(0x22, 0x2A, 0x3A));
    pnlMainMenu->setPalette(palette);
    pnlMainMenu->installEventFilter(new TWindowDragFilter(pnlMainMenu));

    btnMain_Menu = newTabButton(pnlMainMenu, "btnMain_Menu", QStringLiteral("☰"), QStringLiteral("메뉴"));
    btnMain_Menu->setFixedSize(TabBarWidth - 8, 32);
    btnMain_Menu->move(4, 6);
    connect(btnMain_Menu, &TVqButton::OnClick, this, &TMainScreens::MenuButtonClicked);

    for (const TMainTab& tab : MainTabs()) {
        TVqButton* button = newTabButton(pnlMainMenu, tab.ObjectName, QString::fromUtf8(tab.Caption),
                                         QString::fromUtf8(tab.Hint));
        // Only tabs with a tag below ttWriteNote join the common group. The others are left
        // ungrouped and just report their clicks.
        if (tab.Tag < ttWriteNote)
            button->SetGroupIndex(TabGroup);
        // Tabs stay hidden until InitTabs shows the ones it is given.
        button->hide();
        const int tag = tab.Tag;
        connect(button, &TVqButton::OnClick, this, [this, tag] { Q_EMIT TabClicked(tag); });
        // Appended in table order, so FTabs[i] belongs to MainTabs()[i].
        FTabs.push_back(button);
    }
    tabPluin = newTabButton(pnlMainMenu, "tabPluin", QStringLiteral("플러그인"), QStringLiteral("플러그인"));
    connect(tabPluin, &TVqButton::OnClick, this, [this] { Q_EMIT TabClicked(ttPlugins); });

    // The notifications have no tab of their own: a bell stands at the foot of the bar.
    btnNotice = newTabButton(pnlMainMenu, "btnNotice", QStringLiteral("🔔"), QStringLiteral("새로운 알림"));
    btnNotice->setFixedSize(TabBarWidth - 8, 32);
    connect(btnNotice, &TVqButton::OnClick, this, &TMainScreens::NoticeButtonClicked);
    // This filter is added to the drag filter, not put in its place. Qt calls the one installed
    // last first, and this one lets presses on the bar through, so dragging still works. The bell
    // must exist by now, because a resize moves it.
    pnlMainMenu->installEventFilter(this);

    FChatCount = newBadge(pnlMainMenu, "ChatCount");
    FJJogjiCount = newBadge(pnlMainMenu, "JJogjiCount");
    for (QLabel* badge : {FChatCount, FJJogjiCount}) {
        badge->setCursor(Qt::PointingHandCursor);
        // A QLabel has no click signal, so its mouse release is caught in eventFilter.
        badge->installEventFilter(this);
    }
}

// A badge click presses its tab and runs it; the bell keeps to the foot of the bar.
bool TMainScreens::eventFilter(QObject* watched, QEvent* event)
{
    // With a bar 600 pixels high and the bell's 32, the bell lands at 560, which leaves 8 pixels
    // below it.
    if (watched == pnlMainMenu && event->type() == QEvent::Resize)
        btnNotice->move(4, pnlMainMenu->height() - btnNotice->height() - 8);
    if (event->type() == QEvent::MouseButtonRelease && (watched == FChatCount || watched == FJJogjiCount)) {
        const int tag = watched == FChatCount ? ttRooms : ttNoteBox;
        // The click hit the badge, not the button, so the tab is pressed by hand. It is done
        // before the signal, so the receiver finds the tab already down.
        PressTab(tag);
        Q_EMIT TabClicked(tag);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Puts two messages between two stretches, which keeps them in the middle: the invitation to start
// a talk, and the notice that the room is open in a window of its own. The notice starts hidden.
void TMainScreens::BuildTileArea()
{
    pnlTileClient = new QWidget;
    pnlTileClient->setObjectName(QStringLiteral("pnlTileClient"));
    pnlTileClient->setAutoFillBackground(true);
    // Its contents set no minimum: a window narrowed past the left part leaves tile mode instead.
    pnlTileClient->setMinimumWidth(1);
    auto* column = new QVBoxLayout(pnlTileClient);
    column->addStretch(1);

    pnlTileIntro = new QWidget(pnlTileClient);
    pnlTileIntro->setObjectName(QStringLiteral("pnlTileIntro"));
    auto* intro = new QVBoxLayout(pnlTileIntro);
    intro->addWidget(
        newText(pnlTileIntro, QStringLiteral("새로운 대화를 시작해 보세요."), 15, true, "#5d5d5d"));
    column->addWidget(pnlTileIntro, 0, Qt::AlignCenter);

    pnlTileSeparate = new QWidget(pnlTileClient);
    pnlTileSeparate->setObjectName(QStringLiteral("pnlTileSeparate"));
    auto* separate = new QVBoxLayout(pnlTileSeparate);
    separate->addWidget(newText(pnlTileSeparate, QStringLiteral("새창(독립창)으로 열려 있는 대화입니다."), 14,
                                true, "#5d5d5d"));
    separate->addWidget(newText(pnlTileSeparate, QStringLiteral("다시 불러올까요?"), 13, false, "#8a8f98"));
    auto* reload = NewColorButton(pnlTileSeparate, "btnTileReload", QStringLiteral("대화방 불러오기"),
                                  0xED6F2F, Qt::white);
    reload->setFixedSize(160, 36);
    separate->addWidget(reload, 0, Qt::AlignHCenter);
    // The room id is read at the click, so the button asks for the room last given to
    // ShowTileRoomElsewhere.
    connect(reload, &TVqButton::OnClick, this, [this] { Q_EMIT ReloadRoomClicked(FSeparateRoomId); });
    column->addWidget(pnlTileSeparate, 0, Qt::AlignCenter);
    pnlTileSeparate->hide();
    column->addStretch(1);
}

// Finds the body by its name among the direct children only, so a widget of the same name deeper
// in the content is not taken. Gives null for an unregistered mode and for a panel built without a
// body.
QWidget* TMainScreens::ScreenBody(int mode) const
{
    QWidget* panel = Panel(mode);
    return panel ? panel->findChild<QWidget*>(panel->objectName() + QStringLiteral("Body"),
                                              Qt::FindDirectChildrenOnly)
                 : nullptr;
}

QWidget* TMainScreens::Panel(int mode) const
{
    for (const auto& [panelMode, panel] : FPanels) {
        if (panelMode == mode)
            return panel;
    }
    return nullptr;
}

// A mode with no registered panel leaves all of them hidden.
void TMainScreens::ShowPanel(int mode)
{
    for (const auto& [panelMode, panel] : FPanels)
        panel->setVisible(panelMode == mode);
}

void TMainScreens::SetLocked(bool locked)
{
    FChatCount->setEnabled(!locked);
    btnMain_Menu->setEnabled(!locked);
    for (TVqButton* tab : FTabs)
        tab->setEnabled(!locked);
    tabPluin->setEnabled(!locked);
}

// Lays the tabs out from the top in the order of tabMenu, leaving out those listed in unbuiltTabs.
// It can be called again: all tabs are hidden first, and those shown are packed without holes
// because y advances only for a placed tab.
void TMainScreens::InitTabs(const QString& tabMenu, const QList<int>& unbuiltTabs)
{
    for (TVqButton* tab : FTabs)
        tab->hide();
    FLastTab = nullptr;
    int y = FirstTabY;
    for (int index : TabOrder(tabMenu)) {
        if (unbuiltTabs.contains(MainTabs()[index].Tag))
            continue;
        TVqButton* tab = FTabs.at(index);
        tab->move(4, y);
        tab->show();
        y += tab->height() + TabGap;
        FLastTab = tab;
    }
    tabPluin->move(4, y);
    // The plugin tab closes the column, and SetPluginButtons starts below it. Plugin buttons
    // already on the bar keep their places until that method is called again.
    FLastTab = tabPluin;
    // Sets a badge at the bar's right edge, level with the top of its tab, so the tabs must have
    // been moved first. Raising it keeps the tab button from covering it.
    const auto placeBadge = [](QLabel* badge, const TVqButton* tab) {
        badge->move(TabBarWidth - badge->width() - 2, tab->y());
        badge->raise();
    };
    // ttRooms and ttNoteBox have to stay in MainTabs: Tab gives null for a tag it does not find,
    // and placeBadge reads the tab's position.
    placeBadge(FChatCount, Tab(ttRooms));
    placeBadge(FJJogjiCount, Tab(ttNoteBox));
}

void TMainScreens::PressTab(int tag)
{
    if (TVqButton* tab = Tab(tag))
        tab->SetDown(true);
}

TVqButton* TMainScreens::Tab(int tag) const
{
    // The plugin tab is not in the MainTabs table, so it is answered before the search.
    if (tag == ttPlugins)
        return tabPluin;
    const auto& tabs = MainTabs();
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i].Tag == tag)
            return FTabs[i];
    }
    return nullptr;
}

void TMainScreens::SetPluginButtons(const QList<TPluginButtonInfo>& plugins)
{
    // The old buttons are deleted at once and new ones made, so no pointer to a plugin button may
    // be kept across a call.
    qDeleteAll(FPluginButtons);
    FPluginButtons.clear();
    // Without a last tab the column starts where the tabs would.
    int y = FLastTab ? FLastTab->y() + FLastTab->height() + PluginTopGap : FirstTabY;
    for (const TPluginButtonInfo& plugin : plugins) {
        auto* button = new TPluginButton(pnlMainMenu);
        button->SetPluginID(plugin.Id);
        button->setObjectName(QStringLiteral("btnPlugin_") + plugin.Id);
        button->setToolTip(plugin.Name);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedSize(PluginButtonSize, PluginButtonSize);
        QImage picture;
        if (!plugin.PicturePath.isEmpty() && QFileInfo(plugin.PicturePath).isFile())
            picture.load(plugin.PicturePath);
        // Covers a missing path, a path that is not a file and a picture that fails to load.
        if (picture.isNull())
            picture.load(ShippedDataPath(QStringLiteral("skin/default/plugin.svg")));
        // Only a picture wider than the button is set to stretch.
        button->SetStretch(picture.width() > PluginButtonSize);
        button->SetCenter(true);
        button->SetPicture(picture);
        button->move((TabBarWidth - PluginButtonSize) / 2, y);
        button->show();
        // The id is copied because the button outlives the caller's list.
        const QString id = plugin.Id;
        connect(button, &TVqButton::OnClick, this, [this, id] { Q_EMIT PluginClicked(id); });
        FPluginButtons.append(button);
        y += PluginButtonSize + PluginGap;
    }
}

bool TMainScreens::IsTileMode() const
{
    // isHidden() tells whether the area itself was hidden. isVisible() would also be false while
    // the main window is not shown, and tile mode would seem to be off.
    return !pnlTileClient->isHidden();
}

// Shows or hides the tile area. With newSize the window grows or shrinks along with it; without it
// the window keeps its width and the two parts share what there is.
void TMainScreens::SetTileMode(bool on, bool newSize)
{
    const int width = FWindow.width();
    if (on) {
        // Measured before the tile area appears, since showing it takes width from the left part.
        const int leftWidth = std::min(pnlTileLeft->width(), TileLeftMaxWidth);
        int newWidth = width;
        if (newSize) {
            // The width remembered from the last tile mode is used only if it still leaves the
            // tile area nearly its minimum. With a left part of 300 and the tile minimum of 350 it
            // must be at least TabBarWidth + 600; otherwise the window grows by TileGrowth.
            const bool rememberedFits =
                FOldTileClientWidth > 0 &&
                FOldTileClientWidth >= TabBarWidth + leftWidth + TileClientMinWidth - 50;
            newWidth = rememberedFits ? FOldTileClientWidth : width + TileGrowth;
        }
        pnlTileClient->show();
        // The invitation stays away while the notice about a room in its own window is up.
        pnlTileIntro->setVisible(pnlTileSeparate->isHidden());
        if (newSize)
            FWindow.resize(newWidth, FWindow.height());
        // Comes after the resize, so the split is worked out from the new width.
        FSplitter->setSizes({leftWidth, std::max(FSplitter->width() - leftWidth, TileClientMinWidth)});
    } else {
        // Taken before hiding. The handle disappears with the tile area, so its width is given
        // back as well.
        const int tileWidth = pnlTileClient->width() + FSplitter->handleWidth();
        // Holds the width of the whole window, not of the tile area. Zero means nothing is
        // remembered, so the next switch with newSize grows the window by TileGrowth.
        FOldTileClientWidth = newSize ? width : 0;
        pnlTileClient->hide();
        if (newSize)
            FWindow.resize(std::max(width - tileWidth, FWindow.minimumWidth()), FWindow.height());
    }
    // A click changes only the button that was hit, and a call from code changes none, so all of
    // them are set here.
    for (TVqButton* button : FTileButtons)
        button->SetDown(on);
}

int TMainScreens::TileLeftWidth() const
{
    return pnlTileLeft->width();
}

// Moves the border while the sum of both parts stays the same, then applies the limits. In tile
// mode, with 800 in all, asking for 600 sets 600 and 200, which KeepSplitterLimits turns into 450
// and 350.
void TMainScreens::SetTileLeftWidth(int width)
{
    const QList<int> sizes = FSplitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    FSplitter->setSizes({width, std::max(total - width, 0)});
    KeepSplitterLimits();
}

void TMainScreens::ResetTileClient()
{
    // The selector names the panel, so the background is not passed on to the widgets inside it.
    pnlTileClient->setStyleSheet(QStringLiteral("#pnlTileClient { background: white; }"));
    pnlTileIntro->show();
    pnlTileSeparate->hide();
    FSeparateRoomId.clear();
}

void TMainScreens::ShowTileRoomElsewhere(const QString& roomId)
{
    // Kept for the reload button, which sends this id.
    FSeparateRoomId = roomId;
    pnlTileSeparate->setToolTip(roomId);
    pnlTileIntro->hide();
    pnlTileSeparate->show();
}

// Takes away only the notice. The invitation stays hidden; ResetTileClient is what brings it back.
void TMainScreens::HideTileRoomElsewhere()
{
    FSeparateRoomId.clear();
    pnlTileSeparate->setToolTip(QString());
    pnlTileSeparate->hide();
}

void TMainScreens::SetTileClientColor(const QColor& color)
{
    pnlTileClient->setStyleSheet(QStringLiteral("#pnlTileClient { background: %1; }").arg(color.name()));
}

// In tile mode a width is refused once it leaves less than 50 pixels beside the bar and the left
// part: with a left part of 300, anything below TabBarWidth + 350. Outside tile mode no width is
// refused.
bool TMainScreens::RefusesWidth(int width) const
{
    return IsTileMode() && width < TabBarWidth + pnlTileLeft->width() + TileWidthRefusalMargin;
}

// The left part keeps at least 250 pixels and the tile area at least 350.
void TMainScreens::KeepSplitterLimits()
{
    // Outside tile mode the left part has the splitter to itself, and there is no border to
    // correct.
    if (!IsTileMode())
        return;
    const QList<int> sizes = FSplitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // std::clamp needs its upper bound to be no lower than the lower one, hence the inner max.
    // With 500 in all, 500 - 350 gives 150, which is raised to 250: when both minimums cannot be
    // met, the left part keeps its own.
    const int left =
        std::clamp(sizes.value(0), TileLeftMinWidth, std::max(total - TileClientMinWidth, TileLeftMinWidth));
    // Sizes already within the limits are left alone.
    if (left != sizes.value(0))
        FSplitter->setSizes({left, total - left});
}
