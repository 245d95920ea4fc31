/*
 * Keeps one entry per code in a hash; a pointer from Find holds only until the next Register.
 */
#include "untTestHandlerTable.h"

void TTestHandlerTable::Register(qint32 ptc, TTestAccess access, TTestHandler handler)
{
    FEntries.insert(ptc, {access, std::move(handler)});
}

const TTestHandlerEntry* TTestHandlerTable::Find(qint32 ptc) const
{
    const auto found = FEntries.constFind(ptc);
    return found == FEntries.cend() ? nullptr : &found.value();
}
