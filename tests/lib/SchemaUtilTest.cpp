#include "untSchemaUtil.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>

namespace {

struct TDatabaseCloser
{
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

class SchemaUtil : public testing::Test
{
protected:
    void SetUp() override
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        Database.reset(db);
        Exec("CREATE TABLE chat (cId INTEGER, cText TEXT, \"we\"\"ird\" TEXT);"
             "CREATE TABLE victim (v INTEGER);"
             "CREATE INDEX chat_text ON chat (cText);"
             "CREATE VIEW chat_view AS SELECT cId FROM chat;");
    }

    void Exec(const char* sql)
    {
        ASSERT_EQ(sqlite3_exec(Db(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

    int IndexCount(const QString& tableName)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(Db(), "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1",
                           -1, &statement, nullptr);
        const QByteArray name = tableName.toUtf8();
        sqlite3_bind_text(statement, 1, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(statement);
        const int count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        return count;
    }

    QStringList Columns(const QString& table)
    {
        QStringList columns{"stale"};
        GetTableColumns(Db(), table, columns);
        return columns;
    }

    sqlite3* Db() const { return Database.get(); }

    std::unique_ptr<sqlite3, TDatabaseCloser> Database;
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
    EXPECT_TRUE(TableExists(Db(), "chat"));
    EXPECT_FALSE(TableExists(Db(), "chat_text"));
    EXPECT_FALSE(TableExists(Db(), "chat_view"));
    EXPECT_FALSE(TableExists(Db(), "missing"));
}

TEST_F(SchemaUtil, CreateIndexTwiceLeavesOneIndex)
{
    CreateIndex(Db(), "chat_id", "chat", "cId");
    CreateIndex(Db(), "chat_id", "chat", "cId");
    EXPECT_EQ(IndexCount("chat"), 2);

    CreateIndex(Db(), "chat_order", "chat", " CTEXT desc , cId ASC");
    EXPECT_EQ(IndexCount("chat"), 3);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(Db(), "PRAGMA index_xinfo(chat_order)", -1, &statement, nullptr), SQLITE_OK);
    QStringList keys;
    while (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 5) == 1) {
        const auto name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
        keys.append(QString::fromUtf8(name) + (sqlite3_column_int(statement, 3) ? " desc" : " asc"));
    }
    sqlite3_finalize(statement);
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
    for (const QString& list : lists)
        CreateIndex(Db(), "bad", "chat", list);
    CreateIndex(Db(), "bad", "missing_table", "cId");
    CreateIndex(Db(), "", "chat", "cId");
    EXPECT_EQ(IndexCount("chat"), 1);
    EXPECT_TRUE(TableExists(Db(), "victim"));
}

TEST_F(SchemaUtil, HostileNamesStayNames)
{
    Exec("CREATE TABLE \"x\"\"; DROP TABLE victim; --\" (a INTEGER);"
         "CREATE TABLE \"'; DROP TABLE victim; --\" (b INTEGER);");
    const QString quoteName = "x\"; DROP TABLE victim; --";
    const QString apostropheName = "'; DROP TABLE victim; --";

    EXPECT_TRUE(TableExists(Db(), quoteName));
    EXPECT_TRUE(TableExists(Db(), apostropheName));
    EXPECT_FALSE(TableExists(Db(), "victim' OR '1'='1"));
    EXPECT_EQ(Columns(quoteName), QStringList{"a"});
    EXPECT_EQ(Columns(apostropheName), QStringList{"b"});
    EXPECT_TRUE(Columns("victim\"); DROP TABLE victim; --").isEmpty());

    CreateIndex(Db(), "i\"; DROP TABLE victim; --", quoteName, "a");
    CreateIndex(Db(), "j", apostropheName, "b DESC");
    EXPECT_EQ(IndexCount(quoteName), 1);
    EXPECT_EQ(IndexCount(apostropheName), 1);
    EXPECT_TRUE(TableExists(Db(), "victim"));
}

TEST(SchemaUtilNoDatabase, NullHandleIsHarmless)
{
    QStringList columns{"stale"};
    GetTableColumns(nullptr, "chat", columns);
    EXPECT_TRUE(columns.isEmpty());
    EXPECT_FALSE(TableExists(nullptr, "chat"));
    CreateIndex(nullptr, "i", "chat", "cId");
}
