/*
 * Builds and arranges the widgets of one chat view: header, optional bars, message list, input
 * area, loading picture and empty-room notice. The constructor creates the panels, and ApplyHeader
 * and ApplyControls later decide what shows. Showing, hiding or resizing a watched panel comes
 * back through eventFilter, which stacks the panels at once and asks for a delayed list layout.
 * Typed text is held to the limit by LimitChatText, pasted text is cut beforehand by
 * InsertChatText, and SubmitChatText emits the result. Two hosts share the code: Window has a send
 * column and an alpha slider, Frame has its send button in the attach row.
 */
#include "untChatLayout.h"

#include "VqButton.h"
#include "VqImageAnimator.h"
#include "VqRichEditPlus.h"
#include "VqUtils.h"
#include "untCBListControl.h"
#include "untChatHandler.h"
#include "untChatInputMenu.h"
#include "untChatItem.h"
#include "untChatItemPainter.h"
#include "untChatRoomState.h"
#include "untChatTextMeasure.h"
#include "untChatWindowSettings.h"
#include "untProperties.h"
#include "untUiFonts.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QSlider>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int FontPixels = 12;
constexpr int PictureLeft = 14;
constexpr int PictureTop = 1;
constexpr int PictureSize = 48;
constexpr int HeaderTextLeft = PictureLeft + PictureSize + 8;
constexpr int HeaderButtonWidth = 50;
constexpr int HeaderButtonHeight = 30;
constexpr int ToolButtonWidth = 60;
// The staff-only toggle's caption is twice as long as the others.
constexpr int WideToolButtonWidth = 96;
constexpr int SendWidth = 50;
constexpr int SendHeight = 30;
constexpr int SliderWidth = 80;
constexpr int EmptyNoticeHeight = 84;
constexpr int FrameScrollBarWidth = 11;
constexpr int SearchButtonWidth = 44;
constexpr int SearchButtonHeight = 24;

const QString EmptyNoticeText = QStringLiteral(
    "키라는 보안메신저로 서버에 대화내용을 저장하지않아 3일 이상 지난 대화는 채팅창에 표시하지 않습니다.");

// The frames of the loading picture (imglLoading): a ring of dots whose bright
// head goes round once in the frames.
QList<QImage> LoadingFrames()
{
    constexpr int Dots = 12;
    constexpr qreal Radius = 15;
    constexpr qreal DotRadius = 3;
    constexpr int Size = TChatViewBody::LoadingSize;
    QList<QImage> frames;
    for (int frame = 0; frame < Dots; ++frame) {
        QImage picture(Size, Size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // With the origin in the middle, each dot is drawn at (0, -Radius) and the rotation alone
        // puts it on the ring, 30 degrees from the next.
        painter.translate(Size / 2.0, Size / 2.0);
        for (int dot = 0; dot < Dots; ++dot) {
            // The head is brightest, the dots behind it fade.
            const int behind = (frame - dot + Dots) % Dots;
            // behind counts the steps from the head back to this dot; adding Dots keeps it from
            // going negative. In frame 0, dot 0 has 0 and alpha 255, dot 11 has 1 and alpha 239,
            // and dot 1 has 11 and alpha 255 - 183 = 72.
            painter.setBrush(QColor(58, 128, 232, 255 - behind * 200 / Dots));
            painter.save();
            painter.rotate(dot * 360.0 / Dots);
            painter.drawEllipse(QPointF(0, -Radius), DotRadius, DotRadius);
            painter.restore();
        }
        frames << picture;
    }
    return frames;
}

template <typename TWidget> TWidget* named(TWidget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

TVqButton* button(QWidget* parent, const char* name, const QString& caption, int width, int height)
{
    auto* result = named(new TVqButton(parent), name);
    result->SetCaption(caption);
    result->setToolTip(caption);
    result->setFixedSize(width, height);
    return result;
}

QLabel* label(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* result = named(new QLabel(text, parent), name);
    result->setFont(KoreanFont(FontPixels));
    return result;
}

// Regular local files only: folders, devices, remote addresses and texts are left out.
QStringList DroppedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        const QFileInfo file(url.toLocalFile());
        if (url.isLocalFile() && file.isFile())
            files.append(file.absoluteFilePath());
    }
    return files;
}

} // namespace

