// The event-log archive on both of its stores: every test body runs on an SQLite file and on a
// PostgreSQL server the test starts, so the two give the same rows for the same reads.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <span>

#include "archive/log_archive.h"
#include "archive/postgres_connection.h"
#include "archive/sqlite_connection.h"
#include "link/records/event_record.h"
#include "support/event_records.h"
#include "support/postgres_server.h"
#include "support/temp_folder.h"

namespace orvane {
namespace {

using test::Bytes;

struct SqliteStore {
    static constexpr const char* kName = "SQLite";
    static std::string Why() { return {}; }
    // A fresh archive file for one test.
    static std::string NewLocation(const test::TempFolder& folder, int n) {
        return (folder / ("archive" + std::to_string(n) + ".sqlite")).string();
    }
    static std::unique_ptr<archive::SqlConnection> Connect(const std::string& location) {
        return archive::OpenSqlite(location);
    }
};

struct PostgresStore {
    static constexpr const char* kName = "PostgreSQL";
    static test::PostgresServer& Server() {
        static test::PostgresServer server; // stopped and removed at exit
        return server;
    }
    static std::string Why() { return Server().Running() ? std::string() : Server().Why(); }
    // A fresh database for one test.
    static std::string NewLocation(const test::TempFolder&, int n) {
        const std::string name = "archive" + std::to_string(n);
        archive::OpenPostgres(Server().Url("postgres"))->Run("CREATE DATABASE " + name);
        return Server().Url(name);
    }
    static std::unique_ptr<archive::SqlConnection> Connect(const std::string& location) {
        return archive::OpenPostgres(location);
    }
};

template <typename Store> class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = Store::Why(); !why.empty())
            GTEST_SKIP() << Store::kName << " cannot run here: " << why;
        static int next = 0;
        location = Store::NewLocation(folder, ++next);
        ASSERT_TRUE(OpenLogArchive(location, archive).Ok());
    }

    MergeCounts Add(std::uint32_t terminal, std::int32_t type, const Bytes& records,
                    const std::string& product = "Tarsel") {
        ArchiveRead read;
        read.terminal = {terminal, type, product, "198.18.0.10:1470"};
        read.records = records;
        read.collectedAt = 1700000000;
        MergeCounts counts;
        const ArchiveStatus s = archive->AddRead(read, counts);
        EXPECT_TRUE(s.Ok()) << s.error;
        return counts;
    }

    std::vector<ArchiveRow> All(const ArchiveQuery& query = {}) {
        std::vector<ArchiveRow> rows;
        EXPECT_TRUE(archive->FetchRows(query, 0, 1000000, rows).Ok());
        std::uint64_t count = 0;
        EXPECT_TRUE(archive->CountRows(query, count).Ok());
        EXPECT_EQ(count, rows.size());
        return rows;
    }

    test::TempFolder folder;
    std::string location;
    std::unique_ptr<LogArchive> archive;
};

using Stores = ::testing::Types<SqliteStore, PostgresStore>;
struct StoreNames {
    template <typename T> static std::string GetName(int) { return T::kName; }
};
TYPED_TEST_SUITE(ArchiveTest, Stores, StoreNames);

