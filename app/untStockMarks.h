#pragma once

#include <QString>

class TStockMasterManager;

// Message texts with their stock names and codes as stock links.

// A message text for the channel web views as one "<div>": the text escaped,
// http, https and "www." addresses as links, stock names and codes as stock
// links, line breaks as "<br>".
QString MarkLinksAndStocks(const QString& text);
QString MarkLinksAndStocks(const QString& text, const TStockMasterManager& master);
// HTML with the stock names and codes outside web addresses turned into stock
// links. Plain text must be escaped first.
QString MarkStockNames(const QString& html);
QString MarkStockNames(const QString& html, const TStockMasterManager& master);