// A view takes the font level set when it opens.
TChatViewBody::TChatViewBody(TChatHost host, QWidget* parent)
    : QWidget(parent), FHost(host), FChatFontSize(GetChatFontSize(Properties().Data.Main.FontLevel)),
      FMeasure(std::make_unique<TChatTextMeasure>(QFont(KoreanFontFamily(), FChatFontSize))),
      FRowContext(std::make_unique<TChatRowContext>(*FMeasure)), FMaxMsgSize(DefaultMaxMsgSize)
{
    // The size is captured by value: the rows keep the size that FMeasure was built with, even if
    // the font level changes while the view is open.
    FRowContext->ChatFontSize = [size = FChatFontSize] { return size; };
    setObjectName(QStringLiteral("chatViewBody"));
    setFont(KoreanFont(FontPixels));
    setAutoFillBackground(true);
    // The order matters: CreateSearchMain fills a bar made just before it, and SetBackgroundColor
    // paints the list that CreateChatList makes. ArrangePanels comes near the end because it reads
    // the panels made above.
    CreateTopMain();
    pnlMemoMain = CreateBar("pnlMemoMain", MemoMainHeight);
    pnlSearchMain = CreateBar("pnlSearchMain", SearchMainHeight);
    CreateSearchMain();
    pnlPointMain = CreateBar("pnlPointMain", PointMainHeight);
    pnlVoiceMain = CreateBar("pnlVoiceMain", VoiceMainHeight);
    pnlLeaderMsgViewMain = CreateBar("pnlLeaderMsgViewMain", LeaderMsgViewHeight);
    new QLabel(QStringLiteral("방장, 스탭 메세지만 보는 중입니다."), pnlLeaderMsgViewMain);
    pnlFriendAddMain = CreateBar("pnlFriendAddMain", FriendAddMainHeight);
    CreateBottomMain();
    CreateChatList();
    CreateFloatingPanels();
    SetBackgroundColor(ReadBgColor(QString()));

    TimerListControl.setSingleShot(true);
    TimerListControl.setInterval(ListLayoutMs);
    connect(&TimerListControl, &QTimer::timeout, this, &TChatViewBody::LayoutList);
    TimerLoading.setSingleShot(true);
    TimerLoading.setInterval(LoadingDelayMs);
    connect(&TimerLoading, &QTimer::timeout, this, &TChatViewBody::ShowLoading);
    ArrangePanels();
    RequestListLayout();
}

TChatViewBody::~TChatViewBody() = default;

// ---- construction ----

void TChatViewBody::CreateTopMain()
{
    pnlTopMain = named(new QWidget(this), "pnlTopMain");
    pnlTopMain->setFixedHeight(TopMainHeight);
    pnlTopMain->installEventFilter(this);
    imgMoreMyProfile = named(new TImageCustom(pnlTopMain), "imgMoreMyProfile");
    imgMoreMyProfile->setGeometry(PictureLeft, PictureTop, PictureSize, PictureSize);
    imgMoreMyProfile->SetStretch(true);
    lblRoomName = label(pnlTopMain, "lblRoomName");
    lblRoomName->setFont(KoreanFont(FontPixels + 2, true));
    lblChnlName = label(pnlTopMain, "lblChnlName");
    lblChnlName->setFont(KoreanFont(FontPixels + 2, true));
    lblLeader = label(pnlTopMain, "lblLeader");
    lblUserCount = label(pnlTopMain, "lblUserCount");
    imgCrtfc = label(pnlTopMain, "imgCrtfc", QStringLiteral("✔"));
    for (QLabel* hidden : {lblChnlName, lblLeader, lblUserCount, imgCrtfc})
        hidden->hide();
    btnShowSearchPanel = button(pnlTopMain, "btnShowSearchPanel", QStringLiteral("검색"), HeaderButtonWidth,
                                HeaderButtonHeight);
    btnAlarmConfig = button(pnlTopMain, "btnAlarmConfig", QStringLiteral("알림설정"), HeaderButtonWidth,
                            HeaderButtonHeight);
    btnMainMenu =
        button(pnlTopMain, "btnMainMenu", QStringLiteral("더보기"), HeaderButtonWidth, HeaderButtonHeight);
}

QWidget* TChatViewBody::CreateBar(const char* name, int height)
{
    QWidget* bar = named(new QWidget(this), name);
    bar->setFixedHeight(height);
    // Hidden before the filter is installed: hide sends HideToParent, and eventFilter would answer
    // it by arranging panels that the constructor has not created yet.
    bar->hide();
    bar->installEventFilter(this);
    return bar;
}

void TChatViewBody::CreateSearchMain()
{
    auto* row = new QHBoxLayout(pnlSearchMain);
    row->setContentsMargins(8, 4, 8, 4);
    edtSearch = named(new QLineEdit(pnlSearchMain), "edtSearch");
    edtSearch->setPlaceholderText(QStringLiteral("검색 내용을 입력해주세요."));
    edtSearch->setFont(KoreanFont(FontPixels));
    row->addWidget(edtSearch, 1);
    lblSearchCount = label(pnlSearchMain, "lblSearchCount");
    row->addWidget(lblSearchCount);
    btnSearchPrev =
        button(pnlSearchMain, "btnSearchPrev", QStringLiteral("위로"), SearchButtonWidth, SearchButtonHeight);
    btnSearchNext = button(pnlSearchMain, "btnSearchNext", QStringLiteral("아래로"), SearchButtonWidth,
                           SearchButtonHeight);
    btnSearchClose = button(pnlSearchMain, "btnSearchClose", QStringLiteral("닫기"), SearchButtonWidth,
                            SearchButtonHeight);
    for (TVqButton* searchButton : {btnSearchPrev, btnSearchNext, btnSearchClose})
        row->addWidget(searchButton);
}

