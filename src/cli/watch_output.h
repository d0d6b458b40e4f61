#pragma once
// What `orvane watch` prints: each event as a JSON object (one a line) or as a line of text,
// and the live table of the watched devices (the list's columns, then Last Seen and State).

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "discovery/site_watch.h"

namespace orvane::cli {

// {"event": "changed", "deviceId": 5, "time": "2026-12-14T10:42:07+01:00", ...details}:
// "address" for every event; "offlineSince" and "lastSeen" (null when never seen) for
// offline; "changes" [{"field", "old", "new"}] for changed (values as the settings show them,
// null when not read); "deviceIds" for address-conflict.
nlohmann::ordered_json WatchEventJson(const WatchEvent& event, const WatchedDevice* device);

// "2026-12-14 10:42:07  Device 5 appeared at 198.18.0.5."
std::string WatchEventLine(const WatchEvent& event);

// The table of the watched devices, aligned, texts from the terminals escaped.
std::string WatchTable(const std::vector<WatchedDevice>& devices);

} // namespace orvane::cli
