#pragma once

#include "HtmlCheck.h"
#include "untJJogJIClass.h"
#include "untSharedRoutines.h"

namespace fuzz {

// A message through the text marker: its HTML, bare and as the channel view's
// "<div>", must be our markup and show the text as written (line breaks there
// as line feeds).
inline void CheckMarker(const QString& text, const TStockMasterManager& master)
{
    TMatchList marker(master);
    if (CheckedHtmlText(marker.MarkPlainText(text)) != text)
        __builtin_trap();
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (CheckedHtmlText(MarkLinksAndStocks(text, master)) != lines)
        __builtin_trap();
}

} // namespace fuzz