void TChatViewBody::CreateBottomMain()
{
    pnlBottomMain = named(new QWidget(this), "pnlBottomMain");
    pnlBottomMain->setFixedHeight(FHost == TChatHost::Frame ? 175 : 140);
    pnlBottomMain->setAutoFillBackground(true);
    pnlBottomMain->setBackgroundRole(QPalette::Base);
    pnlBottomMain->installEventFilter(this);
    auto* rows = new QVBoxLayout(pnlBottomMain);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    pnlReplyMsgMain = named(new QWidget(pnlBottomMain), "pnlReplyMsgMain");
    pnlReplyMsgMain->setFixedHeight(ReplyMsgMainHeight);
    pnlReplyMsgMain->hide();
    rows->addWidget(pnlReplyMsgMain);
    CreateButtonMain();
    rows->addWidget(pnlButtonMain);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    pnlChatMain = named(new QWidget(pnlBottomMain), "pnlChatMain");
    auto* chat = new QGridLayout(pnlChatMain);
    chat->setContentsMargins(0, 0, 0, 0);
    edtChatText = named(new TVqRichEditPlus(pnlChatMain), "edtChatText");
    edtChatText->setAcceptRichText(false);
    edtChatText->setFrameShape(QFrame::NoFrame);
    edtChatText->installEventFilter(this);
    // The box would take a dropped file as the text of its address.
    edtChatText->viewport()->installEventFilter(this);
    InputMenu = new TChatInputMenu(*edtChatText);
    connect(InputMenu, &TChatInputMenu::PasteText, this, &TChatViewBody::InsertChatText);
    chat->addWidget(edtChatText, 0, 0);
    // Lies over the input box while the partner is blocked.
    pnlBlockedMsg =
        label(pnlChatMain, "pnlBlockedMsg", QStringLiteral("차단한 사용자와 대화할 수 없습니다."));
    pnlBlockedMsg->setAlignment(Qt::AlignCenter);
    pnlBlockedMsg->setAutoFillBackground(true);
    pnlBlockedMsg->hide();
    // Both widgets share one grid cell, so the label covers the box exactly, and it lies on top
    // because it was created later.
    chat->addWidget(pnlBlockedMsg, 0, 0);
    middle->addWidget(pnlChatMain, 1);
    // pnlChatBtnMain is made for the Window host alone, so code that uses it has to test it for
    // null. The Frame host gets its btnSend from CreateAttachMain.
    if (FHost == TChatHost::Window) {
        pnlChatBtnMain = named(new QWidget(pnlBottomMain), "pnlChatBtnMain");
        pnlChatBtnMain->setFixedWidth(ChatBtnMainWidth);
        btnSend = button(pnlChatBtnMain, "btnSend", QStringLiteral("전송"), SendWidth, SendHeight);
        auto* column = new QVBoxLayout(pnlChatBtnMain);
        column->addWidget(btnSend, 0, Qt::AlignHCenter | Qt::AlignTop);
        middle->addWidget(pnlChatBtnMain);
    }
    rows->addLayout(middle, 1);
    CreateAttachMain();
    rows->addWidget(pnlAttachMain);
    // Has to follow CreateAttachMain, which makes btnSend for the Frame host; before that call
    // there would be no button to connect.
    connect(btnSend, &TVqButton::OnClick, this, &TChatViewBody::SubmitChatText);
    // The document reports contentsChange before the box reports textChanged, so LimitChatText
    // finds the end of the newest change here. Three characters put in at position 5 give 8.
    connect(edtChatText->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { FChangeEnd = position + added; });
    connect(edtChatText, &QTextEdit::textChanged, this, &TChatViewBody::LimitChatText);
    if (FHost == TChatHost::Frame)
        connect(edtChatText, &QTextEdit::textChanged, this, &TChatViewBody::UpdateSendButton);
}

