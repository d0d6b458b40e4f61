#include "archive/sql_log_archive.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>

#include "archive/record_merge.h"
#include "link/records/device_family.h"
#include "link/records/event_record.h"

namespace orvane::archive {
namespace {

// Held while the schema is checked and migrated, so two PCs opening a new database at once do
// not both create it.
constexpr std::int64_t kMigrationLock = 0x4f52564e41524348; // an arbitrary constant
// Held by a merge into a terminal's records on a server, with the terminal's device ID in the
// low 32 bits: two PCs merging one terminal take their turns, others go side by side.
constexpr std::int64_t kMergeLock = 0x4f52564d00000000;

// The indexes of the records besides their key, by name and columns.
struct SecondaryIndex {
    const char* name;
    const char* columns;
};
constexpr std::array<SecondaryIndex, 3> kSecondaryIndexes = {{
    {"records_time", "(event_time, terminal_id, seq)"},
    {"records_user", "(user_id, event_time)"},
    {"records_event", "(event_code, event_time)"},
}};

// The most rows one INSERT carries (eight values each): a power of two.
constexpr std::size_t kInsertBatch = 256;

std::string Substitute(std::string sql, SqlDialect dialect) {
    const auto replace = [&sql](std::string_view from, std::string_view to) {
        for (std::size_t at = sql.find(from); at != std::string::npos; at = sql.find(from, at))
            sql.replace(at, from.size(), to), at += to.size();
    };
    const bool sqlite = dialect == SqlDialect::Sqlite;
    replace("{ID}",
            sqlite ? "INTEGER PRIMARY KEY" : "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY");
    replace("{BYTES}", sqlite ? "BLOB" : "BYTEA");
    // SQLite keeps such a table in the order of its key, which holds the row itself.
    replace("{CLUSTERED}", sqlite ? " WITHOUT ROWID" : "");
    return sql;
}

// One statement of a migration: one text for both databases, or one each (an empty one: nothing
// to do on that database).
struct MigrationSql {
    MigrationSql(const char* both) : sqlite(both), postgres(both) {}
    std::string_view sqlite;
    std::string_view postgres;
};

MigrationSql Each(const char* sqlite, const char* postgres) {
    MigrationSql sql(sqlite);
    sql.postgres = postgres;
    return sql;
}

// The steps that bring a schema of version i to version i + 1.
const std::vector<std::vector<MigrationSql>>& Migrations() {
    static const std::vector<std::vector<MigrationSql>> steps = {
        {
            "CREATE TABLE terminals (device_id BIGINT PRIMARY KEY, device_type INTEGER NOT NULL, "
            "product TEXT NOT NULL, address TEXT NOT NULL, first_collected BIGINT NOT NULL, "
            "last_collected BIGINT NOT NULL)",
            // occurrence: the n-th identical record of one terminal. Unique with the bytes, it
            // keeps identical records apart and lets a merge add only the ones beyond those kept.
            "CREATE TABLE records (id {ID}, terminal_id BIGINT NOT NULL, "
            "device_id BIGINT NOT NULL, event_time BIGINT NOT NULL, event_code INTEGER NOT NULL, "
            "ta_code INTEGER NOT NULL, user_id BIGINT NOT NULL, raw {BYTES} NOT NULL, "
            "occurrence INTEGER NOT NULL, UNIQUE (terminal_id, raw, occurrence))",
            "CREATE INDEX records_time ON records (event_time, id)",
            "CREATE INDEX records_terminal ON records (terminal_id, event_time)",
            "CREATE INDEX records_user ON records (user_id, event_time)",
            "CREATE INDEX records_event ON records (event_code, event_time)",
            "CREATE TABLE collections (id {ID}, collected_at BIGINT NOT NULL, "
            "terminal_id BIGINT NOT NULL, records_read BIGINT NOT NULL, "
            "records_new BIGINT NOT NULL)",
            "CREATE INDEX collections_terminal ON collections (terminal_id, collected_at)",
        },
        {
            // The key leads with the terminal and the time (a record's time is part of its
            // bytes, so it keeps apart just what the bytes did): a merge finds the terminal's
            // archived records of its time range in the key alone, a log read in time order adds
            // to the key's end, and the key serves as the terminal's index.
            // SQLite keeps a table's UNIQUE index as long as the table: the table is built anew.
            Each("CREATE TABLE records_v2 (id INTEGER PRIMARY KEY, terminal_id BIGINT NOT NULL, "
                 "device_id BIGINT NOT NULL, event_time BIGINT NOT NULL, event_code INTEGER NOT "
                 "NULL, ta_code INTEGER NOT NULL, user_id BIGINT NOT NULL, raw BLOB NOT NULL, "
                 "occurrence INTEGER NOT NULL, UNIQUE (terminal_id, event_time, raw, occurrence))",
                 "ALTER TABLE records DROP CONSTRAINT records_terminal_id_raw_occurrence_key"),
            Each("INSERT INTO records_v2 (id, terminal_id, device_id, event_time, event_code, "
                 "ta_code, user_id, raw, occurrence) SELECT id, terminal_id, device_id, "
                 "event_time, event_code, ta_code, user_id, raw, occurrence FROM records",
                 "ALTER TABLE records ADD CONSTRAINT records_key UNIQUE (terminal_id, event_time, "
                 "raw, occurrence)"),
            Each("DROP TABLE records", "DROP INDEX records_terminal"),
            Each("ALTER TABLE records_v2 RENAME TO records", ""),
            Each("CREATE INDEX records_time ON records (event_time, id)", ""),
            Each("CREATE INDEX records_user ON records (user_id, event_time)", ""),
            Each("CREATE INDEX records_event ON records (event_code, event_time)", ""),
        },
        {
            // Records are kept by terminal, time and their number within the terminal's
            // second (in the order they were archived): SQLite holds the rows in that key, which
            // also serves as the terminal's index, one tree instead of a table and a wide
            // unique index; a merge finds a terminal's second in one place. Identical records
            // are told apart by that number, not by a copy count in the key: merges of one
            // terminal take turns (SQLite: one writer; a server: the merge lock).
            "CREATE TABLE records_v3 (terminal_id BIGINT NOT NULL, event_time BIGINT NOT NULL, "
            "seq INTEGER NOT NULL, device_id BIGINT NOT NULL, event_code INTEGER NOT NULL, "
            "ta_code INTEGER NOT NULL, user_id BIGINT NOT NULL, raw {BYTES} NOT NULL, "
            "PRIMARY KEY (terminal_id, event_time, seq)){CLUSTERED}",
            "INSERT INTO records_v3 (terminal_id, event_time, seq, device_id, event_code, "
            "ta_code, user_id, raw) SELECT terminal_id, event_time, row_number() OVER "
            "(PARTITION BY terminal_id, event_time ORDER BY id) - 1, device_id, event_code, "
            "ta_code, user_id, raw FROM records",
            "DROP TABLE records",
            "ALTER TABLE records_v3 RENAME TO records",
            "CREATE INDEX records_time ON records (event_time, terminal_id, seq)",
            "CREATE INDEX records_user ON records (user_id, event_time)",
            "CREATE INDEX records_event ON records (event_code, event_time)",
        },
    };
    return steps;
}

void Migrate(SqlConnection& db) {
    SqlTransaction transaction(db);
    const bool sqlite = db.Dialect() == SqlDialect::Sqlite;
    if (!sqlite)
        db.Query("SELECT pg_advisory_xact_lock($1)", {kMigrationLock}, [](const SqlRow&) {});
    bool versioned = false;
    std::int64_t tables = 0;
    const std::string listTables =
        sqlite ? "SELECT name FROM sqlite_schema WHERE type = 'table'"
               : "SELECT table_name FROM information_schema.tables WHERE table_schema = "
                 "current_schema()";
    db.Query(listTables, {}, [&](const SqlRow& row) {
        ++tables;
        versioned = versioned || row.Text(0) == "archive_schema";
    });
    std::int64_t version = 0;
    if (versioned) {
        db.Query("SELECT max(version) FROM archive_schema", {},
                 [&](const SqlRow& row) { version = row.IsNull(0) ? 0 : row.Int(0); });
    } else {
        // Another program's database is left alone.
        if (sqlite && tables > 0)
            throw SqlError("the file is an SQLite database but no event-log archive");
        db.Run("CREATE TABLE archive_schema (version INTEGER NOT NULL)");
    }
    const auto& steps = Migrations();
    if (version > static_cast<std::int64_t>(steps.size()))
        throw SqlError("the archive's schema version " + std::to_string(version) +
                       " is newer than this program's (" + std::to_string(kSchemaVersion) + ")");
    if (version == static_cast<std::int64_t>(steps.size())) {
        transaction.Commit();
        return;
    }
    for (auto step = steps.begin() + version; step != steps.end(); ++step) {
        for (const MigrationSql& each : *step) {
            const std::string_view sql = sqlite ? each.sqlite : each.postgres;
            if (!sql.empty())
                db.Run(Substitute(std::string(sql), db.Dialect()));
        }
    }
    db.Run("DELETE FROM archive_schema");
    db.Execute("INSERT INTO archive_schema (version) VALUES ($1)", {std::int64_t{kSchemaVersion}});
    transaction.Commit();
}

// How a query's category is matched: through the index of event codes and times (a count
// seeks each of the category's codes within the time range), or as a filter on rows found by
// another index (a window of rows in time order walks the time index and stops at its last
// row, instead of sorting every row of the category first).
enum class CategoryMatch { Indexed, Filtered };

// The WHERE clause of a query, with its values in `values`.
std::string Where(const ArchiveQuery& q, CategoryMatch match, std::vector<SqlValue>& values) {
    std::vector<std::string> conditions;
    const auto next = [&values](SqlValue value) {
        values.push_back(std::move(value));
        return "$" + std::to_string(values.size());
    };
    if (q.from)
        conditions.push_back("event_time >= " + next(*q.from));
    if (q.to)
        conditions.push_back("event_time <= " + next(*q.to));
    if (q.terminal)
        conditions.push_back("terminal_id = " + next(std::int64_t{*q.terminal}));
    if (q.user)
        conditions.push_back("user_id = " + next(std::int64_t{*q.user}));
    if (q.event)
        conditions.push_back("event_code = " + next(std::int64_t{*q.event}));
    const auto category = static_cast<std::int32_t>(q.category);
    if (category > 0 && category <= static_cast<std::int32_t>(EventCategory::Enroll)) {
        // The category's codes, from the one rule the event list filters by. A unary plus
        // keeps the database from matching them through an index.
        std::string codes;
        for (int code = 0; code < 256; ++code) {
            if (InCategory(static_cast<std::uint8_t>(code), q.category))
                codes += (codes.empty() ? "" : ", ") + next(std::int64_t{code});
        }
        conditions.push_back(
            (match == CategoryMatch::Filtered ? "+event_code IN (" : "event_code IN (") + codes +
            ")");
    }
    std::string where;
    for (const auto& c : conditions)
        where += (where.empty() ? " WHERE " : " AND ") + c;
    return where;
}

class SqlLogArchive final : public LogArchive {
public:
    SqlLogArchive(std::unique_ptr<SqlConnection> db, std::string name)
        : db_(std::move(db)), name_(std::move(name)) {}

