/*
 * Picks preview texts out of a fetched page by plain substring search, without an HTML parser, and
 * builds root addresses. DecodeSitePage turns the bytes into the text that the search functions
 * work on. GetMetaContent and GetHtmlTagText search a lower-cased copy but cut from the original
 * page, so both must keep the same indexes. What they cut goes through DecodeHtmlEntities. The
 * only lasting state is a constant entity table.
 */
#include "untChatSitePage.h"

#include "untAnsiText.h"

#include <QHash>
#include <QHostAddress>
#include <QUrl>

namespace {

// Lower case of ASCII letters only, so every index into the result is one into the page.
QString asciiLower(const QString& text)
{
    QString lower = text;
    for (QChar& c : lower) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return lower;
}

const QHash<QString, char16_t>& namedEntities()
{
    // Names are looked up with their letter case, so "amp" is found and "AMP" is not.
    static const QHash<QString, char16_t> names{
        {QStringLiteral("amp"), u'&'},      {QStringLiteral("lt"), u'<'},
        {QStringLiteral("gt"), u'>'},       {QStringLiteral("quot"), u'"'},
        {QStringLiteral("apos"), u'\''},    {QStringLiteral("nbsp"), 0x00A0},
        {QStringLiteral("middot"), 0x00B7}, {QStringLiteral("hellip"), 0x2026},
        {QStringLiteral("laquo"), 0x00AB},  {QStringLiteral("raquo"), 0x00BB},
        {QStringLiteral("copy"), 0x00A9},   {QStringLiteral("reg"), 0x00AE},
        {QStringLiteral("ndash"), 0x2013},  {QStringLiteral("mdash"), 0x2014},
        {QStringLiteral("lsquo"), 0x2018},  {QStringLiteral("rsquo"), 0x2019},
        {QStringLiteral("ldquo"), 0x201C},  {QStringLiteral("rdquo"), 0x201D},
    };
    return names;
}

// The text of one reference's name ("amp", "#39", "#x27"); empty when it does not decode.
QString decodeReference(const QString& name)
{
    if (!name.startsWith(u'#')) {
        const auto found = namedEntities().constFind(name);
        return found == namedEntities().cend() ? QString() : QString(QChar(found.value()));
    }
    const bool hex = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X');
    bool ok = false;
    // For "#x27" two characters are skipped and "27" is read in base 16, giving 39, the
    // apostrophe; "#39" skips one and gives the same in base 10.
    const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
    // Zero, surrogates and values beyond the last Unicode code point are refused; the empty result
    // makes DecodeHtmlEntities keep the reference as written.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    const char32_t point = code;
    return QString::fromUcs4(&point, 1);
}

} // namespace

QString DecodeHtmlEntities(const QString& text)
{
    // Longer than any name of the table or any valid numeric reference.
    constexpr qsizetype MaxReference = 10;
    QString decoded;
    decoded.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0)
            break;
        decoded += QStringView(text).mid(i, amp - i);
        const qsizetype semicolon = text.indexOf(u';', amp + 1);
        // The first test also covers a missing semicolon (-1) and "&;". The cap stops an ampersand
        // in running text from pairing with a semicolon far behind it.
        const QString value = semicolon > amp + 1 && semicolon - amp - 1 <= MaxReference
                                  ? decodeReference(text.mid(amp + 1, semicolon - amp - 1))
                                  : QString();
        if (value.isEmpty()) {
            // Only the ampersand is consumed, so a reference inside the failed stretch is still
            // found: "&x&lt;" becomes "&x<".
            decoded += u'&';
            i = amp + 1;
            continue;
        }
        decoded += value;
        // Decoded text is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
        i = semicolon + 1;
    }
    decoded += QStringView(text).mid(i);
    return decoded;
}

QString GetMetaContent(const QString& page, const QString& key)
{
    const QString lower = asciiLower(page);
    const qsizetype keyAt = lower.indexOf(asciiLower(key));
    if (keyAt < 0)
        return {};
    const qsizetype content = lower.indexOf(QLatin1String("content"), keyAt + key.size());
    if (content < 0)
        return {};
    const qsizetype open = page.indexOf(u'"', content);
    if (open < 0)
        return {};
    qsizetype end = open + 1;
    // A ">" also ends the value, so one without a closing quote does not swallow the rest of the
    // page.
    while (end < page.size() && page.at(end) != u'"' && page.at(end) != u'>')
        ++end;
    return DecodeHtmlEntities(page.mid(open + 1, end - open - 1));
}

