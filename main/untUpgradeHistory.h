#pragma once

#include "untZOLForm.h"

#include <QByteArray>
#include <QString>

class QWebEngineView;
class TVqHTTP;

// The release notes of the build Updater just installed. It asks the API server
// which build the notes are for and shows itself only when that is the build
// written in the main settings; otherwise it stays hidden.
class TfmUpdateHistory : public TZOLForm
{
    Q_OBJECT

public:
    static constexpr int CheckTimeOutMs = 10000;
    static constexpr QSize HistoryClientSize{450, 550};

    explicit TfmUpdateHistory(QWidget* owner);

    QWebEngineView* Browser() const { return browser; }
    // Done once the check has been answered (or has failed).
    bool Checked() const { return FChecked; }

private:
    void CheckEnded(bool success);

    QWebEngineView* browser;
    TVqHTTP* httpCheck;
    bool FChecked = false;
};

// The installed build from the main settings, -1 when none is written.
qint32 InstalledVersion();
// The page to show for the check's answer ("ver_v", "pop_cn") and the installed
// build; empty when the notes are of another build or the answer is unreadable.
QString UpdateHistoryAddress(const QByteArray& answer, qint32 installedVersion);

// Frees the history window made before and makes a new one owned by the owner.
TfmUpdateHistory* ShowUpdateHistory(QWidget* owner);
TfmUpdateHistory* UpdateHistory();
