#pragma once

#include "untVqLogger.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <exception>

// Runs one hook of a broadcast or a clean-up; a failure is logged under what
// and the caller goes on.
template <typename Call> void GuardedCall(const char* what, Call&& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        Logger().e(QString::fromLatin1(what), error);
    } catch (...) {
        Logger().e(QString::fromLatin1(what));
    }
}

// Frees the listed objects that still live, from the last to the first. A
// failure is logged under what; it ends the loop when stopOnFailure is set.
template <typename T>
void FreeFromLast(const QList<QPointer<T>>& objects, const char* what, bool stopOnFailure)
{
    for (auto object = objects.crbegin(); object != objects.crend(); ++object) {
        if (!*object)
            continue;
        try {
            delete object->data();
        } catch (const std::exception& error) {
            Logger().e(QString::fromLatin1(what), error);
            if (stopOnFailure)
                return;
        } catch (...) {
            Logger().e(QString::fromLatin1(what));
            if (stopOnFailure)
                return;
        }
    }
}
