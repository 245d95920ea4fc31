#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;
class TSqlStore;

// The one wrapper of the SQLCipher C API: open with a raw page key, run SQL,
// prepared statements with bound parameters, transactions.

// A database error: SQLite's result code and its message.
class ESqlStoreError : public std::runtime_error
{
public:
    ESqlStoreError(int code, const QString& message);
    int Code() const { return FCode; }

private:
    int FCode;
};

// The raw page key (32 bytes) of stores opened with a passphrase: PBKDF2 with
// HMAC-SHA-256. Costly on purpose, so it is derived once and every store is
// then opened with the result, which costs no derivation.
QByteArray DeriveStoreKey(const QByteArray& passphrase, const QByteArray& salt);

// One prepared statement. Parameters count from 1, columns from 0.
class TSqlStatement
{
public:
    // Errors of a statement of a store count against the store's open transaction.
    TSqlStatement(sqlite3* db, QByteArrayView sql, TSqlStore* store = nullptr);
    TSqlStatement(const TSqlStatement&) = delete;
    TSqlStatement& operator=(const TSqlStatement&) = delete;
    ~TSqlStatement();

    TSqlStatement& Bind(int index, qint64 value);
    TSqlStatement& Bind(int index, const QString& value);
    // The bytes are not copied: they must live until the statement has run.
    TSqlStatement& BindUtf8(int index, QByteArrayView utf8);
    // Bytes as a BLOB; not copied either.
    TSqlStatement& BindBlob(int index, QByteArrayView bytes);

    // True with a row, false at the end. An error resets the statement and raises.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();
    // Ends the run and drops the bound values.
    void Reset();

    int ColumnCount() const;
    QString ColumnName(int column) const;
    // -1 when there is no such column; names match without regard to ASCII case.
    int ColumnIndex(QStringView name) const;
    bool IsNull(int column) const;
    bool IsInteger(int column) const;
    // Empty for NULL.
    QString Text(int column) const;
    qint64 Int64(int column) const;
    // A copy of a BLOB (or of a text's bytes); empty for NULL.
    QByteArray Blob(int column) const;

private:
    void Check(int result) const;
    [[noreturn]] void Fail(int result) const;
    void WaitForWriter() const;

    TSqlStore* FStore;
    sqlite3_stmt* FStatement = nullptr;
    mutable QHash<QString, int> FColumns; // filled on the first look-up
};

// One database file on one connection, used by one thread: the thread that
// opened it, and the writer thread while it writes for it in the background.
class TSqlStore
{
public:
    TSqlStore() = default;
    TSqlStore(const TSqlStore&) = delete;
    TSqlStore& operator=(const TSqlStore&) = delete;
    ~TSqlStore();

    // Opens or creates the file, made private first with its folder
    // (MakePrivateFolder, MakePrivateFile; SQLITE_PERM when that fails). With a
    // key every page is enciphered under it; a file the key does not open raises
    // (code SQLITE_NOTADB) and leaves the store closed. An empty key opens a plain file.
    void Open(const QString& path, const QByteArray& key);
    // Rolls back an open transaction.
    void Close();
    bool IsOpen() const { return FDb != nullptr; }
    sqlite3* Handle() const;
    const QString& Path() const { return FPath; }

    void Exec(const char* sql);
    // Prepared on first use and kept for the life of the connection; it comes
    // back reset with no values bound.
    TSqlStatement& Statement(QByteArrayView sql);
    // Rows changed by the last finished write.
    qint64 Changes() const;

    void Begin();
    void Commit() { Exec("COMMIT"); }
    void Rollback() { Exec("ROLLBACK"); }
    // Commits, or rolls back when any statement failed since Begin, so a batch
    // is stored whole or not at all. True when committed.
    bool EndTransaction();
    bool InTransaction() const;

    // EndTransaction on the writer thread, one thread for every store: the
    // pages are enciphered and written while this thread goes on. Every later
    // call on the store or its statements waits for it first. `ended` runs on
    // the writer thread once it has.
    void EndTransactionInBackground(std::function<void()> ended);
    // Waits for the last background end and gives its result once: true when
    // committed; false without one (a checkpoint has none). Raises the commit's error as EndTransaction does.
    bool FinishEndTransaction();
    // A passive checkpoint of the write-ahead log on the writer thread, outside
    // any transaction; later calls wait for it as for a background end. Its
    // failure leaves the log as it was, to be copied by the next one.
    void CheckpointInBackground();

private:
    friend class TSqlStatement;
    struct TWriting;

    void RequireOpen() const;
    void NoteError() { FTransactionFailed = true; }
    void WaitForWriter() const;
    void writeInBackground(std::function<bool()> write, std::function<void()> ended, bool collect);
    void exec(const char* sql);
    bool endTransaction();
    bool inTransaction() const;

    sqlite3* FDb = nullptr;
    // The write running or ended on the writer thread, until its result is taken.
    mutable std::shared_ptr<TWriting> FWriting;
    bool FTransactionFailed = false;
    QString FPath;
    std::unordered_map<QByteArray, std::unique_ptr<TSqlStatement>> FStatements;
};

// True when the file begins with SQLite's plain header: it is not enciphered.
bool IsPlainStoreFile(const QString& path);

// Enciphers a plain file in place under the key. The enciphered copy is written
// beside the file and renamed over it, so a process killed on the way leaves
// one whole file; user_version is carried over (sqlcipher_export leaves it).
void EncipherStoreFile(const QString& path, const QByteArray& key);
