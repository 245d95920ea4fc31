#pragma once

#include "untZOLForm.h"

#include <QString>

#include <functional>

class QCheckBox;

// What sign-out and the wipe need of the notes and the photo cache, which come
// with their own subsystems; an empty hook does nothing.
struct TSignOutHooks
{
    std::function<void()> DeleteAllNotes; // received and sent; protected notes stay
    std::function<void()> ReloadNoteBox;
    std::function<void()> CloseNoteStore;
    std::function<void()> CloseNewNoteIcon;
    std::function<void()> ClosePhotoCache;
    std::function<void()> ReopenPhotoCache;
};

TSignOutHooks& SignOutHooks();

// The bytes a wipe writes over a file: "0", in blocks of 1024.
constexpr char WipeFillByte = 0x30;
constexpr qint64 WipeBlockSize = 1024;

// Only paths inside the data root are touched; links are removed, never followed.
bool IsInsideDataRoot(const QString& path);
void OverwriteFile(const QString& file);
void WipeFile(const QString& file);
void WipeFolder(const QString& folder);
// Wipes every subfolder (files directly in the folder stay), then tries to
// remove the folder; true when it is gone.
bool WipeSubfolders(const QString& folder);
// Every account's data below udata, temp, logs and the photo cache; the main
// settings file stays.
void WipeLocalData();

void DeleteNotesOnLogout(QWidget* owner);
void CloseNoteWindows();

// "송/수신 쪽지를 삭제하시겠습니까?" before sign-out.
class TfmLogoutMsgDlg : public TZOLForm
{
    Q_OBJECT

public:
    explicit TfmLogoutMsgDlg(QWidget* owner = nullptr);

    void Confirm();
    void Decline();
    QCheckBox* DontAskAgain() const { return chkNotAsk; }

private:
    QCheckBox* chkNotAsk;
};