    std::vector<ArchiveStatus> AddReads(std::span<const ArchiveRead> reads,
                                        std::vector<MergeCounts>& counts) override {
        std::vector<ArchiveStatus> statuses(reads.size());
        counts.assign(reads.size(), {});
        std::uint64_t incoming = 0;
        for (std::size_t i = 0; i < reads.size(); ++i) {
            const std::size_t size = EventRecordSize(reads[i].terminal.deviceType);
            if (reads[i].records.size() % size != 0)
                statuses[i] = Failed("the read is not a whole number of records");
            else
                incoming += reads[i].records.size() / size;
        }
        const ArchiveStatus all = Guarded([&] {
            SqlTransaction transaction(*db_, SqlTransaction::Writes);
            if (db_->Dialect() == SqlDialect::Postgres) {
                // The terminals' merge locks, taken in one order by every PC: two passes over
                // the same terminals wait for each other instead of deadlocking.
                std::vector<std::int64_t> terminals;
                for (const ArchiveRead& read : reads)
                    terminals.push_back(std::int64_t{read.terminal.deviceId});
                std::sort(terminals.begin(), terminals.end());
                terminals.erase(std::unique(terminals.begin(), terminals.end()), terminals.end());
                for (const std::int64_t terminal : terminals)
                    db_->Query("SELECT pg_advisory_xact_lock($1)", {kMergeLock | terminal},
                               [](const SqlRow&) {});
            }
            // Reads that more than double an SQLite archive (the first collection into a new
            // file, a large import) are added without the indexes besides the key, which are
            // then built again in one sorted pass: far quicker than keeping them up to date
            // row by row. All of it is in the transaction; a failure leaves them as they were.
            const bool rebuild = db_->Dialect() == SqlDialect::Sqlite && incoming > RowsHeld();
            if (rebuild) {
                for (const SecondaryIndex& index : kSecondaryIndexes)
                    db_->Run(std::string("DROP INDEX ") + index.name);
            }
            for (std::size_t i = 0; i < reads.size(); ++i) {
                if (!statuses[i].Ok())
                    continue;
                // Each read is added whole or not at all on its own.
                db_->Run("SAVEPOINT archive_read");
                try {
                    counts[i] = MergeRead(reads[i]);
                } catch (const SqlError& e) {
                    counts[i] = {};
                    statuses[i] = Failed(e.what());
                    db_->Run("ROLLBACK TO SAVEPOINT archive_read");
                }
                db_->Run("RELEASE SAVEPOINT archive_read");
            }
            if (rebuild) {
                for (const SecondaryIndex& index : kSecondaryIndexes)
                    db_->Run(std::string("CREATE INDEX ") + index.name + " ON records " +
                             index.columns);
            }
            transaction.Commit();
        });
        if (!all.Ok()) {
            for (std::size_t i = 0; i < reads.size(); ++i) {
                if (statuses[i].Ok())
                    statuses[i] = all, counts[i] = {};
            }
        }
        return statuses;
    }

