#pragma once
// The test bed of a GUI test (root): brought up with the test's site, the test's thread moved
// into its PC namespace (so the window's adapters and sockets are the PC's and its traffic
// stays inside the bed), and taken down at the end. The link settings are the tests' own.

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "bed_core.h"
#include "link/frame/link_settings.h"

namespace orvane::test {

// The source tree (the test's environment names it): the testbed script and link settings.
inline std::string SourceDir() {
    const char* dir = std::getenv("ORVANE_SOURCE_DIR");
    return dir ? dir : ".";
}

class GuiBed {
public:
    // Empty when the bed is up and the thread is in its PC namespace; else what failed.
    std::string Up(const std::string& site) {
        const std::string linkConfig = SourceDir() + "/tests/net/link-test.conf";
        std::string error;
        if (!InitLinkSettings(linkConfig, error))
            return error;
        BedOptions options;
        options.testbed = SourceDir() + "/scripts/testbed";
        options.linkConfig = linkConfig;
        options.downFailed = [this](const std::string& name, const std::string& what) {
            downFailure_ = name + ": " + what;
        };
        bed_ = std::make_unique<Bed>(site, options);
        if (!bed_->Up())
            return bed_->Error();
        if (!bed_->WaitForwarding(std::chrono::seconds(20)))
            return "the bed does not forward";
        inPc_ = std::make_unique<NetnsGuard>(bed_->PcNamespace());
        if (!inPc_->Entered())
            return "cannot enter the PC namespace";
        return {};
    }

    // Leaves the PC namespace and takes the bed down; empty when everything went down.
    std::string Down() {
        inPc_.reset(); // back in the calling namespace before the bed goes
        if (bed_ && !bed_->Down() && downFailure_.empty())
            downFailure_ = "the bed did not go down";
        return downFailure_;
    }

    Bed* operator->() const { return bed_.get(); }

private:
    std::unique_ptr<Bed> bed_;
    std::unique_ptr<NetnsGuard> inPc_;
    std::string downFailure_;
};

} // namespace orvane::test