void TChatViewBody::CreateButtonMain()
{
    pnlButtonMain = named(new QWidget(pnlBottomMain), "pnlButtonMain");
    pnlButtonMain->setFixedHeight(ButtonMainHeight);
    auto* row = new QHBoxLayout(pnlButtonMain);
    row->setContentsMargins(4, 0, 4, 0);
    // Hidden buttons give their places to the ones after them.
    btnRoomWriteBlock =
        button(pnlButtonMain, "btnRoomWriteBlock", QStringLiteral("잡담금지"), ToolButtonWidth, SendHeight);
    btnRoomAction =
        button(pnlButtonMain, "btnRoomAction", QStringLiteral("흔들기"), ToolButtonWidth, SendHeight);
    btnRoomClear =
        button(pnlButtonMain, "btnRoomClear", QStringLiteral("방청소"), ToolButtonWidth, SendHeight);
    btnRoomOnlyStaffMsg = button(pnlButtonMain, "btnRoomOnlyStaffMsg", QStringLiteral("스탭글만 보기"),
                                 WideToolButtonWidth, SendHeight);
    btnVoiceBroad =
        button(pnlButtonMain, "btnVoiceBroad", QStringLiteral("음성방송"), ToolButtonWidth, SendHeight);
    btnJJogJiMsg =
        button(pnlButtonMain, "btnJJogJiMsg", QStringLiteral("쪽지쓰기"), ToolButtonWidth, SendHeight);
    for (TVqButton* tool :
         {btnRoomWriteBlock, btnRoomAction, btnRoomClear, btnRoomOnlyStaffMsg, btnVoiceBroad, btnJJogJiMsg}) {
        tool->hide();
        row->addWidget(tool);
    }
    row->addStretch(1);
}

void TChatViewBody::CreateAttachMain()
{
    pnlAttachMain = named(new QWidget(pnlBottomMain), "pnlAttachMain");
    pnlAttachMain->setFixedHeight(FHost == TChatHost::Frame ? 38 : 28);
    auto* row = new QHBoxLayout(pnlAttachMain);
    row->setContentsMargins(4, 0, 4, 0);
    btnAttachImage = button(pnlAttachMain, "btnAttachImage", QStringLiteral("첨부"), HeaderButtonWidth, 24);
    btnEmoticon = button(pnlAttachMain, "btnEmoticon", QStringLiteral("이모티콘"), HeaderButtonWidth, 24);
    btnCapture = button(pnlAttachMain, "btnCapture", QStringLiteral("캡처"), HeaderButtonWidth, 24);
    lblWriteBlock = label(pnlAttachMain, "lblWriteBlock", QStringLiteral("잡담 금지 중 입니다."));
    lblWriteBlock->hide();
    btnGroupMessage =
        button(pnlAttachMain, "btnGroupMessage", QStringLiteral("단체메시지"), HeaderButtonWidth, 24);
    btnGroupMessage->hide();
    for (QWidget* item : {static_cast<QWidget*>(btnAttachImage), static_cast<QWidget*>(btnEmoticon),
                          static_cast<QWidget*>(btnCapture), static_cast<QWidget*>(lblWriteBlock),
                          static_cast<QWidget*>(btnGroupMessage)})
        row->addWidget(item);
    row->addStretch(1);
    if (FHost == TChatHost::Window) {
        sliderAlphaBT = named(new QSlider(Qt::Horizontal, pnlAttachMain), "sliderAlphaBT");
        sliderAlphaBT->setRange(MinAlphaBlend, MaxAlphaBlend);
        sliderAlphaBT->setValue(MaxAlphaBlend);
        sliderAlphaBT->setFixedWidth(SliderWidth);
        row->addWidget(sliderAlphaBT);
    } else {
        btnSend = button(pnlAttachMain, "btnSend", QStringLiteral("전송"), 55, SendHeight);
        row->addWidget(btnSend);
    }
}

void TChatViewBody::CreateChatList()
{
    ChatListControl = named(new TCBListControl(this), "ChatListControl");
    ChatListControl->SetItemClass(TCBChatItem::ItemClass(*FRowContext));
    ChatListControl->setFont(QFont(KoreanFontFamily(), FChatFontSize));
    // The embedded view has the narrower bar.
    if (FHost == TChatHost::Frame)
        ChatListControl->SetVScrollBarWidth(FrameScrollBarWidth);
    // Filled with the room's colour, the list scrolls rows that only moved
    // instead of painting them again: a new message paints one row.
    ChatListControl->viewport()->setBackgroundRole(QPalette::Window);
    ChatListControl->viewport()->setAutoFillBackground(true);
    // The history model fills the list and the row painters set its OnItemDraw.
}

