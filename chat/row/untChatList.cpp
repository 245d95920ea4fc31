#include "untChatList.h"

void TChatList::ClearSelection()
{
    for (TChar& cell : FItems)
        cell.SetSelected(false);
}

int TChatList::GetFirstSelIndex() const
{
    for (int i = 0; i < Count(); ++i) {
        if (FItems[size_t(i)].Selected())
            return i;
    }
    return -1;
}

int TChatList::GetLastSelIndex() const
{
    for (int i = Count() - 1; i >= 0; --i) {
        if (FItems[size_t(i)].Selected())
            return i;
    }
    return -1;
}

void TChatList::Select(int sIndex, int eIndex)
{
    if (sIndex == -1 || eIndex == -1)
        return;
    for (TChar& cell : FItems) {
        if (cell.Index() >= sIndex && cell.Index() <= eIndex)
            cell.SetSelected(true);
    }
}

TChar* TChatList::CharAtPos(const QPoint& P)
{
    for (TChar& cell : FItems) {
        if (cell.Rect().contains(P))
            return &cell;
    }
    return nullptr;
}
