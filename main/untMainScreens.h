#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QColor;
class QLabel;
class QSplitter;
class QWidget;
class TPluginButton;
class TVqButton;

// The main window's screens; the current one is kept in the settings object.
enum TMainScreenMode : qint32
{
    smLogin = 1001,
    smBuddies = 1002,
    smRooms = 1003,
    smMore = 1004,
    smLock = 1005,
    smSignOut = 1006,
    smNoPanel = 1007,
    smTimeline = 1009,
    smChannel = 1010,
    smNoteBox = 1011
};

// Tab tags: a tab posts its tag as the action to run.
enum TMainTabTag : int
{
    ttBuddies = 0,
    ttRooms = 1,
    ttMore = 2,
    ttNoPanel = 4,
    ttTimeline = 5,
    ttChannel = 6,
    ttSearchUser = 7,
    ttPlugins = 8,
    ttNoteBox = 9,
    // The note-writing and web-chat tabs act on a click, not through a tag.
    ttWriteNote = 100,
    ttWebChat = 101
};

struct TMainTab
{
    const char* ServerId;
    const char* ObjectName;
    const char* Hint;
    const char* Caption;
    int Tag;
};

// The nine tabs the server setting "tab_menu_v3" may list.
const std::vector<TMainTab>& MainTabs();
// Indexes into MainTabs in the order the setting lists them: ids compared in
// lower case, unknown and repeated ids skipped.
QList<int> TabOrder(const QString& tabMenu);
// The screen an action tag shows; none for actions that open a window.
std::optional<TMainScreenMode> ScreenOfTab(int tag);

// An installed plug-in's button in the tab bar.
struct TPluginButtonInfo
{
    QString Id;
    QString Name;
    // Empty: the template picture.
    QString PicturePath;
};

// The widgets of the main window's client area: the tab bar on the left, the
// seven screen panels (one shown at a time), and in tile mode the tile area
// beside them behind a splitter. It lays them out and reports clicks; what a
// screen means is the main window's.
class TMainScreens : public QObject
{
    Q_OBJECT

public:
    static constexpr int TabBarWidth = 60;
    static constexpr int FirstTabY = 45;
    static constexpr int TabHeight = 44;
    static constexpr int TabGap = 2;
    static constexpr int PluginButtonSize = 40;
    static constexpr int TileGrowth = 400;
    static constexpr int TileLeftMaxWidth = 320;
    static constexpr int TileLeftMinWidth = 250;
    static constexpr int TileClientMinWidth = 350;

    // Builds everything into the window's client area.
    TMainScreens(QWidget& window, QWidget& clientArea);

    // The panel of a screen mode; null for modes without one.
    QWidget* Panel(int mode) const;
    // What a screen shows under its header (a vertical layout); null for the lock screen.
    QWidget* ScreenBody(int mode) const;
    // Hides every panel, then shows the one of the mode (none for 1007 and unknown modes).
    void ShowPanel(int mode);
    // The lock screen disables the tabs, the menu button and the chat badge.
    void SetLocked(bool locked);

    // Shows the listed tabs from y = 45 down; the badges follow their tabs.
    // The server's tabs, but for those of windows not built yet.
    void InitTabs(const QString& tabMenu, const QList<int>& unbuiltTabs);
    // Presses the tab of the tag (the group lets one tab be down at a time).
    void PressTab(int tag);
    TVqButton* Tab(int tag) const;
    // The lowest visible tab, under which the plug-in buttons go; null when none shows.
    TVqButton* LastTab() const { return FLastTab; }
    // Rebuilds the plug-in buttons below the lowest tab, each 40 x 40, 10 apart.
    void SetPluginButtons(const QList<TPluginButtonInfo>& plugins);
    QList<TPluginButton*> PluginButtons() const { return FPluginButtons; }

    bool IsTileMode() const;
    // On: the left part narrows to at most 320 and, with newSize, the window
    // grows (back to its remembered width, or by 400). Off: the tile area goes
    // and, with newSize, the window narrows by it and remembers its width.
    void SetTileMode(bool on, bool newSize);
    int OldTileClientWidth() const { return FOldTileClientWidth; }
    int TileLeftWidth() const;
    void SetTileLeftWidth(int width);
    // The intro state: intro shown, the "opened in a separate window" panel hidden.
    void ResetTileClient();
    // The tile room is shown in a window of its own; its id waits in the panel.
    void ShowTileRoomElsewhere(const QString& roomId);
    // The tile area shows a room again: the panel goes and forgets the room.
    void HideTileRoomElsewhere();
    // The embedded chat view's background colour.
    void SetTileClientColor(const QColor& color);
    // A window narrower than the tab bar, the left part and 50 pixels leaves tile mode.
    bool RefusesWidth(int width) const;

    QWidget* TileClient() const { return pnlTileClient; }
    QWidget* TileIntro() const { return pnlTileIntro; }
    QWidget* TileSeparate() const { return pnlTileSeparate; }
    QSplitter* Splitter() const { return FSplitter; }
    QWidget* TabBar() const { return pnlMainMenu; }
    TVqButton* MenuButton() const { return btnMain_Menu; }
    TVqButton* NoticeButton() const { return btnNotice; }
    QLabel* ChatCount() const { return FChatCount; }
    QLabel* JJogjiCount() const { return FJJogjiCount; }
    QList<TVqButton*> TileButtons() const { return FTileButtons; }
    QLabel* MoreUserIdLabel() const { return FMoreUserId; }
    QLabel* MoreUserNameLabel() const { return FMoreUserName; }
    QWidget* NoteBoxClient() const { return pnlMsgBoxClient; }

Q_SIGNALS:
    // A tab or badge asks for the action of a tag.
    void TabClicked(int tag);
    void MenuButtonClicked();
    // The notification button at the foot of the tab bar.
    void NoticeButtonClicked();
    void PluginClicked(const QString& pluginId);
    void TileButtonReleased();
    // "대화방 불러오기" for the room kept in the separate-window panel.
    void ReloadRoomClicked(const QString& roomId);
    // A button of a screen's header, by its object name ("btnAddrSearch", "btnChatListSort", ...).
    void HeaderButtonClicked(const QString& objectName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* NewScreen(const char* name, const QString& title, const char* tileButton,
                       const QList<std::pair<const char*, const char*>>& headerButtons = {});
    void BuildTabBar();
    void BuildTileArea();
    void KeepSplitterLimits();

    QWidget& FWindow;
    QWidget* pnlMainMenu = nullptr;
    TVqButton* btnMain_Menu = nullptr;
    TVqButton* btnNotice = nullptr;
    TVqButton* tabPluin = nullptr;
    std::vector<TVqButton*> FTabs; // in MainTabs order
    TVqButton* FLastTab = nullptr;
    QLabel* FChatCount = nullptr;
    QLabel* FJJogjiCount = nullptr;
    QList<TPluginButton*> FPluginButtons;
    QSplitter* FSplitter = nullptr;
    QWidget* pnlTileLeft = nullptr;
    QWidget* pnlTileClient = nullptr;
    QWidget* pnlTileIntro = nullptr;
    QWidget* pnlTileSeparate = nullptr;
    QString FSeparateRoomId;
    QList<std::pair<int, QWidget*>> FPanels;
    QList<TVqButton*> FTileButtons;
    QLabel* FMoreUserId = nullptr;
    QLabel* FMoreUserName = nullptr;
    QWidget* pnlMsgBoxClient = nullptr;
    int FOldTileClientWidth = 0;
};
