/*
 * Implements the archive's SQL interface on libpq and reads connection URLs for their parts. A
 * statement is prepared the first time its SQL text is seen, then run by name with its values
 * bound; each result goes through one check that throws SqlError, and rows are handed out as views
 * into that result. Owning handles free what libpq allocates, also when an exception passes. The
 * prepared names belong to the connection object, so both live and end together.
 */
#include "archive/postgres_connection.h"

#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <unordered_map>

namespace orvane::archive {
namespace {

struct FinishConnection {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct ClearResult {
    void operator()(PGresult* r) const { PQclear(r); }
};
struct FreeOptions {
    void operator()(PQconninfoOption* o) const { PQconninfoFree(o); }
};
// For memory libpq hands out itself, such as decoded bytes and the URL parser's error text; it has
// to go back through libpq's own free function.
struct FreeMemory {
    void operator()(void* p) const { PQfreemem(p); }
};
using ConnectionHandle = std::unique_ptr<PGconn, FinishConnection>;
using ResultHandle = std::unique_ptr<PGresult, ClearResult>;
using OptionsHandle = std::unique_ptr<PQconninfoOption, FreeOptions>;

// libpq's messages end in a line break; a message of ours is one line.
std::string OneLine(const char* message) {
    // A null message becomes an empty text. Trailing breaks and spaces go first, then inner breaks
    // turn into spaces: "a\nb\n" becomes "a b".
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (char& c : text) {
        if (c == '\n')
            c = ' ';
    }
    return text;
}

// A view of one row in a result it does not own. It is valid only during the callback that Query
// makes, so a callback must copy what it wants to keep.
class PostgresRow final : public SqlRow {
public:
    PostgresRow(const PGresult* r, int row) : r_(r), row_(row) {}
    bool IsNull(int c) const override { return PQgetisnull(r_, row_, c) != 0; }
    std::int64_t Int(int c) const override {
        // Values arrive as text, so an integer is parsed from its digits. A null column has an
        // empty text and would read as 0; IsNull tells the two apart.
        return std::strtoll(PQgetvalue(r_, row_, c), nullptr, 10);
    }
    std::string Text(int c) const override {
        return std::string(PQgetvalue(r_, row_, c),
                           static_cast<std::size_t>(PQgetlength(r_, row_, c)));
    }
    Blob Bytes(int c) const override {
        std::size_t length = 0;
        // In text format a bytea column comes escaped, for example \x0102 for two bytes. The
        // decoded copy is in libpq's memory, and its size comes from `length`, since the bytes may
        // contain zeros.
        std::unique_ptr<unsigned char, FreeMemory> bytes(PQunescapeBytea(
            reinterpret_cast<const unsigned char*>(PQgetvalue(r_, row_, c)), &length));
        if (!bytes)
            throw SqlError("out of memory");
        return Blob(bytes.get(), bytes.get() + length);
    }

private:
    const PGresult* r_;
    int row_;
};

class PostgresConnection final : public SqlConnection {
public:
    explicit PostgresConnection(ConnectionHandle c) : c_(std::move(c)) {}

    SqlDialect Dialect() const override { return SqlDialect::Postgres; }

    std::uint64_t Execute(const std::string& sql, const std::vector<SqlValue>& values) override {
        const ResultHandle r = Prepared(sql, values);
        // libpq gives an empty text for commands that have no row count, which is returned as 0.
        const char* tuples = PQcmdTuples(r.get());
        return tuples && *tuples ? std::strtoull(tuples, nullptr, 10) : 0;
    }

    void Query(const std::string& sql, const std::vector<SqlValue>& values,
               const std::function<void(const SqlRow&)>& row) override {
        const ResultHandle r = Prepared(sql, values);
        // The whole result is in memory before the first row is handed out. The handle outlives
        // the loop, so it is freed even if the callback throws.
        const int rows = PQntuples(r.get());
        for (int i = 0; i < rows; ++i)
            row(PostgresRow(r.get(), i));
    }

    void Run(const std::string& sql) override {
        // PQexec, unlike a prepared statement, accepts several statements separated by semicolons.
        Check(ResultHandle(PQexec(c_.get(), sql.c_str())));
    }

private:
    // Takes the result over, so a failed one is cleared as the exception leaves. A null result
    // means libpq could not produce one, and the message then comes from the connection.
    ResultHandle Check(ResultHandle r) const {
        const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw SqlError(OneLine(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(c_.get())));
        return r;
    }

