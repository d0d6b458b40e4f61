#pragma once
// One device of the device list: a terminal on the network or an RS485 slave hanging on one.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "link/records/device_family.h"

namespace orvane {

// Status flags of DeviceInfo::status, in the order the list view tests them.
inline constexpr std::uint32_t DEVICE_CANNOT_SEARCH = 1;
inline constexpr std::uint32_t DEVICE_CANNOT_READ_CONFIG = 2;
inline constexpr std::uint32_t DEVICE_CANNOT_CONNECT = 8;

inline constexpr std::size_t kDeviceTextSize = 32;
using DeviceText = std::array<char, kDeviceTextSize>; // NUL-terminated, rest zero

struct DeviceInfo {
    std::uint32_t parentId = 0; // a slave's main device; 0 for a main device
    std::uint32_t deviceId = 0;
    std::int32_t deviceType = 0;
    std::uint32_t ipAddress = 0; // network byte order
    std::uint32_t subnetMask = 0;
    std::uint32_t gateway = 0;
    DeviceText macText{};
    std::int32_t port = 0; // -1: not read yet
    DeviceText modelText{};
    DeviceText firmwareText{};
    std::int32_t dhcp = 0;       // 1 on, 0 off, -1 not read yet
    std::int32_t serverMode = 0; // 1 on, 0 off, -1 not read yet
    std::uint32_t serverIp = 0;  // network byte order
    std::int32_t serverPort = 0; // -1: not read yet
    std::int32_t timeSync = 0;
    std::uint32_t status = 0;
    // Event-log records, logCount of them, EventRecordSize(deviceType) bytes each. Owned by
    // this entry; empty when logCount is 0. After a read that failed part way logCount is the
    // count the terminal reported and logRecords holds only the records that arrived.
    std::int32_t logCount = 0;
    std::vector<std::uint8_t> logRecords;
    std::int32_t rs485Mode = 0; // index into the RS485 mode list; -1: no mode read
    // The local address (network byte order) of the adapter a search last found this main
    // device through; 0 when not known. Kept in the device file.
    std::uint32_t foundThrough = 0;
    // Another adapter through which the last search also found it; 0 when none. In memory
    // only: what that search saw, not a setting of the device.
    std::uint32_t alsoFoundThrough = 0;

    // A copy for a view's row: every field but the event-log records themselves (logCount
    // stays), which a row never shows and which may be megabytes.
    DeviceInfo RowCopy() const {
        DeviceInfo row;
        row = *this;
        row.logRecords = {};
        return row;
    }

    // Drops the event-log records.
    void ClearLog() {
        logCount = 0;
        logRecords = {};
    }
};

// The text of a fixed text field, up to its first NUL.
inline std::string_view TextOf(const DeviceText& field) {
    std::size_t n = 0;
    while (n < field.size() && field[n] != '\0')
        ++n;
    return {field.data(), n};
}

// Stores a text into a fixed field: NUL-terminated, rest zero, cut to fit.
inline void SetText(DeviceText& field, std::string_view text) {
    field.fill('\0');
    const std::size_t n = text.size() < field.size() ? text.size() : field.size() - 1;
    text.copy(field.data(), n);
}

} // namespace orvane
