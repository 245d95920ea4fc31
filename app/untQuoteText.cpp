/*
 * Formats quote numbers for display: a market code starting with "KRW-" selects the coin rules,
 * while other codes and coin text that is no finite number take the whole-number path.
 */
#include "untQuoteText.h"

#include "VqUtils.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace {

const QLocale& numberLocale()
{
    // A fixed locale keeps the comma and the point the same whatever the system language is.
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString grouped(qint64 value)
{
    return numberLocale().toString(value);
}

QString grouped(double value, int decimals)
{
    return numberLocale().toString(value, 'f', decimals);
}

std::optional<double> readNumber(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isCoinMarket(const QString& marketCode)
{
    return marketCode.startsWith(u"KRW-");
}

QString integerQuote(const QString& numberText)
{
    return grouped(TryStrToInt64(numberText).value_or(0));
}

} // namespace

QString FormatQuoteValue(const QString& marketCode, const QString& numberText)
{
    if (!isCoinMarket(marketCode) || TryStrToInt64(numberText))
        return integerQuote(numberText);
    const std::optional<double> value = readNumber(numberText);
    if (!value)
        return integerQuote(numberText);
    return grouped(*value, *value != std::trunc(*value) ? 2 : 0);
}

QString FormatQuotePrice(const QString& marketCode, const QString& numberText)
{
    const std::optional<double> value = isCoinMarket(marketCode) ? readNumber(numberText) : std::nullopt;
    if (!value)
        return integerQuote(numberText);
    const double size = std::abs(*value);
    // The unrounded size picks the decimals: "0.5" gives "0.5000", "99.996" gives "100.00" and
    // "1234.5" is shown without decimals.
    return grouped(*value, size < 1 ? 4 : size < 100 ? 2 : 0);
}
