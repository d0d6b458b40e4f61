// The event-log archive on SQLite: 1,000,000 records into an empty archive; the same log read
// again with 10,000 new records behind 990,000 kept ones; then a category over one month across
// an archive of 10,000,000 records (ten terminals). Prints figures; targets: under 3 s for each
// merge, under 50 ms for the query (its count and first screen of rows).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/log_archive.h"
#include "core/bytes.h"

namespace {

using namespace orvane;
using Seconds = std::chrono::duration<double>;

constexpr std::uint32_t kFirst = 1700000000; // 2023-11-14
constexpr std::size_t kSize = 24;

// `n` records of terminal `id` from record `from` on: times about half a minute apart (a
// million cover a year), codes over every value.
std::vector<std::uint8_t> Log(std::uint32_t id, std::size_t from, std::size_t n) {
    std::vector<std::uint8_t> records(n * kSize);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t k = from + i;
        std::uint8_t* p = records.data() + i * kSize;
        p[0] = static_cast<std::uint8_t>((k * 2654435761u) >> 7);
        StoreLe16(p + 2, 0xFFFF);
        StoreLe32(p + 4, static_cast<std::uint32_t>(kFirst + k * 31));
        StoreLe32(p + 8, static_cast<std::uint32_t>(k % 5000));
        StoreLe32(p + 12, id);
    }
    return records;
}

// Wall-clock and processor seconds of one step: on a shared machine the second tells the
// archive's own cost when the first is stretched by other load.
struct Took {
    double wall = 0;
    double cpu = 0;
};

class Stopwatch {
public:
    Took Elapsed() const {
        return {Seconds(std::chrono::steady_clock::now() - wall_).count(),
                static_cast<double>(std::clock() - cpu_) / CLOCKS_PER_SEC};
    }

private:
    std::chrono::steady_clock::time_point wall_ = std::chrono::steady_clock::now();
    std::clock_t cpu_ = std::clock();
};

Took Add(LogArchive& archive, std::uint32_t id, const std::vector<std::uint8_t>& records,
         MergeCounts& counts) {
    ArchiveRead read;
    read.terminal = {id, 4, "Pashel", "198.18.0.10:1470"};
    read.records = records;
    read.collectedAt = kFirst;
    const Stopwatch watch;
    if (const ArchiveStatus s = archive.AddRead(read, counts); !s.Ok()) {
        std::fprintf(stderr, "%s\n", s.error.c_str());
        std::exit(1);
    }
    return watch.Elapsed();
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as it comes, also into a file
    const auto folder = std::filesystem::temp_directory_path() / "orvane-archive-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::unique_ptr<LogArchive> archive;
    if (const ArchiveStatus s = OpenLogArchive((folder / "a.sqlite").string(), archive); !s.Ok()) {
        std::fprintf(stderr, "%s\n", s.error.c_str());
        return 1;
    }
    MergeCounts counts;
    const Took fresh = Add(*archive, 1, Log(1, 0, 1000000), counts);
    std::printf("1,000,000 records into an empty archive: %.2f s, %.2f s CPU (%llu new; target < "
                "3 s)\n",
                fresh.wall, fresh.cpu, static_cast<unsigned long long>(counts.added));
    const Took again = Add(*archive, 1, Log(1, 10000, 1000000), counts);
    std::printf("1,000,000 records of which 990,000 kept: %.2f s, %.2f s CPU (%llu new; target < "
                "3 s)\n",
                again.wall, again.cpu, static_cast<unsigned long long>(counts.added));

    for (std::uint32_t id = 2; id <= 10; ++id)
        Add(*archive, id, Log(id, 0, 1000000), counts);
    ArchiveQuery query;
    query.category = EventCategory::Door;
    query.from = kFirst + 100LL * 86400;
    query.to = *query.from + 30LL * 86400;
    const Stopwatch watch;
    std::uint64_t rows = 0;
    std::vector<ArchiveRow> screen;
    if (!archive->CountRows(query, rows).Ok() || !archive->FetchRows(query, 0, 50, screen).Ok())
        return 1;
    const Took took = watch.Elapsed();
    std::printf("door events of one month across 10,010,000 records: %.1f ms, %.1f ms CPU for the "
                "count (%llu) and the first 50 rows (target < 50 ms)\n",
                took.wall * 1000, took.cpu * 1000, static_cast<unsigned long long>(rows));
    archive.reset();
    std::filesystem::remove_all(folder);
    return 0;
}