QString GetHtmlTagText(const QString& page, const QString& tag)
{
    const QString lower = asciiLower(page);
    const QString name = asciiLower(tag);
    const QString open = u'<' + name + u'>';
    const qsizetype a = lower.indexOf(open);
    const qsizetype b = lower.indexOf(QStringLiteral("</") + name + u'>');
    // A missing end tag gives b = -1 and fails the same test as an end tag that stands before the
    // start tag; the length below is therefore never negative.
    if (a < 0 || b < a + open.size())
        return {};
    return DecodeHtmlEntities(page.mid(a + open.size(), b - a - open.size()));
}

QString DetectHtmlCharset(const QString& page)
{
    // With blanks and quotes gone one spelling is enough to search for: <meta charset="UTF-8" />
    // becomes <metacharset=utf-8/>, from which "utf-8" is cut between "=" and "/".
    QString t = page.toLower();
    // Single quotes go too: <meta charset='utf-8'> names the same charset.
    t.remove(u' ').remove(u'\t').remove(u'\r').remove(u'\n').remove(u'"').remove(u'\'');
    const qsizetype meta = t.indexOf(QLatin1String("<metacharset"));
    if (meta >= 0) {
        const qsizetype equals = t.indexOf(u'=', meta);
        if (equals < 0)
            return {};
        qsizetype end = equals + 1;
        while (end < t.size() && t.at(end) != u'>' && t.at(end) != u'/')
            ++end;
        return t.mid(equals + 1, end - equals - 1);
    }
    const qsizetype equiv = t.indexOf(QLatin1String("<metahttp-equiv=content-type"));
    if (equiv >= 0) {
        const qsizetype close = t.indexOf(u'>', equiv);
        // A length of -1 takes everything to the end when the tag is not closed.
        const QString element = t.mid(equiv, close < 0 ? -1 : close - equiv);
        const bool korean =
            element.contains(QLatin1String("euc-kr")) || element.contains(QLatin1String("ms949"));
        return korean ? QStringLiteral("euc-kr") : QStringLiteral("utf-8");
    }
    if (t.indexOf(QLatin1String("charset=utf-8")) > 0)
        return QStringLiteral("utf-8");
    return {};
}

QString BuildURIRoot(const QUrl& uri, bool withUserPart)
{
    const QString scheme = uri.scheme();
    QString root = scheme + QStringLiteral("://");
    if (withUserPart && !uri.userName().isEmpty()) {
        root += uri.userName(QUrl::FullyEncoded);
        if (!uri.password().isEmpty())
            root += u':' + uri.password(QUrl::FullyEncoded);
        root += u'@';
    }
    const QString host = uri.host();
    // QUrl::host() returns an IPv6 address without its brackets; they are put back so that its
    // colons cannot be confused with the one before the port.
    const bool ipv6 = QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol;
    root += ipv6 ? u'[' + host + u']' : host;
    // QUrl gives -1 when the address names no port.
    const int port = uri.port();
    const QString lower = scheme.toLower();
    const bool isDefault = (lower == u"http" && port == 80) || (lower == u"https" && port == 443) ||
                           (lower == u"ftp" && port == 21);
    if (port >= 0 && !isDefault)
        root += u':' + QString::number(port);
    return root;
}

QString SiteRootURL(const QString& address)
{
    const bool hasScheme = address.contains(QLatin1String("://"));
    // Without a scheme QUrl would read a bare host name as a relative path and the host would be
    // empty.
    return BuildURIRoot(QUrl(hasScheme ? address : QStringLiteral("http://") + address), true);
}

QString DecodeSitePage(const QByteArray& bytes, const QString& headerCharset)
{
    // The header outranks the page's own declaration, which is consulted only when the header
    // names none of the charsets below. Its value may come in double quotes.
    QString charset = headerCharset.trimmed().toLower();
    charset.remove(u'"');
    if (charset == u"euc-kr" || charset == u"ms949" || charset == u"cp949")
        return DecodeCp949(bytes);
    if (charset == u"utf-8")
        return QString::fromUtf8(bytes);
    // Markup is ASCII in every charset the detection tells apart, so Latin-1 reads it.
    return DetectHtmlCharset(QString::fromLatin1(bytes)) == u"utf-8" ? QString::fromUtf8(bytes)
                                                                     : DecodeCp949(bytes);
}
