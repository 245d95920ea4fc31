#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>

enum TEventType
{
    etTrace = 0,
    etDebug = 1,
    etInfo = 2,
    etError = 3
};

// Bit n of a mask stands for level n: 15 writes all four levels, 8 only errors.
using TEventTypes = int;

// The level Qirra and the core write at unless a setting raises it.
inline constexpr TEventTypes LogErrorsOnly = 1 << etError;

// A level setting: "error", "info", "debug" or "trace" in any case (that level
// and the ones above it), or a mask from 0 to 15; other text gives the default.
TEventTypes LogLevelFromText(QStringView text, TEventTypes defaultValue);

// Appends lines to one UTF-8 file per day: <Dir>/YYYY/YYYY-MM-DD/YYYY-MM-DD_<name>.txt
// (YYYY-MM-DD.txt without a name). Each line is opened, appended in one write and
// closed, so processes can share the folder and nothing is lost at exit.
class TVqLogger
{
public:
    TVqLogger();

    QString Dir() const;
    void SetDir(const QString& dir);
    TEventTypes LogLevel() const { return FLogLevel.load(std::memory_order_relaxed); }
    void SetLogLevel(TEventTypes mask) { FLogLevel.store(mask, std::memory_order_relaxed); }
    QString LoggerName() const;
    void SetLoggerName(const QString& name);

    void t(const QString& text) { LogWrite(etTrace, text); }
    void d(const QString& text) { LogWrite(etDebug, text); }
    void i(const QString& text) { LogWrite(etInfo, text); }
    void e(const QString& text) { LogWrite(etError, text); }
    void e(const std::exception& error);
    void e(const QString& text, const std::exception& error);

    bool Enabled(TEventType level) const { return (LogLevel() >> level) & 1; }
    // Never raises: a line that cannot be written is dropped.
    void LogWrite(TEventType level, const QString& text);

    // The file a line written at this moment goes to.
    QString FileNameFor(const QDateTime& time) const;

    // Tests move the clock across midnight.
    void SetClock(std::function<QDateTime()> clock);

private:
    mutable QMutex FMutex;
    QString FDir;
    QString FLoggerName;
    std::function<QDateTime()> FClock;
    std::atomic<TEventTypes> FLogLevel{15};
};

// The log writer of this binary (Qirra, ZOLCore and Updater each have their own).
TVqLogger& Logger();
