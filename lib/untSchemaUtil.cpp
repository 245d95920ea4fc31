#include "untSchemaUtil.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

struct TStatementDeleter
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

using TStatement = std::unique_ptr<sqlite3_stmt, TStatementDeleter>;

TStatement Prepare(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (db) {
        const QByteArray text = sql.toUtf8();
        sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &statement, nullptr);
    }
    return TStatement(statement);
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

void GetTableColumns(sqlite3* db, const QString& table, QStringList& columns)
{
    columns.clear();
    const std::optional<QString> quoted = QuoteIdentifier(table);
    // PRAGMA takes no bound parameters, hence the quoted identifier.
    const TStatement statement =
        quoted ? Prepare(db, QStringLiteral("PRAGMA table_info(%1)").arg(*quoted)) : nullptr;
    if (!statement)
        return;
    int nameColumn = -1;
    for (int i = 0; i < sqlite3_column_count(statement.get()); ++i) {
        if (qstrcmp(sqlite3_column_name(statement.get(), i), "name") == 0)
            nameColumn = i;
    }
    while (nameColumn >= 0 && sqlite3_step(statement.get()) == SQLITE_ROW) {
        const auto name = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), nameColumn));
        columns.append(QString::fromUtf8(name));
    }
}

bool TableExists(sqlite3* db, const QString& table)
{
    const TStatement statement =
        Prepare(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1"));
    if (!statement)
        return false;
    const QByteArray name = table.toUtf8();
    if (sqlite3_bind_text(statement.get(), 1, name.constData(), static_cast<int>(name.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        return false;
    return sqlite3_step(statement.get()) == SQLITE_ROW;
}

void CreateIndex(sqlite3* db, const QString& indexName, const QString& tableName, const QString& columnList)
{
    const std::optional<QString> index = QuoteIdentifier(indexName);
    const std::optional<QString> table = QuoteIdentifier(tableName);
    QStringList tableColumns;
    GetTableColumns(db, tableName, tableColumns);
    const std::optional<QString> columns = QuoteIndexColumns(columnList, tableColumns);
    if (!index || !table || !columns)
        return;
    const TStatement statement =
        Prepare(db, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(*index, *table, *columns));
    if (statement)
        sqlite3_step(statement.get());
}
