#pragma once
// The event-log archive: every terminal's records in one store, kept beyond the terminal's own
// bounded log. One interface, two stores behind it: an SQLite file (the embedded default) and a
// PostgreSQL database that several PCs share.
//
// A read is merged as a multiset: when a read holds k identical records and the archive holds j
// of them for that terminal, k - j are added, so reading a whole log again adds only what is new
// and two identical records of one second both stay. One read is one transaction: it is added
// whole or not at all.
//
// Rows are served in windows (a count, then any range of rows in time order), so a list can
// draw a million of them on demand.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "eventlog/event_meaning.h"

namespace orvane {

// The outcome of an archive operation: empty `error` when it succeeded, else one line saying
// what went wrong (it names the store, never a password).
struct [[nodiscard]] ArchiveStatus {
    std::string error;
    bool Ok() const { return error.empty(); }
};

// The terminal a read came from.
struct ArchiveTerminal {
    std::uint32_t deviceId = 0;
    std::int32_t deviceType = 0;
    std::string product; // as the device list shows it
    std::string address; // "IP:port" it was read at (a slave: its parent's)
};

// One read of a terminal's log: the records exactly as they arrived, back to back, each
// EventRecordSize(terminal.deviceType) bytes.
struct ArchiveRead {
    ArchiveTerminal terminal;
    std::span<const std::uint8_t> records;
    std::int64_t collectedAt = 0; // seconds since 1970 UTC
};

struct MergeCounts {
    std::uint64_t read = 0;
    std::uint64_t added = 0;
};

// A query: every bound is optional and all that are given must hold. Times are the record's
// own event time (seconds since 1970 on the terminal's clock), both bounds inclusive.
struct ArchiveQuery {
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
    EventCategory category = EventCategory::All;
    std::optional<std::uint32_t> terminal; // the terminal the record was read from
    std::optional<std::uint32_t> user;
    std::optional<std::uint8_t> event;
};

// One archived record: the terminal it was read from and its bytes as the terminal sent them.
struct ArchiveRow {
    std::uint32_t terminal = 0;
    std::vector<std::uint8_t> record; // 16 or 24 bytes
};

struct TerminalSummary {
    ArchiveTerminal terminal;
    std::uint64_t records = 0;
    std::optional<std::int64_t> firstTime; // event times; none without records
    std::optional<std::int64_t> lastTime;
    std::int64_t firstCollected = 0;
    std::int64_t lastCollected = 0;
};

class LogArchive {
public:
    virtual ~LogArchive() = default;

    // Merges one read (see above) and notes the collection. Nothing is added on failure.
    ArchiveStatus AddRead(const ArchiveRead& read, MergeCounts& counts) {
        std::vector<MergeCounts> all;
        ArchiveStatus status = std::move(AddReads({&read, 1}, all).front());
        counts = all.front();
        return status;
    }
    // Merges several reads as AddRead does each, in one pass over the store: each read is added
    // whole or not at all on its own, and none is kept unless the pass ends well. A status and
    // counts for each read, in their order.
    virtual std::vector<ArchiveStatus> AddReads(std::span<const ArchiveRead> reads,
                                                std::vector<MergeCounts>& counts) = 0;

    // The number of rows `query` selects.
    virtual ArchiveStatus CountRows(const ArchiveQuery& query, std::uint64_t& count) = 0;
    // Up to `limit` of those rows from row `first` on, in time order (records of one time by
    // terminal, a terminal's in the order they were archived, which is its log's order).
    virtual ArchiveStatus FetchRows(const ArchiveQuery& query, std::uint64_t first,
                                    std::uint64_t limit, std::vector<ArchiveRow>& rows) = 0;

    // Every terminal that was ever collected, by device ID.
    virtual ArchiveStatus Summaries(std::vector<TerminalSummary>& terminals) = 0;

    // What the store is, for messages: the file, or the database without its password.
    virtual std::string Name() const = 0;
};

// Whether `location` names a PostgreSQL database (postgresql:// or postgres://) rather than an
// SQLite file.
bool IsPostgresLocation(const std::string& location);

// The SQLite file used when no location is given: $XDG_DATA_HOME/orvane/archive.sqlite, else
// ~/.local/share/orvane/archive.sqlite.
std::string DefaultArchiveLocation();

// Opens (and creates or migrates) the archive at `location`: a PostgreSQL connection URL, or an
// SQLite file. A URL that carries a password is refused: the password belongs in PGPASSFILE,
// ~/.pgpass or PGPASSWORD. An SQLite file that is read-only or is not an archive is refused
// without a byte of it changed. On failure `archive` stays empty.
ArchiveStatus OpenLogArchive(const std::string& location, std::unique_ptr<LogArchive>& archive);

} // namespace orvane
