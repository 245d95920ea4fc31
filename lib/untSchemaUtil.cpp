#include "untSchemaUtil.h"

#include "untSqlStore.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

// Runs `use` on a statement of its own rather than one of the store's, so a
// failure here never marks the caller's transaction as failed. False when the
// store is closed or the database failed, else what `use` answers.
template <typename TUse> bool Quietly(TSqlStore& store, const QString& sql, TUse use)
{
    if (!store.IsOpen())
        return false;
    try {
        TSqlStatement statement(store.Handle(), sql.toUtf8());
        return use(statement);
    } catch (const ESqlStoreError&) {
        return false;
    }
}

// A NUL would end the SQL text inside the quotes, so such names are refused.
std::optional<QString> QuoteIdentifier(const QString& name)
{
    if (name.isEmpty() || name.contains(QChar(0)))
        return std::nullopt;
    QString inner = name;
    return u'"' + inner.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

bool SameIdentifier(const QString& a, const QString& b)
{
    // SQLite folds only ASCII letters when it matches names.
    const auto fold = [](QChar c) { return c.unicode() < 0x80 ? c.toLower() : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&fold](QChar x, QChar y) { return fold(x) == fold(y); });
}

// "name", "name ASC" or "name DESC" for a column of the table, name quoted;
// nullopt for anything else.
std::optional<QString> QuoteIndexColumn(const QString& piece, const QStringList& tableColumns)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(.*?)(?:\\s+(ASC|DESC))?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(piece);
    const QString name = match.captured(1);
    // An unknown name in double quotes would be taken as a text constant and
    // index nothing useful, so only existing columns pass.
    const bool known = std::any_of(tableColumns.begin(), tableColumns.end(),
                                   [&name](const QString& column) { return SameIdentifier(column, name); });
    const std::optional<QString> quoted = known ? QuoteIdentifier(name) : std::nullopt;
    if (!quoted)
        return std::nullopt;
    const QString order = match.captured(2).toUpper();
    return order.isEmpty() ? *quoted : *quoted + u' ' + order;
}

std::optional<QString> QuoteIndexColumns(const QString& columnList, const QStringList& tableColumns)
{
    QStringList quoted;
    const QStringList pieces = columnList.split(u',');
    for (const QString& piece : pieces) {
        const std::optional<QString> column = QuoteIndexColumn(piece, tableColumns);
        if (!column)
            return std::nullopt;
        quoted.append(*column);
    }
    return quoted.join(QStringLiteral(", "));
}

} // namespace

void GetTableColumns(TSqlStore& store, const QString& table, QStringList& columns)
{
    columns.clear();
    const std::optional<QString> quoted = QuoteIdentifier(table);
    if (!quoted)
        return;
    // PRAGMA takes no bound parameters, hence the quoted identifier.
    Quietly(store, QStringLiteral("PRAGMA table_info(%1)").arg(*quoted), [&columns](TSqlStatement& rows) {
        const int name = rows.ColumnIndex(u"name");
        while (name >= 0 && rows.Step())
            columns.append(rows.Text(name));
        return name >= 0;
    });
}

bool TableExists(TSqlStore& store, const QString& table)
{
    return Quietly(store, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1"),
                   [&table](TSqlStatement& found) { return found.Bind(1, table).Step(); });
}

void CreateIndex(TSqlStore& store, const QString& indexName, const QString& tableName,
                 const QString& columnList)
{
    const std::optional<QString> index = QuoteIdentifier(indexName);
    const std::optional<QString> table = QuoteIdentifier(tableName);
    QStringList tableColumns;
    GetTableColumns(store, tableName, tableColumns);
    const std::optional<QString> columns = QuoteIndexColumns(columnList, tableColumns);
    if (!index || !table || !columns)
        return;
    Quietly(store, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(*index, *table, *columns),
            [](TSqlStatement& create) {
                create.Run();
                return true;
            });
}
