#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QUrl>

#include <optional>

// Header fields in their order, names as sent.
using THttpFields = QList<QPair<QByteArray, QByteArray>>;

// The first value of the field, its name compared case-insensitively.
std::optional<QByteArray> FindHttpField(const THttpFields& fields, const QByteArray& name);

// The head of an HTTP/1.1 request, up to the blank line before its body, as the
// test server and the tests' loopback servers read it.
struct THttpRequestHead
{
    QByteArray RequestLine; // "GET /path?query HTTP/1.1"
    QByteArray Method;
    QByteArray Target; // path and query as sent
    THttpFields Fields;

    // The request line is "method target version" and nothing else.
    bool WellFormed() const;
    // Every field under its lower-cased name; of a repeated name the last value.
    QHash<QByteArray, QByteArray> FieldsByLowerName() const;
    // Content-Length: 0 when absent, none when it is not a length.
    std::optional<qsizetype> ContentLength() const;
    // The target as a URL (its path() is decoded).
    QUrl Url() const;
};

// One whole request at the front of a connection's bytes.
struct THttpRequestBytes
{
    THttpRequestHead Head;
    QByteArray Body;
    qsizetype Size = 0; // head, blank line and body
};

// Where the blank line that ends the head starts, searched from `from`; -1 while it has not come.
qsizetype HttpHeadEnd(const QByteArray& bytes, qsizetype from = 0);
// The length of the blank line that ends the head, "\r\n\r\n".
constexpr qsizetype HttpHeadEndSize = 4;
// The head without its blank line.
THttpRequestHead ParseHttpRequestHead(const QByteArray& head);
// The request with its Content-Length body, or none while bytes are missing. A
// Content-Length that is not a length counts as none.
std::optional<THttpRequestBytes> HttpRequestAtFront(const QByteArray& bytes);
