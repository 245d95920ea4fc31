#pragma once

#include "untZOLForm.h"

#include <QString>

class QWebEngineView;
class TLoadingAnimation;
class TVqButton;

enum TAgreeType
{
    atService = 0,  // terms of service
    atUserInfo = 1, // collection and use of personal information
};

// The text's page on the API server.
QString AgreeAddress(TAgreeType agreeType);

// Shows one legal text of the API server and tells every open window the
// user's answer: BroadcastEvent(15, "AGREE" or "AGREE_INFO", "1" for "동의" or
// "0" for "동의하지 않음"). Closing without an answer tells nothing. One at a
// time; closing frees it.
class TfmAgree : public TZOLForm
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 380;
    static constexpr int ClientHeight = 535;
    static constexpr int AgreeEvent = 15;

    explicit TfmAgree(QWidget* owner = nullptr);
    ~TfmAgree() override;

    // Frees the open terms window, makes a new one owned by the owner with the
    // text of the type and shows it beside the owner.
    static TfmAgree* ShowAgreeInfo(QWidget* owner, TAgreeType agreeType, TFormDirection direction = fdRight);

    TAgreeType AgreeType() const { return FAgreeType; }
    // Also sets the browser's start address.
    void SetAgreeType(TAgreeType agreeType);
    const QString& StartAddress() const { return FStartAddress; }
    // Made when the window is first shown.
    QWebEngineView* Browser() const { return browser; }
    QWidget* LoadingPanel() const { return pnlLoading; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateBrowser();
    void Answer(bool agreed);
    void CentreLoadingPanel();

    TAgreeType FAgreeType = atService;
    QString FStartAddress;
    QWidget* pnlMain;
    QWidget* pnlBottom;
    QWidget* pnlLoading;
    TLoadingAnimation* imgLoading;
    TVqButton* btnAgree;
    TVqButton* btnDisagree;
    QWebEngineView* browser = nullptr;
};

// The open terms window, or null.
TfmAgree* AgreeWindow();
