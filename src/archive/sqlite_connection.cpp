#include "archive/sqlite_connection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace orvane::archive {
namespace {

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using DbHandle = std::unique_ptr<sqlite3, CloseDb>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

class SqliteRow final : public SqlRow {
public:
    explicit SqliteRow(sqlite3_stmt* s) : s_(s) {}
    bool IsNull(int c) const override { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
    std::int64_t Int(int c) const override { return sqlite3_column_int64(s_, c); }
    std::string Text(int c) const override {
        const auto* p = sqlite3_column_text(s_, c);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(s_, c)))
                 : std::string();
    }
    Blob Bytes(int c) const override {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s_, c));
        return p ? Blob(p, p + sqlite3_column_bytes(s_, c)) : Blob();
    }

private:
    sqlite3_stmt* s_;
};

class SqliteConnection final : public SqlConnection {
public:
    explicit SqliteConnection(DbHandle db) : db_(std::move(db)) {}

    SqlDialect Dialect() const override { return SqlDialect::Sqlite; }

    std::uint64_t Execute(const std::string& sql, const std::vector<SqlValue>& values) override {
        sqlite3_stmt* s = Bound(sql, values);
        Step(s, [](const SqlRow&) {});
        return static_cast<std::uint64_t>(sqlite3_changes64(db_.get()));
    }

    void Query(const std::string& sql, const std::vector<SqlValue>& values,
               const std::function<void(const SqlRow&)>& row) override {
        Step(Bound(sql, values), row);
    }

    void Run(const std::string& sql) override {
        char* message = nullptr;
        if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : sqlite3_errmsg(db_.get());
            sqlite3_free(message);
            throw SqlError(text);
        }
    }

private:
    [[noreturn]] void Fail() const { throw SqlError(sqlite3_errmsg(db_.get())); }

    // The statement of `sql`, prepared once, reset and with `values` bound to $1, $2, ...
    sqlite3_stmt* Bound(const std::string& sql, const std::vector<SqlValue>& values) {
        auto& kept = statements_[sql];
        if (!kept) {
            // $N becomes ?N, SQLite's numbered parameter: value i binds at index i without a
            // search through the statement's parameter names.
            std::string numbered = sql;
            for (std::size_t at = numbered.find('$'); at != std::string::npos;
                 at = numbered.find('$', at + 1)) {
                if (at + 1 < numbered.size() && numbered[at + 1] >= '0' && numbered[at + 1] <= '9')
                    numbered[at] = '?';
            }
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v3(db_.get(), numbered.c_str(), static_cast<int>(numbered.size()),
                                   SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
                Fail();
            kept.reset(s);
        }
        sqlite3_stmt* s = kept.get();
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        // Values past the statement's last parameter are ones it does not use.
        const std::size_t used =
            std::min(values.size(), static_cast<std::size_t>(sqlite3_bind_parameter_count(s)));
        // The values outlive the statement's run (Step clears the bindings before returning):
        // nothing is copied.
        for (std::size_t i = 0; i < used; ++i) {
            const int at = static_cast<int>(i + 1);
            int rc = SQLITE_OK;
            if (const auto* n = std::get_if<std::int64_t>(&values[i]))
                rc = sqlite3_bind_int64(s, at, *n);
            else if (const auto* t = std::get_if<std::string>(&values[i]))
                rc =
                    sqlite3_bind_text(s, at, t->data(), static_cast<int>(t->size()), SQLITE_STATIC);
            else {
                const auto& b = std::get<BytesView>(values[i]);
                rc = sqlite3_bind_blob(s, at, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
            }
            if (rc != SQLITE_OK)
                Fail();
        }
        return s;
    }

    void Step(sqlite3_stmt* s, const std::function<void(const SqlRow&)>& row) {
        const SqliteRow view(s);
        for (;;) {
            const int rc = sqlite3_step(s);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
                Fail();
            }
            row(view);
        }
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }

    DbHandle db_;
    // After db_: the statements are finalized before the database closes.
    std::unordered_map<std::string, StatementHandle> statements_;
};

} // namespace

std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        // Root may write a file whose mode says read-only; the archive honours the mode.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0)
            throw SqlError("the file is read-only");
    } else if (errno != ENOENT) {
        throw SqlError(std::strerror(errno));
    }
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK)
        throw SqlError(raw ? sqlite3_errmsg(raw) : "out of memory");
    sqlite3_extended_result_codes(db.get(), 1);
    // Several programs may use one archive: a writer waits for another instead of failing.
    sqlite3_busy_timeout(db.get(), 10000);
    auto connection = std::make_unique<SqliteConnection>(std::move(db));
    // Reading the schema first: a file that is no database fails here, before the journal
    // mode is written to it.
    connection->Run("SELECT count(*) FROM sqlite_schema");
    // WAL with synchronous=NORMAL: a commit is not synced at once, the WAL is at checkpoints,
    // so a crash of the program loses nothing and a power cut may lose the last reads merged
    // but never corrupts the file.
    connection->Run("PRAGMA journal_mode=WAL");
    connection->Run("PRAGMA synchronous=NORMAL");
    // The WAL grows to hold the largest transaction (a first collection may write hundreds of
    // megabytes); after a checkpoint it is cut back to 64 MiB instead of keeping that size.
    connection->Run("PRAGMA journal_size_limit=67108864");
    // A merge touches the records table and its indexes all over: pages it has cached are not
    // written to the WAL and read back again and again (a page cache of up to 256 MiB, taken
    // as it is used). Reads map the file instead of copying it.
    connection->Run("PRAGMA cache_size=-262144");
    connection->Run("PRAGMA mmap_size=1073741824");
    return connection;
}

} // namespace orvane::archive
