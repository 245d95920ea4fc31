#pragma once

// The HTML our converters and the text marker write, checked strictly: only
// their elements and attributes, every tag closed in order, attribute values in
// double quotes, no raw "<" or ">" in text or values, and nothing that runs:
// no script element, no "on…" attribute, links only to http and https, style
// rules of plain words. Whatever breaks a rule aborts.
#include <QString>
#include <QStringList>

#include <cstdlib>

namespace fuzz {

namespace html {

inline bool IsNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

inline QString ReadName(const QString& html, qsizetype& i)
{
    const qsizetype from = i;
    while (i < html.size() && IsNameChar(html.at(i)))
        ++i;
    if (i == from)
        std::abort();
    return html.sliced(from, i - from).toLower();
}

// "&name;" at i: appends the character of the four escapes QString::toHtmlEscaped
// writes, U+FFFD for any other name.
inline void ReadReference(const QString& html, qsizetype& i, QString& text)
{
    ++i;
    const QString name = ReadName(html, i);
    if (i >= html.size() || html.at(i) != u';')
        std::abort();
    ++i;
    if (name == u"lt")
        text += u'<';
    else if (name == u"gt")
        text += u'>';
    else if (name == u"amp")
        text += u'&';
    else if (name == u"quot")
        text += u'"';
    else
        text += QChar::ReplacementCharacter;
}

inline void CheckAttribute(const QString& name, const QString& value)
{
    if (name == u"href" && !value.startsWith(u"http://", Qt::CaseInsensitive) &&
        !value.startsWith(u"https://", Qt::CaseInsensitive))
        std::abort();
    if (name != u"style")
        return;
    for (const QChar c : value) {
        if (!c.isLetterOrNumber() && !QStringView(u" #:;-_").contains(c))
            std::abort();
    }
}

// Reads the tag at i ("<" there); an opening tag other than BR goes onto open.
inline void ReadTag(const QString& html, qsizetype& i, QStringList& open, QString& text)
{
    static const QStringList elements =
        QStringLiteral("html head title body div p li span b i u strike a br").split(u' ');
    static const QStringList attributes = QStringLiteral("href class target style").split(u' ');
    ++i;
    const bool closing = i < html.size() && html.at(i) == u'/';
    if (closing)
        ++i;
    const QString name = ReadName(html, i);
    if (!elements.contains(name))
        std::abort();
    if (closing) {
        if (i >= html.size() || html.at(i) != u'>' || open.isEmpty() || open.takeLast() != name)
            std::abort();
        ++i;
        return;
    }
    QStringList seen;
    for (;;) {
        while (i < html.size() && html.at(i) == u' ')
            ++i;
        if (i >= html.size())
            std::abort();
        if (html.at(i) == u'>')
            break;
        const QString attribute = ReadName(html, i);
        if (!attributes.contains(attribute) || seen.contains(attribute) || html.mid(i, 2) != u"=\"")
            std::abort();
        seen.append(attribute);
        i += 2;
        QString value;
        while (i < html.size() && html.at(i) != u'"') {
            if (html.at(i) == u'<' || html.at(i) == u'>')
                std::abort();
            if (html.at(i) == u'&')
                ReadReference(html, i, value);
            else
                value += html.at(i++);
        }
        if (i >= html.size())
            std::abort();
        ++i;
        CheckAttribute(attribute, value);
    }
    ++i;
    if (name == u"br") {
        text += u'\n';
        return;
    }
    // A link inside a link is no markup of ours: the marker must not mark inside its own links.
    if (name == u"a" && open.contains(u"a"))
        std::abort();
    open.append(name);
}

} // namespace html

// Checks html as above and returns the text a reader sees: tags dropped, BR as
// a line feed, escapes decoded.
inline QString CheckedHtmlText(const QString& html)
{
    QStringList open;
    QString text;
    qsizetype i = 0;
    while (i < html.size()) {
        const QChar c = html.at(i);
        if (c == u'<')
            html::ReadTag(html, i, open, text);
        else if (c == u'&')
            html::ReadReference(html, i, text);
        else if (c == u'>')
            std::abort();
        else
            text += html.at(i++);
    }
    if (!open.isEmpty())
        std::abort();
    return text;
}

} // namespace fuzz
