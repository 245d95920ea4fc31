/*
 * Shows the channel web page under a bar of three tabs and passes data between page, program and
 * server. Tab clicks go through ChooseTab and page messages through HandleChannelWebMessage; the
 * list requests built here leave by SendListRequest and the SendCommand hook. JSON texts given to
 * the Push methods reach the page as signals of FBridge. The bar, web channel and bridge exist
 * from construction, while the browser waits for CreateChannelBrowser, which the first Enter
 * calls.
 */
#include "untChannelView.h"

#include "ZOLPacketCodes.h"
#include "untAddressConfig.h"
#include "untChannelBridge.h"
#include "untMainHandler.h"
#include "untSessionUser.h"
#include "untSharedRoutines.h"
#include "untSharedWindowRoutines.h"
#include "untTrustedWebPage.h"
#include "untUiFonts.h"
#include "untVqJSON.h"
#include "untVqLogger.h"
#include "untWindowOpeners.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QPainter>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineView>

#include <exception>
#include <optional>

namespace {

// A labelled tab: dark text and an underline when selected, grey text otherwise.
class TChannelTab : public QAbstractButton
{
public:
    TChannelTab(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setCheckable(true);
        // Exclusive among the buttons of the same parent: checking one tab unchecks the others,
        // and a click on the selected tab leaves it selected.
        setAutoExclusive(true);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(KoreanFont(13, true));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool selected = isChecked();
        painter.setPen(QColor::fromRgb(selected ? TChannelView::SelectedTextColor : TChannelView::TextColor));
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (selected)
            painter.fillRect(0, height() - TChannelView::UnderlineHeight, width(),
                             TChannelView::UnderlineHeight, QColor::fromRgb(TChannelView::SelectedTextColor));
    }
};

// Lays its three tabs out evenly whatever its width.
class TChannelFilterBar : public QWidget
{
public:
    using QWidget::QWidget;
    std::array<QAbstractButton*, 3> Ordered{}; // "검색", "내 구독", "내 채널"

protected:
    // Reads all three slots of Ordered, so they must be filled before the bar gets its first
    // resize event.
    void resizeEvent(QResizeEvent*) override
    {
        const int tab = TChannelView::TabWidth;
        // At width 400 the gap is (400 - 192) / 4 = 52 and the tabs start at 52, 168 and 284. The
        // last one is placed from the right edge, so pixels lost in the division fall between the
        // second and third tabs.
        const int gap = (width() - 3 * tab) / 4;
        const int left[] = {gap, gap + tab + gap, width() - gap - tab};
        for (int i = 0; i < 3; ++i)
            Ordered[i]->setGeometry(left[i], 0, tab, height());
    }
};

// The web channel carries JSON values; this is the one place they are made.
std::optional<QJsonObject> pageObject(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Malformed text and a top-level array both end here, and the Push methods then send nothing.
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

TChannelView::TChannelView(QWidget* parent)
    : QWidget(parent), FChannel(new QWebChannel(this)), FBridge(new TChannelBridge(this))
{
    setObjectName(QStringLiteral("pnlMainChannel"));
    // A child widget does not paint its palette's window colour by itself, so the white below
    // needs this.
    setAutoFillBackground(true);
    QPalette shade = palette();
    shade.setColor(QPalette::Window, Qt::white);
    setPalette(shade);

    // The main handler is looked up at each call, so the view can be built before it exists; a
    // command sent without one is dropped.
    FHooks.SendCommand = [](qint32 ptg, qint32 ptc, const QByteArray& params) {
        if (TMainHandler* handler = MainHandler())
            handler->Messenger().SendCommand(ptg, ptc, params);
    };
    FHooks.UserId = [] { return SessionUserId(); };
    FHooks.OpenRoom = [](const QString& roomId) { OpenRoomOrProfile(roomId); };

    auto* bar = new TChannelFilterBar(this);
    pnlChannelFilter = bar;
    bar->setObjectName(QStringLiteral("pnlChannelFilter"));
    bar->setFixedHeight(FilterBarHeight);
    const struct
    {
        int Tag;
        QString Text;
    } tabs[] = {
        {TabSearch, QStringLiteral("검색")},
        {TabSubscribed, QStringLiteral("내 구독")},
        {TabMine, QStringLiteral("내 채널")},
    };
    for (int i = 0; i < 3; ++i) {
        auto* tab = new TChannelTab(tabs[i].Text, bar);
        // The same button is filed twice: by tag for Tab and SelectTab, by screen position for the
        // bar. The first one, "검색", is FTabs[1] and Ordered[0].
        FTabs[tabs[i].Tag] = tab;
        bar->Ordered[i] = tab;
        // The tag is copied into the lambda because the tabs array ends with the constructor.
        connect(tab, &QAbstractButton::clicked, this, [this, tag = tabs[i].Tag] { ChooseTab(tag); });
    }
    SelectTab(TabSearch);

    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    FLayout->addWidget(bar);
    FLayout->addStretch(1);

    // Registered before any browser exists, so the page finds the object when its side of the
    // channel starts.
    FChannel->registerObject(QStringLiteral("qirra"), FBridge);
    // Queued, so the page's call returns before any window opens.
    connect(FBridge, &TChannelBridge::MessagePosted, this, &TChannelView::HandleChannelWebMessage,
            Qt::QueuedConnection);
}

TChannelView::~TChannelView() = default;

QAbstractButton* TChannelView::Tab(int tag) const
{
    // Null for a tag outside 0 to 2; ChooseTab uses this as its range check.
    return tag >= 0 && tag < int(FTabs.size()) ? FTabs[tag] : nullptr;
}

// Needs a valid tag, as it indexes FTabs unchecked. setChecked does not emit clicked, so moving
// the selection from code sends no request.
void TChannelView::SelectTab(int tag)
{
    FSelectedTab = tag;
    FTabs[tag]->setChecked(true);
}

void TChannelView::Enter()
{
    SelectTab(TabSearch);
    if (!FBrowser) {
        CreateChannelBrowser();
        return;
    }
    const QUrl shown = FBrowser->url();
    // An empty or blank address means there is no page to receive a list, so only the tab is
    // reset.
    if (!shown.isEmpty() && shown != QUrl(QStringLiteral("about:blank")))
        SearchChannels();
}

void TChannelView::ChooseTab(int tag)
{
    if (!Tab(tag))
        return;
    SelectTab(tag);
    switch (tag) {
    case TabSearch:
        SearchChannels();
        break;
    case TabSubscribed:
        PushSubscribedChannelList(0);
        break;
    case TabMine:
        PushMyChannelList(0);
        break;
    }
}

void TChannelView::SearchChannels()
{
    // Stored before the request goes out, so CurrentChannelType already names the new type when
    // the answer arrives.
    FCurChnlType = GetChannelTypeCode(0);
    SendListRequest(PTC_IMS_CHATROOM_CHANNEL_LIST, FCurChnlType, QStringLiteral("0"));
}

void TChannelView::SendListRequest(qint32 ptc, const QString& channelType, const QString& pagingNo)
{
    // Without a SendCommand hook nothing is sent; without a UserId hook the request still goes
    // out, with an empty user id.
    if (!FHooks.SendCommand)
        return;
    const QString userId = FHooks.UserId ? FHooks.UserId() : QString();
    try {
        FHooks.SendCommand(
            PTG_IMS_CHATROOM, ptc,
            TVqJson().Put("userId", userId).Put("chnl_type", channelType).Put("pagingNo", pagingNo).ToUtf8());
    } catch (const std::exception& error) {
        // A failed request ends as a log line with the command in hexadecimal (26 shows as 0x1a),
        // so the exception does not travel on into Qt's event loop.
        Logger().e(QStringLiteral("channel view: request 0x%1").arg(ptc, 0, 16), error);
    }
}

QUrl TChannelView::PageAddress() const
{
    if (!FPageAddress.isEmpty())
        return FPageAddress;
    return QUrl(AddressConfig().ApiAddress(QStringLiteral("/chnl_list/channel.html")));
}

// Qt WebEngine is a package dependency, so there is no runtime to wait for or install.
void TChannelView::CreateChannelBrowser()
{
    // One browser per view. A later SetPageAddress therefore does not move a page that is already
    // open.
    if (FBrowser)
        return;
    FBrowser = NewTrustedWebView(this, FChannel, PageAddress());
    FBrowser->setObjectName(QStringLiteral("WVBrowserChannel"));
    // takeAt hands the item over to the caller, hence the delete. Index 1 relies on the
    // constructor adding the bar first and the stretch second; left in place, the stretch would
    // share the free height with the page, both having factor 1.
    delete FLayout->takeAt(1); // the stretch that kept the bar at the top
    FLayout->addWidget(FBrowser, 1);
    FBrowser->setUrl(PageAddress());
}

// Acts on the "event" field; "data" holds the room id or stock code for the events that open
// something. An event whose hook is empty does nothing.
void TChannelView::HandleChannelWebMessage(const QString& text)
{
    const auto message = ParseJsonText(text);
    if (!message->HasTree() || !message->JSON()->IsObject())
        return;
    const QString event = message->GetString("event");
    const QString data = message->GetString("data");
    if (event == u"open_room") {
        if (FHooks.OpenRoom)
            FHooks.OpenRoom(data);
    } else if (event == u"open_stock_info") {
        if (!data.isEmpty() && FHooks.OpenStockInfo)
            FHooks.OpenStockInfo(data);
    } else if (event == u"req_chnl_list") {
        // Goes through ChooseTab, so the bar moves to "검색" along with the new search.
        ChooseTab(TabSearch);
    } else if (event == u"chnl_list") {
        // Type and paging number are passed on as the page gave them, and FCurChnlType keeps the
        // value of the last search.
        SendListRequest(PTC_IMS_CHATROOM_CHANNEL_LIST, message->GetString("chnl_type"),
                        message->GetString("pagingNo"));
    } else if (event == u"req_timeline_list") {
        SendListRequest(PTC_IMS_CHATROOM_TIMELINE_LIST, message->GetString("chnl_type"),
                        message->GetString("pagingNo"));
    } else if (event == u"create_channel") {
        if (FHooks.CreateChannel)
            FHooks.CreateChannel();
    }
}

// The view keeps no copy of the list, so one pushed before the page is connected is not delivered
// later.
void TChannelView::PushChannelList(const QByteArray& json)
{
    if (const auto list = pageObject(json))
        Q_EMIT FBridge->setList(*list);
}

void TChannelView::PushTimelineMessage(const QByteArray& json)
{
    if (const auto message = pageObject(json))
        Q_EMIT FBridge->addTimelineMessage(*message);
}
