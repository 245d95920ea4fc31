#include "untSqlStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

const QByteArray Key(32, 'k');

qint64 RowCount(TSqlStore& store)
{
    TSqlStatement& count = store.Statement("SELECT count(*) FROM t");
    return count.Step() ? count.Int64(0) : -1;
}

// The writer thread ends a transaction while its caller goes on: the caller's
// next call waits for it, another connection sees the rows once it has, the
// result is given once, a batch with a failed statement is rolled back there
// too, and closing waits for a commit still being written.
TEST(SqlStoreWriter, EndsTransactionsWhileTheCallerGoesOn)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("s.db"));
    TSqlStore store;
    store.Open(path, Key);
    store.Exec("PRAGMA journal_mode = WAL");
    store.Exec("CREATE TABLE t (v INTEGER)");
    TSqlStore other;
    other.Open(path, Key);

    std::thread::id endedOn;
    store.Begin();
    store.Exec("INSERT INTO t VALUES (1)");
    store.Exec("INSERT INTO t VALUES (2)");
    store.EndTransactionInBackground([&endedOn] { endedOn = std::this_thread::get_id(); });
    EXPECT_EQ(RowCount(store), 2);
    EXPECT_FALSE(store.InTransaction());
    EXPECT_TRUE(store.FinishEndTransaction());
    EXPECT_FALSE(store.FinishEndTransaction());
    EXPECT_NE(endedOn, std::thread::id());
    EXPECT_NE(endedOn, std::this_thread::get_id());
    EXPECT_EQ(RowCount(other), 2);

    store.Begin();
    store.Exec("INSERT INTO t VALUES (3)");
    EXPECT_THROW(store.Exec("INSERT INTO missing VALUES (1)"), ESqlStoreError);
    store.EndTransactionInBackground({});
    EXPECT_FALSE(store.FinishEndTransaction());
    EXPECT_EQ(RowCount(store), 2);

    store.Begin();
    store.Exec("INSERT INTO t VALUES (4)");
    store.EndTransactionInBackground({});
    store.CheckpointInBackground();
    store.Close();
    EXPECT_EQ(RowCount(other), 3);
}

} // namespace
