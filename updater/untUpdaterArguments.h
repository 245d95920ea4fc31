#pragma once

#include <QString>
#include <QStringList>

// What Updater is asked to do: argument 1, compared exactly.
enum class TUpdaterMode
{
    None,
    MainUp,
    PluginUp,
    WebView2Up,
    UpdaterUp,
    LangChange
};

inline const QString UpdaterExeName = QStringLiteral("Updater");
inline const QString UpdaterNewExeName = QStringLiteral("Updater_New");
inline const QString UpdaterUpWord = QStringLiteral("UPDATER_UP");
inline const QString LangChangeWord = QStringLiteral("LANG_CHANGE");

// The arguments of the update window; each keeps its start value when the
// command line is shorter.
struct TUpdaterArguments
{
    TUpdaterMode Mode = TUpdaterMode::None;
    QString PatchVersion;
    QString MainExeName;
    qint64 MainProcessID = 0; // 0 also when argument 4 is no number
    QString PatchUrl;
};

// arguments as the program got them, its own name first.
TUpdaterMode UpdaterModeOf(const QStringList& arguments);
bool IsUpdateWindowMode(TUpdaterMode mode);
TUpdaterArguments ReadUpdaterArguments(const QStringList& arguments);

// The argument at index, empty past the end.
QString UpdaterArgument(const QStringList& arguments, int index);
