/*
 * Runs a tray icon with two pictures and a menu, and turns clicks on either into signals. FImage
 * holds the picture asked for and FShown the one on display. The blink timer changes only FShown,
 * so a SetImage during blinking is kept and appears once StopBlinking puts FImage back.
 */
#include "untMainTray.h"

#include "VqUtils.h"
#include "untProductInfo.h"
#include "untVqPopupMenuEx.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

QIcon trayPicture(bool signedIn)
{
    QImage picture(ShippedDataPath(QStringLiteral("skin/default/qirra_logo.svg")));
    if (picture.isNull())
        picture = QImage(32, 32, QImage::Format_ARGB32_Premultiplied);
    picture = picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!signedIn)
        picture = picture.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32);
    return QIcon(QPixmap::fromImage(picture));
}

} // namespace

TMainTray::TMainTray(QWidget* menuOwner, QObject* parent)
    : QObject(parent), FIcon(new QSystemTrayIcon(this)), FMenu(new TPopupMenuEx(menuOwner))
{
    FIcon->setToolTip(ProductName());
    const struct
    {
        int Tag;
        QString Caption;
    } items[] = {{tmOpen, QStringLiteral("열기")},
                 {tmAbout, QStringLiteral("%1 정보").arg(ProductName())},
                 {tmLogin, QStringLiteral("로그인")},
                 {tmExit, QStringLiteral("종료")}};
    for (const auto& item : items) {
        QAction* action = FMenu->addAction(item.Caption);
        action->setData(item.Tag);
        action->setVisible(item.Tag != tmLogin);
        // Copied for the lambda, because the items array is gone when the constructor returns.
        const int tag = item.Tag;
        connect(action, &QAction::triggered, this, [this, tag] { Q_EMIT MenuChosen(tag); });
    }
    // Reads the product name again at each opening, so a name that changed since construction
    // shows in the menu.
    connect(FMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction* action : FMenu->actions()) {
            if (action->data().toInt() == tmAbout)
                action->setText(QStringLiteral("%1 정보").arg(ProductName()));
        }
    });
    connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT Clicked();
        else if (reason == QSystemTrayIcon::Context)
            FMenu->Popup(QCursor::pos());
    });
    TimerTrayAni.setInterval(BlinkIntervalMs);
    connect(&TimerTrayAni, &QTimer::timeout, this, [this] { ShowImage(FShown == 0 ? 1 : 0); });
    ShowImage(0);
    FIcon->show();
}

bool TMainTray::Available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TMainTray::SetImage(int image)
{
    FImage = image;
    if (!Blinking())
        ShowImage(image);
}

void TMainTray::StartBlinking()
{
    // Starting a running QTimer begins its interval anew, so repeated calls could keep putting off
    // the next swap.
    if (!Blinking())
        TimerTrayAni.start();
}

void TMainTray::StopBlinking()
{
    TimerTrayAni.stop();
    ShowImage(FImage);
}

void TMainTray::ShowImage(int image)
{
    // Made at the first call, which comes from the constructor, since pixmaps need a running GUI
    // application. Any image number but 1 shows picture 0.
    static const QIcon pictures[] = {trayPicture(false), trayPicture(true)};
    FShown = image == 1 ? 1 : 0;
    FIcon->setIcon(pictures[FShown]);
}