// A 16-byte record by letter: the same letter is the same bytes.
Bytes Letters(const std::string& letters) {
    Bytes all;
    for (const char c : letters) {
        const auto n = static_cast<std::uint32_t>(c - 'a');
        const Bytes one = test::EventBytes(
            16, {.code = 39, .time = 1700000000 + n / 2, .user = 1000 + n, .device = 7});
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

TYPED_TEST(ArchiveTest, ReadsMergeAsMultisets) {
    struct Read {
        std::uint32_t terminal;
        std::string records;
        std::uint64_t added;
    };
    const struct {
        const char* what;
        std::vector<Read> reads;
        std::map<std::uint32_t, std::string> kept; // by terminal, in archived order
    } cases[] = {
        {"new records", {{1, "abc", 3}}, {{1, "abc"}}},
        {"the same log again", {{1, "abc", 3}, {1, "abc", 0}}, {{1, "abc"}}},
        {"the log grew", {{1, "ab", 2}, {1, "abcd", 2}}, {{1, "abcd"}}},
        {"identical pairs are real",
         {{1, "aab", 3}, {1, "aab", 0}, {1, "aaab", 1}, {1, "ab", 0}},
         {{1, "aaba"}}},
        {"cleared on the terminal, then refilled",
         {{1, "abc", 3}, {1, "de", 2}, {1, "def", 1}, {1, "a", 0}},
         {{1, "abcdef"}}},
        {"terminals are apart",
         {{1, "ab", 2}, {2, "ab", 2}, {2, "abb", 1}},
         {{1, "ab"}, {2, "abb"}}},
        {"an empty log", {{1, "", 0}, {1, "a", 1}}, {{1, "a"}}},
        {"a clock set back: records out of time order",
         {{1, "cdab", 4}, {1, "abcd", 0}, {1, "dcbaa", 1}, {1, "adacb", 0}},
         {{1, "abcda"}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on an archive of its own.
        this->location = TypeParam::NewLocation(this->folder, 1000 + ++n);
        ASSERT_TRUE(OpenLogArchive(this->location, this->archive).Ok());
        for (const Read& read : c.reads) {
            const MergeCounts counts = this->Add(read.terminal, 1, Letters(read.records));
            EXPECT_EQ(counts.read, read.records.size());
            EXPECT_EQ(counts.added, read.added) << read.records;
        }
        for (const auto& [terminal, letters] : c.kept) {
            ArchiveQuery q;
            q.terminal = terminal;
            Bytes got;
            for (const ArchiveRow& row : this->All(q))
                got.insert(got.end(), row.record.begin(), row.record.end());
            // Time order: a letter pair shares a second, so compare as sorted multisets.
            Bytes want = Letters(letters);
            const auto sorted = [](const Bytes& b) {
                std::multiset<Bytes> s;
                for (std::size_t i = 0; i < b.size(); i += 16)
                    s.insert(Bytes(b.begin() + static_cast<long>(i),
                                   b.begin() + static_cast<long>(i + 16)));
                return s;
            };
            EXPECT_EQ(sorted(got), sorted(want)) << terminal;
        }
    }
}

TYPED_TEST(ArchiveTest, LongReadsMergeAsMultisetsToo) {
    // Reads of hundreds of records, identical ones among them, cut at odd places and
    // overlapping: the archive holds each record as often as the read that held it most often.
    const auto record = [](int k) {
        return test::EventBytes(24,
                                {.code = static_cast<std::uint8_t>(k % 200),
                                 .time = static_cast<std::uint32_t>(1000 + k / 4),
                                 .user = static_cast<std::uint32_t>(k % 7),
                                 .device = 30},
                                static_cast<std::uint8_t>(k));
    };
    // Records first..last-1, every tenth twice, and `extra` copies more of record `again`.
    const auto log = [&](int first, int last, int again = -1, int extra = 0) {
        Bytes all;
        for (int k = first; k < last; ++k) {
            for (int copies = (k % 10 == 0 ? 2 : 1) + (k == again ? extra : 0); copies > 0;
                 --copies) {
                const Bytes one = record(k);
                all.insert(all.end(), one.begin(), one.end());
            }
        }
        return all;
    };
    std::map<Bytes, std::uint64_t> want;
    const auto expect = [&](const Bytes& read) {
        std::map<Bytes, std::uint64_t> inRead;
        for (std::size_t at = 0; at < read.size(); at += 24)
            ++inRead[Bytes(read.begin() + static_cast<long>(at),
                           read.begin() + static_cast<long>(at + 24))];
        std::uint64_t added = 0;
        for (const auto& [bytes, n] : inRead) {
            if (n > want[bytes])
                added += n - want[bytes], want[bytes] = n;
        }
        return added;
    };
    for (const Bytes& read : {log(0, 700), log(300, 1000, 500, 2), log(0, 1000), log(0, 1)}) {
        const std::uint64_t added = expect(read);
        const MergeCounts counts = this->Add(30, 4, read);
        EXPECT_EQ(counts.read, read.size() / 24);
        EXPECT_EQ(counts.added, added);
    }
    ArchiveQuery q;
    q.terminal = 30;
    std::map<Bytes, std::uint64_t> got;
    std::uint32_t last = 0;
    for (const ArchiveRow& row : this->All(q)) {
        ++got[row.record];
        const std::uint32_t time = EventLogRecord::Decode(row.record).time;
        EXPECT_LE(last, time);
        last = time;
    }
    EXPECT_EQ(got, want);
}

TYPED_TEST(ArchiveTest, QueriesSelectAndOrderAcrossTerminals) {
    using test::EventBytes;
    // A 16-byte terminal and a 24-byte one, their records interleaved in time.
    Bytes shortLog, longLog;
    const auto put = [](Bytes& log, const Bytes& one) {
        log.insert(log.end(), one.begin(), one.end());
    };
    put(shortLog, EventBytes(16, {.code = 211, .time = 100, .user = 1, .device = 10})); // network
    put(shortLog, EventBytes(16, {.code = 130, .time = 300, .user = 2, .device = 10})); // door
    put(shortLog,
        EventBytes(16, {.code = 23, .time = 500, .user = 0x1234, .device = 10})); // enroll
    put(longLog,
        EventBytes(24, {.code = 39, .time = 200, .user = 0x1234, .device = 20}, 3));     // auth
    put(longLog, EventBytes(24, {.code = 44, .time = 400, .user = 2, .device = 20}, 4)); // All only
    put(longLog, EventBytes(24, {.code = 132, .time = 600, .user = 3, .device = 20}, 5)); // door
    this->Add(10, 1, shortLog);
    this->Add(20, 4, longLog);

    const auto times = [&](const ArchiveQuery& q) {
        std::vector<std::uint32_t> t;
        for (const ArchiveRow& row : this->All(q))
            t.push_back(EventLogRecord::Decode(row.record).time);
        return t;
    };
    ArchiveQuery all;
    EXPECT_EQ(times(all), (std::vector<std::uint32_t>{100, 200, 300, 400, 500, 600}));
    ArchiveQuery door;
    door.category = EventCategory::Door;
    EXPECT_EQ(times(door), (std::vector<std::uint32_t>{300, 600}));
    ArchiveQuery auth;
    auth.category = EventCategory::Authentication;
    EXPECT_EQ(times(auth), (std::vector<std::uint32_t>{200}));
    ArchiveQuery user;
    user.user = 0x1234;
    EXPECT_EQ(times(user), (std::vector<std::uint32_t>{200, 500}));
    ArchiveQuery event;
    event.event = 44;
    EXPECT_EQ(times(event), (std::vector<std::uint32_t>{400}));
    ArchiveQuery range;
    range.from = 200;
    range.to = 400; // both bounds inclusive
    EXPECT_EQ(times(range), (std::vector<std::uint32_t>{200, 300, 400}));
    ArchiveQuery terminal;
    terminal.terminal = 20;
    terminal.to = 500;
    EXPECT_EQ(times(terminal), (std::vector<std::uint32_t>{200, 400}));

    // A window of the rows, as a list draws them on demand.
    std::vector<ArchiveRow> window;
    ASSERT_TRUE(this->archive->FetchRows(all, 2, 3, window).Ok());
    ASSERT_EQ(window.size(), 3u);
    EXPECT_EQ(window[0].terminal, 10u);
    EXPECT_EQ(window[0].record, Bytes(shortLog.begin() + 16, shortLog.begin() + 32));
    EXPECT_EQ(window[1].terminal, 20u);
    EXPECT_EQ(window[1].record.size(), 24u); // the bytes as the terminal sent them
    EXPECT_EQ(window[2].terminal, 10u);

    std::vector<TerminalSummary> terminals;
    ASSERT_TRUE(this->archive->Summaries(terminals).Ok());
    ASSERT_EQ(terminals.size(), 2u);
    EXPECT_EQ(terminals[1].terminal.deviceId, 20u);
    EXPECT_EQ(terminals[1].terminal.deviceType, 4);
    EXPECT_EQ(terminals[1].records, 3u);
    EXPECT_EQ(terminals[1].firstTime, 200);
    EXPECT_EQ(terminals[1].lastTime, 600);
    EXPECT_EQ(terminals[1].lastCollected, 1700000000);
}

TYPED_TEST(ArchiveTest, HostileTextsAreValuesNotSql) {
    const std::string model = "x'); DROP TABLE records; --\"\\ 'OR'1'='1";
    // Record bytes full of quotes and semicolons: user ID "';--" and the rest.
    Bytes hostile(16, '\'');
    hostile[0] = 39;
    hostile[8] = '\'', hostile[9] = ';', hostile[10] = '-', hostile[11] = '-';
    this->Add(5, 1, Letters("ab"), model);
    EXPECT_EQ(this->Add(6, 1, hostile, model).added, 1u);

    std::vector<TerminalSummary> terminals;
    ASSERT_TRUE(this->archive->Summaries(terminals).Ok());
    ASSERT_EQ(terminals.size(), 2u);
    EXPECT_EQ(terminals[0].terminal.product, model); // kept exactly
    EXPECT_EQ(this->All().size(), 3u);               // nothing dropped
    ArchiveQuery q;
    q.user = 0x2d2d3b27; // "';--" little-endian
    const auto rows = this->All(q);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].record, hostile);
}

TYPED_TEST(ArchiveTest, AReadThatFailsHalfWayAddsNothing) {
    this->Add(1, 1, Letters("ab"));
    // The store itself refuses one record in the middle of the next read.
    auto db = TypeParam::Connect(this->location);
    if (db->Dialect() == archive::SqlDialect::Sqlite) {
        db->Run("CREATE TRIGGER refuse BEFORE INSERT ON records WHEN NEW.user_id = 666 "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    } else {
        db->Run("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.user_id = 666 THEN "
                "RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
        db->Run("CREATE TRIGGER refuse BEFORE INSERT ON records FOR EACH ROW EXECUTE FUNCTION "
                "refuse()");
    }
    Bytes read = Letters("abcd");
    const Bytes bad = test::EventBytes(16, {.code = 40, .time = 9, .user = 666});
    read.insert(read.begin() + 48, bad.begin(), bad.end()); // after a, b and c
    ArchiveRead r;
    r.terminal = {2, 1, "Venlow", "198.18.0.11:1470"};
    r.records = read;
    MergeCounts counts;
    const ArchiveStatus s = this->archive->AddRead(r, counts);
    EXPECT_FALSE(s.Ok());
    EXPECT_NE(s.error.find("refused"), std::string::npos) << s.error;
    EXPECT_EQ(counts.added, 0u);

    EXPECT_EQ(this->All().size(), 2u);
    std::vector<TerminalSummary> terminals;
    ASSERT_TRUE(this->archive->Summaries(terminals).Ok());
    EXPECT_EQ(terminals.size(), 1u); // not even the terminal
    std::int64_t collections = -1;
    db->Query("SELECT count(*) FROM collections", {},
              [&](const archive::SqlRow& row) { collections = row.Int(0); });
    EXPECT_EQ(collections, 1);
    // Among several reads merged in one pass, the failing one adds nothing and the others
    // are kept.
    ArchiveRead good = r;
    good.terminal.deviceId = 3;
    const Bytes letters = Letters("ef");
    good.records = letters;
    ArchiveRead other = good;
    other.terminal.deviceId = 4;
    std::vector<MergeCounts> many;
    const auto statuses = this->archive->AddReads(std::vector<ArchiveRead>{good, r, other}, many);
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_TRUE(statuses[0].Ok() && statuses[2].Ok());
    EXPECT_NE(statuses[1].error.find("refused"), std::string::npos) << statuses[1].error;
    EXPECT_EQ(many[0].added, 2u);
    EXPECT_EQ(many[1].added, 0u);
    EXPECT_EQ(many[2].added, 2u);
    EXPECT_EQ(this->All().size(), 6u);

    // The archive goes on working after the failure, with every index: the failed read was
    // large enough to be added without them and to build them again.
    EXPECT_EQ(this->Add(2, 1, Letters("abcd")).added, 4u);
    if (db->Dialect() == archive::SqlDialect::Sqlite) {
        std::int64_t indexes = 0;
        db->Query("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name IN "
                  "('records_time', 'records_user', 'records_event')",
                  {}, [&](const archive::SqlRow& row) { indexes = row.Int(0); });
        EXPECT_EQ(indexes, 3);
    }
}

TYPED_TEST(ArchiveTest, ReopeningKeepsTheRecordsAndTheVersion) {
    this->Add(1, 1, Letters("abc"));
    this->archive.reset();
    ASSERT_TRUE(OpenLogArchive(this->location, this->archive).Ok());
    EXPECT_EQ(this->All().size(), 3u);
    EXPECT_EQ(this->Add(1, 1, Letters("abcd")).added, 1u);

    // A store written by a later program is refused, not changed.
    TypeParam::Connect(this->location)->Run("UPDATE archive_schema SET version = 99");
    this->archive.reset();
    const ArchiveStatus s = OpenLogArchive(this->location, this->archive);
    EXPECT_NE(s.error.find("schema version 99 is newer"), std::string::npos) << s.error;
    EXPECT_FALSE(this->archive);
}

TYPED_TEST(ArchiveTest, AnArchiveOfTheFirstSchemaKeepsItsRows) {
    // An archive as the first schema laid it out, holding an identical pair and one more record.
    this->archive.reset();
    this->location = TypeParam::NewLocation(this->folder, 2000);
    {
        auto db = TypeParam::Connect(this->location);
        const bool sqlite = db->Dialect() == archive::SqlDialect::Sqlite;
        const std::string id =
            sqlite ? "INTEGER PRIMARY KEY" : "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
        for (const std::string& sql : {
                 std::string("CREATE TABLE archive_schema (version INTEGER NOT NULL)"),
                 std::string("INSERT INTO archive_schema (version) VALUES (1)"),
                 std::string("CREATE TABLE terminals (device_id BIGINT PRIMARY KEY, device_type "
                             "INTEGER NOT NULL, product TEXT NOT NULL, address TEXT NOT NULL, "
                             "first_collected BIGINT NOT NULL, last_collected BIGINT NOT NULL)"),
                 "CREATE TABLE records (id " + id +
                     ", terminal_id BIGINT NOT NULL, device_id BIGINT NOT NULL, event_time "
                     "BIGINT NOT NULL, event_code INTEGER NOT NULL, ta_code INTEGER NOT NULL, "
                     "user_id BIGINT NOT NULL, raw " +
                     (sqlite ? "BLOB" : "BYTEA") +
                     " NOT NULL, occurrence INTEGER NOT NULL, UNIQUE (terminal_id, raw, "
                     "occurrence))",
                 std::string("CREATE INDEX records_time ON records (event_time, id)"),
                 std::string("CREATE INDEX records_terminal ON records (terminal_id, event_time)"),
                 std::string("CREATE INDEX records_user ON records (user_id, event_time)"),
                 std::string("CREATE INDEX records_event ON records (event_code, event_time)"),
                 "CREATE TABLE collections (id " + id +
                     ", collected_at BIGINT NOT NULL, terminal_id BIGINT NOT NULL, records_read "
                     "BIGINT NOT NULL, records_new BIGINT NOT NULL)",
                 std::string("CREATE INDEX collections_terminal ON collections (terminal_id, "
                             "collected_at)"),
             })
            db->Run(sql);
        db->Execute("INSERT INTO terminals VALUES ($1, 1, 'Tarsel', '198.18.0.10:1470', $2, $2)",
                    {std::int64_t{1}, std::int64_t{1600000000}});
        const Bytes first = Letters("aab");
        for (std::size_t at = 0; at < first.size(); at += 16) {
            const auto record = std::span<const std::uint8_t>(first).subspan(at, 16);
            const auto decoded = EventLogRecord::Decode(record);
            const std::int64_t occurrence = at == 16 ? 2 : 1;
            db->Execute(
                "INSERT INTO records (terminal_id, device_id, event_time, event_code, "
                "ta_code, user_id, raw, occurrence) VALUES (1, 7, $1, 39, 65535, $2, $3, "
                "$4)",
                {std::int64_t{decoded.time}, std::int64_t{decoded.userId}, record, occurrence});
        }
    }
    ASSERT_TRUE(OpenLogArchive(this->location, this->archive).Ok());
    const auto rows = this->All();
    Bytes kept;
    for (const ArchiveRow& row : rows) {
        EXPECT_EQ(row.terminal, 1u);
        kept.insert(kept.end(), row.record.begin(), row.record.end());
    }
    EXPECT_EQ(kept, Letters("aab")); // in the order they were archived
    std::vector<TerminalSummary> terminals;
    ASSERT_TRUE(this->archive->Summaries(terminals).Ok());
    ASSERT_EQ(terminals.size(), 1u);
    EXPECT_EQ(terminals[0].records, 3u);
    EXPECT_EQ(terminals[0].firstCollected, 1600000000);
    // The merge goes on from the rows kept: the pair is known, a third copy is new.
    EXPECT_EQ(this->Add(1, 1, Letters("aab")).added, 0u);
    EXPECT_EQ(this->Add(1, 1, Letters("aaab")).added, 1u);
    std::int64_t version = 0;
    TypeParam::Connect(this->location)
        ->Query("SELECT version FROM archive_schema", {},
                [&](const archive::SqlRow& row) { version = row.Int(0); });
    EXPECT_EQ(version, 3);
}

TEST(ArchiveLocation, PasswordsStayOutOfAddressesAndMessages) {
    std::unique_ptr<LogArchive> archive;
    for (const char* url : {"postgresql://tech:s3cret@db.example/site",
                            "postgres://tech@db.example/site?password=s3cret"}) {
        const ArchiveStatus s = OpenLogArchive(url, archive);
        EXPECT_NE(s.error.find("holds a password"), std::string::npos) << s.error;
        EXPECT_EQ(s.error.find("s3cret"), std::string::npos) << s.error;
        EXPECT_FALSE(archive);
    }
}

TEST(ArchiveLocation, AnSqliteFileThatCannotServeIsLeftAsItWas) {
    test::TempFolder folder;
    const auto check = [&](const std::string& name, const Bytes& bytes, const char* cause,
                           bool readOnly) {
        SCOPED_TRACE(name);
        const auto path = folder / name;
        test::WriteBytes(path, bytes);
        if (readOnly)
            std::filesystem::permissions(path, std::filesystem::perms::owner_read);
        std::unique_ptr<LogArchive> archive;
        const ArchiveStatus s = OpenLogArchive(path.string(), archive);
        EXPECT_EQ(s.error, "archive " + path.string() + ": " + cause);
        EXPECT_FALSE(archive);
        EXPECT_EQ(test::ReadBytes(path), bytes);
        EXPECT_EQ(folder.Files().size(), 1u) << "no journal left beside it";
        std::filesystem::remove(path);
    };
    check("junk.sqlite", Bytes(4096, 0x5a), "file is not a database", false);

    // A real archive, then made read-only.
    const auto made = folder / "made.sqlite";
    {
        std::unique_ptr<LogArchive> archive;
        ASSERT_TRUE(OpenLogArchive(made.string(), archive).Ok());
    }
    const Bytes archiveBytes = test::ReadBytes(made);
    std::filesystem::remove(made);
    check("readonly.sqlite", archiveBytes, "the file is read-only", true);

    // Another program's database.
    {
        auto db = archive::OpenSqlite((folder / "other.sqlite").string());
        db->Run("CREATE TABLE things (x INTEGER)");
    }
    const Bytes other = test::ReadBytes(folder / "other.sqlite");
    std::filesystem::remove(folder / "other.sqlite");
    check("other.sqlite", other, "the file is an SQLite database but no event-log archive", false);
}

} // namespace
} // namespace orvane
