#include "diagnostics/trace_session.h"

#include "core/format_text.h"
#include "core/guarded_run.h"
#include "core/result_codes.h"
#include "diagnostics/data_files.h"
#include "diagnostics/diagnostic_messages.h"
#include "link/tcp/fingerprint_commands.h"

namespace orvane {
namespace {

constexpr auto kTraceStartPause = std::chrono::milliseconds(2000);
// The thread looks at the stop request this often while no result is arriving.
constexpr auto kStopPollWait = std::chrono::milliseconds(500);

} // namespace

int TraceSession::Start(const DiagnosticsContext& context) {
    Stop();
    DeviceEndpoint endpoint;
    if (const int r = ResolveEndpoint(*context.list, context.device, ParentIdText::Unsigned,
                                      *context.host, endpoint);
        r != kLinkOk)
        return r;
    {
        TcpLink link;
        if (const int r = ConnectEndpoint(endpoint, context.localAddress, *context.clock,
                                          *context.host, link);
            r != kLinkOk)
            return r;
        if (const int r = SetTraceMode(link, true); r != kLinkOk) {
            context.host->MessageBox(FormatText(kMsgTraceNotOn, r));
            return r;
        }
    } // closed before the thread opens its own
    running_ = true;
    threadResult_ = kLinkOk;
    stored_ = 0;
    refused_ = 0;
    context.clock->Pause(kTraceStartPause);
    // The thread works on copies: the endpoint found now (the list does not change while the
    // dialog is open) and the context without the list.
    DiagnosticsContext copy = context;
    copy.list = nullptr;
    thread_ = std::jthread([this, copy, endpoint](std::stop_token stop) {
        // A fault of the thread ends the trace, not the program: the message goes to the host
        // and the session ends as when its connection fails.
        const auto failure =
            CatchInternalError("the trace", [&] { Run(std::move(stop), copy, endpoint); });
        if (!failure)
            return;
        running_ = false;
        try {
            copy.host->MessageBox(*failure);
            if (ended_)
                ended_();
        } catch (...) {
            // The host itself failed; there is nobody left to tell.
        }
    });
    return kLinkOk;
}

void TraceSession::Stop() {
    if (!thread_.joinable())
        return;
    thread_.request_stop();
    thread_.join();
}

void TraceSession::Run(std::stop_token stop, DiagnosticsContext context, DeviceEndpoint endpoint) {
    TcpLink link;
    if (const int r =
            ConnectEndpoint(endpoint, context.localAddress, *context.clock, *context.host, link);
        r != kLinkOk) {
        threadResult_ = r;
        running_ = false;
        if (ended_)
            ended_();
        return;
    }
    while (!stop.stop_requested()) {
        if (!TcpWaitReadable(link, kStopPollWait))
            continue;
        if (TcpPeerClosed(link)) {
            context.host->SetStatusLine3(kMsgTraceConnectionLost, kColourRed);
            break;
        }
        if (!StoreNext(context, link))
            continue;
    }
    // Trace mode off; its result is not used. When the terminal closed the trace connection, a
    // new one carries the command, so trace mode does not stay on.
    if (TcpPeerClosed(link)) {
        TcpClose(link);
        if (ConnectEndpoint(endpoint, context.localAddress, *context.clock, *context.host, link) !=
            kLinkOk)
            link = TcpLink{};
    }
    if (link.socket.Valid())
        static_cast<void>(SetTraceMode(link, false));
    TcpClose(link);
    running_ = false;
    if (ended_)
        ended_();
}

bool TraceSession::StoreNext(const DiagnosticsContext& context, TcpLink& link) {
    TraceResult result;
    if (const int r = ReceiveTraceResult(link, result); r != kLinkOk) {
        // A result that came short, too long or malformed is not stored; the next one may be
        // whole.
        ++refused_;
        context.host->SetStatusLine3(FormatText(kMsgTraceResultRefused, r), kColourRed);
        return false;
    }
    const std::string stem = TraceFileStem(context.device.deviceId, result);
    const std::string report = TraceReportText(result);
    FilesWritten files;
    WriteDataFile(DataFilePath(context.folder, stem + ".dat"), result.templateData, files);
    WriteDataFile(DataFilePath(context.folder, stem + ".trace"),
                  {reinterpret_cast<const std::uint8_t*>(report.data()), report.size()}, files);
    WriteDataFile(DataFilePath(context.folder, stem + ".bmp"), result.bitmap, files);
    ++stored_;
    context.host->AppendOutputLine(
        FormatText("%s: match result %d, %d matches, %d msec", stem.c_str(), result.matchResult,
                   static_cast<int>(result.matches.size()),
                   static_cast<std::int32_t>(result.endTimeMs - result.startTimeMs)));
    for (const auto& skipped : files.skipped)
        context.host->SetStatusLine3(FormatText("Cannot write %s", skipped.c_str()), kColourRed);
    if (!files.skipped.empty())
        ++refused_;
    return true;
}

} // namespace orvane
