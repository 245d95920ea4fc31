/*
 * Gathers independent helpers for number and text parsing, private files, file inspection and
 * process control on top of Qt and POSIX calls. Most report failure through their result, as a
 * default, an empty value, false or an errno code, while DetectImageExtension throws when it
 * cannot open the file. Integer reads, including those of the name=value list, end in one strict
 * decimal parser. The functions that kill processes first check the id, then take the parent and
 * child links from /proc before they send any signal.
 */
#include "VqUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <iterator>
#include <limits>
#include <stdexcept>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Works on a plain ASCII copy because std::from_chars takes char ranges. That call accepts neither
// leading blanks nor a plus sign, so both are dealt with here first.
template <typename Int> std::optional<Int> parseDecimal(QStringView text)
{
    while (!text.isEmpty() && text.front().isSpace())
        text = text.mid(1);
    // The limit keeps the copy inside the buffer and still leaves room for any qint64, which needs
    // at most 20 characters with its sign. Longer text is refused even when the extra characters
    // are leading zeros.
    if (text.isEmpty() || text.size() > 24)
        return std::nullopt;
    char ascii[32];
    qsizetype length = 0;
    for (QChar c : text) {
        // Without this check the cast would cut U+0131 down to 0x31, the digit 1.
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii[length++] = static_cast<char>(c.unicode());
    }
    const char* begin = ascii;
    // Skips the plus of "+5" but leaves it in "+-5" and in a lone "+", so that both fail to parse.
    if (*begin == '+' && length > 1 && begin[1] != '-')
        ++begin;
    Int value{};
    const auto [end, error] = std::from_chars(begin, ascii + length, value);
    // The error covers overflow, such as 2147483648 for qint32; the end check refuses leftovers,
    // as in "12x" or "12 " with a trailing blank.
    if (error != std::errc() || end != ascii + length)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<qint32> TryStrToInt(QStringView text)
{
    return parseDecimal<qint32>(text);
}
std::optional<qint64> TryStrToInt64(QStringView text)
{
    return parseDecimal<qint64>(text);
}
qint32 StrToIntDef(QStringView text, qint32 defaultValue)
{
    return TryStrToInt(text).value_or(defaultValue);
}
qint64 StrToInt64Def(QStringView text, qint64 defaultValue)
{
    return TryStrToInt64(text).value_or(defaultValue);
}

QString GetDataRoot()
{
    // The environment is read on each call, so a changed variable takes effect at once.
    const QString home = qEnvironmentVariable("QIRRA_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home);
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/qirra"));
}

bool MakePrivateFolder(const QString& folder)
{
    const QString root = QDir(GetDataRoot()).absolutePath();
    const QString target = QDir(folder).absolutePath();
    QString path;
    // Walks down from "/" one folder at a time, so each parent exists before its child is made.
    for (const QString& part : target.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        const bool created = ::mkdir(native.constData(), 0700) == 0;
        // EEXIST also comes back for a plain file of that name. Such a file makes the next mkdir
        // fail, or, as the last part, the isDir check at the end.
        if (!created && errno != EEXIST)
            return false;
        // The added slash keeps a sibling such as "/x/qirra2" from counting as part of "/x/qirra".
        // Existing folders outside the root, such as the home folder, keep their mode.
        const bool inRoot = path == root || path.startsWith(root + u'/');
        if ((created || inRoot) && ::chmod(native.constData(), 0700) != 0)
            return false;
    }
    return QFileInfo(target).isDir();
}

bool MakePrivateFile(const QString& path)
{
    // There is no O_TRUNC, so existing content stays. The mode given here applies only to a file
    // this call creates; fchmod below narrows one that was already there.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    const bool narrowed = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return narrowed;
}

bool MakePrivateFile(QFileDevice& file)
{
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The index must lie in 0..Count()-1. A line without "=" has no name and gives an empty string.
QString TStringListEx::Names(int index) const
{
    const QString& line = FLines.at(index);
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

QString TStringListEx::ValueFromIndex(int index) const
{
    const QString& line = FLines.at(index);
    // Only the first "=" separates, so "a=b=c" has the value "b=c".
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}

int TStringListEx::IndexOfName(QStringView name) const
{
    for (int i = 0; i < FLines.size(); ++i) {
        const QString& line = FLines.at(i);
        const qsizetype eq = line.indexOf(u'=');
        // A line without "=" is passed over, even when the name looked for is empty.
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TStringListEx::Values(QStringView name) const
{
    const int index = IndexOfName(name);
    return index < 0 ? QString() : ValueFromIndex(index);
}

void TStringListEx::SetValues(const QString& name, const QString& value)
{
    const int index = IndexOfName(name);
    // Removes just the first line of that name. With "A=1" and "a=2" in the list, clearing "A"
    // makes Values("A") return "2".
    if (value.isEmpty()) {
        if (index >= 0)
            FLines.removeAt(index);
        return;
    }
    const QString line = name + u'=' + value;
    // The new line keeps the old position but takes the spelling of the name passed in.
    if (index >= 0)
        FLines[index] = line;
    else
        FLines.append(line);
}

qint32 TStringListEx::GetInteger(QStringView name, qint32 defaultValue) const
{
    const int index = IndexOfName(name);
    return index < 0 ? defaultValue : StrToIntDef(ValueFromIndex(index), defaultValue);
}

TArrayString SplitByChar(const QString& text, QChar delimiter)
{
    // Splitting "a,,b," gives "a", "", "b" and a last empty piece, which is then dropped. Empty
    // text gives one empty piece and so ends as an empty list.
    TArrayString pieces = delimiter.unicode() > 0xff ? TArrayString{text} : text.split(delimiter);
    if (!pieces.isEmpty() && pieces.last().isEmpty())
        pieces.removeLast();
    return pieces;
}

QString CommaText(const QStringList& items)
{
    QStringList parts;
    parts.reserve(items.size());
    for (const QString& item : items) {
        // An empty item is not quoted, so a list of one empty item gives the same text as an empty
        // list.
        const bool quote = std::any_of(item.begin(), item.end(),
                                       [](QChar c) { return c.unicode() <= u' ' || c == u',' || c == u'"'; });
        parts.append(quote ? u'"' + QString(item).replace(u'"', QStringLiteral("\"\"")) + u'"' : item);
    }
    return parts.join(u',');
}

QString PathJoin(const QString& folder, const QString& name, bool slash)
{
    const QChar delimiter = slash ? u'/' : u'\\';
    // Joining onto an empty folder would put a delimiter in front and turn a relative name into a
    // path from the root.
    if (folder.isEmpty())
        return name;
    return folder.endsWith(delimiter) ? folder + name : folder + delimiter + name;
}

QString ArrayItemOrEmpty(int index, const TArrayString& items)
{
    // value() returns an empty string for an index outside the list, negative ones included.
    return items.value(index);
}

namespace {

bool IsDottedIPv4(const QString& host)
{
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    return std::all_of(parts.begin(), parts.end(), [](const QString& part) {
        const bool digits =
            std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        return digits && !part.isEmpty() && part.size() <= 3 && part.toInt() <= 255;
    });
}

} // namespace

QString ResolveHostAddress(const QString& host, const QString& defaultAddress)
{
    if (IsDottedIPv4(host))
        return host;
    if (host.isEmpty())
        return defaultAddress;
    // Blocks until the look-up ends. A failed look-up has no addresses and falls through to the
    // default.
    const QList<QHostAddress> addresses = QHostInfo::fromName(host).addresses();
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    }
    return defaultAddress;
}

QString DetectImageExtension(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot open " + filePath.toStdString() + ": " +
                                 file.errorString().toStdString());
    // A shorter file yields fewer bytes, which startsWith handles.
    const QByteArray head = file.read(3);
    if (head.startsWith("\xff\xd8\xff"))
        return QStringLiteral(".jpg");
    if (head.startsWith("BM"))
        return QStringLiteral(".bmp");
    if (head.startsWith("GI"))
        return QStringLiteral(".gif");
    if (head.startsWith("\x89P"))
        return QStringLiteral(".png");
    return QString();
}

namespace {

// Linux executables have no version resource; every program linking this
// unit carries its version in this text instead.
[[gnu::used]] const char VersionMarker[] = "QIRRA-FILEVERSION=" QIRRA_VERSION;
// Leaves out the terminating zero that sizeof counts.
constexpr qsizetype VersionMarkerPrefixLength = sizeof("QIRRA-FILEVERSION=") - 1;

QByteArray FindVersionText(QByteArrayView content)
{
    const QByteArrayView prefix(VersionMarker, VersionMarkerPrefixLength);
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    // The prefix can occur in a file without a version behind it, so a match with no digit after
    // it is skipped and the search goes on one byte later.
    for (qsizetype at = content.indexOf(prefix); at >= 0; at = content.indexOf(prefix, at + 1)) {
        const QByteArrayView rest = content.sliced(at + prefix.size());
        if (rest.isEmpty() || !isDigit(rest.front()))
            continue;
        const auto end =
            std::find_if_not(rest.begin(), rest.end(), [&isDigit](char c) { return isDigit(c) || c == '.'; });
        // Copies the digits and dots out of the view, because the result must outlive the file
        // mapping it was found in.
        return QByteArray(rest.begin(), end - rest.begin());
    }
    return QByteArray();
}

} // namespace

TFileVersionRec GetFileVersionInfoRec(const QString& filePath)
{
    QFile file(filePath);
    // An empty file is turned away here, as there is nothing to map.
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return {};
    // The mapping ends when the file closes.
    const uchar* mapped = file.map(0, file.size());
    if (!mapped)
        return {};
    const QList<QByteArray> parts = FindVersionText(QByteArrayView(mapped, file.size())).split('.');
    const auto part = [&parts](int index) { return parts.value(index).toUInt(); };
    return {part(0), part(1), part(2), part(3)};
}

QString FirstLineEllipsis(const QString& text, int maxLength, bool ellipsis)
{
    const QString trimmed = text.trimmed();
    const qsizetype limit = std::max(maxLength, 0);
    const auto lineEnd =
        std::find_if(trimmed.begin(), trimmed.end(), [](QChar c) { return c == u'\r' || c == u'\n'; });
    QString result = trimmed.left(std::min<qsizetype>(lineEnd - trimmed.begin(), limit));
    // Compares the whole trimmed text, not just its first line, and the dots come on top of the
    // limit. For "ab", a line feed and "cdef" (7 characters), a limit of 3 gives "ab..." and a
    // limit of 10 gives "ab".
    if (ellipsis && trimmed.size() > limit)
        result += QStringLiteral("...");
    return result;
}

QString BoolTo01(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

qint64 GetFileSize64(const QString& filePath)
{
    QFile file(filePath);
    return file.open(QIODevice::ReadOnly) ? file.size() : 0;
}

QString RectToText(const QRect& rect)
{
    return QString::asprintf("%d,%d,%d,%d", rect.left(), rect.top(), rect.right(), rect.bottom());
}

// setCoords keeps right and bottom exactly as written, so the text round-trips.
QRect TextToRect(const QString& text)
{
    const QStringList parts = text.split(u',');
    const auto part = [&parts](int index) { return StrToIntDef(parts.value(index).trimmed(), 0); };
    QRect rect;
    rect.setCoords(part(0), part(1), part(2), part(3));
    return rect;
}

QString DigitsOnly(const QString& text)
{
    // Digits of other scripts are dropped too; "+1 (23)" gives "123".
    QString digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits),
                 [](QChar c) { return c >= u'0' && c <= u'9'; });
    return digits;
}

QString FormatByteSize(qint64 size)
{
    static const char* const units[] = {"Bytes", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    constexpr int lastUnit = std::size(units) - 1;
    const double bytes = static_cast<double>(size);
    int unit = 0;
    double unitSize = 1;
    // The comparison is strict, so an exact 1024 stays in the smaller unit. 1048577 passes both
    // 1024 and 1048576 and so reaches MB. Negative sizes stay in Bytes.
    while (unit < lastUnit && bytes > unitSize * 1024) {
        ++unit;
        unitSize *= 1024;
    }
    QString number = QString::number(bytes / unitSize, 'f', 2);
    // Two decimals guarantee a point, which stops this loop before the whole part: "100.00"
    // becomes "100." and then "100".
    while (number.endsWith(u'0'))
        number.chop(1);
    if (number.endsWith(u'.'))
        number.chop(1);
    return number + u' ' + QLatin1String(units[unit]);
}

QString FormatByteSizeText(const QString& sizeText)
{
    return FormatByteSize(StrToInt64Def(sizeText, 0));
}

TFullFileInfo GetPathInfo(const QString& path)
{
    // cleanPath drops a trailing slash, without which fileName() would be empty: "/a/b/" gives
    // "b".
    const QFileInfo info(QDir::cleanPath(path));
    TFullFileInfo result;
    result.iFileName = info.fileName();
    if (info.isDir()) {
        result.iDirectory = true;
    } else if (info.exists()) {
        // A missing path skips this branch and keeps an empty size text, whereas an empty file
        // gets "0 Bytes".
        result.iFileSize = info.size();
        result.iStrFileSize = FormatByteSize(result.iFileSize);
    }
    return result;
}

quint64 SwapBytes64(quint64 value)
{
    return qbswap(value);
}

QString GetTempFolder()
{
    return QDir::tempPath() + u'/';
}

bool HasLineBreak(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

QString WithLineFeeds(QString text)
{
    // The pair must go first; replacing the single CR first would turn one CR LF into two line
    // feeds.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

QString EscapeLineBreaks(const QString& text)
{
    const QString escaped = QStringLiteral("\\n");
    QString result = text;
    // CR LF goes first here as well, so that the pair yields one escape, not two.
    return result.replace(QStringLiteral("\r\n"), escaped).replace(u'\r', escaped).replace(u'\n', escaped);
}

namespace {

// errno-style reason why the program cannot be started, 0 when it looks runnable.
int ProgramProblem(const QString& programPath, QString& resolved)
{
    // A name without a slash is searched for in PATH, and the result is empty when nothing is
    // found. These checks run before the start because startDetached itself reports only success
    // or failure.
    resolved = programPath.contains(u'/') ? programPath : QStandardPaths::findExecutable(programPath);
    const QFileInfo info(resolved);
    if (resolved.isEmpty() || !info.exists())
        return ENOENT;
    if (info.isDir() || !info.isExecutable())
        return EACCES;
    return 0;
}

} // namespace

int StartProcessQuoted(const QString& programPath, const QString& parameters, qint64& processId)
{
    processId = 0;
    QString resolved;
    if (const int problem = ProgramProblem(programPath, resolved))
        return problem;
    QProcess process;
    process.setProgram(resolved);
    // Double quotes hold an argument with blanks together, so a "b c" gives two arguments.
    process.setArguments(QProcess::splitCommand(parameters));
    qint64 started = 0;
    // Stands for whatever start failure the checks above did not foresee.
    if (!process.startDetached(&started))
        return ENOEXEC;
    processId = started;
    return 0;
}

namespace {

struct TProcStat
{
    char State = 0;
    qint64 ParentId = 0;
};

// /proc/<pid>/stat: "pid (name) state ppid ..."; the name may hold blanks and
// parentheses, so the fields are read after its last ')'.
std::optional<TProcStat> ReadProcStat(qint64 processId)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    // For "12 (a) b) S 1 ..." the text after the last ")" splits into "S", "1" and so on: the
    // state, then the parent id.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
    if (fields.size() < 2 || fields[0].isEmpty())
        return std::nullopt;
    return TProcStat{fields[0].front(), fields[1].toLongLong()};
}

// Takes one pass over /proc. A process that ends before its stat file is read is left out, and one
// started after the listing does not appear.
QMultiHash<qint64, qint64> ChildrenByParent()
{
    QMultiHash<qint64, qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 processId = entry.toLongLong(&numeric);
        const std::optional<TProcStat> stat = numeric ? ReadProcStat(processId) : std::nullopt;
        if (stat && stat->ParentId != processId)
            children.insert(stat->ParentId, processId);
    }
    return children;
}

// Goes depth first, so a child's own descendants are signalled before the child. The visited set
// ends the recursion should the links form a loop, which is possible because the entries are read
// one after another while ids can be reused. Results of kill are ignored, as a process may have
// ended meanwhile.
void KillDescendants(qint64 processId, const QMultiHash<qint64, qint64>& children, QSet<qint64>& visited)
{
    const QList<qint64> direct = children.values(processId);
    for (const qint64 child : direct) {
        if (visited.contains(child))
            continue;
        visited.insert(child);
        KillDescendants(child, children, visited);
        ::kill(static_cast<pid_t>(child), SIGKILL);
    }
}

} // namespace

bool ProcessExists(qint64 processId)
{
    // Zero and negative ids address process groups; larger ones are no pid_t.
    if (processId <= 0 || processId > std::numeric_limits<pid_t>::max())
        return false;
    // Signal 0 delivers nothing and only tests the id. EPERM means that the process exists but may
    // not be signalled by this user.
    if (::kill(static_cast<pid_t>(processId), 0) != 0 && errno != EPERM)
        return false;
    // A zombie has ended; it only waits for its parent to collect it.
    const std::optional<TProcStat> stat = ReadProcStat(processId);
    // An unreadable stat file counts as existing, since kill has just found the process.
    return !stat || (stat->State != 'Z' && stat->State != 'X');
}

bool KillProcessTree(qint64 processId)
{
    // Also turns away ids of 0 and below, which kill would take as process groups.
    if (!ProcessExists(processId))
        return false;
    QSet<qint64> visited{processId};
    // The links are collected before the first signal, because a process whose parent has died is
    // given a new one and would no longer be found. If 10 started 20 and 20 started 30, the order
    // is 30, 20, 10.
    KillDescendants(processId, ChildrenByParent(), visited);
    // True means that the signal was sent, not that the process has already gone.
    return ::kill(static_cast<pid_t>(processId), SIGKILL) == 0;
}

bool KillProcessAndChildren(qint64 processId)
{
    if (!ProcessExists(processId))
        return false;
    // For the same chain of 10, 20 and 30 this signals 10 and then 20, and leaves 30 running.
    const QList<qint64> children = ChildrenByParent().values(processId);
    const bool ended = ::kill(static_cast<pid_t>(processId), SIGKILL) == 0;
    for (const qint64 child : children)
        ::kill(static_cast<pid_t>(child), SIGKILL);
    return ended;
}

QString GetExeFolder()
{
    // Needs the application object to exist, as ShippedDataPath does.
    return QCoreApplication::applicationDirPath() + u'/';
}

QString ShippedDataPath(const QString& relativePath)
{
    QDir folder(QCoreApplication::applicationDirPath());
    // Tests the program's folder, its parent and its grandparent, stopping early at the file
    // system root. A program in "/x/build/bin" thus finds "/x/data" on the third test. Only the
    // "data" folder is tested, not the file itself.
    for (int up = 0; up <= 2; ++up) {
        if (folder.exists(QStringLiteral("data")))
            return folder.filePath(QStringLiteral("data/") + relativePath);
        if (!folder.cdUp())
            break;
    }
    // With no "data" folder found, the caller still gets a path, one that does not exist beside
    // the program.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/") + relativePath;
}
