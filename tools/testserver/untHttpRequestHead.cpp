/*
 * Cuts an HTTP request out of the bytes a connection has received so far. HttpRequestAtFront()
 * looks for the blank line, parses the head before it and then waits for as many body bytes as the
 * head announces. It keeps no state, so a caller repeats the call with the grown buffer until a
 * request comes back, then drops Size bytes from the front.
 */
#include "untHttpRequestHead.h"

#include <QString>

namespace {

constexpr QByteArrayView HeadEnd("\r\n\r\n");
static_assert(HeadEnd.size() == HttpHeadEndSize);

} // namespace

std::optional<QByteArray> FindHttpField(const THttpFields& fields, const QByteArray& name)
{
    for (const auto& [fieldName, value] : fields) {
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

bool THttpRequestHead::WellFormed() const
{
    // Two spaces in a row give an empty fourth part, so such a line is not well formed either.
    return RequestLine.split(' ').size() == 3;
}

QHash<QByteArray, QByteArray> THttpRequestHead::FieldsByLowerName() const
{
    QHash<QByteArray, QByteArray> fields;
    for (const auto& [name, value] : Fields)
        fields.insert(name.toLower(), value);
    return fields;
}

std::optional<qsizetype> THttpRequestHead::ContentLength() const
{
    const std::optional<QByteArray> text = FindHttpField(Fields, "Content-Length");
    if (!text)
        return 0;
    bool ok = true;
    // An empty value or text such as "abc" fails the conversion, and "-1" is caught by the sign
    // test.
    const qsizetype length = text->toLongLong(&ok);
    if (!ok || length < 0)
        return std::nullopt;
    return length;
}

QUrl THttpRequestHead::Url() const
{
    return QUrl(QString::fromUtf8(Target));
}

qsizetype HttpHeadEnd(const QByteArray& bytes, qsizetype from)
{
    return bytes.indexOf(HeadEnd, from);
}

THttpRequestHead ParseHttpRequestHead(const QByteArray& head)
{
    THttpRequestHead parsed;
    const QList<QByteArray> lines = head.split('\n');
    parsed.RequestLine = lines.first().trimmed();
    const QList<QByteArray> words = parsed.RequestLine.split(' ');
    parsed.Method = words.value(0);
    parsed.Target = words.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            parsed.Fields.append({lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
    }
    return parsed;
}

std::optional<THttpRequestBytes> HttpRequestAtFront(const QByteArray& bytes)
{
    const qsizetype end = HttpHeadEnd(bytes);
    if (end < 0)
        return std::nullopt;
    THttpRequestBytes request;
    request.Head = ParseHttpRequestHead(bytes.left(end));
    const qsizetype bodyStart = end + HttpHeadEndSize;
    const qsizetype length = request.Head.ContentLength().value_or(0);
    // Compared by subtraction, because bodyStart + length could overflow for a huge announced
    // length.
    if (bytes.size() - bodyStart < length)
        return std::nullopt;
    request.Body = bytes.mid(bodyStart, length);
    // For "POST /a HTTP/1.1", "Content-Length: 3" and body "abc" the blank line starts at 35, the
    // body at 39, and Size is 42. Bytes after that belong to the next request.
    request.Size = bodyStart + length;
    return request;
}
