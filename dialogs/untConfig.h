#pragma once

#include "untProgramServices.h"
#include "untSingleWindow.h"
#include "untZOLForm.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QWebEngineView;
class TConfigUserList;
class TFontLevelButtons;
class TFrameKeyWord;
class TIdleHandler;
class TVqButton;

// The user's settings window. Every control writes its setting when changed
// (the text size tab on "확인"); it also lists the hidden and blocked buddies
// and the users whose notes are blocked, and hosts the keyword alert frame.
// One at a time; closing frees it.
class TfmConfig : public TZOLForm, public TSingleWindow<TfmConfig>
{
    Q_OBJECT

public:
    enum TConfigTab
    {
        tabGeneral,
        tabMsgAlert,
        tabMsgSave,
        tabMsgBlock,
        tabChatAlert,
        tabStyle,
        tabFont,
        tabBuddy,
        tabFile,
        tabAdvanced,
        tabUpdateHistory,
        tabTemplate,
        TabCount
    };
    static constexpr int LockToastDelay = 1000;
    static constexpr int FontToastDelay = 2000;

    // The idle detector follows the automatic lock settings.
    TfmConfig(TIdleHandler& idleHandler, QWidget* owner = nullptr);

    // The one window, centred on the owner and raised.
    static TfmConfig* ShowConfig(TIdleHandler& idleHandler, QWidget* owner);

    void SelectTab(int index);
    int CurrentTab() const;
    void OnPacket(const TZOLPacket& packet) override;

    // What the folder dialog's OK does.
    void SetFileSaveFolder(const QString& folder);
    // The open keyword frame, or null.
    TFrameKeyWord* KeywordFrame() const;
    TConfigUserList& HiddenList() const { return *lvHiddenList; }
    TConfigUserList& BlockedList() const { return *lvBlockedList; }
    TConfigUserList& MsgBlockList() const { return *lvMsgBlockList; }

private:
    QWidget* BuildGeneralPage();
    QWidget* BuildMsgAlertPage();
    QWidget* BuildMsgSavePage();
    QWidget* BuildMsgBlockPage();
    QWidget* BuildChatAlertPage();
    QWidget* BuildStylePage();
    QWidget* BuildFontPage();
    QWidget* BuildBuddyPage();
    QWidget* BuildFilePage();
    QWidget* BuildAdvancedPage();
    QWidget* BuildUpdateHistoryPage();

    void LoadConfigControls();
    void ShowLockPasswordState();
    // A lock box turned on without a lock password goes off again with a toast.
    bool LockBoxAllowed(QCheckBox& box, bool checked);
    void ApplyAutoLock();
    void SetGrpMsgPosition(int position);
    void AlarmChanged(bool on);
    void ShowShakePanel(bool enabled);
    void FolderTextChanged(const QString& folder);
    void ChooseFolder();
    void ClearData();
    void TabChanged(int index);
    void BuddyTabChanged(int index);
    void RequestMsgBlockList();
    void RequestList(qint32 ptg, qint32 ptc);
    void LiftState(qint32 ptg, qint32 ptc, const QString& keyId, const QString& userId, bool withDestination);
    void ShowMsgBlockEmpty();
    void ShowKeywordOverlay();
    void HideKeywordOverlay();

    TIdleHandler& FIdleHandler;
    QListWidget* FTabStrip;
    QStackedWidget* pgcMain;
    // tab 0
    QCheckBox* chkStartOnLogon;
    QCheckBox* chkStartLockMode;
    QCheckBox* chkAutoLock;
    QComboBox* cbAutoLockTime;
    QLabel* lblLockPasswordSet;
    QLabel* lblLockPasswordNotSet;
    QCheckBox* chkAutoOpenRoom;
    QRadioButton* rbDefModeJJogJi;
    QRadioButton* rbDefModeChat;
    // tab 1
    QComboBox* cbGrpMsgTime;
    QList<QPushButton*> FPositionPanels;
    QRadioButton* rbUseMsgIcon;
    QRadioButton* rbUseMsgSound;
    QRadioButton* rbUseMsgAni;
    QRadioButton* rbUseGrpMsg;
    // tab 2
    QCheckBox* chkNotSaveSendMsg;
    QCheckBox* chkNotSaveRecvMsg;
    QCheckBox* chkLogoutDeleteMsg;
    QCheckBox* chkLogoutDeleteNotCheck;
    // tab 3
    QTabWidget* pgcMsgBlock;
    TConfigUserList* lvMsgBlockList;
    QLabel* pnlMsgBlockEmpty;
    // tab 4
    QRadioButton* rbAlarmOn;
    QRadioButton* rbAlarmOff;
    QComboBox* cbAlarmSound;
    QComboBox* cbAlarmPopupMode;
    QComboBox* cbAlarmPopupMsg;
    QWidget* pnlShake;
    QPushButton* btnShakeOff;
    QList<QLabel*> FShakeNotes;
    // tab 5
    QList<QRadioButton*> FListModeRadios;
    // tab 6
    TFontLevelButtons* FFontLevel;
    // tab 7
    QTabWidget* pgcBuddy;
    TConfigUserList* lvHiddenList;
    TConfigUserList* lvBlockedList;
    // tab 8
    QCheckBox* chkAutoRecvFile;
    QLineEdit* edtFileSaveFolder;
    QLabel* lblFolderMissing;
    QLabel* lblFolderFallback;
    // tab 10
    QWidget* FHistoryPage = nullptr;
    QWebEngineView* FHistoryView = nullptr;

    QLabel* pnlOverlay;
    QPointer<TFrameKeyWord> FKeywordFrame;
};

// The settings window of the main window's menu and "more" screen, over the main window.
class TConfigWindows : public ISettingsWindow
{
public:
    explicit TConfigWindows(TIdleHandler& idleHandler) : FIdleHandler(idleHandler) {}
    void ShowSettings() override;

private:
    TIdleHandler& FIdleHandler;
};
