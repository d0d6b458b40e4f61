/*
 * Runs the device exchanges and file copies behind the capture dialog. Each device action calls
 * ConnectDevice, makes its exchange over a local link and calls TcpClose before any failure
 * message or data file, so the connection is not held open meanwhile. The image copy and the
 * access-control file read touch no device. In an ActionOutcome, `result` covers the connection
 * and exchange only; a file that could not be written shows up in `files` and leaves `result` at
 * kLinkOk.
 */
#include "diagnostics/capture_actions.h"

#include <cerrno>
#include <fcntl.h>

#include "core/byte_buffer.h"
#include "core/fd.h"
#include "core/format_text.h"
#include "core/replace_file.h"
#include "core/result_codes.h"
#include "diagnostics/diagnostic_messages.h"
#include "link/tcp/device_commands.h"
#include "link/tcp/fingerprint_commands.h"

namespace orvane {
namespace {

// Reads up to `buffer.size()` bytes; the count read, or -1 on an error.
long ReadUpTo(int fd, std::span<std::uint8_t> buffer) {
    // A read may return fewer bytes than asked, so the loop goes on until the buffer is full or
    // the file ends. A count below the buffer size therefore means end of file, and 0 means
    // nothing was left.
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
        // A signal that interrupts the read is not an error; the same position is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

Fd OpenForReading(const std::filesystem::path& file) {
    return Fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
}

void ShowFailure(const DiagnosticsContext& context, const std::string& text) {
    context.host->MessageBox(text);
}

} // namespace

ActionOutcome ScanImage(const DiagnosticsContext& context, const std::filesystem::path& imageFile) {
    ActionOutcome outcome;
    TcpLink link;
    // ConnectDevice has already shown its own message, so a failure here returns without a second
    // one.
    if (outcome.result = ConnectDevice(context, ParentIdText::Unsigned, link);
        outcome.result != kLinkOk)
        return outcome;
    ByteBuffer image;
    std::uint32_t length = 0;
    // A failed allocation takes the same path as a failed scan, so the link is still closed and
    // the code shown.
    outcome.result = image.Allocate(kFingerprintImageMax)
                         ? ScanFingerprintImage(link, image.Span(), length)
                         : kErrNoBuffer;
    TcpClose(link);
    if (outcome.result != kLinkOk) {
        ShowFailure(context, FormatText(kMsgCannotCapture, outcome.result));
        return outcome;
    }
    // Only the first `length` bytes came from the device; the rest of the buffer must not reach
    // the file.
    WriteDataFile(imageFile, image.Span().first(length), outcome.files);
    return outcome;
}

int SaveImageCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
    ReplacementFile target(to);
    if (!target.Open())
        return kFileCannotOpen;
    int result = kLinkOk;
    const Fd source = OpenForReading(from);
    if (!source.Valid()) {
        // Flush and Commit below still run, so the target is replaced by an empty file.
        result = kFileCannotOpen; // the chosen file is left empty
    } else {
        std::array<std::uint8_t, kImageCopyBlock> block;
        for (;;) {
            // A 40000-byte source gives blocks of 16384, 16384 and 7232 bytes, then 0, which ends
            // the loop.
            const long n = ReadUpTo(source.Get(), block);
            if (n < 0) {
                // Leaves only the loop: the blocks copied before the error are still committed,
                // and the caller learns of the cut from the result.
                result = kFileShortRead;
                break;
            }
            if (n == 0)
                break;
            if (!target.Write(std::span(block).first(static_cast<std::size_t>(n))))
                return kFileShortWrite;
        }
    }
    if (!target.Flush() || !target.Commit())
        return kFileShortWrite;
    return result;
}

ActionOutcome DumpTemplateFiles(const DiagnosticsContext& context) {
    ActionOutcome outcome;
    TcpLink link;
    if (outcome.result = ConnectDevice(context, ParentIdText::Unsigned, link);
        outcome.result != kLinkOk)
        return outcome;
    std::vector<TemplateRecord> templates;
    outcome.result = DumpTemplates(link, templates);
    TcpClose(link);
    if (outcome.result != kLinkOk) {
        ShowFailure(context, FormatText(kMsgCannotCapture, outcome.result));
        return outcome;
    }
    // One failed write does not stop the others. Records with equal user, finger and number share
    // a name, so the later one replaces the earlier.
    for (const TemplateRecord& record : templates)
        WriteDataFile(
            DataFilePath(context.folder, TemplateFileName(context.device.deviceId, record)),
            record.data, outcome.files);
    return outcome;
}

int IdentifyTemplateFile(const DiagnosticsContext& context,
                         const std::filesystem::path& templateFile) {
    // A file shorter than a template is sent with zeros after its bytes.
    std::array<std::uint8_t, kTemplateDataSize> data{};
    {
        // The inner scope closes the file before the network exchange starts. A read error returns
        // the same code as a failed open, and bytes past the template size are ignored.
        const Fd file = OpenForReading(templateFile);
        if (!file.Valid() || ReadUpTo(file.Get(), data) < 0)
            return kFileCannotOpen;
    }
    TcpLink link;
    if (const int r = ConnectDevice(context, ParentIdText::Unsigned, link); r != kLinkOk)
        return r;
    // Passed back without a message, unlike a connection failure, which ConnectDevice shows.
    const int r = Identify(link, data);
    TcpClose(link);
    return r;
}

ActionOutcome GetAccessControlFile(const DiagnosticsContext& context) {
    ActionOutcome outcome;
    TcpLink link;
    if (outcome.result = ConnectDevice(context, ParentIdText::Unsigned, link);
        outcome.result != kLinkOk)
        return outcome;
    AccessControlSet set;
    outcome.result = ReadAccessControlSet(link, set);
    TcpClose(link);
    if (outcome.result != kLinkOk) {
        ShowFailure(context, FormatText(kMsgCannotGetAc, outcome.result));
        return outcome;
    }
    WriteDataFile(DataFilePath(context.folder, AccessControlFileName(context.device.deviceId)),
                  set.Encode(), outcome.files);
    return outcome;
}

int ReadAccessControlFile(const std::filesystem::path& file, std::vector<std::uint8_t>& record) {
    // Sized and zeroed before the open, so the record has its full length even on failure, and a
    // short file leaves zeros after its bytes.
    record.assign(AccessControlSet::kSize, 0);
    const Fd source = OpenForReading(file);
    if (!source.Valid())
        return kFileCannotOpen;
    return ReadUpTo(source.Get(), record) < 0 ? kFileShortRead : kLinkOk;
}

int SetRs485Test(const DiagnosticsContext& context) {
    TcpLink link;
    if (const int r = ConnectDevice(context, ParentIdText::Signed, link); r != kLinkOk)
        return r;
    const int r = SetRs485TestConfig(link);
    TcpClose(link);
    if (r != kLinkOk)
        ShowFailure(context, FormatText(kMsgCannotSet485, r));
    return r;
}

} // namespace orvane
