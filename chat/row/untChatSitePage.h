#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

// Reading a linked page for its preview card. Pages are outside input: any text
// gives a result, an empty one when the page lacks what is asked for.

// The value of the first "content" attribute after the key (a property name in
// double quotes, found without regard to case), entity-decoded.
QString GetMetaContent(const QString& page, const QString& key);
// The text between the first "<tag>" and the first "</tag>", entity-decoded;
// empty unless both are there.
QString GetHtmlTagText(const QString& page, const QString& tag);
// The charset a page declares in its markup, in lower case: the meta charset's
// value, "euc-kr" or "utf-8" for an http-equiv Content-Type, else "utf-8" when
// "charset=utf-8" appears anywhere; empty when the page names none.
QString DetectHtmlCharset(const QString& page);
// Named and numeric character references; a reference that does not decode
// stays as it is.
QString DecodeHtmlEntities(const QString& text);

// Scheme, optional user part, host ([...] for IPv6) and a port other than the
// scheme's default.
QString BuildURIRoot(const QUrl& uri, bool withUserPart);
// The root of an address; one without a scheme is read as http.
QString SiteRootURL(const QString& address);

// A page's text from its bytes and the charset of its Content-Type: EUC-KR and
// CP949 pages in CP949, UTF-8 pages as UTF-8, and any other by DetectHtmlCharset
// (UTF-8 when it says so, else CP949, the code page of the program's users).
QString DecodeSitePage(const QByteArray& bytes, const QString& headerCharset);
