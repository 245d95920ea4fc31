#include "untStockMarks.h"

#include "untJJogJIClass.h"
#include "untMasterManager.h"
#include "untTextAndHtml.h"

QString MarkLinksAndStocks(const QString& text)
{
    return MarkLinksAndStocks(text, TStockMasterManager::GetInstance());
}

// The text marker escapes the text and links only web addresses, so neither the
// message nor an address in it can leave its element or attribute.
QString MarkLinksAndStocks(const QString& text, const TStockMasterManager& master)
{
    TMatchList marker(master);
    return QStringLiteral("<div>") + LineBreaksToBr(marker.MarkPlainText(text)) + QStringLiteral("</div>");
}

QString MarkStockNames(const QString& html)
{
    return MarkStockNames(html, TStockMasterManager::GetInstance());
}

QString MarkStockNames(const QString& html, const TStockMasterManager& master)
{
    TMatchList marker(master);
    return marker.Replace(html);
}