    ArchiveStatus CountRows(const ArchiveQuery& query, std::uint64_t& count) override {
        count = 0;
        return Guarded([&] {
            std::vector<SqlValue> values;
            const std::string sql =
                "SELECT count(*) FROM records" + Where(query, CategoryMatch::Indexed, values);
            db_->Query(sql, values,
                       [&](const SqlRow& row) { count = static_cast<std::uint64_t>(row.Int(0)); });
        });
    }

    ArchiveStatus FetchRows(const ArchiveQuery& query, std::uint64_t first, std::uint64_t limit,
                            std::vector<ArchiveRow>& rows) override {
        rows.clear();
        return Guarded([&] {
            std::vector<SqlValue> values;
            std::string sql = "SELECT terminal_id, raw FROM records" +
                              Where(query, CategoryMatch::Filtered, values);
            values.emplace_back(static_cast<std::int64_t>(limit));
            sql += " ORDER BY event_time, terminal_id, seq LIMIT $" + std::to_string(values.size());
            values.emplace_back(static_cast<std::int64_t>(first));
            sql += " OFFSET $" + std::to_string(values.size());
            db_->Query(sql, values, [&](const SqlRow& row) {
                rows.push_back({static_cast<std::uint32_t>(row.Int(0)), row.Bytes(1)});
            });
        });
    }

