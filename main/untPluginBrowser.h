#pragma once

#include "untZOLForm.h"

#include <QString>
#include <QTimer>
#include <QUrl>

class QToolButton;
class QVBoxLayout;
class QWebEngineView;

// A window that belongs to one plug-in.
class TPluginForm : public TZOLForm
{
    Q_OBJECT

public:
    using TZOLForm::TZOLForm;

    const QString& PluginID() const { return FPluginID; }
    virtual void SetPluginID(const QString& pluginId) { FPluginID = pluginId; }

private:
    QString FPluginID;
};

// A URL plug-in's page with home, back, forward and refresh buttons, sized by
// the plug-in's record and reloaded on its timer. Frees itself when closed.
class TfmPluginBrowser : public TPluginForm
{
    Q_OBJECT

public:
    static constexpr int DefaultClientWidth = 464;
    static constexpr int DefaultClientHeight = 601;

    explicit TfmPluginBrowser(QWidget* owner = nullptr);

    // The record's "p_extra_data" may set the window's "width" and "height" and "refresh" (seconds).
    void SetPluginID(const QString& pluginId) override;
    const QUrl& PluginURL() const { return FPluginURL; }
    // The home page, and the first page the browser shows.
    void SetPluginURL(const QUrl& url);

    QWebEngineView* Browser() const { return WVBrowser; }
    QToolButton* HomeButton() const { return btnHome; }
    QToolButton* BackButton() const { return btnBack; }
    QToolButton* ForwardButton() const { return btnForward; }
    QToolButton* RefreshButton() const { return btnRefresh; }
    QTimer TimerRefresh;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The page area's size; the window follows.
    void SetClientSize(QSize size);
    void CreateBrowser();
    void FollowHistory();
    QToolButton* NewButton(const QString& name, const QString& hint, int standardIcon);

    QUrl FPluginURL;
    QWidget* WVWindowParent1;
    QVBoxLayout* FPageLayout;
    QWebEngineView* WVBrowser = nullptr;
    QToolButton* btnHome;
    QToolButton* btnBack;
    QToolButton* btnForward;
    QToolButton* btnRefresh;
};

// The open window of the plug-in comes to the front; otherwise a new one opens
// with the record's page and name, beside the main window when the caller is it.
void OpenPlugin(QWidget* caller, const QString& pluginId);
// The first open plug-in window of the id (exact text), or null.
TfmPluginBrowser* FindPluginBrowser(const QString& pluginId);
