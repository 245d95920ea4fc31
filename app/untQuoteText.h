#pragma once

#include <QString>

// Quotes as the lists show them.

// Stocks: the integer value with thousands separators. Coins ("KRW-"): the same,
// with two decimals when the value has a fraction.
QString FormatQuoteValue(const QString& marketCode, const QString& numberText);
// Coins ("KRW-"): four decimals below 1, two below 100, none above. Stocks: the integer value.
QString FormatQuotePrice(const QString& marketCode, const QString& numberText);