    // Runs the statement of `sql`, prepared under a name of its own the first time. Integers
    // and texts go as text, bytes in binary form.
    ResultHandle Prepared(const std::string& sql, const std::vector<SqlValue>& values) {
        // Names are numbered by the count of statements kept: s1, s2 and so on. The entry is added
        // only after the server accepted the statement, so a failed preparation is tried again at
        // the next call. No parameter types are passed, which leaves the server to infer them from
        // the SQL.
        auto found = names_.find(sql);
        if (found == names_.end()) {
            const std::string name = "s" + std::to_string(names_.size() + 1);
            Check(ResultHandle(PQprepare(c_.get(), name.c_str(), sql.c_str(), 0, nullptr)));
            found = names_.emplace(sql, name).first;
        }
        // Integers are written out as text; texts and bytes are sent from where they are.
        std::vector<std::string> numbers(values.size());
        // All four arrays get their full size before the loop: `pointers` refers into the strings
        // of `numbers`, and growing that vector could move them.
        std::vector<const char*> pointers(values.size());
        std::vector<int> lengths(values.size());
        std::vector<int> formats(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (const auto* n = std::get_if<std::int64_t>(&values[i])) {
                numbers[i] = std::to_string(*n);
                pointers[i] = numbers[i].c_str();
                lengths[i] = static_cast<int>(numbers[i].size());
            } else if (const auto* t = std::get_if<std::string>(&values[i])) {
                pointers[i] = t->c_str();
                lengths[i] = static_cast<int>(t->size());
            } else {
                const auto& b = std::get<BytesView>(values[i]);
                pointers[i] = reinterpret_cast<const char*>(b.data());
                lengths[i] = static_cast<int>(b.size());
                // Format 1 marks a binary parameter, for which libpq needs the length; the others
                // keep format 0, text.
                formats[i] = 1;
            }
        }
        // The last 0 asks for results in text format, which the Int and Bytes readers of
        // PostgresRow depend on.
        return Check(ResultHandle(PQexecPrepared(c_.get(), found->second.c_str(),
                                                 static_cast<int>(values.size()), pointers.data(),
                                                 lengths.data(), formats.data(), 0)));
    }

    ConnectionHandle c_;
    std::unordered_map<std::string, std::string> names_;
};

// Splits the URL without contacting a server, and returns null if it cannot be parsed. The
// parser's error text is only freed. Options the URL does not name have a null value: defaults and
// environment variables are not filled in.
OptionsHandle ParseOptions(const std::string& url) {
    char* error = nullptr;
    OptionsHandle options(PQconninfoParse(url.c_str(), &error));
    std::unique_ptr<char, FreeMemory> errorText(error);
    return options;
}

} // namespace

bool PostgresUrlHasPassword(const std::string& url) {
    const OptionsHandle options = ParseOptions(url);
    if (!options)
        return false;
    // The array ends with an entry whose keyword is null. An empty password does not count as one.
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
        if (std::string_view(o->keyword) == "password" && o->val && *o->val)
            return true;
    }
    return false;
}

std::string PostgresDisplayName(const std::string& url) {
    const OptionsHandle options = ParseOptions(url);
    if (!options)
        return "the PostgreSQL archive";
    std::string user, host, port, dbname;
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
        const std::string_view key = o->keyword;
        const std::string value = o->val ? o->val : "";
        if (key == "user")
            user = value;
        else if (key == "host")
            host = value;
        else if (key == "port")
            port = value;
        else if (key == "dbname")
            dbname = value;
    }
    std::string name = "postgresql://";
    if (!user.empty())
        name += user + "@";
    name += host;
    if (!port.empty())
        name += ":" + port;
    return name + "/" + dbname;
}

std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url) {
    // PQconnectdb returns an object even when connecting failed; null means it had no memory for
    // one. The status must therefore be checked too, and the message copied before the handle
    // closes the connection.
    ConnectionHandle c(PQconnectdb(url.c_str()));
    if (!c)
        throw SqlError("out of memory");
    if (PQstatus(c.get()) != CONNECTION_OK)
        throw SqlError(OneLine(PQerrorMessage(c.get())));
    auto connection = std::make_unique<PostgresConnection>(std::move(c));
    // Keeps notices below warning level from being sent to this client.
    connection->Run("SET client_min_messages = warning");
    return connection;
}

} // namespace orvane::archive