    ArchiveStatus Summaries(std::vector<TerminalSummary>& terminals) override {
        terminals.clear();
        return Guarded([&] {
            db_->Query(
                "SELECT t.device_id, t.device_type, t.product, t.address, t.first_collected, "
                "t.last_collected, count(r.seq), min(r.event_time), max(r.event_time) "
                "FROM terminals t LEFT JOIN records r ON r.terminal_id = t.device_id "
                "GROUP BY t.device_id, t.device_type, t.product, t.address, "
                "t.first_collected, t.last_collected ORDER BY t.device_id",
                {}, [&](const SqlRow& row) {
                    TerminalSummary s;
                    s.terminal.deviceId = static_cast<std::uint32_t>(row.Int(0));
                    s.terminal.deviceType = static_cast<std::int32_t>(row.Int(1));
                    s.terminal.product = row.Text(2);
                    s.terminal.address = row.Text(3);
                    s.firstCollected = row.Int(4);
                    s.lastCollected = row.Int(5);
                    s.records = static_cast<std::uint64_t>(row.Int(6));
                    if (!row.IsNull(7)) {
                        s.firstTime = row.Int(7);
                        s.lastTime = row.Int(8);
                    }
                    terminals.push_back(std::move(s));
                });
        });
    }

    std::string Name() const override { return name_; }

private:
    // Notes the terminal and the collection of one read and adds its new records.
    MergeCounts MergeRead(const ArchiveRead& read) {
        db_->Execute("INSERT INTO terminals (device_id, device_type, product, address, "
                     "first_collected, last_collected) VALUES ($1, $2, $3, $4, $5, $5) "
                     "ON CONFLICT (device_id) DO UPDATE SET device_type = "
                     "excluded.device_type, product = excluded.product, address = "
                     "excluded.address, last_collected = excluded.last_collected",
                     {std::int64_t{read.terminal.deviceId}, std::int64_t{read.terminal.deviceType},
                      read.terminal.product, read.terminal.address, read.collectedAt});
        const std::int64_t terminal = read.terminal.deviceId;
        const std::size_t size = EventRecordSize(read.terminal.deviceType);
        MergeCounts merged;
        merged.read = read.records.size() / size;
        merged.added = AddNewRecords(terminal, read.records, size);
        db_->Execute("INSERT INTO collections (collected_at, terminal_id, records_read, "
                     "records_new) VALUES ($1, $2, $3, $4)",
                     {read.collectedAt, terminal, static_cast<std::int64_t>(merged.read),
                      static_cast<std::int64_t>(merged.added)});
        return merged;
    }

