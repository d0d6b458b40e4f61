#pragma once
// The options every benchmark's test bed takes: the tree's testbed script and link settings, a
// site file under /tmp named for the bed, and a line on stderr when taking the bed down fails.

#include <cstdio>
#include <string>

#include "bed_core.h"

namespace orvane::bench {

inline test::BedOptions BenchBedOptions(const std::string& name) {
    const std::string source = ORVANE_SOURCE_DIR;
    return test::BedOptions{.testbed = source + "/scripts/testbed",
                            .linkConfig = source + "/config/link.conf",
                            .name = name,
                            .siteFile = "/tmp/orvane-bench-" + name + ".json",
                            .downFailed = [](const std::string& bedName, const std::string&) {
                                std::fprintf(stderr, "bench: testbed down %s failed\n",
                                             bedName.c_str());
                            }};
}

} // namespace orvane::bench
