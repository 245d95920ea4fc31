/*
 * Guards one offer's items with a single lock that each method takes for its whole body; no method
 * calls another, which the non-recursive mutex would not allow.
 */
#include "untFileListItems.h"

qsizetype TFileListItems::Count() const
{
    const std::lock_guard lock(FLock);
    return FItems.size();
}

void TFileListItems::SetCount(qsizetype count)
{
    const std::lock_guard lock(FLock);
    // Cleared first, because resize alone would keep the old items at the front.
    FItems.clear();
    FItems.resize(count);
}

TFileListItem TFileListItems::Item(qsizetype index) const
{
    const std::lock_guard lock(FLock);
    return index >= 0 && index < FItems.size() ? FItems.at(index) : TFileListItem();
}

void TFileListItems::SetItem(qsizetype index, const TFileListItem& item)
{
    // An index outside the list is ignored; the list does not grow.
    const std::lock_guard lock(FLock);
    if (index >= 0 && index < FItems.size())
        FItems[index] = item;
}

void TFileListItems::Add(const TFileListItem& item)
{
    const std::lock_guard lock(FLock);
    FItems.append(item);
}

void TFileListItems::Clear()
{
    const std::lock_guard lock(FLock);
    FItems.clear();
    FTotalSize = 0;
}

qint64 TFileListItems::TotalSize() const
{
    const std::lock_guard lock(FLock);
    return FTotalSize;
}

void TFileListItems::SetTotalSize(qint64 value)
{
    const std::lock_guard lock(FLock);
    FTotalSize = value;
}
