/*
 * Shows a small fixed-size window with the program's picture, name and version. The constructor
 * reads the version from the given file, or from the running program, and puts it in the label.
 * ShowAbout and AboutWindow both go through TSingleWindow, which keeps track of the open window.
 */
#include "untAbout.h"
#include "untUiFonts.h"

#include "untProductInfo.h"
#include "untSignInControls.h"
#include "untSingleWindow.h"
#include "untSkinTitleBar.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

QString versionOf(const QString& programFile)
{
    // The empty result leaves the label with just its "Ver. " prefix.
    if (!QFileInfo(programFile).isReadable())
        return {};
    return AboutVersionText(GetFileVersionInfoRec(programFile), ProgramBuildNumber());
}

} // namespace

QString AboutVersionText(const TFileVersionRec& version, int build)
{
    return QString::asprintf("%u.%u.%u.%u(%d)", version.Major, version.Minor, version.Release, version.Build,
                             build);
}

TfmAbout::TfmAbout(QWidget* owner, const QString& programFile)
    : TZOLForm(owner, TFormBorderStyle::Dialog), imgProgram(new QLabel(ClientArea())),
      lblVersion(new QLabel(ClientArea()))
{
    // Closing deletes the window, so it must be created with new, and pointers to it must not be
    // kept past the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("프로그램 정보"));
    // The client size grows by the title bar's height and 2 pixels each way, so a change of
    // ClientWidth or ClientHeight carries through.
    setFixedSize(ClientWidth + 2, ClientHeight + TSkinTitleBar::BarHeight + 2);
    imgProgram->setObjectName(QStringLiteral("imgProgram"));
    imgProgram->setFixedSize(PictureSize, PictureSize);
    imgProgram->setPixmap(SkinPixmap(QStringLiteral("qirra_logo.svg"), PictureSize, PictureSize));
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setFont(KoreanFont(12));
    lblVersion->setAlignment(Qt::AlignCenter);
    const QString file = programFile.isEmpty() ? QCoreApplication::applicationFilePath() : programFile;
    lblVersion->setText(QStringLiteral("Ver. %1").arg(versionOf(file)));

    auto* name = new QLabel(ProductName(), ClientArea());
    name->setFont(KoreanFont(16, true));
    name->setAlignment(Qt::AlignCenter);
    auto* client = new QVBoxLayout(ClientArea());
    client->setContentsMargins(16, 40, 16, 40);
    client->setSpacing(10);
    client->addWidget(imgProgram, 0, Qt::AlignHCenter);
    client->addWidget(name);
    client->addWidget(lblVersion);
    client->addStretch(1);
}

TfmAbout::~TfmAbout() = default;

TfmAbout* TfmAbout::ShowAbout(QWidget* owner)
{
    return TSingleWindow<TfmAbout>::ShowBeside(owner, fdCenter, owner); // frees itself when closed
}

TfmAbout* AboutWindow()
{
    return TSingleWindow<TfmAbout>::Instance();
}
