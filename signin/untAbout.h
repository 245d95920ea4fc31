#pragma once

#include "VqUtils.h"
#include "untZOLForm.h"

class QLabel;

// "%d.%d.%d.%d(%d)": the program file's four version numbers and the build.
QString AboutVersionText(const TFileVersionRec& version, int build);

// The program's picture and version. One at a time; closing frees it.
class TfmAbout : public TZOLForm
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 224;
    static constexpr int ClientHeight = 271;
    static constexpr int PictureSize = 90;

    // The version comes from the program file; one that cannot be read leaves it empty.
    explicit TfmAbout(QWidget* owner = nullptr, const QString& programFile = QString());
    ~TfmAbout() override;

    // The open window, or a new one, centred on the owner and in front.
    static TfmAbout* ShowAbout(QWidget* owner);

    QLabel* VersionLabel() const { return lblVersion; }

private:
    QLabel* imgProgram;
    QLabel* lblVersion;
};

// The open about window, or null.
TfmAbout* AboutWindow();
