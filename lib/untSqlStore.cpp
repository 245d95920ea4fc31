/*
 * Opens SQLite files, plain or enciphered with SQLCipher, runs cached prepared statements and
 * transactions on them, and can hand a commit or checkpoint to one writer thread shared by the
 * stores. A background write has one record, which the writer thread fills; store and statement
 * calls that use the connection wait on it first, so the two threads take turns. Code running on
 * the writer thread uses exec, endTransaction and inTransaction, because their capitalised
 * counterparts would wait for the very write they run in. A failed statement marks the store's
 * transaction, and ending that transaction then rolls it back instead of committing.
 */
#include "untSqlStore.h"

#include "VqUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

constexpr int KeyBytes = 32;
// Another count derives another key from the same passphrase, so stores made with the old one
// would no longer open.
constexpr int KdfIterations = 64000;

// Every enciphered store uses this page size; it must be set before the first
// page is read, on every connection and every attached file alike.
constexpr char CipherPageSize[] = "4096";
// 15 characters and the terminating NUL make the 16 bytes of SQLite's header, so sizeof is the
// right length to compare.
constexpr char PlainHeader[] = "SQLite format 3";

QString ErrorText(sqlite3* db)
{
    // The message belongs to the connection and a later call may replace it, so it has to be read
    // right after the failure.
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// "x'<hex>'": SQLCipher takes the bytes as the page key and skips its own derivation.
QByteArray RawKeyText(const QByteArray& key)
{
    // 32 key bytes give 64 hex digits and a text of 67 characters. SQLCipher knows a raw key by
    // this form and length; other text it treats as a passphrase.
    return "x'" + key.toHex() + "'";
}

void ThrowOnError(sqlite3* db, int result, const QString& what)
{
    if (result != SQLITE_OK)
        throw ESqlStoreError(result, what + QStringLiteral(": ") + ErrorText(db));
}

// SQLite gives its -wal, -shm and -journal files the mode of the database
// file, so a private database file keeps them private too.
void MakeStoreFilePrivate(const QString& path)
{
    // An empty path is SQLite's temporary database and ":memory:" has no file, so neither has a
    // mode to set.
    const bool inMemory = path.isEmpty() || path == u":memory:";
    if (!inMemory && !(MakePrivateFolder(QFileInfo(path).absolutePath()) && MakePrivateFile(path)))
        throw ESqlStoreError(SQLITE_PERM, path + QStringLiteral(": the store file cannot be made private"));
}

// A rename survives a power loss only once the folder's own entry is on the disk, hence the fsync
// of the folder. A folder that cannot be opened is passed over.
void SyncFolderOf(const QString& path)
{
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// One thread writes for every store, so commits queue behind one another. It
// waits without a timeout: an idle program has no thread that wakes.
class TWriterThread : public QThreadPool
{
public:
    TWriterThread()
    {
        setMaxThreadCount(1);
        setExpiryTimeout(-1);
    }
};

QThreadPool& WriterThread()
{
    // Built at the first background write; when it is destroyed at exit, QThreadPool waits for the
    // work still queued.
    static TWriterThread pool;
    return pool;
}

} // namespace

// Held by shared_ptr from both the store and the writer's task, so it lives until the later of the
// two lets go. Mutex guards Done, Succeeded and Error; Collect is set before the task starts and
// only read afterwards.
struct TSqlStore::TWriting
{
    std::mutex Mutex;
    std::condition_variable Ended;
    bool Done = false;
    // A commit's result waits to be taken; a checkpoint's is dropped once it ended.
    bool Collect = true;
    // False with no Error means that the transaction was rolled back or was no longer open.
    bool Succeeded = false;
    std::optional<ESqlStoreError> Error;
};

ESqlStoreError::ESqlStoreError(int code, const QString& message)
    : std::runtime_error(message.toStdString()), FCode(code)
{
}

// The same passphrase and salt give the same key each time, so the salt must stay unchanged for as
// long as the store is to be opened.
QByteArray DeriveStoreKey(const QByteArray& passphrase, const QByteArray& salt)
{
    QByteArray key(KeyBytes, '\0');
    PKCS5_PBKDF2_HMAC(passphrase.constData(), static_cast<int>(passphrase.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                      KdfIterations, EVP_sha256(), KeyBytes, reinterpret_cast<unsigned char*>(key.data()));
    return key;
}

TSqlStatement::TSqlStatement(sqlite3* db, QByteArrayView sql, TSqlStore* store) : FStore(store)
{
    // The length is passed, so the text needs no terminating NUL. There is no wait here: the
    // connection comes from Statement or Handle, which have waited already.
    const int result = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &FStatement, nullptr);
    if (result != SQLITE_OK) {
        // The destructor does not run for a constructor that throws, so the handle is released
        // here; finalizing null does nothing.
        sqlite3_finalize(FStatement);
        FStatement = nullptr;
        if (FStore)
            FStore->NoteError();
        ThrowOnError(db, result, QStringLiteral("prepare"));
    }
}

TSqlStatement::~TSqlStatement()
{
    sqlite3_finalize(FStatement);
}

void TSqlStatement::Check(int result) const
{
    if (result != SQLITE_OK)
        Fail(result);
}

void TSqlStatement::Fail(int result) const
{
    if (FStore)
        FStore->NoteError();
    // Read before the reset, which is another call on the connection and could change the message.
    const QString message = ErrorText(sqlite3_db_handle(FStatement));
    sqlite3_reset(FStatement);
    throw ESqlStoreError(result, message);
}

void TSqlStatement::WaitForWriter() const
{
    if (FStore)
        FStore->WaitForWriter();
}

// SQLite refuses to bind to a statement in the middle of a run, so a statement that has been
// stepped needs Reset first.
TSqlStatement& TSqlStatement::Bind(int index, qint64 value)
{
    WaitForWriter();
    Check(sqlite3_bind_int64(FStatement, index, value));
    return *this;
}

TSqlStatement& TSqlStatement::Bind(int index, const QString& value)
{
    WaitForWriter();
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, as utf8 is gone when this method returns.
    Check(sqlite3_bind_text(FStatement, index, utf8.constData(), static_cast<int>(utf8.size()),
                            SQLITE_TRANSIENT));
    return *this;
}

TSqlStatement& TSqlStatement::BindUtf8(int index, QByteArrayView utf8)
{
    WaitForWriter();
    // A null pointer would bind NULL, not an empty text.
    const char* data = utf8.data() ? utf8.data() : "";
    Check(sqlite3_bind_text(FStatement, index, data, static_cast<int>(utf8.size()), SQLITE_STATIC));
    return *this;
}

TSqlStatement& TSqlStatement::BindBlob(int index, QByteArrayView bytes)
{
    WaitForWriter();
    const char* data = bytes.data() ? bytes.data() : "";
    // The non-null pointer keeps an empty value an empty BLOB, distinct from NULL. SQLITE_STATIC
    // stores just the pointer, until the value is replaced or cleared.
    Check(sqlite3_bind_blob(FStatement, index, data, static_cast<int>(bytes.size()), SQLITE_STATIC));
    return *this;
}

bool TSqlStatement::Step()
{
    WaitForWriter();
    const int result = sqlite3_step(FStatement);
    if (result == SQLITE_ROW)
        return true;
    // The statement is not reset here; by SQLite's default another Step would run it again from
    // the start.
    if (result == SQLITE_DONE)
        return false;
    Fail(result);
}

void TSqlStatement::Run()
{
    while (Step()) {
    }
}

void TSqlStatement::Reset()
{
    WaitForWriter();
    // The result is ignored because it only repeats the error of the last step, which Step has
    // raised already.
    sqlite3_reset(FStatement);
    sqlite3_clear_bindings(FStatement);
}

int TSqlStatement::ColumnCount() const
{
    WaitForWriter();
    return sqlite3_column_count(FStatement);
}

QString TSqlStatement::ColumnName(int column) const
{
    WaitForWriter();
    return QString::fromUtf8(sqlite3_column_name(FStatement, column));
}

// With columns "Id" and "ID" the map holds Id=0, id=0 and ID=1: asking for "ID" gives 1, while
// "iD" falls back to the lower-case entry and gives 0.
int TSqlStatement::ColumnIndex(QStringView name) const
{
    if (FColumns.isEmpty()) {
        // Each name as written and lower-cased; the first column of a name wins.
        for (int i = 0; i < ColumnCount(); ++i) {
            const QString column = ColumnName(i);
            for (const QString& key : {column, column.toLower()}) {
                if (!FColumns.contains(key))
                    FColumns.insert(key, i);
            }
        }
    }
    // Callers mostly spell a name as the statement does: that look-up copies nothing.
    const auto found = FColumns.constFind(QString::fromRawData(name.data(), name.size()));
    return found != FColumns.cend() ? *found : FColumns.value(name.toString().toLower(), -1);
}

bool TSqlStatement::IsNull(int column) const
{
    WaitForWriter();
    // Ask this before Text, Blob or Int64 on the same column: they may convert the value, and its
    // type is undefined after that.
    return sqlite3_column_type(FStatement, column) == SQLITE_NULL;
}

bool TSqlStatement::IsInteger(int column) const
{
    WaitForWriter();
    return sqlite3_column_type(FStatement, column) == SQLITE_INTEGER;
}

QString TSqlStatement::Text(int column) const
{
    WaitForWriter();
    // The text is fetched before its size, so the size counts the UTF-8 bytes after any
    // conversion. Passing it on keeps embedded NULs.
    const auto text = reinterpret_cast<const char*>(sqlite3_column_text(FStatement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(FStatement, column));
}

QByteArray TSqlStatement::Blob(int column) const
{
    WaitForWriter();
    const auto data = static_cast<const char*>(sqlite3_column_blob(FStatement, column));
    return QByteArray(data, sqlite3_column_bytes(FStatement, column));
}

qint64 TSqlStatement::Int64(int column) const
{
    WaitForWriter();
    // NULL reads as 0, so ask IsNull where the two must be told apart.
    return sqlite3_column_int64(FStatement, column);
}

TSqlStore::~TSqlStore()
{
    Close();
}

void TSqlStore::Open(const QString& path, const QByteArray& key)
{
    Close();
    // Before SQLite opens the path, so that it finds a file whose mode is already set.
    MakeStoreFilePrivate(path);
    const int result = sqlite3_open_v2(QFile::encodeName(path).constData(), &FDb,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    FPath = path;
    try {
        // SQLite can return a handle even when opening failed; checking inside the try lets Close
        // release it.
        ThrowOnError(FDb, result, path);
        if (!key.isEmpty()) {
            const QByteArray keyText = RawKeyText(key);
            // This only hands the key over and does not test it. It has to precede the first read,
            // as does the page size.
            ThrowOnError(FDb, sqlite3_key(FDb, keyText.constData(), static_cast<int>(keyText.size())), path);
            Exec(QByteArray(QByteArrayLiteral("PRAGMA cipher_page_size = ") + CipherPageSize).constData());
        }
        // The first read of page 1 is where a wrong key shows.
        const int check = sqlite3_exec(FDb, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (check == SQLITE_NOTADB)
            throw ESqlStoreError(check,
                                 path + QStringLiteral(": the store key does not open this file "
                                                       "(another key, or not a store of this program)"));
        ThrowOnError(FDb, check, path);
    } catch (...) {
        Close();
        throw;
    }
}

// The order matters: the writer must be done with the connection, and the statements finalized,
// before sqlite3_close, which refuses a connection that still has statements. References obtained
// from Statement end here, and a background result nobody took is dropped.
void TSqlStore::Close()
{
    WaitForWriter();
    FWriting.reset();
    FStatements.clear();
    if (inTransaction())
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(FDb);
    FDb = nullptr;
}

// The wait covers this moment only; a handle kept past the start of a later background write would
// be used beside the writer thread.
sqlite3* TSqlStore::Handle() const
{
    WaitForWriter();
    return FDb;
}

void TSqlStore::RequireOpen() const
{
    if (!FDb)
        throw ESqlStoreError(SQLITE_MISUSE, QStringLiteral("the store is not open"));
}

void TSqlStore::WaitForWriter() const
{
    if (!FWriting)
        return;
    {
        std::unique_lock lock(FWriting->Mutex);
        // Done is tested before sleeping, so a write that ended earlier does not block. A commit's
        // record stays with Done set, and later waits pass straight through.
        FWriting->Ended.wait(lock, [this] { return FWriting->Done; });
    }
    if (!FWriting->Collect)
        FWriting.reset();
}

void TSqlStore::Exec(const char* sql)
{
    WaitForWriter();
    exec(sql);
}

void TSqlStore::exec(const char* sql)
{
    RequireOpen();
    const int result = sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr);
    // Noted before raising, so a caller that catches the error still gets a rollback from
    // EndTransaction.
    if (result != SQLITE_OK)
        NoteError();
    ThrowOnError(FDb, result, FPath);
}

TSqlStatement& TSqlStore::Statement(QByteArrayView sql)
{
    WaitForWriter();
    RequireOpen();
    const auto found = FStatements.find(QByteArray::fromRawData(sql.data(), sql.size()));
    if (found != FStatements.end()) {
        // The same SQL text gives the same object, so asking for it again while its rows are being
        // read ends that reading.
        found->second->Reset();
        return *found->second;
    }
    auto statement = std::make_unique<TSqlStatement>(FDb, sql, this);
    // The look-up borrowed the caller's bytes; the stored key is a copy, as the map outlives them.
    return *FStatements.emplace(sql.toByteArray(), std::move(statement)).first->second;
}

qint64 TSqlStore::Changes() const
{
    WaitForWriter();
    return FDb ? sqlite3_changes(FDb) : 0;
}

void TSqlStore::Begin()
{
    Exec("BEGIN");
    // Cleared once BEGIN has succeeded, so earlier errors, such as a failed checkpoint, do not
    // spoil the new transaction.
    FTransactionFailed = false;
}

bool TSqlStore::EndTransaction()
{
    WaitForWriter();
    return endTransaction();
}

bool TSqlStore::endTransaction()
{
    // Some errors (a full disk, I/O) have rolled the transaction back already.
    if (!inTransaction())
        return false;
    if (FTransactionFailed) {
        exec("ROLLBACK");
        return false;
    }
    try {
        exec("COMMIT");
    } catch (const ESqlStoreError&) {
        // A failed COMMIT, for instance on a busy database, can leave the transaction open; it is
        // rolled back and the commit's error raised again.
        if (inTransaction())
            exec("ROLLBACK");
        throw;
    }
    return true;
}

void TSqlStore::EndTransactionInBackground(std::function<void()> ended)
{
    // The bare this stays valid because Close, which the destructor calls, waits for the write.
    writeInBackground([this] { return endTransaction(); }, std::move(ended), true);
}

void TSqlStore::CheckpointInBackground()
{
    writeInBackground(
        [this] {
            // PASSIVE copies what it can without waiting for other connections.
            exec("PRAGMA wal_checkpoint(PASSIVE)");
            return true;
        },
        {}, false);
}

// Waiting first keeps each store to one write at a time. `ended` runs after a failure too, and
// must not call anything that waits for the writer: Done is still false, so it would wait for
// itself.
void TSqlStore::writeInBackground(std::function<bool()> write, std::function<void()> ended, bool collect)
{
    WaitForWriter();
    // A result nobody took is dropped with its write.
    auto writing = std::make_shared<TWriting>();
    writing->Collect = collect;
    FWriting = writing;
    WriterThread().start([writing, write = std::move(write), ended = std::move(ended)] {
        bool done = false;
        std::optional<ESqlStoreError> error;
        try {
            done = write();
        } catch (const ESqlStoreError& failure) {
            error = failure;
        }
        {
            const std::lock_guard lock(writing->Mutex);
            writing->Succeeded = done;
            writing->Error = std::move(error);
        }
        // Before Done: the store, waiting for Done, outlives the call.
        if (ended)
            ended();
        {
            const std::lock_guard lock(writing->Mutex);
            writing->Done = true;
        }
        // The task's own pointer keeps the condition variable alive even if the store has dropped
        // the record by now.
        writing->Ended.notify_all();
    });
}

bool TSqlStore::FinishEndTransaction()
{
    WaitForWriter();
    if (!FWriting)
        return false;
    // Taken out before the error is raised, so a failure too is reported once and a second call
    // returns false.
    const std::shared_ptr<TWriting> writing = std::exchange(FWriting, nullptr);
    if (writing->Error)
        throw *writing->Error;
    return writing->Succeeded;
}

bool TSqlStore::InTransaction() const
{
    WaitForWriter();
    return inTransaction();
}

bool TSqlStore::inTransaction() const
{
    // SQLite is asked rather than a flag kept, because it may end a transaction by itself after an
    // error.
    return FDb && sqlite3_get_autocommit(FDb) == 0;
}

bool IsPlainStoreFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // An empty or shorter file compares unequal, so false does not prove that the file is
    // enciphered.
    return file.read(sizeof(PlainHeader)) == QByteArray(PlainHeader, sizeof(PlainHeader));
}

void EncipherStoreFile(const QString& path, const QByteArray& key)
{
    const QString temporary = path + QStringLiteral(".enciphering");
    // Left by a process killed while it enciphered: the plain file is still whole.
    QFile::remove(temporary);
    // A stale journal could be taken for one that belongs to the new copy and be rolled back into
    // it.
    QFile::remove(temporary + QStringLiteral("-journal"));
    MakeStoreFilePrivate(temporary);
    {
        // The block closes the connection before the rename. An error inside it leaves the plain
        // file in place, and the next call removes the partial copy.
        TSqlStore plain;
        plain.Open(path, QByteArray());
        // Pages a plain file in WAL mode keeps in its -wal go into the file first.
        plain.Exec("PRAGMA journal_mode = DELETE");
        TSqlStatement& version = plain.Statement("PRAGMA user_version");
        const qint64 userVersion = version.Step() ? version.Int64(0) : 0;
        // Only one row was stepped to, so the run is still open; it has to end before the attach
        // and export.
        version.Reset();
        const QByteArray keyText = RawKeyText(key);
        // Binding spares the path any quoting. BindUtf8 does not copy, so keyText has to last
        // until Run returns.
        plain.Statement("ATTACH DATABASE ?1 AS enciphered KEY ?2")
            .Bind(1, temporary)
            .BindUtf8(2, keyText)
            .Run();
        plain.Exec(QByteArray(QByteArrayLiteral("PRAGMA enciphered.cipher_page_size = ") + CipherPageSize)
                       .constData());
        plain.Begin();
        plain.Exec("SELECT sqlcipher_export('enciphered')");
        plain.Exec(
            QByteArray("PRAGMA enciphered.user_version = " + QByteArray::number(userVersion)).constData());
        plain.Commit();
        // After the commit, as SQLite does not detach a database that is in a transaction.
        plain.Exec("DETACH DATABASE enciphered");
    }
    // The POSIX rename replaces an existing file in one step, whereas QFile::rename refuses an
    // existing target.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        throw ESqlStoreError(SQLITE_IOERR,
                             path + QStringLiteral(": the enciphered copy could not replace it"));
    SyncFolderOf(path);
}
