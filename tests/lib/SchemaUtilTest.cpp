/*
 * Runs the schema helpers against an in-memory SQLite database and judges them by what the schema
 * holds afterwards. The fixture gives each of its tests a fresh store with two tables, one index
 * and one view, so index counts on chat start from 1. CreateIndex's effect is read back from
 * sqlite_master. The last test passes a store that was never opened.
 */
#include "untSchemaUtil.h"

#include "untSqlStore.h"

#include <gtest/gtest.h>

namespace {

class SchemaUtil : public testing::Test
{
protected:
    void SetUp() override
    {
        Store.Open(QStringLiteral(":memory:"), QByteArray());
        Store.Exec("CREATE TABLE chat (cId INTEGER, cText TEXT, \"we\"\"ird\" TEXT);"
                   "CREATE TABLE victim (v INTEGER);"
                   "CREATE INDEX chat_text ON chat (cText);"
                   "CREATE VIEW chat_view AS SELECT cId FROM chat;");
    }

    qint64 IndexCount(const QString& tableName)
    {
        // An aggregate without GROUP BY gives exactly one row, so Step needs no check before
        // Int64; a table without indexes counts 0.
        TSqlStatement& count =
            Store.Statement("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1");
        count.Bind(1, tableName).Step();
        return count.Int64(0);
    }

    QStringList Columns(const QString& table)
    {
        // The entry put in beforehand must be gone afterwards: GetTableColumns replaces the list,
        // even when the table is unknown.
        QStringList columns{"stale"};
        GetTableColumns(Store, table, columns);
        return columns;
    }

    TSqlStore Store;
};

} // namespace

TEST_F(SchemaUtil, GetTableColumnsListsColumnsInOrder)
{
    EXPECT_EQ(Columns("chat"), QStringList({"cId", "cText", "we\"ird"}));
    EXPECT_TRUE(Columns("missing").isEmpty());
    EXPECT_TRUE(Columns("").isEmpty());
}

TEST_F(SchemaUtil, TableExistsOnlyForTables)
{
    EXPECT_TRUE(TableExists(Store, "chat"));
    EXPECT_FALSE(TableExists(Store, "chat_text"));
    EXPECT_FALSE(TableExists(Store, "chat_view"));
    EXPECT_FALSE(TableExists(Store, "missing"));
}

TEST_F(SchemaUtil, CreateIndexTwiceLeavesOneIndex)
{
    CreateIndex(Store, "chat_id", "chat", "cId");
    CreateIndex(Store, "chat_id", "chat", "cId");
    // Two is chat_text from the fixture plus one chat_id; the repeated call adds nothing and does
    // not throw.
    EXPECT_EQ(IndexCount("chat"), 2);

    CreateIndex(Store, "chat_order", "chat", " CTEXT desc , cId ASC");
    EXPECT_EQ(IndexCount("chat"), 3);
    TSqlStatement& key = Store.Statement("PRAGMA index_xinfo(chat_order)");
    QStringList keys;
    // Column 5 of index_xinfo is 1 for key columns and 0 for the rowid entry SQLite appends, so
    // the loop ends there. Column 2 gives the name as the table declares it, cText for CTEXT, and
    // column 3 is 1 for descending.
    while (key.Step() && key.Int64(5) == 1)
        keys.append(key.Text(2) + (key.Int64(3) ? " desc" : " asc"));
    EXPECT_EQ(keys, QStringList({"cText desc", "cId asc"}));
}

TEST_F(SchemaUtil, BadColumnListsRunNoSql)
{
    // "nope" would otherwise become an index on a text constant.
    const QString lists[] = {"",
                             "cId,,cText",
                             " , cId",
                             "cId); DROP TABLE victim; --",
                             QString("cI") + QChar(0) + "d",
                             "nope",
                             "cId DESC ASC",
                             "cId desc, nope"};
    // One bad entry rejects the whole list, as in the last one, where cId alone would be valid.
    // Only chat_text may remain, hence the count of 1.
    for (const QString& list : lists)
        CreateIndex(Store, "bad", "chat", list);
    CreateIndex(Store, "bad", "missing_table", "cId");
    CreateIndex(Store, "", "chat", "cId");
    EXPECT_EQ(IndexCount("chat"), 1);
    EXPECT_TRUE(TableExists(Store, "victim"));
}

TEST_F(SchemaUtil, FailuresLeaveTheStoresTransactionAlone)
{
    Store.Begin();
    Store.Exec("INSERT INTO victim (v) VALUES (1)");
    // A view has columns but cannot be indexed: the database refuses.
    CreateIndex(Store, "view_id", "chat_view", "cId");
    // The refused index must not count as a failure of the caller's batch, or the insert would be
    // lost with it.
    EXPECT_TRUE(Store.EndTransaction());
    EXPECT_EQ(IndexCount("chat_view"), 0);
}

TEST_F(SchemaUtil, HostileNamesStayNames)
{
    Store.Exec("CREATE TABLE \"x\"\"; DROP TABLE victim; --\" (a INTEGER);"
               "CREATE TABLE \"'; DROP TABLE victim; --\" (b INTEGER);");
    const QString quoteName = "x\"; DROP TABLE victim; --";
    const QString apostropheName = "'; DROP TABLE victim; --";

    EXPECT_TRUE(TableExists(Store, quoteName));
    EXPECT_TRUE(TableExists(Store, apostropheName));
    // Pasted between apostrophes, this name would make the lookup's condition true for any row.
    EXPECT_FALSE(TableExists(Store, "victim' OR '1'='1"));
    EXPECT_EQ(Columns(quoteName), QStringList{"a"});
    EXPECT_EQ(Columns(apostropheName), QStringList{"b"});
    EXPECT_TRUE(Columns("victim\"); DROP TABLE victim; --").isEmpty());

    CreateIndex(Store, "i\"; DROP TABLE victim; --", quoteName, "a");
    CreateIndex(Store, "j", apostropheName, "b DESC");
    EXPECT_EQ(IndexCount(quoteName), 1);
    EXPECT_EQ(IndexCount(apostropheName), 1);
    EXPECT_TRUE(TableExists(Store, "victim"));
}

TEST(SchemaUtilNoDatabase, ClosedStoreIsHarmless)
{
    TSqlStore closed;
    QStringList columns{"stale"};
    GetTableColumns(closed, "chat", columns);
    EXPECT_TRUE(columns.isEmpty());
    EXPECT_FALSE(TableExists(closed, "chat"));
    CreateIndex(closed, "i", "chat", "cId");
}
