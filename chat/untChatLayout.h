#pragma once

#include "untChatRoomControls.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QSlider;
class TChatInputMenu;
class TCBListControl;
class TChatHandler;
class QKeyEvent;
class TChatRowContext;
class TChatTextMeasure;
class TImageCustom;
class TVqButton;
class TVqImageAnimator;
class TVqRichEditPlus;
struct TChatRoomHeader;

// The body both chat view hosts show: the header, the optional bars stacked
// below it, the message list and the input area, with the loading indicator
// and the empty-room notice. The bars take their places at once; the list
// follows 10 ms after the last change (TimerListControl), so a burst of bar
// changes lays it out once.
class TChatViewBody : public QWidget
{
    Q_OBJECT

public:
    static constexpr int TopMainHeight = 65;
    static constexpr int MemoMainHeight = 34;
    static constexpr int SearchMainHeight = 35;
    static constexpr int PointMainHeight = 40;
    static constexpr int VoiceMainHeight = 60;
    static constexpr int LeaderMsgViewHeight = 30;
    static constexpr int FriendAddMainHeight = 94;
    static constexpr int ReplyMsgMainHeight = 56;
    static constexpr int ButtonMainHeight = 41;
    static constexpr int ChatBtnMainWidth = 73;
    static constexpr int LoadingSize = 48;
    // The indicator stands this far above the middle.
    static constexpr int LoadingRaise = 35;
    static constexpr int ListLayoutMs = 10;
    static constexpr int LoadingDelayMs = 1000;

    TChatViewBody(TChatHost host, QWidget* parent = nullptr);
    ~TChatViewBody() override;

    // The room's store for the empty-room notice; null without a room.
    std::function<TChatHandler*()> ChatHandler;

    TChatRowContext& RowContext() const { return *FRowContext; }

    void ApplyHeader(const TChatRoomHeader& header);
    // The owner's name of a channel came with the room information.
    void ShowLeader(const QString& caption);
    void ApplyControls(const TChatRoomControls& controls);
    // The input box and the send button; the embedded view's button also needs text.
    void SetInputEnabled(bool enabled);
    // The input box's text as it goes out and is kept: line breaks are CR LF.
    QString ChatText() const;
    // The input box holds at most this many characters (a line break counts one):
    // what is typed, pasted or dropped beyond it is cut off.
    int MaxMsgSize() const { return FMaxMsgSize; }
    void SetMaxMsgSize(int value);
    // Pasted text in place of the input box's selection, as much of it as fits.
    void InsertChatText(const QString& text);

    // The bottom of the header when it shows, plus every shown bar.
    int GetListTop() const;
    // Where the list goes between the bars and the input area.
    QRect ListBounds() const;
    void RequestListLayout();

    // The indicator comes up when the history takes longer than a second.
    void StartLoading();
    void StopLoading();
    // Once per room: not after the user closed it there.
    void ShowEmptyNotice();
    void HideEmptyNotice();

    QColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(const QColor& color);

