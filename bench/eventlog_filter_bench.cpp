// Filtering a log of 1,000,000 records of 24 bytes with a category and a date range into the
// store the list draws from, and drawing one screen of cells from it.

#include <benchmark/benchmark.h>

#include <cstring>

#include "core/bytes.h"
#include "eventlog/event_filter.h"

namespace {

using namespace orvane;

constexpr std::size_t kRecords = 1000000;
constexpr std::uint32_t kFirst = 1700000000; // 2023-11-14

// Records with rising times (a few minutes apart) and codes over every value.
const DeviceInfo& BigLog() {
    // Built once, on the first call, and shared by all three benchmarks. Each calls it before its
    // timed loop, so making the log is not part of a figure.
    static const DeviceInfo device = [] {
        DeviceInfo d;
        d.deviceId = 0x20200001;
        d.deviceType = 4;
        d.logCount = static_cast<std::int32_t>(kRecords);
        d.logRecords.resize(kRecords * 24);
        // A fixed start makes the log the same in every run, so the kept counts can be compared
        // between runs.
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        std::uint32_t time = kFirst;
        for (std::size_t i = 0; i < kRecords; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            std::uint8_t* p = d.logRecords.data() + i * 24;
            p[0] = static_cast<std::uint8_t>(state >> 56);
            StoreLe16(p + 2, (state >> 40) & 3 ? 0xFFFF : 1);
            // Steps of 1 to 600 seconds, about 300 on average, keep the times strictly rising and
            // spread the million records over some nine and a half years.
            time += 1 + static_cast<std::uint32_t>((state >> 20) % 600);
            StoreLe32(p + 4, time);
            StoreLe32(p + 8, static_cast<std::uint32_t>(state >> 8) % 10000);
            StoreLe32(p + 12, d.deviceId);
        }
        return d;
    }();
    return device;
}

// The range starts 60 and ends 63 thirty-day months after the first record. Those 7,776,000
// seconds hold about 26,000 records, from which the category then picks.
void BM_FilterDoorEventsOfAMonth(benchmark::State& state) {
    const DeviceInfo& device = BigLog();
    // Three months in the middle of the log's ten years or so.
    const EventFilter filter = MakeEventFilter(kFirst + 60ll * 86400 * 30,
                                               kFirst + 63ll * 86400 * 30, EventCategory::Door);
    // One store serves all rounds, so only the first Apply meets an empty one.
    EventFilterStore store;
    for (auto _ : state) {
        store.Apply(filter, &device);
        benchmark::DoNotOptimize(store.RowCount());
    }
    state.counters["kept"] = static_cast<double>(store.RowCount());
    state.counters["store_bytes"] = static_cast<double>(store.RowCount() * store.RecordSize());
}
BENCHMARK(BM_FilterDoorEventsOfAMonth)->Unit(benchmark::kMillisecond);

void BM_FilterDoorEventsOfAll(benchmark::State& state) {
    const DeviceInfo& device = BigLog();
    // The range reaches from before the first record to the largest signed 32-bit time, which
    // leaves the choice to the category.
    const EventFilter filter = MakeEventFilter(946684800, 0x7FFFFFFF, EventCategory::Door);
    EventFilterStore store;
    for (auto _ : state) {
        store.Apply(filter, &device);
        benchmark::DoNotOptimize(store.RowCount());
    }
    state.counters["kept"] = static_cast<double>(store.RowCount());
}
BENCHMARK(BM_FilterDoorEventsOfAll)->Unit(benchmark::kMillisecond);

void BM_CellsOfOneScreen(benchmark::State& state) {
    EventFilterStore store;
    store.Apply(MakeEventFilter(0, 0x7FFFFFFF, EventCategory::All), &BigLog());
    std::size_t first = 0;
    for (auto _ : state) {
        for (std::size_t row = first; row < first + 40; ++row) {
            for (int column = 0; column < kEventColumnCount; ++column)
                benchmark::DoNotOptimize(store.CellText(row, column));
        }
        // Moves on one screen per round so that the same cells are not drawn again and again. The
        // modulus keeps all 40 rows inside the store, which must hold more than 40: with 1,000,000
        // rows, 999,920 is the last start before it returns to 0.
        first = (first + 40) % (store.RowCount() - 40);
    }
}
BENCHMARK(BM_CellsOfOneScreen)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
