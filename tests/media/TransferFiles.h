#pragma once

#include "untFileListItems.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Files with contents that tell every offset apart, so a byte in the wrong
// place shows; and offers made of files and folders as the sending window lists them.
inline QByteArray PatternBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A file or a folder with everything below it, as items named below base.
inline void OfferPath(TFileListItems& items, const QString& base, const QString& relative)
{
    const QString path = base + u'/' + relative;
    TFileListItem item;
    item.SendFileName = path;
    item.RecvFileName = QString(relative).replace(u'/', u'\\');
    item.Tag = qint32(items.Count());
    if (QFileInfo(path).isDir()) {
        item.FileType = ftDir;
        items.Add(item);
        const QStringList entries = QDir(path).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                                                         QDir::Name | QDir::DirsLast);
        for (const QString& entry : entries)
            OfferPath(items, base, relative + u'/' + entry);
        return;
    }
    item.Size = QFileInfo(path).size();
    items.Add(item);
    items.SetTotalSize(items.TotalSize() + item.Size);
}
