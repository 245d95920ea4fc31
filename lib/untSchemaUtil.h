#pragma once

#include <QString>
#include <QStringList>

class TSqlStore;

// Schema checks for the stores when they open. Names are always quoted as
// identifiers or bound, never spliced into the SQL. Database errors stay
// inside: nothing is raised or logged, and they do not count against the
// store's open transaction. A closed store has no tables.

// Empties columns, then adds the table's column names in order (none when the
// table does not exist).
void GetTableColumns(TSqlStore& store, const QString& table, QStringList& columns);
// True only for a table, not for an index or a view of that name.
bool TableExists(TSqlStore& store, const QString& table);
// columnList: comma-separated names of the table's columns, each optionally
// followed by ASC or DESC. Anything else is rejected without running SQL; an
// existing index of the name is left as it is.
void CreateIndex(TSqlStore& store, const QString& indexName, const QString& tableName,
                 const QString& columnList);