void TChatViewBody::CreateFloatingPanels()
{
    // No layout manages this panel or the notice below: they float over the list, placed by
    // CenterLoading and ShowEmptyNotice when they are shown.
    pnlLoading = named(new QWidget(this), "pnlLoading");
    pnlLoading->resize(LoadingSize, LoadingSize);
    imgLoading = named(new TImageCustom(pnlLoading), "imgLoading");
    imgLoading->setGeometry(0, 0, LoadingSize, LoadingSize);
    ImageAniamator = new TVqImageAnimator(this);
    ImageAniamator->SetImage(imgLoading);
    ImageAniamator->SetImageList(LoadingFrames());
    pnlLoading->hide();

    pnlChatEmpty = named(new QWidget(this), "pnlChatEmpty");
    pnlChatEmpty->setAutoFillBackground(true);
    pnlChatEmpty->setBackgroundRole(QPalette::Base);
    auto* rows = new QVBoxLayout(pnlChatEmpty);
    QLabel* text = label(pnlChatEmpty, "lblChatEmpty", EmptyNoticeText);
    text->setWordWrap(true);
    rows->addWidget(text);
    QLabel* close = label(pnlChatEmpty, "lbl_emptymsg_hide", QStringLiteral("닫기"));
    close->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal of its own, so eventFilter catches the mouse release, knows the
    // label by its object name and calls HideEmptyNotice.
    close->installEventFilter(this);
    rows->addWidget(close, 0, Qt::AlignRight);
    pnlChatEmpty->hide();
}

// ---- header and controls ----

