#pragma once
// The fingerprint diagnostics: scanning an image, dumping the stored templates, trace mode and
// its results, identifying a template. Each takes the open link and returns 0 or a link
// result code.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "link/records/diagnostic_records.h"
#include "link/tcp/tcp_link.h"

namespace orvane {

// Command 38: a bitmap file into `destination` (307200 bytes give room for it); `length` is
// its size. A status other than 0 gives kErrStatus; a larger image kErrReplyTooLong.
[[nodiscard]] int ScanFingerprintImage(TcpLink& link, std::span<std::uint8_t> destination,
                                       std::uint32_t& length);

// Command 43: the short reply's value is the template count (its status is not checked); the
// records then follow in replies without further requests until the count is reached. Besides the
// transport's results: kErrReplyTooLong when the count needs a larger buffer than one reply message
// could fill or a reply brings more records than announced; kErrTcpTimeout when a reply brings no
// records, or fewer bytes than its record count, before the count is reached; kErrNoBuffer when the
// buffer cannot be allocated. `templates` is filled only on success.
[[nodiscard]] int DumpTemplates(TcpLink& link, std::vector<TemplateRecord>& templates);

// Command 44. Turning trace mode on requires status 0 (else kErrTcpReceive); turning it off returns
// the exchange's result without looking at the status.
[[nodiscard]] int SetTraceMode(TcpLink& link, bool on);

// Command 45, sent by the terminal on its own while trace mode is on: a short reply whose value is
// the result's length, then the result. A status other than 0 gives kErrTcpReceive; a length beyond
// one reply message kErrReplyTooLong; a result shorter than the lengths in its own head
// kErrTcpTimeout.
[[nodiscard]] int ReceiveTraceResult(TcpLink& link, TraceResult& result);

// Command 46: the announcement, its short reply (status 0, else kErrStatus), then the template. No
// reply is awaited after the template.
[[nodiscard]] int Identify(TcpLink& link,
                           const std::array<std::uint8_t, kTemplateDataSize>& templateData);

} // namespace orvane
