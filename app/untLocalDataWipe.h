#pragma once

#include "untZOLForm.h"

#include <QString>

class INoteWindows;
class QCheckBox;
class TPhotoControl;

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
// settings file stays. The photo cache, when made, lets go of its files first and
// starts again, empty, after.
void WipeLocalData(INoteWindows& notes, TPhotoControl* photos);

void DeleteNotesOnLogout(INoteWindows& notes, QWidget* owner);
void CloseNoteWindows(INoteWindows& notes);

// "송/수신 쪽지를 삭제하시겠습니까?" before sign-out.
class TfmLogoutMsgDlg : public TZOLForm
{
    Q_OBJECT

public:
    TfmLogoutMsgDlg(INoteWindows& notes, QWidget* owner);

    void Confirm();
    void Decline();
    QCheckBox* DontAskAgain() const { return chkNotAsk; }

private:
    INoteWindows& FNotes;
    QCheckBox* chkNotAsk;
};