void TChatViewBody::ApplyHeader(const TChatRoomHeader& header)
{
    lblRoomName->setText(header.RoomName);
    lblRoomName->setVisible(header.RoomNameVisible);
    lblChnlName->setText(header.RoomName);
    lblChnlName->setVisible(header.ChannelName);
    lblLeader->setText(header.Leader);
    lblLeader->setVisible(header.LeaderVisible);
    lblUserCount->setText(header.UserCount);
    lblUserCount->setVisible(header.UserCountVisible);
    imgCrtfc->setVisible(header.Certified);
    imgMoreMyProfile->setEnabled(header.PictureEnabled);
    imgMoreMyProfile->setCursor(header.PictureLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Kept on the label because ArrangeTopMain also runs on resizes, when no header data is at
    // hand.
    lblChnlName->setProperty("raised", header.ChannelNameRaised);
    ArrangeTopMain();
}

void TChatViewBody::ShowLeader(const QString& caption)
{
    lblLeader->setText(caption);
    lblLeader->show();
    ArrangeTopMain();
}

void TChatViewBody::ApplyControls(const TChatRoomControls& controls)
{
    btnRoomAction->setVisible(controls.RoomAction);
    btnRoomAction->setEnabled(controls.RoomActionEnabled);
    btnRoomWriteBlock->setVisible(controls.RoomWriteBlock);
    btnRoomWriteBlock->SetDown(controls.WriteBlockDown);
    btnRoomWriteBlock->setToolTip(controls.WriteBlockHint);
    btnRoomClear->setVisible(controls.RoomClear);
    btnRoomClear->setEnabled(controls.RoomClearEnabled);
    btnRoomOnlyStaffMsg->setVisible(controls.RoomOnlyStaffMsg);
    btnVoiceBroad->setVisible(controls.VoiceBroad);
    btnJJogJiMsg->setVisible(controls.JJogJiMsg);

    pnlPointMain->setVisible(controls.PointBar);
    pnlMemoMain->setVisible(controls.MemoBar);

    pnlBottomMain->setVisible(controls.BottomMain);
    // The reply bar lies inside pnlBottomMain, so an open one adds its height; without that it
    // would take the space from the input box.
    pnlBottomMain->setFixedHeight(controls.BottomHeight +
                                  (pnlReplyMsgMain->isHidden() ? 0 : ReplyMsgMainHeight));
    pnlButtonMain->setVisible(controls.ButtonMain);
    pnlChatMain->setVisible(controls.ChatMain);
    if (pnlChatBtnMain)
        pnlChatBtnMain->setVisible(controls.ChatMain);
    pnlAttachMain->setFixedHeight(controls.AttachHeight);
    for (QWidget* input : {static_cast<QWidget*>(btnAttachImage), static_cast<QWidget*>(btnEmoticon),
                           static_cast<QWidget*>(btnCapture)})
        input->setEnabled(controls.InputEnabled);
    SetInputEnabled(controls.InputEnabled);
    // TakeFileDrop asks acceptDrops, so this one switch also governs files dropped on the input
    // box, which arrive through the event filter.
    setAcceptDrops(controls.InputEnabled);
    lblWriteBlock->setVisible(controls.WriteBlockLabel);
    btnEmoticon->setVisible(controls.Emoticon);
    btnAttachImage->setVisible(controls.Attach);
    // The capture window is not built yet: its button stays hidden until it is.
    btnCapture->setVisible(controls.Capture && CaptureWindowBuilt);
    // Only the change to blocked clears the box, so this test has to come before the label is
    // shown. A later call while still blocked leaves the box alone.
    if (controls.BlockedMsg && pnlBlockedMsg->isHidden())
        edtChatText->clear();
    pnlBlockedMsg->setVisible(controls.BlockedMsg);
    RequestListLayout();
}

// ---- placement ----

int TChatViewBody::GetListTop() const
{
    // QRect::bottom is the last row inside, hence the + 1: a header at 0 and 50 high ends at 49
    // and the list starts at 50. The bars just add their heights, so their order here does not
    // matter, but the set must match the one in ArrangePanels.
    int top = pnlTopMain->isHidden() ? 0 : pnlTopMain->geometry().bottom() + 1;
    for (const QWidget* bar :
         {pnlSearchMain, pnlPointMain, pnlVoiceMain, pnlLeaderMsgViewMain, pnlFriendAddMain, pnlMemoMain})
        if (!bar->isHidden())
            top += bar->height();
    return top;
}

QRect TChatViewBody::ListBounds() const
{
    const int top = GetListTop();
    const int bottom = !edtChatText->isHidden() && !pnlBottomMain->isHidden() ? pnlBottomMain->y() : height();
    // One row stays free below the list: with top 80 and the input area at 460 the height is 379,
    // so the last row is 458.
    return QRect(0, top, width(), bottom - top - 1);
}

void TChatViewBody::RequestListLayout()
{
    // Starting a running timer begins the wait anew, so a burst of changes costs one layout,
    // ListLayoutMs after the last of them.
    TimerListControl.start();
}

void TChatViewBody::LayoutList()
{
    TimerListControl.stop();
    // Read before the new geometry, which can push the last row out of sight. A reader at the end
    // stays at the end, while one who has scrolled up is not pulled down.
    const bool last = ChatListControl->isLastVisible();
    ChatListControl->setGeometry(ListBounds());
    if (last)
        ChatListControl->ScrollBottom();
    else
        ChatListControl->SetStopUpdate(true);
}

// The header and the bars stack from the top, the input area sits at the bottom.
void TChatViewBody::ArrangePanels()
{
    int top = 0;
    for (QWidget* bar : {pnlTopMain, pnlMemoMain, pnlSearchMain, pnlPointMain, pnlVoiceMain,
                         pnlLeaderMsgViewMain, pnlFriendAddMain}) {
        // isHidden, not isVisible: while the view itself is not yet shown, as in the constructor,
        // isVisible is false for every child and no bar would be placed.
        if (bar->isHidden())
            continue;
        bar->setGeometry(0, top, width(), bar->height());
        top += bar->height();
    }
    pnlBottomMain->setGeometry(0, height() - pnlBottomMain->height(), width(), pnlBottomMain->height());
}

// Places the header by hand. Each label is sized to its text first, because the position of the
// next one is read from its right edge.
void TChatViewBody::ArrangeTopMain()
{
    const bool raised = lblChnlName->property("raised").toBool();
    const int nameTop = raised ? PictureTop - 3 : 10;
    for (QLabel* name : {lblRoomName, lblChnlName}) {
        name->adjustSize();
        name->move(HeaderTextLeft, nameTop);
    }
    lblLeader->adjustSize();
    lblLeader->move(HeaderTextLeft, 36);
    // imgCrtfc and the user count follow what is shown to their left. A channel name 100 wide ends
    // at 70 + 99 = 169, so the next label starts at 175.
    int left = lblChnlName->isHidden() ? HeaderTextLeft : lblChnlName->geometry().right() + 6;
    imgCrtfc->adjustSize();
    imgCrtfc->move(left, nameTop);
    if (!imgCrtfc->isHidden())
        left = imgCrtfc->geometry().right() + 4;
    lblUserCount->adjustSize();
    lblUserCount->move(left, nameTop);
    // Buttons go from the right edge inwards, so the list names the rightmost first. In a header
    // 400 wide they land at 342, 290 and 238.
    int right = pnlTopMain->width() - 8;
    for (TVqButton* headerButton : {btnMainMenu, btnAlarmConfig, btnShowSearchPanel}) {
        right -= headerButton->width();
        headerButton->move(right, (TopMainHeight - HeaderButtonHeight) / 2);
        right -= 2;
    }
}

void TChatViewBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Comes before ListBounds, which reads where this step put the header and the input area.
    ArrangePanels();
    // The list is anchored to all four sides: it follows a resize at once.
    ChatListControl->setGeometry(ListBounds());
    if (!pnlLoading->isHidden())
        CenterLoading();
}

