#pragma once

#include "untFileListItems.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The frames of a file transfer: an 8-byte header (code and payload length,
// both unsigned 32-bit little-endian) and a payload text in the Windows code
// page (CP949). The only bytes outside frames are a file's contents, right
// after its frame 2.
enum TTransferFrameCode : quint32
{
    tfFileRequest = 1, // fetching: send name TAB start [TAB -1 when resuming]; empty for a folder
    tfFileHead = 2,    // serving: size TAB start, then (size - start) raw bytes
    tfFailed = 18,     // ends the serving side as failed
    tfEndSuccess = 33, // fetching: every item is done
    tfAborted = 34,    // ends the serving side as failed
    tfListRequest = 35,
    tfListInfo = 36,    // serving: item count TAB total size
    tfItemRequest = 37, // fetching: the item index
    tfItemInfo = 38,    // serving: send*receive*size*type*tag
    tfItemSkip = 40,    // fetching: the item index; the item counts as done
    tfCancel = 41,      // fetching: the item index; the exchange ends as cancelled
};

inline constexpr qsizetype FrameHeaderSize = 8;
// No control payload comes near this; a longer one is no peer of ours.
inline constexpr quint32 MaxFramePayload = 64 * 1024;
// An offer never holds more items; a larger count is refused, not allocated.
inline constexpr qsizetype MaxListItems = 1000000;

struct TTransferFrame
{
    quint32 Code = 0;
    QByteArray Data;

    QString Text() const;
};

// Header and payload as one buffer.
QByteArray EncodeFrame(quint32 code, const QString& text);
// The code and payload length of the first FrameHeaderSize bytes.
void DecodeFrameHeader(const char* header, quint32& code, quint32& dataSize);

QString ListInfoText(qsizetype count, qint64 totalSize);
// Null unless two numbers, neither negative, the count at most MaxListItems.
std::optional<std::pair<qsizetype, qint64>> ParseListInfo(const QString& text);

QString ItemInfoText(const TFileListItem& item);
// Missing or wrong fields take the defaults: size 0, a file, tag -1.
TFileListItem ParseItemInfo(const QString& text);

struct TFileRequest
{
    QString Name; // empty (after trimming) for a folder item
    qint64 Start = 0;
    bool Resume = false;
};
QString FileRequestText(const TFileRequest& request);
TFileRequest ParseFileRequest(const QString& text);

QString FileHeadText(qint64 size, qint64 start);
// Null unless 0 <= start <= size.
std::optional<std::pair<qint64, qint64>> ParseFileHead(const QString& text);
