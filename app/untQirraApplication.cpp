/*
 * Logs exceptions that reach the top of Qt event delivery as one line with class and message, so
 * that a failing handler does not end the event loop.
 */
#include "untQirraApplication.h"

#include "untVqLogger.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

QString UnhandledExceptionText(const std::exception& error)
{
    const char* mangled = typeid(error).name();
    int status = 0;
    // The demangler allocates its result with malloc, hence free as the deleter; if it fails, the
    // mangled name is logged instead.
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    const QString className = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    return QStringLiteral("ERROR : Class:") + className + u'/' + QString::fromUtf8(error.what());
}

bool TQirraApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        Logger().e(UnhandledExceptionText(error));
    } catch (...) {
        Logger().e(QStringLiteral("ERROR : Class:unknown/"));
    }
    return false;
}