// Serves the enter, move and drop events of the view and of the input box. False leaves the event
// to the caller; true means that input is on and at least one regular file is carried. Only the
// drop itself emits the files.
bool TChatViewBody::TakeFileDrop(QDropEvent& event)
{
    if (!acceptDrops() || DroppedFiles(event.mimeData()).isEmpty())
        return false;
    // Forced to copy, so that a source which proposed a move does not remove its files.
    event.setDropAction(Qt::CopyAction);
    event.accept();
    if (event.type() == QEvent::Drop)
        Q_EMIT FilesDropped(DroppedFiles(event.mimeData()));
    return true;
}

void TChatViewBody::dragEnterEvent(QDragEnterEvent* event)
{
    if (!TakeFileDrop(*event))
        event->ignore();
}

void TChatViewBody::dragMoveEvent(QDragMoveEvent* event)
{
    if (!TakeFileDrop(*event))
        event->ignore();
}

void TChatViewBody::dropEvent(QDropEvent* event)
{
    if (!TakeFileDrop(*event))
        event->ignore();
}

bool TChatViewBody::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // True keeps the event from the input box. A drag without local files goes on to the box
        // and gets its normal handling there.
        if (watched == edtChatText->viewport() && TakeFileDrop(*static_cast<QDropEvent*>(event)))
            return true;
        break;
    // The two ToParent events come when a panel's own flag changes, even while the view is not on
    // screen, so the panels are in place before it shows.
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::Resize:
        if (watched == pnlTopMain && event->type() == QEvent::Resize)
            ArrangeTopMain();
        // The input box only fills its panel, so its own changes move nothing else. Placing a bar
        // may resize it and come back here; that ends by itself, because setGeometry with
        // unchanged values sends no further resize.
        if (watched != edtChatText) {
            ArrangePanels();
            RequestListLayout();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched->objectName() == u"lbl_emptymsg_hide")
            HideEmptyNotice();
        break;
    case QEvent::KeyPress:
        if (watched == edtChatText)
            return InputKeyPressed(*static_cast<QKeyEvent*>(event));
        break;
    case QEvent::KeyRelease:
        if (watched == edtChatText && InputKeyUp)
            InputKeyUp(*static_cast<QKeyEvent*>(event));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Enter sends and Shift+Enter breaks the line; Ctrl+V pastes text or a picture.
bool TChatViewBody::InputKeyPressed(const QKeyEvent& key)
{
    if (InputKeyDown && InputKeyDown(key))
        return true;
    // Matches the keys the platform binds to paste, such as Shift+Insert on Windows as well. The
    // box's own paste does not run for them, so InsertChatText can cut the text before it goes in.
    if (key.matches(QKeySequence::Paste)) {
        PasteFromClipboard();
        return true;
    }
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    // The Enter of the number pad carries KeypadModifier; with that masked out both Enter keys act
    // alike. Only Shift alone breaks the line: Ctrl+Shift+Enter submits.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ShiftModifier) {
        edtChatText->textCursor().insertText(QStringLiteral("\n"));
        return true;
    }
    // Text still being composed in the input method is not in toPlainText, so either one is
    // enough. In an empty box Enter is swallowed and adds no line.
    if (!edtChatText->toPlainText().isEmpty() || !edtChatText->Composition().isEmpty())
        SubmitChatText();
    return true;
}

void TChatViewBody::SetInputEnabled(bool enabled)
{
    edtChatText->setEnabled(enabled);
    UpdateSendButton();
}

// The embedded view's button goes with the text; the window's with the input box.
void TChatViewBody::UpdateSendButton()
{
    btnSend->setEnabled(edtChatText->isEnabled() &&
                        (FHost == TChatHost::Window || !edtChatText->toPlainText().trimmed().isEmpty()));
}

void TChatViewBody::SubmitChatText()
{
    // Has to come first: ChatText reads only what the box already holds, and a syllable still
    // being composed would be left out. The box is not cleared here.
    edtChatText->CommitComposition();
    Q_EMIT ChatTextSubmitted(ChatText());
}

// Line breaks leave as CR LF, so two letters with a break between them grow from three characters
// to four. The message limit counts such a break as one.
QString TChatViewBody::ChatText() const
{
    QString text = edtChatText->toPlainText();
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

void TChatViewBody::SetMaxMsgSize(int value)
{
    FMaxMsgSize = value;
    // characterCount includes the closing paragraph mark, hence the - 1. No edit has happened, so
    // the end of the text stands in for the last change and a lower limit cuts the tail: ten
    // characters with a limit of six keep the first six.
    FChangeEnd = edtChatText->document()->characterCount() - 1;
    LimitChatText();
}

// A text far beyond the limit is cut before it goes in: the box would take
// seconds to hold a text of megabytes.
void TChatViewBody::InsertChatText(const QString& text)
{
    QTextCursor cursor = edtChatText->textCursor();
    // The insertion replaces the selection, so selected characters do not count. With 90 in the
    // box, 20 of them selected and a limit of 100, kept is 70 and 30 may go in.
    const int kept =
        edtChatText->document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart());
    // The box holds a line break as one character.
    const QString lines = WithLineFeeds(text);
    // The lower bound of 0 is needed because QString::left returns the whole text for a negative
    // length.
    QString fitting = lines.left(std::max(FMaxMsgSize - kept, 0));
    // A cut between the two halves of a surrogate pair would leave half a character at the end, so
    // that half is dropped too.
    if (!fitting.isEmpty() && fitting.back().isHighSurrogate())
        fitting.chop(1);
    cursor.insertText(fitting);
    // textCursor gave a copy; setting it back puts the caret behind the new text.
    edtChatText->setTextCursor(cursor);
}

