// The event-log file (".log"): a loaded log never holds more records than the file carried,
// and every kept record can be shown as the list and the CSV show it.

#include <string>

#include "eventlog/event_filter.h"
#include "eventlog/event_log_csv.h"
#include "eventlog/event_log_file.h"
#include "fuzz_support.h"
#include "link/records/device_family.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    using namespace orvane::fuzz;
    const MemoryFile file(std::span(data, size));
    DeviceInfo spare;
    if (LoadEventLogFile(file.Path(), spare) != kLinkOk) {
        FUZZ_CHECK(spare.logRecords.empty());
        return 0;
    }
    FUZZ_CHECK(spare.logCount >= 0);
    const std::size_t recordSize = EventRecordSize(spare.deviceType);
    FUZZ_CHECK(spare.logRecords.size() == std::size_t(spare.logCount) * recordSize);
    FUZZ_CHECK(kEventLogRecordsOffset + spare.logRecords.size() <= size);
    FUZZ_CHECK(HeldRecordCount(spare) == std::size_t(spare.logCount));

    // Every record passes the widest filter; the rows are drawn as the list and the CSV do.
    EventFilterStore store;
    store.Apply(MakeEventFilter(INT32_MIN, INT32_MAX, EventCategory::All), &spare);
    FUZZ_CHECK(store.RowCount() <= HeldRecordCount(spare));
    std::string csv = EventLogCsvHeader();
    for (std::size_t row = 0; row < store.RowCount() && row < 64; ++row) {
        for (int column = 0; column < kEventColumnCount; ++column)
            static_cast<void>(store.CellText(row, column));
        AppendEventLogCsvRow(store, row, csv);
    }
    return 0;
}
