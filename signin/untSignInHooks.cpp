/*
 * Holds the one shared set of hooks, created on first call.
 */
#include "untSignInHooks.h"

TSignInHooks& SignInHooks()
{
    static TSignInHooks hooks;
    return hooks;
}