// Takes the excess out of the newest change, not off the end of the text. With a limit of 10 and a
// full box, a letter typed at position 3 gives excess 1, end 4 and start 3: the new letter goes
// and the old text stays.
void TChatViewBody::LimitChatText()
{
    QTextDocument& document = *edtChatText->document();
    const int excess = document.characterCount() - 1 - FMaxMsgSize;
    if (excess <= 0)
        return;
    // The reported change may count the closing paragraph mark too, so its end is held within the
    // text.
    const int end = std::min(FChangeEnd, document.characterCount() - 1);
    int start = std::max(end - excess, 0);
    // A character outside the basic plane goes whole.
    if (start > 0 && document.characterAt(start).isLowSurrogate())
        --start;
    QTextCursor cut(&document);
    cut.setPosition(start);
    cut.setPosition(end, QTextCursor::KeepAnchor);
    // This fires textChanged again; the nested call finds no excess and returns.
    cut.removeSelectedText();
}

// ---- loading indicator and empty-room notice ----

void TChatViewBody::StartLoading()
{
    // Nothing shows yet. If StopLoading comes before LoadingDelayMs is over, the loading picture
    // does not appear for that wait.
    TimerLoading.start();
}

void TChatViewBody::StopLoading()
{
    TimerLoading.stop();
    pnlLoading->hide();
    ImageAniamator->Stop();
}

void TChatViewBody::ShowLoading()
{
    TimerLoading.stop();
    ImageAniamator->Start();
    CenterLoading();
    pnlLoading->show();
    pnlLoading->raise();
    ChatListControl->Invalidate();
}

void TChatViewBody::CenterLoading()
{
    pnlLoading->move((width() - LoadingSize) / 2, (height() - LoadingSize) / 2 - LoadingRaise);
}

void TChatViewBody::ShowEmptyNotice()
{
    // The hook may be unset or give no store. The notice then shows each time, since nothing can
    // tell that it was closed before.
    TChatHandler* store = ChatHandler ? ChatHandler() : nullptr;
    if (store && !ReadEmptyNoticeWanted(store->GetInfo(ChatInfoKey::EmptyNotice)))
        return;
    if (!pnlPointMain->isHidden())
        pnlChatEmpty->setGeometry(10, pnlTopMain->height() + pnlPointMain->height(), width() - 20,
                                  EmptyNoticeHeight);
    else
        pnlChatEmpty->setGeometry(10, pnlTopMain->height() + 5, width() - 26, EmptyNoticeHeight);
    pnlChatEmpty->show();
    pnlChatEmpty->raise();
}

void TChatViewBody::HideEmptyNotice()
{
    pnlChatEmpty->hide();
    // Writes the entry that ShowEmptyNotice reads under the same key. Without a store the notice
    // is only hidden for now.
    if (TChatHandler* store = ChatHandler ? ChatHandler() : nullptr)
        store->SaveInfo(ChatInfoKey::EmptyNotice, QStringLiteral("0"));
}

// ---- colour and paste ----

void TChatViewBody::SetBackgroundColor(const QColor& color)
{
    FBackgroundColor = color;
    // The list's viewport fills itself from the Window role it inherits from the list, so both
    // widgets need the colour. Each palette is copied and one role changed, which keeps the other
    // roles.
    for (QWidget* painted : {static_cast<QWidget*>(this), static_cast<QWidget*>(ChatListControl)}) {
        QPalette palette = painted->palette();
        palette.setColor(QPalette::Window, color);
        painted->setPalette(palette);
    }
    ChatListControl->Invalidate();
}

void TChatViewBody::PasteFromClipboard()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data)
        return;
    // Only the input box's own key handler gets here, so it has the focus.
    if (!data->text().trimmed().isEmpty()) {
        // Text wins when the clipboard holds both, as a copy from an office program may. A picture
        // is announced only when the text is empty or blank.
        InsertChatText(data->text());
        return;
    }
    // The signal carries no picture, so whoever receives it has to fetch the image itself.
    if (data->hasImage())
        Q_EMIT PasteImage();
}
