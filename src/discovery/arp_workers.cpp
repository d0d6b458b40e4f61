#include "discovery/arp_workers.h"

#include <string>
#include <thread>
#include <vector>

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

// The Advanced Search's capture on every socket of `sockets` at once (`localAddresses` in the
// same order), each adapter on a thread of its own; what each found is merged in adapter order,
// and a device added goes through the adapter that saw it. 0 when at least one capture ran,
// else the first capture result code.
int AdapterCaptureSteps(WorkerHost& host, CDeviceList& list,
                        const std::vector<std::string>& localAddresses, AdapterSockets& sockets,
                        int& added) {
    added = 0;
    const CaptureLibrary& library = GetLinkContext().captureLibrary;
    if (!library.IsLoaded())
        return kCaptureLibraryNotLoaded;
    const std::size_t n = sockets.Count();
    std::vector<int> results(n, 0);
    std::vector<std::vector<ArpFinding>> findings(n);
    std::vector<std::string> libraryErrors(n);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < n; ++i) {
            threads.emplace_back([&, i] {
                results[i] = ArpSearch(library.Functions(), localAddresses[i], sockets.Socket(i),
                                       findings[i], libraryErrors[i]);
            });
        }
    } // the threads are joined here
    int firstFailure = 0;
    bool anyRan = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!libraryErrors[i].empty())
            host.LogErrorLine(FormatText(kAdapterListErrorLine, libraryErrors[i].c_str()));
        if (results[i] != 0) {
            if (firstFailure == 0)
                firstFailure = results[i];
            continue;
        }
        anyRan = true;
        added += MergeArpFindings(list, findings[i], ArpRules::AdvancedSearch);
        for (const ArpFinding& f : findings[i]) {
            for (auto& slot : list.Slots()) {
                if (slot.inUse && slot.mainInfo.deviceId == f.deviceId &&
                    slot.mainInfo.foundThrough == 0)
                    slot.mainInfo.foundThrough = sockets.Address(i);
            }
        }
    }
    return anyRan ? 0 : firstFailure;
}

} // namespace

int AdvancedSearchWorker(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                         const DiscoveryEndpoint& endpoint) {
    host.SetCaption("Advanced Search");
    host.EnableStop(false);
    host.SetStatusLine1("Searching devices in a subnet using ARP protocol.");
    host.SetMarquee(true);

    AdapterSockets sockets;
    if (const int rc = OpenWorkerSockets(endpoint, sockets); rc != 0) {
        // "UPD" is deliberate: the message is kept exactly as users know it.
        host.MessageBox(FormatText("Cannot open a UPD socket: %d", rc));
    } else {
        int added = 0;
        // Over all adapters, a capture on each at once; else the one capture on the one socket.
        const int searched =
            sockets.Count() > 1
                ? AdapterCaptureSteps(host, list, endpoint.adapterAddresses, sockets, added)
                : CaptureStep(host, list, endpoint.localAddress, &sockets.Socket(0), nullptr,
                              ArpRules::AdvancedSearch, added);
        if (searched != 0) {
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
            ReadPendingConfigurations(host, views, list, sockets);
        }
        sockets.Close();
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
