#pragma once
// What a network test found, as lines for the output list: one or more result lines after each
// run and a verdict per device at the end. The window's output list and the command line print
// the same lines; the ".test" log does not hold them (it has its own statistics blocks).

#include <string>
#include <vector>

#include "troubleshoot/test_runs.h"

namespace orvane {

// After a run: "    Ping: 4 sent, 4 received, 0% loss" for a ping run; for a connection or
// data run one line per kind of step that was tried, in the order of the log's statistics
// ("    Connection: Try = 10, Success = 10, Failure = 0").
std::vector<std::string> RunResultLines(const RunSummary& run);

// A run passed when it tried something and nothing failed: every echo request answered, every
// connection and operation succeeded.
bool RunPassed(const RunSummary& run);

// The verdict of one device: "Device %u(%s): passed" when every run passed; "Device %u(%s):
// failed (Ping Test 1, Data Test 1)" naming the runs that did not; "Device %u(%s): not
// tested" when it had no run.
std::string DeviceVerdictLine(std::uint32_t deviceId, const std::string& address,
                              const std::vector<RunSummary>& runs);

} // namespace orvane
