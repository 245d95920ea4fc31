#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

// Schema checks for the stores when they open. Names are always quoted as
// identifiers or bound, never spliced into the SQL. Database errors stay
// inside: nothing is raised or logged.

// Empties columns, then adds the table's column names in order (none when the
// table does not exist).
void GetTableColumns(sqlite3* db, const QString& table, QStringList& columns);
// True only for a table, not for an index or a view of that name.
bool TableExists(sqlite3* db, const QString& table);
// columnList: comma-separated names of the table's columns, each optionally
// followed by ASC or DESC. Anything else is rejected without running SQL; an
// existing index of the name is left as it is.
void CreateIndex(sqlite3* db, const QString& indexName, const QString& tableName, const QString& columnList);
