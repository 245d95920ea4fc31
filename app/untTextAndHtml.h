#pragma once

#include <QString>
#include <QStringList>

#include <utility>

// Small text rules, and text to and from HTML.

// The URL-decoded value of a query field; empty when absent or unreadable.
QString GetUrlQueryValue(const QString& url, const QString& name);
// The trimmed "trace_no" of the JSON text; the default when it has none.
QString GetTraceNo(const QString& defaultValue, const QString& jsonText);
// Only digits and lower-case Latin letters; true for the empty text.
bool IsLowerAlnum(const QString& text);
// 1 picture, 2 video, 0 other: the lower-cased extension, dot included, is
// looked for as a substring of the known extension lists.
int GetMediaFileKind(const QString& fileName);
// The alert keywords (the user's are DispatchData().KeywordList) as one regular
// expression: each one literal, double quotes dropped, joined with "|"; empty
// without keywords.
QString GetKeywordPattern(const QStringList& keywords);
// Any alert keyword occurs in the text, case ignored.
bool TextHasKeyword(const QString& text, const QStringList& keywords);
// The parts before and after the first ")"; without one, the second part is
// the whole text and the first is empty.
std::pair<QString, QString> SplitAtCloseParen(const QString& text);
// The text of every text run in document order, CR LF pairs dropped, trimmed.
QString HtmlToPlainText(const QString& html);
// The same with CR LF before every "p" element that follows text.
QString HtmlToPlainTextLines(const QString& html);
// CR LF, then CR, then LF become "<br>".
QString LineBreaksToBr(const QString& text);
// "#RRGGBB" or "RRGGBB" as 0x00BBGGRR; 0 for anything else.
quint32 HtmlColorToColor(const QString& text);
