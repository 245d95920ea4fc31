#pragma once

#include <QFileDevice>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Decimal integer text as the settings files and the protocol write it:
// optional blanks, an optional sign and digits; anything else is no number.
std::optional<qint32> TryStrToInt(QStringView text);
std::optional<qint64> TryStrToInt64(QStringView text);
qint32 StrToIntDef(QStringView text, qint32 defaultValue);
qint64 StrToInt64Def(QStringView text, qint64 defaultValue);

// Folder that holds the user's data (udata, logs, mst, temp, plugin, resource):
// $QIRRA_HOME when set, else $XDG_DATA_HOME/qirra (~/.local/share/qirra).
QString GetDataRoot();

// What the program keeps is private to its user whatever the umask: folders
// 0700, files 0600.
// Creates the folder and its missing parents as 0700 and narrows the data root
// and every folder below it on the way. False when a folder cannot be made or narrowed.
bool MakePrivateFolder(const QString& folder);
// Creates the file empty when missing and narrows it to 0600, so whatever later
// opens it by name (SQLite, QSaveFile) writes into a private file.
bool MakePrivateFile(const QString& path);
// Narrows a file already open, such as a QSaveFile's temporary before anything is written.
bool MakePrivateFile(QFileDevice& file);

// A list of "name=value" lines; names compare case-insensitively and the first
// line of a name wins. Setting an empty value removes the line.
class TStringListEx
{
public:
    int Count() const { return static_cast<int>(FLines.size()); }
    bool IsEmpty() const { return FLines.isEmpty(); }
    const QString& Strings(int index) const { return FLines.at(index); }
    QString Names(int index) const;
    QString ValueFromIndex(int index) const;
    int IndexOfName(QStringView name) const;

    QString Values(QStringView name) const;
    void SetValues(const QString& name, const QString& value);
    qint32 GetInteger(QStringView name, qint32 defaultValue) const;
    qint32 ValueInt(QStringView name) const { return GetInteger(name, 0); }
    void SetValueInt(const QString& name, qint32 value) { SetValues(name, QString::number(value)); }

    void Add(const QString& line) { FLines.append(line); }
    void Delete(int index) { FLines.removeAt(index); }
    void Clear() { FLines.clear(); }
    const QStringList& Lines() const { return FLines; }

private:
    QStringList FLines;
};

using TArrayString = QStringList;

// Pieces between delimiters: empty pieces between and before delimiters are
// kept, a trailing delimiter adds none. A delimiter above U+00FF never splits.
TArrayString SplitByChar(const QString& text, QChar delimiter);
// folder + "/" (slash) or a backslash + name, without doubling the delimiter.
QString PathJoin(const QString& folder, const QString& name, bool slash);
QString ArrayItemOrEmpty(int index, const TArrayString& items);
// The items joined by commas; an item with a blank, a control character, a comma
// or a double quote is enclosed in double quotes, its quotes doubled.
QString CommaText(const QStringList& items);

// Calls a hook that may be empty.
template <typename Hook, typename... Args> void CallHook(const Hook& hook, Args&&... args)
{
    if (hook)
        hook(std::forward<Args>(args)...);
}

// A dotted IPv4 address as it is, else the first IPv4 address the name
// resolves to (blocking look-up), else defaultAddress.
QString ResolveHostAddress(const QString& host, const QString& defaultAddress);

// ".jpg", ".bmp", ".gif" or ".png" from the first bytes, else empty.
// Throws std::runtime_error when the file cannot be opened.
QString DetectImageExtension(const QString& filePath);

struct TFileVersionRec
{
    quint32 Major = 0;
    quint32 Minor = 0;
    quint32 Release = 0;
    quint32 Build = 0;
};

// Our executables carry their version as an embedded marker text (see
// VqUtils.cpp); a file without it gives 0.0.0.0.
TFileVersionRec GetFileVersionInfoRec(const QString& filePath);

// The trimmed text up to its first line break, at most maxLength characters;
// "..." follows when asked for and the trimmed text is longer than maxLength.
QString FirstLineEllipsis(const QString& text, int maxLength, bool ellipsis);
QString BoolTo01(bool value);
// 0 when the file is missing or cannot be opened.
qint64 GetFileSize64(const QString& filePath);

// "left,top,right,bottom"; TextToRect reads missing or bad parts as 0.
QString RectToText(const QRect& rect);
QRect TextToRect(const QString& text);

QString DigitsOnly(const QString& text);
// size / 1024^i for the smallest i with size <= 1024^(i+1), at most two
// decimals, and the unit: 1024 gives "1024 Bytes", 1536 gives "1.5 KB".
QString FormatByteSize(qint64 size);
QString FormatByteSizeText(const QString& sizeText);

struct TFullFileInfo
{
    QString iFileName;
    bool iDirectory = false;
    qint64 iFileSize = 0;
    QString iStrFileSize;
};

TFullFileInfo GetPathInfo(const QString& path);

quint64 SwapBytes64(quint64 value);
// The temporary folder with a trailing "/".
QString GetTempFolder();
// CR LF, CR and LF each become a backslash followed by "n".
QString EscapeLineBreaks(const QString& text);
// A CR or LF in the text: what would break a header or INI line apart.
bool HasLineBreak(const QString& text);
// CR LF and CR each become LF.
QString WithLineFeeds(QString text);

// Starts the program detached with the parameters split as a command line
// (no shell). Returns 0 and the process id, or an errno code (ENOENT for a
// missing program) with processId 0.
int StartProcessQuoted(const QString& programPath, const QString& parameters, qint64& processId);
bool ProcessExists(qint64 processId);
// Kills every descendant first, then the process; true when the process
// itself was signalled.
bool KillProcessTree(qint64 processId);
// Kills the process, then its direct children (known before it ends, when they
// move to another parent); what the children started keeps running. True when
// the process itself was signalled.
bool KillProcessAndChildren(qint64 processId);
// The running program's folder with a trailing "/".
QString GetExeFolder();
// A file below the shipped read-only "data" folder: the one beside the program,
// else the nearest one up to two folders above it (build trees link it there).
QString ShippedDataPath(const QString& relativePath);
