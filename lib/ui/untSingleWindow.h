#pragma once

#include "untZOLFormPlacement.h"

#include <QPointer>

#include <utility>

class QWidget;

// The one open window of a kind. The reference is guarded: it turns null by
// itself when the window is freed, so closing a window that frees itself is
// all it takes to let the next call make a new one. A window class may derive
// from it to answer T::Instance() itself.
template <typename T> class TSingleWindow
{
public:
    // The open window, or null.
    static T* Instance() { return slot(); }

    // The open window, or a new one made with the arguments.
    template <typename... TArgs> static T* OpenOrCreate(TArgs&&... args)
    {
        if (!slot())
            slot() = new T(std::forward<TArgs>(args)...);
        return slot();
    }

    // The open window, or a new one made with the arguments, shown on the side
    // of the owner and brought to the front.
    template <typename... TArgs> static T* ShowBeside(QWidget* owner, TFormDirection side, TArgs&&... args)
    {
        T* window = OpenOrCreate(std::forward<TArgs>(args)...);
        window->ShowOwner(owner, side);
        window->BringToFront();
        return window;
    }

    // Frees the open window and makes a new one with the arguments.
    template <typename... TArgs> static T* Recreate(TArgs&&... args)
    {
        delete slot().data();
        slot() = new T(std::forward<TArgs>(args)...);
        return slot();
    }

    // A window made elsewhere becomes the open one; null forgets the open one
    // before it is freed.
    static void Set(T* window) { slot() = window; }

private:
    static QPointer<T>& slot()
    {
        static QPointer<T> window;
        return window;
    }
};
