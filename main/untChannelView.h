#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>

class QAbstractButton;
class QVBoxLayout;
class QWebChannel;
class QWebEngineView;
class TChannelBridge;

// What the channel view asks of the program. The constructor fills in the
// defaults (the messenger of the main handler, the signed-in user, the room
// openers, the channel creation window); the stock quote panel stays empty
// until its window exists.
struct TChannelViewHooks
{
    std::function<void(qint32 ptg, qint32 ptc, const QByteArray& params)> SendCommand;
    std::function<QString()> UserId;
    std::function<void(const QString& roomId)> OpenRoom;
    // The quote panel of a stock, owned by the main window.
    std::function<void(const QString& stockCode)> OpenStockInfo;
    // The channel creation window ("채널 만들기") beside the main window.
    std::function<void()> CreateChannel;
};

// The main window's channel screen (1010): a filter bar of three tabs over the
// channel web page. The page talks to the program through a web channel.
class TChannelView : public QWidget
{
    Q_OBJECT

public:
    // The tabs' tags.
    static constexpr int TabSubscribed = 0;
    static constexpr int TabSearch = 1;
    static constexpr int TabMine = 2;
    static constexpr int FilterBarHeight = 40;
    static constexpr int TabWidth = 64;
    static constexpr int UnderlineHeight = 2;
    static constexpr QRgb SelectedTextColor = 0x5D5D5D;
    static constexpr QRgb TextColor = 0xA9A9A9;

    explicit TChannelView(QWidget* parent = nullptr);
    ~TChannelView() override;

    TChannelViewHooks& Hooks() { return FHooks; }

    // Entering the screen: the bar goes back to "검색"; a shown page gets the
    // search request, a view without a browser creates it (its page asks itself).
    void Enter();
    // A click on the tab of this tag.
    void ChooseTab(int tag);
    int SelectedTab() const { return FSelectedTab; }
    QAbstractButton* Tab(int tag) const;
    // The channel type of the last search; channel list answers of another type are dropped.
    QString CurrentChannelType() const { return FCurChnlType; }

    // The page's address; ApiUrl + "/chnl_list/channel.html" unless set before the browser exists.
    QUrl PageAddress() const;
    void SetPageAddress(const QUrl& address) { FPageAddress = address; }
    void CreateChannelBrowser();
    QWebEngineView* Browser() const { return FBrowser; }
    TChannelBridge* Bridge() const { return FBridge; }

    // One message of the page (a JSON object text); what is not understood is ignored.
    void HandleChannelWebMessage(const QString& text);
    // JSON texts from the app's channel routines, handed to the page as data.
    void PushChannelList(const QByteArray& json);
    void PushTimelineMessage(const QByteArray& json);

private:
    void SelectTab(int tag);
    void SearchChannels();
    void SendListRequest(qint32 ptc, const QString& channelType, const QString& pagingNo);

    TChannelViewHooks FHooks;
    QWidget* pnlChannelFilter;
    std::array<QAbstractButton*, 3> FTabs{};
    QVBoxLayout* FLayout;
    QWebEngineView* FBrowser = nullptr;
    QWebChannel* FChannel;
    TChannelBridge* FBridge;
    QUrl FPageAddress;
    QString FCurChnlType;
    int FSelectedTab = TabSearch;
};
