#pragma once
// The actions of the capture-image dialog, without a window: each opens its own command
// connection to the context's device (an RS485 slave through its parent), exchanges its
// commands, shows its failure as a message on the context's host and closes the connection
// on every path. The desktop dialog and the command line call the same functions.
//
// File errors are not shown as messages (the dialog says nothing about them); they are
// returned in `files.skipped` so a caller that must report them can.

#include <array>
#include <filesystem>
#include <vector>

#include "diagnostics/data_files.h"
#include "diagnostics/device_connection.h"

namespace orvane {

struct ActionOutcome {
    int result = 0; // 0, or the code of the failure whose message was shown
    FilesWritten files;
};

// Scan Image: command 38 into a 307200-byte buffer, then the image as received into
// `imageFile` (the dialog's is kTempImageFile in the working directory). An image that does not
// fit is refused (kErrReplyTooLong) and nothing is written. Message on failure: "Cannot capture
// the fingerprint image: %d".
[[nodiscard]] ActionOutcome ScanImage(const DiagnosticsContext& context,
                                      const std::filesystem::path& imageFile);

// Save Image: copies `from` into `to` in blocks of 16384 bytes. When `from` cannot be read
// `to` is left empty (kFileCannotOpen); when `to` cannot be written it is left as it was
// (kFileShortWrite). No message in any case.
[[nodiscard]] int SaveImageCopy(const std::filesystem::path& from, const std::filesystem::path& to);

// Dump: command 43, then one "<ID>_<user>_<finger>_<number>.dat" with the 384 template bytes per
// record, in the order received. Nothing is written unless every announced record came (and no
// more). Message on failure: "Cannot capture the fingerprint image: %d" (Scan Image's text).
[[nodiscard]] ActionOutcome DumpTemplateFiles(const DiagnosticsContext& context);

// Identify: up to 384 bytes of `templateFile` (the rest zero) sent with command 46. A file that
// cannot be read gives kFileCannotOpen before any connection; the exchange's outcome is
// returned but not shown.
[[nodiscard]] int IdentifyTemplateFile(const DiagnosticsContext& context,
                                       const std::filesystem::path& templateFile);

// Get AC: command 89 for parts 3, 2 and 1, then the whole 80396-byte record as
// "<ID>_acInfo.config"; what a part does not fill is zero. A part longer than its room is
// refused (kErrReplyTooLong) and nothing is written. Message on failure: "Cannot get the AC
// config: %d".
[[nodiscard]] ActionOutcome GetAccessControlFile(const DiagnosticsContext& context);

// Read AC: up to 80396 bytes of `file` into a zero-filled record. kFileCannotOpen when the file
// cannot be opened (the record is then all zero).
[[nodiscard]] int ReadAccessControlFile(const std::filesystem::path& file,
                                        std::vector<std::uint8_t>& record);

// Set 485 Test: the fixed RS485 test configuration with command 0x600 (a missing parent's ID is
// shown signed here). Message on failure: "Cannot set the 485 test config: %d".
[[nodiscard]] int SetRs485Test(const DiagnosticsContext& context);

} // namespace orvane
