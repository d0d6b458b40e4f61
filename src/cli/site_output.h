#pragma once
// How the command line shows the warnings about a site after a search, an advanced search or
// a refresh: one "orvane: warning: ..." line each on stderr, and a "warnings" array beside the
// devices in JSON.

#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "discovery/site_diagnosis.h"

namespace orvane::cli {

// The warnings about the listed devices given this PC's adapters; none when the adapters
// cannot be listed.
std::vector<SiteWarning> SiteWarnings(const CDeviceList& list);

// One line per warning: "orvane: warning: TEXT ADVICE".
void PrintSiteWarnings(std::FILE* err, const std::vector<SiteWarning>& warnings);

// [{"kind": .., "ids": [..], "text": .., "advice": ..}, ...]
nlohmann::ordered_json SiteWarningsJson(const std::vector<SiteWarning>& warnings);

} // namespace orvane::cli
