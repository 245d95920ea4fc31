#pragma once

#include "ZOLCore.h"
#include "untVqLogger.h"

#include <atomic>

// Reference counting for the objects ZOLCore hands out. The object starts with
// one reference, owned by whoever created it.
template <typename... Interfaces> class TZOLObject : public Interfaces...
{
public:
    uint32_t AddRef() noexcept override { return ++FRefCount; }
    uint32_t Release() noexcept override
    {
        const uint32_t left = --FRefCount;
        if (left == 0)
            Destroy();
        return left;
    }

protected:
    virtual ~TZOLObject() = default;
    // QObject-based objects defer this, so they may drop their last reference
    // inside one of their own signals.
    virtual void Destroy() noexcept { delete this; }

private:
    std::atomic<uint32_t> FRefCount{1};
};

// Adopts the creator's reference: ZOLPtr<T> p = MakeZOL<T>(args...).
template <typename T, typename... Args> ZOLPtr<T> MakeZOL(Args&&... args)
{
    return ZOLPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

// Runs an interface member's body; an error never crosses into the host: it is
// logged and becomes a failure result.
template <typename Body> ZOLResult ZOLGuard(const char* operation, const Body& body) noexcept
{
    try {
        return body();
    } catch (const std::exception& error) {
        Logger().e(QString::fromLatin1(operation), error);
    } catch (...) {
        Logger().e(QString::fromLatin1(operation));
    }
    return ZOL_E_FAIL;
}

// The same for an object that may be past its use (closed, or its owner gone):
// then the member fails without running.
template <typename Body> ZOLResult ZOLGuard(bool usable, const char* operation, const Body& body) noexcept
{
    return usable ? ZOLGuard(operation, body) : ZOL_E_FAIL;
}
