/*
 * Turns the messages of a file transfer into frame bytes and payload texts, and back. Outgoing
 * values are joined into text and then wrapped by EncodeFrame; incoming bytes go through
 * DecodeFrameHeader, Text and the parser that fits the code. The functions share no state. List
 * and file heads are refused when malformed, since sizes and positions depend on them, while item
 * infos and file requests fall back to defaults.
 */
#include "untTransferFrame.h"

#include "VqUtils.h"
#include "untAnsiText.h"

#include <QtEndian>

namespace {

// Boolean true as the peers write it.
const QString TrueText = QStringLiteral("-1");

} // namespace

QString TTransferFrame::Text() const
{
    return DecodeCp949(Data);
}

QByteArray EncodeFrame(quint32 code, const QString& text)
{
    // Encoded first because the header counts bytes, not characters: one Hangul syllable is two
    // bytes in CP949. An empty text gives a frame of just the 8 header bytes.
    const QByteArray payload = EncodeCp949(text);
    QByteArray frame(FrameHeaderSize, Qt::Uninitialized);
    qToLittleEndian<quint32>(code, frame.data());
    qToLittleEndian<quint32>(quint32(payload.size()), frame.data() + 4);
    return frame + payload;
}

void DecodeFrameHeader(const char* header, quint32& code, quint32& dataSize)
{
    code = qFromLittleEndian<quint32>(header);
    dataSize = qFromLittleEndian<quint32>(header + 4);
}

QString ListInfoText(qsizetype count, qint64 totalSize)
{
    return QString::number(count) + u'\t' + QString::number(totalSize);
}

std::optional<std::pair<qsizetype, qint64>> ParseListInfo(const QString& text)
{
    const QStringList fields = text.split(u'\t');
    if (fields.size() < 2)
        return std::nullopt;
    const std::optional<qint64> count = TryStrToInt64(fields.at(0));
    const std::optional<qint64> total = TryStrToInt64(fields.at(1));
    // "3", TAB, "1500" gives 3 items and 1500 bytes. Further fields are ignored.
    if (!count || !total || *count < 0 || *count > MaxListItems || *total < 0)
        return std::nullopt;
    return std::pair{qsizetype(*count), *total};
}

QString ItemInfoText(const TFileListItem& item)
{
    return QStringList{item.SendFileName, item.RecvFileName, QString::number(item.Size),
                       QString::number(item.FileType == ftDir ? 0 : 1), QString::number(item.Tag)}
        .join(u'*');
}

TFileListItem ParseItemInfo(const QString& text)
{
    const QStringList fields = text.split(u'*');
    // Lets a short text be read like a full one, a missing field being empty.
    const auto field = [&fields](qsizetype index) {
        return index < fields.size() ? fields.at(index) : QString();
    };
    TFileListItem item;
    item.SendFileName = field(0);
    item.RecvFileName = field(1);
    // For "a*b*-5" the size becomes 0, the type a file and the tag -1.
    item.Size = std::max<qint64>(0, StrToInt64Def(field(2), 0));
    item.FileType = StrToIntDef(field(3), 1) == 0 ? ftDir : ftFile;
    item.Tag = StrToIntDef(field(4), -1);
    return item;
}

QString FileRequestText(const TFileRequest& request)
{
    QString text = request.Name + u'\t' + QString::number(request.Start);
    if (request.Resume)
        text += u'\t' + TrueText;
    return text;
}

TFileRequest ParseFileRequest(const QString& text)
{
    const QStringList fields = text.split(u'\t');
    TFileRequest request;
    // split returns at least one field even for an empty text, so a folder's empty request gives
    // an empty name and start 0.
    request.Name = fields.at(0);
    request.Start = fields.size() > 1 ? StrToInt64Def(fields.at(1), 0) : 0;
    request.Resume =
        fields.size() > 2 && (fields.at(2).trimmed() == TrueText || fields.at(2).trimmed() == u"1");
    return request;
}

QString FileHeadText(qint64 size, qint64 start)
{
    return QString::number(size) + u'\t' + QString::number(start);
}

std::optional<std::pair<qint64, qint64>> ParseFileHead(const QString& text)
{
    const QStringList fields = text.split(u'\t');
    const std::optional<qint64> size = TryStrToInt64(fields.at(0));
    // A missing start means the whole file; one that is present but no number refuses the head.
    const std::optional<qint64> start =
        fields.size() > 1 ? TryStrToInt64(fields.at(1)) : std::optional<qint64>(0);
    // Size 1000 with start 400 passes and leaves 600 bytes to come. A negative size fails too, as
    // no start of 0 or more fits under it.
    if (!size || !start || *start < 0 || *start > *size)
        return std::nullopt;
    return std::pair{*size, *start};
}
