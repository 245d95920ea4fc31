#pragma once

#include <QList>
#include <QString>

#include <mutex>

enum TFileType
{
    ftDir,
    ftFile
};

// One item of an offer.
struct TFileListItem
{
    TFileType FileType = ftFile;
    // The serving side's full path.
    QString SendFileName;
    // The path below the fetching side's save folder, "\" between folders.
    QString RecvFileName;
    qint64 Size = 0;
    // The sending window's row; -1 when unknown.
    qint32 Tag = -1;
};

// The items of one offer. The transfer worker and the window both use the list,
// so every access takes its lock and items are handed out as copies.
class TFileListItems
{
public:
    qsizetype Count() const;
    // Clears the list and adds that many empty items.
    void SetCount(qsizetype count);
    // A copy of the item; an empty item for an index out of range.
    TFileListItem Item(qsizetype index) const;
    void SetItem(qsizetype index, const TFileListItem& item);
    void Add(const TFileListItem& item);
    void Clear();
    // The offer's total size in bytes.
    qint64 TotalSize() const;
    void SetTotalSize(qint64 value);

private:
    mutable std::mutex FLock;
    QList<TFileListItem> FItems;
    qint64 FTotalSize = 0;
};