    // Adds the records of one read that the terminal's archive does not hold yet and returns
    // how many.
    std::uint64_t AddNewRecords(std::int64_t terminal, std::span<const std::uint8_t> records,
                                std::size_t size) {
        RecordMerge merge(records, size);
        if (merge.Empty())
            return 0;
        db_->Query("SELECT event_time, raw FROM records WHERE terminal_id = $1 AND event_time "
                   ">= $2 AND event_time <= $3 ORDER BY event_time",
                   {terminal, merge.FirstTime(), merge.LastTime()},
                   [&](const SqlRow& row) { merge.Archived(row.Int(0), row.Bytes(1)); });
        const std::vector<NewRecord> added = merge.Finish();
        // Many rows a statement, in batches of a power of two rows (a few statements kept
        // prepared): a server gets no round trip a row, SQLite runs its statement machinery
        // once for many rows (a third of the work of a bulk add otherwise).
        std::vector<SqlValue> values;
        for (std::size_t at = 0; at < added.size();) {
            std::size_t batch = kInsertBatch;
            while (batch > added.size() - at)
                batch /= 2;
            values.clear();
            for (std::size_t n = at; n < at + batch; ++n) {
                const auto bytes = records.subspan(added[n].index * size, size);
                const auto record = EventLogRecord::Decode(bytes);
                values.insert(values.end(),
                              {terminal, std::int64_t{record.time}, added[n].seq,
                               std::int64_t{record.deviceId}, std::int64_t{record.eventCode},
                               std::int64_t{record.attendanceCode}, std::int64_t{record.userId},
                               bytes});
            }
            db_->Execute(InsertStatement(batch), values);
            at += batch;
        }
        return added.size();
    }

    // How many records the archive holds: each was added by a read its collection counts.
    std::uint64_t RowsHeld() {
        std::uint64_t rows = 0;
        db_->Query("SELECT coalesce(sum(records_new), 0) FROM collections", {},
                   [&](const SqlRow& row) { rows = static_cast<std::uint64_t>(row.Int(0)); });
        return rows;
    }

    // "INSERT INTO records ... VALUES ($1, ..., $8), ($9, ...) ..." for `rows` rows.
    static const std::string& InsertStatement(std::size_t rows) {
        static const std::vector<std::string> statements = [] {
            std::vector<std::string> all;
            for (std::size_t n = 1; n <= kInsertBatch; n *= 2) {
                std::string sql = "INSERT INTO records (terminal_id, event_time, seq, "
                                  "device_id, event_code, ta_code, user_id, raw) VALUES ";
                for (std::size_t r = 0; r < n; ++r) {
                    sql += r ? ", (" : "(";
                    for (std::size_t c = 1; c <= 8; ++c)
                        sql += (c > 1 ? ", $" : "$") + std::to_string(r * 8 + c);
                    sql += ")";
                }
                all.push_back(sql);
            }
            return all;
        }();
        return statements[static_cast<std::size_t>(std::countr_zero(rows))];
    }

    ArchiveStatus Failed(const std::string& cause) const {
        return {"archive " + name_ + ": " + cause};
    }

    template <typename F> ArchiveStatus Guarded(F&& work) {
        try {
            work();
            return {};
        } catch (const SqlError& e) {
            return Failed(e.what());
        } catch (const std::bad_alloc&) {
            return Failed("out of memory");
        }
    }

    std::unique_ptr<SqlConnection> db_;
    std::string name_;
};

} // namespace

std::unique_ptr<LogArchive> MakeSqlLogArchive(std::unique_ptr<SqlConnection> db, std::string name) {
    Migrate(*db);
    return std::make_unique<SqlLogArchive>(std::move(db), std::move(name));
}

} // namespace orvane::archive
