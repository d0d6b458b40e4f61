// Collects the logs of many simulated terminals (64 of 20,000 records by default) into a fresh
// SQLite archive, one terminal at a time (--jobs 1) and eight at a time (--jobs 8), side by
// side in one run; then the same reads into an archive that keeps nothing, which shows the
// reads' own gain apart from the merging, done by one writer. The terminals sit on eight
// hosts of a test bed of its own; the collection runs in the bed's PC namespace. Needs root;
// not run by ctest.
//
//   bench_collect [--terminals N] [--records N]

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "archive/log_collection.h"
#include "bench_bed.h"
#include "link/frame/link_settings.h"
#include "link/records/device_family.h"

namespace {

using namespace orvane;
using Stopwatch = std::chrono::steady_clock;

const std::string kSource = ORVANE_SOURCE_DIR;
constexpr const char* kLocal = "198.18.0.1";
// Both the addresses and the host names are derived from this number, so each host's terminals
// share one third octet.
constexpr int kHosts = 8;
constexpr std::uint32_t kFirstId = 3001;

std::string Address(int i) {
    return "198.18." + std::to_string(10 + i % kHosts) + "." + std::to_string(1 + i / kHosts);
}

// Ids and addresses follow the same index as the device list in Collect; if the two drift apart,
// the collection asks for terminals that the bed does not have.
std::string Site(int terminals, int records) {
    std::string s = R"({"pc": "198.18.0.1/16", "terminals": [)";
    for (int i = 0; i < terminals; ++i) {
        s += (i ? "," : "") + std::string(R"({"deviceId": )") + std::to_string(kFirstId + i) +
             R"(, "deviceType": 1, "ip": ")" + Address(i) + R"(", "mask": "255.255.0.0", )" +
             R"("host": "c)" + std::to_string(i % kHosts) + R"(", "events": {"generate": )" +
             std::to_string(records) + "}}";
    }
    return s + "]}";
}

// An archive that counts every record of a read as new and keeps nothing.
class NoArchive final : public LogArchive {
public:
    // Gives back one count and one status for each read, in the order of the reads. Collect adds
    // up the `added` counts and compares them with the expected total, so the full number has to
    // be reported although nothing is stored.
    std::vector<ArchiveStatus> AddReads(std::span<const ArchiveRead> reads,
                                        std::vector<MergeCounts>& counts) override {
        counts.clear();
        for (const ArchiveRead& read : reads) {
            // The records arrive as plain bytes, and the size of one depends on the device type.
            const std::uint64_t n = read.records.size() / EventRecordSize(read.terminal.deviceType);
            counts.push_back({n, n});
        }
        return std::vector<ArchiveStatus>(reads.size());
    }
    // This and the two methods below answer as an empty archive would, and reset the caller's
    // output so that nothing from an earlier call is left in it.
    ArchiveStatus CountRows(const ArchiveQuery&, std::uint64_t& count) override {
        count = 0;
        return {};
    }
    ArchiveStatus FetchRows(const ArchiveQuery&, std::uint64_t, std::uint64_t,
                            std::vector<ArchiveRow>& rows) override {
        rows.clear();
        return {};
    }
    ArchiveStatus Summaries(std::vector<TerminalSummary>& terminals) override {
        terminals.clear();
        return {};
    }
    std::string Name() const override { return "nothing"; }
};

// One collection into a new archive in `folder`, or into none. Returns the seconds, or a
// negative value when a terminal failed or records are missing.
double Collect(const std::filesystem::path& folder, int terminals, int records, unsigned jobs,
               bool keep) {
    // The job count in the name gives each kept run its own empty archive. In a shared file the
    // second run would find the records already there, add too few and be counted as failed.
    const std::filesystem::path file = folder / ("jobs" + std::to_string(jobs) + ".sqlite");
    std::unique_ptr<LogArchive> archive = std::make_unique<NoArchive>();
    if (keep) {
        if (const ArchiveStatus s = OpenLogArchive(file.string(), archive); !s.Ok()) {
            std::fprintf(stderr, "bench_collect: %s\n", s.error.c_str());
            return -1;
        }
    }
    CDeviceList list;
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < terminals; ++i) {
        DeviceInfo d;
        d.deviceId = kFirstId + static_cast<std::uint32_t>(i);
        d.deviceType = 1;
        d.ipAddress = inet_addr(Address(i).c_str());
        d.subnetMask = inet_addr("255.255.0.0");
        d.port = 1470;
        list.AddDevice(d);
        ids.push_back(d.deviceId);
    }
    // The clock starts after the archive is open and the list is built, so only the collection
    // itself is timed.
    const auto start = Stopwatch::now();
    const auto outcomes = CollectLogs(list, ids, *archive, kLocal, jobs, [] { return false; });
    const double took = std::chrono::duration<double>(Stopwatch::now() - start).count();
    std::uint64_t added = 0;
    for (const CollectOutcome& o : outcomes) {
        // One failed terminal voids the whole run, because a time for fewer reads would look like
        // a gain.
        if (o.result != 0) {
            std::fprintf(stderr, "bench_collect: %s\n", CollectOutcomeLine(o).c_str());
            return -1;
        }
        added += o.counts.added;
    }
    // Every record has to be new: 64 terminals of 20,000 must add exactly 1,280,000.
    return added == static_cast<std::uint64_t>(terminals) * static_cast<std::uint64_t>(records)
               ? took
               : -1;
}

} // namespace

