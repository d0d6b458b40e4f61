#pragma once
// The command codes of the TCP command connection.

#include <cstdint>

namespace orvane {

inline constexpr std::uint16_t kCmdIdentity = 1;
inline constexpr std::uint16_t kCmdStatusCheck = 4;
inline constexpr std::uint16_t kCmdReadLogCache16 = 17; // 16-byte event record terminals
inline constexpr std::uint16_t kCmdReadEvents16 = 18;
inline constexpr std::uint16_t kCmdEventCount = 20;
inline constexpr std::uint16_t kCmdReadLogCache24 = 23; // 24-byte event record terminals
inline constexpr std::uint16_t kCmdReadEvents24 = 24;
inline constexpr std::uint16_t kCmdScanImage = 38;
inline constexpr std::uint16_t kCmdDumpTemplates = 43;
inline constexpr std::uint16_t kCmdTraceMode = 44;
inline constexpr std::uint16_t kCmdTraceResult = 45;
inline constexpr std::uint16_t kCmdIdentify = 46;
inline constexpr std::uint16_t kCmdReadBlock = 48;
inline constexpr std::uint16_t kCmdWriteBlock = 49;
inline constexpr std::uint16_t kCmdReadAccessControl = 89;
inline constexpr std::uint16_t kCmdSetRs485Test = 0x600;

// Reply waits: how long the first header of a reply may take.
inline constexpr int kShortCommandWaitMs = 3000; // log cache, blocks, access control
inline constexpr int kEventBatchWaitMs = 9000;   // event batches, template records
inline constexpr int kScanImageWaitMs = 15000;
inline constexpr int kTraceResultWaitMs = 6000;

} // namespace orvane
