#pragma once

#include <QWidget>

class QLabel;

// The banner below the lists (pnlMainBanner): one advertisement picture
// (ImgChatListAdv1) centred on the advertisement's colour. Hidden until the
// advertisements arrive.
class TBannerPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int BannerHeight = 60;

    explicit TBannerPanel(QWidget* parent = nullptr);

    // The picture scaled to the panel's height, its aspect kept, on a bitmap of
    // the colour; index is the advertisement's place in the list.
    void ShowBanner(const QImage& picture, const QColor& color, int index);
    // No banner: the picture goes and the index is -1.
    void ClearBanner();
    // The list index of the banner shown; -1 for none.
    int BannerIndex() const { return FBannerIndex; }
    QLabel* BannerImage() const { return ImgChatListAdv1; }

Q_SIGNALS:
    void BannerClicked(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CentreImage();

    QLabel* ImgChatListAdv1;
    int FBannerIndex = -1;
};
