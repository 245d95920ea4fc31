/*
 * Keeps the selection of a text's character cells and finds cells, links and text among them. A
 * cell holds one UTF-16 unit, and the first cell of a cluster carries the cluster's length. The
 * selection is a flag in the cells themselves, so it lasts until it is cleared.
 */
#include "untChatList.h"

#include <QString>

#include <algorithm>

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

// Adds to the selection without clearing it. Both ends are inclusive and compared with Index(); -1
// at either end changes nothing.
void TChatList::Select(int sIndex, int eIndex)
{
    if (sIndex == -1 || eIndex == -1)
        return;
    for (TChar& cell : FItems) {
        if (cell.Index() >= sIndex && cell.Index() <= eIndex)
            cell.SetSelected(true);
    }
    // Widens the selection to whole clusters: if cells 3 and 4 form one, selecting from 4 also
    // selects 3. A length below 1 counts as 1, so the walk moves on.
    for (size_t i = 0; i < FItems.size();) {
        const size_t end = std::min(FItems.size(), i + size_t(std::max(1, FItems[i].ClusterLength())));
        const bool any = std::any_of(FItems.begin() + qsizetype(i), FItems.begin() + qsizetype(end),
                                     [](const TChar& cell) { return cell.Selected(); });
        for (size_t j = i; any && j < end; ++j)
            FItems[j].SetSelected(true);
        i = end;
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

// Grows a run both ways from chr, which must point into this list's cells: any cell of a link
// "a.kr" gives "a.kr". Stock cells join only when their Tag() equals that of chr.
QString TChatList::URLAtChr(const TChar* chr) const
{
    if (!chr || FItems.empty() || chr < FItems.data() || chr >= FItems.data() + FItems.size())
        return QString();
    const auto belongs = [chr](const TChar& cell) {
        return cell.IsURL() || cell.IsLink() || (cell.IsStock() && cell.Tag() == chr->Tag());
    };
    if (!belongs(*chr))
        return QString();
    size_t start = size_t(chr - FItems.data());
    while (start > 0 && belongs(FItems[start - 1]))
        --start;
    QString run;
    for (size_t i = start; i < FItems.size() && belongs(FItems[i]); ++i)
        run += QChar(FItems[i].Char());
    return run;
}

QString TChatList::SelectedText() const
{
    QString text;
    for (const TChar& cell : FItems) {
        if (!cell.Selected())
            continue;
        if (cell.Char() == u'\n')
            text += QStringLiteral("\r\n");
        else
            text += QChar(cell.Char());
    }
    return text;
}

// The index must be in range, as it is not checked. Cells with no cluster length and control
// characters give an empty text.
QString TChatList::CellText(int index) const
{
    const TChar& cell = FItems[size_t(index)];
    if (cell.ClusterLength() <= 0 || cell.Char() < u' ')
        return QString();
    QString text;
    for (int i = index; i < Count() && i < index + cell.ClusterLength(); ++i)
        text += QChar(FItems[size_t(i)].Char());
    return text;
}
