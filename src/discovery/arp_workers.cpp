#include "discovery/arp_workers.h"

#include <string>

#include "core/format_text.h"
#include "core/host_rights.h"
#include "core/host_texts.h"
#include "discovery/arp_merge.h"
#include "link/host/link_context.h"

namespace orvane {
namespace {

// The capture of one pass: the findings merged into the list, or a capture result code. An
// Advanced Search watches on a capture of its own after broadcasting on `searchSocket`; a Detect
// pass watches on `detectCapture`, which stays open from pass to pass. When the capture library
// cannot list the adapters its own error text goes to the host's error log first.
int CaptureStep(WorkerHost& host, CDeviceList& list, const std::string& localAddress,
                UdpSocket* searchSocket, ArpCapture* detectCapture, ArpRules rules, int& added) {
    added = 0;
    const CaptureLibrary& library = GetLinkContext().captureLibrary;
    if (!library.IsLoaded())
        return kCaptureLibraryNotLoaded;
    std::vector<ArpFinding> findings;
    std::string libraryError;
    const int rc =
        searchSocket != nullptr
            ? ArpSearch(library.Functions(), localAddress, *searchSocket, findings, libraryError)
            : ArpWatch(library.Functions(), localAddress, *detectCapture, findings, libraryError);
    if (!libraryError.empty())
        host.LogErrorLine(FormatText(kAdapterListErrorLine, libraryError.c_str()));
    if (rc != 0)
        return rc;
    added = MergeArpFindings(list, findings, rules);
    return 0;
}

} // namespace

int AdvancedSearchWorker(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                         const DiscoveryEndpoint& endpoint) {
    host.SetCaption("Advanced Search");
    host.EnableStop(false);
    host.SetStatusLine1("Searching devices in a subnet using ARP protocol.");
    host.SetMarquee(true);

    UdpSocket socket;
    if (const int rc = OpenWorkerSocket(endpoint, socket); rc != 0) {
        // "UPD" is deliberate: the message is kept exactly as users know it.
        host.MessageBox(FormatText("Cannot open a UPD socket: %d", rc));
    } else {
        int added = 0;
        if (const int searched = CaptureStep(host, list, endpoint.localAddress, &socket, nullptr,
                                             ArpRules::AdvancedSearch, added);
            searched != 0) {
            host.MessageBox(
                WithMissingRight(FormatText("Cannot search devices: %d", searched), searched));
            views.RebuildDeviceTree();
        } else {
            host.SetStatusLine2("Found " + CountText(host.Voice(), added, "device", "devices") +
                                ".");
            host.EnableStop(true);
            views.RebuildList();
            host.SetMarquee(false);
            host.SetProgressRange(static_cast<std::uint16_t>(list.DeviceCount()));
            ReadPendingConfigurations(host, views, list, socket);
        }
        socket.Close();
    }
    host.SetMarquee(false);
    host.Finish();
    return 0;
}

int DetectWorker(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                 const DiscoveryEndpoint& endpoint, int passes) {
    host.SetCaption("Detect Device");
    host.SetStatusLine1("Reset a device which cannot be found using other searching methods.");
    host.SetMarquee(true);
    host.EnableStop(true);

    // One capture watches through every pass: a terminal's announcement that comes while one
    // pass ends and the next begins waits in it for the next pass.
    ArpCapture capture;
    int total = 0;
    for (int pass = 0; pass < passes && !host.StopRequested(); ++pass) {
        int added = 0;
        if (const int rc = CaptureStep(host, list, endpoint.localAddress, nullptr, &capture,
                                       ArpRules::Detect, added);
            rc != 0) {
            host.MessageBox(WithMissingRight(FormatText("Cannot detect devices: %d", rc), rc));
            break;
        }
        total += added;
        host.SetStatusLine2("Found " + CountText(host.Voice(), total, "new device", "new devices") +
                            ".");
        host.SetStatusLine3(StopHint(host.Voice()));
    }

    host.SetMarquee(false);
    if (total > 0) {
        views.RebuildList();
        views.RebuildDeviceTree();
    }
    host.Finish();
    return 0;
}

} // namespace orvane