int main(int argc, char** argv) {
    int terminals = 64;
    int records = 20000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--terminals" && i + 1 < argc)
            terminals = std::atoi(argv[++i]);
        else if (a == "--records" && i + 1 < argc)
            records = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: bench_collect [--terminals N] [--records N]\n");
            return 2;
        }
    }
    if (geteuid() != 0) {
        std::fprintf(stderr, "bench_collect: needs root (network namespaces)\n");
        return 2;
    }
    // atoi turns text that is no number into 0, which the lower bounds catch here.
    if (terminals < 1 || terminals > 2000 || records < 1 || records > 1000000) {
        std::fprintf(stderr, "bench_collect: --terminals 1..2000, --records 1..1000000\n");
        return 2;
    }
    std::string error;
    if (!InitLinkSettings(kSource + "/config/link.conf", error)) {
        std::fprintf(stderr, "bench_collect: %s\n", error.c_str());
        return 2;
    }
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folderName[] = "/tmp/orvane-bench-collect-XXXXXX";
    if (::mkdtemp(folderName) == nullptr) {
        std::fprintf(stderr, "bench_collect: cannot create a temporary folder\n");
        return 1;
    }
    const std::filesystem::path folder = folderName;
    // Stays false when the bed does not come up, so that case also runs on to the cleanup at the
    // end instead of returning early.
    bool ok = false;
    {
        // The inner block takes the bed down before the folder is removed.
        test::Bed bed(Site(terminals, records),
                      bench::BenchBedOptions("benchcol" + std::to_string(getpid())));
        if (!bed.Up()) {
            std::fprintf(stderr, "%s\nbench_collect: the test bed did not come up\n",
                         bed.Error().c_str());
        } else {
            std::printf("%d terminals of %d records on %d hosts\n", terminals, records, kHosts);
            // The -1 values stand for failure, so a collection that never ran is not mistaken for
            // a fast one.
            double one = -1, eight = -1, readOne = -1, readEight = -1;
            // The four runs follow one another, so none competes with another for the terminals or
            // the processor.
            const bool entered = bed.InPc([&] {
                one = Collect(folder, terminals, records, 1, true);
                eight = Collect(folder, terminals, records, 8, true);
                readOne = Collect(folder, terminals, records, 1, false);
                readEight = Collect(folder, terminals, records, 8, false);
            });
            ok = entered && one > 0 && eight > 0 && readOne > 0 && readEight > 0;
            if (ok) {
                const double all = static_cast<double>(terminals) * records;
                std::printf("into SQLite:   --jobs 1: %.3f s, --jobs 8: %.3f s, %.2fx faster "
                            "(target 5x)\n",
                            one, eight, one / eight);
                std::printf("reads alone:   --jobs 1: %.3f s, --jobs 8: %.3f s, %.2fx faster\n",
                            readOne, readEight, readOne / readEight);
                // Seconds over all records, in microseconds. With 1,280,000 records, 2.56 s into
                // SQLite is 2.00 us each and 1.92 s for the reads alone is 1.50 us; the gap is
                // what the merging adds.
                std::printf("merging bound: %.2f us a record with 8 jobs against %.2f us for the "
                            "reads alone\n",
                            eight / all * 1e6, readEight / all * 1e6);
            } else {
                std::fprintf(stderr, "bench_collect: a collection failed\n");
            }
        }
    }
    // The error code overload does not throw, so a folder that cannot be removed leaves the result
    // as it is.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return ok ? 0 : 1;
}
