/*
 * Writes timestamped log lines to one file per day and turns level settings into bit masks.
 * LogWrite tests the level mask first, reads the clock, derives the path from that same time and
 * appends the line. The mutex guards the folder, name and clock; the mask is atomic, so a disabled
 * level returns without taking the lock.
 */
#include "untVqLogger.h"

#include "VqUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Indexed by TEventType, so the order must follow the enum.
const char* const LevelNames[] = {"TRACE", "DEBUG", "INFO", "ERROR"};
constexpr TEventTypes AllLevels = 15;

bool appendToFile(const QString& path, const QByteArray& line)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A log written before files were kept private is narrowed too.
    ::fchmod(fd, 0600);
    const ssize_t written = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    ::close(fd);
    return written == line.size();
}

} // namespace

TEventTypes LogLevelFromText(QStringView text, TEventTypes defaultValue)
{
    const QStringView trimmed = text.trimmed();
    for (int level = etTrace; level <= etError; ++level) {
        // A name clears the bits below its level: for "info" (2), (1 << 2) - 1 is 3, and 15 & ~3
        // gives 12, info and error.
        if (trimmed.compare(QLatin1String(LevelNames[level]), Qt::CaseInsensitive) == 0)
            return AllLevels & ~((1 << level) - 1);
    }
    const std::optional<qint32> mask = TryStrToInt(trimmed);
    return mask && *mask >= 0 && *mask <= AllLevels ? *mask : defaultValue;
}

TVqLogger::TVqLogger() : FDir(GetDataRoot() + QStringLiteral("/logs")), FClock(&QDateTime::currentDateTime) {}

QString TVqLogger::Dir() const
{
    QMutexLocker lock(&FMutex);
    return FDir;
}

void TVqLogger::SetDir(const QString& dir)
{
    QMutexLocker lock(&FMutex);
    FDir = dir;
}

QString TVqLogger::LoggerName() const
{
    QMutexLocker lock(&FMutex);
    return FLoggerName;
}

void TVqLogger::SetLoggerName(const QString& name)
{
    QMutexLocker lock(&FMutex);
    FLoggerName = name;
}

void TVqLogger::SetClock(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&FMutex);
    FClock = std::move(clock);
}

void TVqLogger::e(const std::exception& error)
{
    e(QString::fromUtf8(error.what()));
}

void TVqLogger::e(const QString& text, const std::exception& error)
{
    e(text + u':' + QString::fromUtf8(error.what()));
}

QString TVqLogger::FileNameFor(const QDateTime& time) const
{
    QMutexLocker lock(&FMutex);
    const QString day = time.toString(QStringLiteral("yyyy-MM-dd"));
    QString folder = FDir;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    folder += time.toString(QStringLiteral("yyyy")) + u'/' + day;
    const QString file = FLoggerName.isEmpty() ? day : day + u'_' + FLoggerName;
    return folder + u'/' + file + QStringLiteral(".txt");
}

void TVqLogger::LogWrite(TEventType level, const QString& text)
{
    if (!Enabled(level))
        return;
    try {
        // One reading serves both path and stamp, so a line cannot carry one day and land in
        // another day's file. The inner scope releases the mutex before FileNameFor locks it
        // again; QMutex is not recursive by default and would deadlock.
        QDateTime now;
        {
            QMutexLocker lock(&FMutex);
            now = FClock();
        }
        const QString path = FileNameFor(now);
        const QString line = QStringLiteral("[%1] [%2] %3\n")
                                 .arg(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz")),
                                      QLatin1String(LevelNames[level]), text);
        const QByteArray bytes = line.toUtf8();
        // The folder is made only after a failed append, as on the first line of a new day, so
        // ordinary lines skip that step. If the second append fails too, the line is dropped.
        if (!appendToFile(path, bytes) && MakePrivateFolder(QFileInfo(path).path()))
            appendToFile(path, bytes);
    } catch (...) {
        // Logging never raises.
    }
}

TVqLogger& Logger()
{
    static TVqLogger logger;
    return logger;
}