    QWidget* pnlTopMain = nullptr;
    TImageCustom* imgMoreMyProfile = nullptr;
    QLabel* lblRoomName = nullptr;
    QLabel* lblChnlName = nullptr;
    QLabel* lblLeader = nullptr;
    QLabel* lblUserCount = nullptr;
    QLabel* imgCrtfc = nullptr;
    TVqButton* btnMainMenu = nullptr;
    TVqButton* btnAlarmConfig = nullptr;
    TVqButton* btnShowSearchPanel = nullptr;
    QWidget* pnlMemoMain = nullptr;
    QWidget* pnlSearchMain = nullptr;
    // The search word; Enter searches (TChatSearch).
    QLineEdit* edtSearch = nullptr;
    // "%d/%d": the current hit, 1 the newest, and the number of hits.
    QLabel* lblSearchCount = nullptr;
    // "위로" to the next older hit, "아래로" to the next newer one.
    TVqButton* btnSearchPrev = nullptr;
    TVqButton* btnSearchNext = nullptr;
    TVqButton* btnSearchClose = nullptr;
    QWidget* pnlPointMain = nullptr;
    QWidget* pnlVoiceMain = nullptr;
    QWidget* pnlLeaderMsgViewMain = nullptr;
    QWidget* pnlFriendAddMain = nullptr;
    TCBListControl* ChatListControl = nullptr;
    QWidget* pnlBottomMain = nullptr;
    QWidget* pnlReplyMsgMain = nullptr;
    QWidget* pnlButtonMain = nullptr;
    TVqButton* btnRoomAction = nullptr;
    TVqButton* btnRoomWriteBlock = nullptr;
    TVqButton* btnRoomClear = nullptr;
    TVqButton* btnRoomOnlyStaffMsg = nullptr;
    TVqButton* btnVoiceBroad = nullptr;
    TVqButton* btnJJogJiMsg = nullptr;
    QWidget* pnlChatMain = nullptr;
    // A key going down in the input box, before the box's own keys: true
    // when it was taken (the mention picker's keys).
    std::function<bool(const QKeyEvent& key)> InputKeyDown;
    // A key coming up in the input box.
    std::function<void(const QKeyEvent& key)> InputKeyUp;
    TVqRichEditPlus* edtChatText = nullptr;
    TChatInputMenu* InputMenu = nullptr;
    QLabel* pnlBlockedMsg = nullptr;
    QWidget* pnlChatBtnMain = nullptr;
    TVqButton* btnSend = nullptr;
    QWidget* pnlAttachMain = nullptr;
    TVqButton* btnAttachImage = nullptr;
    TVqButton* btnEmoticon = nullptr;
    TVqButton* btnCapture = nullptr;
    static constexpr bool CaptureWindowBuilt = false;
    QLabel* lblWriteBlock = nullptr;
    TVqButton* btnGroupMessage = nullptr;
    // The chat window's transparency.
    QSlider* sliderAlphaBT = nullptr;
    QWidget* pnlLoading = nullptr;
    TImageCustom* imgLoading = nullptr;
    // Turns imgLoading while the indicator shows.
    TVqImageAnimator* ImageAniamator = nullptr;
    QWidget* pnlChatEmpty = nullptr;
    QTimer TimerListControl;
    QTimer TimerLoading;

Q_SIGNALS:
    // The clipboard holds a picture and no text for the input box.
    void PasteImage();
    // The send button or Enter, with the input box's text; a syllable still
    // being composed belongs to it.
    void ChatTextSubmitted(const QString& text);
    // Files dropped anywhere on the view, the input box included, while it
    // takes them: regular local files in the order given, nothing else.
    void FilesDropped(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateTopMain();
    QWidget* CreateBar(const char* name, int height);
    void CreateSearchMain();
    void CreateBottomMain();
    void CreateButtonMain();
    void CreateAttachMain();
    void CreateFloatingPanels();
    void CreateChatList();
    void ArrangePanels();
    void ArrangeTopMain();
    bool InputKeyPressed(const QKeyEvent& key);
    // A drag or drop of files: taken (true), or left to the widget under it.
    bool TakeFileDrop(QDropEvent& event);
    void SubmitChatText();
    void UpdateSendButton();
    // Cuts what the last change put into the input box beyond MaxMsgSize.
    void LimitChatText();
    void LayoutList();
    void ShowLoading();
    void CenterLoading();
    // Ctrl+V of the input box: text into the box, else a picture goes to PasteImage.
    void PasteFromClipboard();

    const TChatHost FHost;
    // GetChatFontSize of the font level: the rows are measured and painted in it.
    const int FChatFontSize;
    std::unique_ptr<TChatTextMeasure> FMeasure;
    std::unique_ptr<TChatRowContext> FRowContext;
    QColor FBackgroundColor;
    int FMaxMsgSize;
    // Where the input box's last change ended.
    int FChangeEnd = 0;
};
