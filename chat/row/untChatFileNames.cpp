/*
 * Checks and cleans names chosen by a sender, with one shared character test: IsPlainFileName
 * refuses a name that fails it, DisplayFileName drops the failing characters.
 */
#include "untChatFileNames.h"

#include <algorithm>

namespace {

bool isHiddenFormatting(QChar c)
{
    const char16_t u = c.unicode();
    // Covers U+0000 to U+001F and U+007F to U+009F.
    const bool control = u < 0x20 || (u >= 0x7F && u < 0xA0);
    const bool bidi = u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
                      (u >= 0x2066 && u <= 0x2069);
    return control || bidi;
}

} // namespace

bool IsPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](QChar c) { return c == u'/' || c == u'\\' || isHiddenFormatting(c); });
}

QString DisplayFileName(const QString& name)
{
    QString shown = name;
    shown.removeIf(isHiddenFormatting);
    return shown;
}
