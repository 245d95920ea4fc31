/*
 * Shows the release notes in a web view once the server confirms that they belong to the installed
 * build. The constructor builds the window hidden and sends the check; CheckEnded turns the answer
 * into an address and either shows and loads it or closes the window. One window is tracked at a
 * time, and asking again deletes the one before.
 */
#include "untUpgradeHistory.h"

#include "VqHTTP.h"
#include "untAddressConfig.h"
#include "untProperties.h"
#include "untSkinTitleBar.h"
#include "untTrustedWebPage.h"
#include "untVqJSON.h"

#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

QPointer<TfmUpdateHistory> GUpdateHistory;

constexpr QSize CreationSize{1200, 800};

} // namespace

TfmUpdateHistory::TfmUpdateHistory(QWidget* owner)
    : TZOLForm(owner, TFormBorderStyle::Single), browser(NewTrustedWebView(ClientArea())),
      httpCheck(new TVqHTTP(this))
{
    // With this attribute the close() in CheckEnded also frees the window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("업데이트 내역"));
    browser->setObjectName(QStringLiteral("browser"));
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    resize(CreationSize);

    httpCheck->SetMethod(QStringLiteral("POST"));
    httpCheck->SetAutoHTTPEncode(true);
    httpCheck->SetTimeOut(CheckTimeOutMs);
    connect(httpCheck, &TVqHTTP::OnEnd, this, &TfmUpdateHistory::CheckEnded);
    httpCheck->Stop();
    httpCheck->SetURL(AddressConfig().ApiAddress(QStringLiteral("/api/upcheck?device=pc")));
    httpCheck->RequestHTTPData();
}

void TfmUpdateHistory::CheckEnded(bool success)
{
    // Set for every outcome. After a failed check the window stays hidden until it is replaced or
    // its owner goes.
    FChecked = true;
    if (!success)
        return;
    const QString address = UpdateHistoryAddress(httpCheck->ReturnStr(), InstalledVersion());
    if (address.isEmpty()) {
        close();
        return;
    }
    // The client size becomes an outer size: 450 + 2 = 452 wide, and 550 plus the title bar plus 2
    // high.
    resize(HistoryClientSize.width() + 2, HistoryClientSize.height() + TSkinTitleBar::BarHeight + 2);
    Show();
    browser->load(QUrl(address));
}

qint32 InstalledVersion()
{
    return Properties().MainConfig().GetValueInt(QStringLiteral("config"), QStringLiteral("version"), -1);
}

// The builds are compared as text. With installed build 120, "ver_v" must be "120"; a "pop_cn"
// starting with "http" is then the address itself, otherwise the server page gets "&ver_cd=120".
QString UpdateHistoryAddress(const QByteArray& answer, qint32 installedVersion)
{
    TVqJSONParser reader;
    try {
        reader.ParseJSON(QByteArrayView(answer));
    } catch (const EVqJsonError&) {
        return QString();
    }
    if (!reader.HasTree() || reader.GetString("ver_v") != QString::number(installedVersion))
        return QString();
    const QString notes = reader.GetString("pop_cn");
    if (notes.startsWith(QStringLiteral("http")))
        return notes;
    QString address = AddressConfig().ApiAddress(QStringLiteral("/pcuh?device=PC"));
    if (installedVersion >= 0)
        address += QStringLiteral("&ver_cd=") + QString::number(installedVersion);
    return address;
}

TfmUpdateHistory* ShowUpdateHistory(QWidget* owner)
{
    // Deleting is harmless when no window is left, because the pointer is null then.
    delete GUpdateHistory.data();
    GUpdateHistory = new TfmUpdateHistory(owner);
    return GUpdateHistory;
}

TfmUpdateHistory* UpdateHistory()
{
    return GUpdateHistory;
}
