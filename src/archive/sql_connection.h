#pragma once
// What the archive needs of a database: statements with bound values, rows read back, and
// transactions. The archive's rules are written once above this; SQLite and PostgreSQL each
// implement it. A failure throws SqlError with the database's own message.

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace orvane::archive {

class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Blob = std::vector<std::uint8_t>;
// Bytes bound to a statement: they must outlive the call that binds them.
using BytesView = std::span<const std::uint8_t>;
// A bound value: an integer, a text or bytes. SQL text names them $1, $2, ... and never
// carries a value itself.
using SqlValue = std::variant<std::int64_t, std::string, BytesView>;

class SqlRow {
public:
    virtual ~SqlRow() = default;
    virtual bool IsNull(int column) const = 0;
    virtual std::int64_t Int(int column) const = 0;
    virtual std::string Text(int column) const = 0;
    virtual Blob Bytes(int column) const = 0;
};

enum class SqlDialect { Sqlite, Postgres };

class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    virtual SqlDialect Dialect() const = 0;
    // Runs one statement; returns the rows it changed. Statements are prepared once and kept.
    virtual std::uint64_t Execute(const std::string& sql, const std::vector<SqlValue>& values) = 0;
    // Runs one query and hands each row to `row` in order.
    virtual void Query(const std::string& sql, const std::vector<SqlValue>& values,
                       const std::function<void(const SqlRow&)>& row) = 0;
    // Runs statements without values (schema, transactions).
    virtual void Run(const std::string& sql) = 0;
};

// Opens a transaction and rolls it back unless Commit() ran.
class SqlTransaction {
public:
    // A transaction that Writes takes SQLite's write lock at once: one that reads first could
    // not write after another program's commit.
    enum Kind { Reads, Writes };
    explicit SqlTransaction(SqlConnection& db, Kind kind = Reads) : db_(db) {
        db_.Run(kind == Writes && db_.Dialect() == SqlDialect::Sqlite ? "BEGIN IMMEDIATE"
                                                                      : "BEGIN");
    }
    ~SqlTransaction() {
        if (!done_) {
            try {
                db_.Run("ROLLBACK");
            } catch (const SqlError&) {
                // The connection is gone; the database dropped the transaction with it.
            }
        }
    }
    void Commit() {
        db_.Run("COMMIT");
        done_ = true;
    }
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;

private:
    SqlConnection& db_;
    bool done_ = false;
};

} // namespace orvane::archive
