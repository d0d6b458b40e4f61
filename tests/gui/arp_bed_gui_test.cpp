// Adv. Search and Detect from the Network bar of a freshly started window in the test bed
// (root): the first press loads the packet-capture library itself and finds a terminal of a
// foreign subnet that only its ARP announces; without the library every command that needs it
// says so and opens no progress dialog. Each test has a window of its own, started just before
// it. The test's thread is in the bed's PC namespace, so the window and its workers' threads
// capture and talk only inside the bed.

// Before Qt's headers, which define "slots" as a word of their own.
#include "support/device_fixtures.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <arpa/inet.h>
#include <future>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/progress_dialog.h"
#include "app/shortcut_panes.h"
#include "bed_core.h"
#include "discovery/views/main_list_view.h"
#include "gui_bed.h"
#include "gui_main.h"
#include "gui_support.h"
#include "link/host/link_context.h"

using namespace orvane;
using namespace orvane::app;

namespace {

// A terminal in a foreign subnet that ignores the search (only its ARP after a reset tells of
// it) and one that answers the search.
const char* const kSite = R"({
  "pc": "198.18.0.1/16",
  "terminals": [
    {"deviceId": "0x20780102", "deviceType": 4, "ip": "198.19.50.5", "mask": "255.255.255.0",
     "faults": {"silentSearch": true}},
    {"deviceId": "0x20250001", "deviceType": 3, "ip": "198.18.1.20", "mask": "255.255.0.0"}
  ]
})";

constexpr std::uint32_t kHidden = 0x20780102;
constexpr std::uint32_t kAnswering = 0x20250001;
constexpr const char* kHiddenAddress = "198.19.50.5";
// Far beyond how long the capture takes to open on a loaded machine.
constexpr auto kReadyBound = std::chrono::seconds(30);

} // namespace

class ArpBedGuiTest : public QObject {
    Q_OBJECT

private:
    test::GuiBed bed;
    std::unique_ptr<CDeviceList> list;
    std::unique_ptr<CMainFrame> frame;

    // Clicks a button of the Network bar.
    void Click(int id) { test::ClickBarButton(frame->NetworkBar(), frame->Action(id)); }

    // True once this process (the window) has a capture open in the PC namespace: a packet
    // socket of its own with the filter set (ss prints the filter on the line after the
    // socket's owner).
    bool CaptureOpen() const {
        const std::string owner = "pid=" + std::to_string(getpid()) + ",";
        std::string sockets;
        test::RunCommand(
            "ip netns exec " + test::ShellQuote(bed->PcNamespace()) + " ss -0 -b -n -p", &sockets);
        std::istringstream lines(sockets);
        bool ours = false;
        for (std::string line; std::getline(lines, line);) {
            if (ours && line.find("bpf filter") != std::string::npos)
                return true;
            ours = line.find(owner) != std::string::npos;
        }
        return false;
    }

    // Resets the hidden terminal once the window's capture is open, on a thread of its own (the
    // window's thread stays free for the worker's calls).
    std::future<bool> ResetWhenCaptureOpens() {
        return std::async(std::launch::async, [this] {
            if (!test::WaitUntil([this] { return CaptureOpen(); }, kReadyBound))
                return false;
            return bed->Reset(kHiddenAddress);
        });
    }

    bool Listed(std::uint32_t id) const {
        for (const auto& row : frame->ListView()->RowsAsShown()) {
            if (row[0] == QString::number(id))
                return true;
        }
        return false;
    }

private slots:
    void initTestCase() {
        if (geteuid() != 0)
            QSKIP("needs root: the test creates network namespaces");
        const std::string failure = bed.Up(kSite);
        QVERIFY2(failure.empty(), failure.c_str());
    }

    // A window as the program starts it: nothing pressed, the capture library not loaded.
    void init() {
        list = std::make_unique<CDeviceList>();
        frame = std::make_unique<CMainFrame>(*list); // lists the PC side's adapters
        QVERIFY(test::ShowAt(*frame, CMainFrame::kStartSize));
        QCOMPARE(frame->LocalAddress(), std::string("198.18.0.1"));
        QVERIFY(!GetLinkContext().captureLibrary.IsLoaded());
    }

    // Closing the window tears the link context down with it.
    void cleanup() { frame.reset(); }

    void cleanupTestCase() {
        frame.reset();
        const std::string failure = bed.Down();
        QVERIFY2(failure.empty(), failure.c_str());
    }

    void detectAddsATerminalResetDuringTheFirstPass() {
        std::future<bool> reset;
        QString message;
        bool stopped = false;
        test::ModalDriver driver([&](QWidget* modal) {
            if (test::AnswerMessageBox(modal, &message))
                return false;
            auto* dialog = qobject_cast<CProgressDialog*>(modal);
            if (dialog == nullptr)
                return false;
            if (!reset.valid())
                reset = ResetWhenCaptureOpens();
            // Found in the first pass; Stop ends the run after the pass that is going on.
            if (dialog->StatusLabel(2)->text() == QStringLiteral("Found 1 new devices.")) {
                QTest::mouseClick(dialog->StopButton(), Qt::LeftButton);
                stopped = true;
                return true;
            }
            return false;
        });
        Click(ID_NETWORK_DETECT);
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QVERIFY(reset.valid());
        QVERIFY2(reset.get(), bed->Error().c_str());
        QVERIFY(stopped);
        QVERIFY(frame->ActiveDialog() == nullptr);

        QVERIFY(Listed(kHidden));
        const DeviceInfo* hidden = list->FindDevice(kHidden);
        QVERIFY(hidden != nullptr);
        QCOMPARE(hidden->ipAddress, inet_addr(kHiddenAddress));
        QCOMPARE(hidden->deviceType, 4); // the MAC address's code 0x78
        QCOMPARE(hidden->port, -1);      // Detect reads no configuration
        QVERIFY(!Listed(kAnswering));    // nothing made it speak
    }

    void advancedSearchFindsATerminalOfAForeignSubnet() {
        std::future<bool> reset;
        QString message;
        test::ModalDriver driver([&](QWidget* modal) {
            if (test::AnswerMessageBox(modal, &message))
                return false;
            if (qobject_cast<CProgressDialog*>(modal) != nullptr && !reset.valid())
                reset = ResetWhenCaptureOpens();
            return false;
        });
        Click(ID_NETWORK_ADVSEARCH);
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QVERIFY(reset.valid());
        QVERIFY2(reset.get(), bed->Error().c_str());
        QVERIFY(frame->ActiveDialog() == nullptr);

        // Heard by its ARP alone, then its settings read like a searched terminal's.
        QVERIFY(Listed(kHidden));
        const DeviceInfo* hidden = list->FindDevice(kHidden);
        QVERIFY(hidden != nullptr);
        QCOMPARE(hidden->ipAddress, inet_addr(kHiddenAddress));
        QCOMPARE(hidden->subnetMask, inet_addr("255.255.255.0"));
        QCOMPARE(hidden->status, 0u);
        QVERIFY(Listed(kAnswering));
    }

    void withoutTheLibraryEachCommandSaysSoAndOpensNoDialog() {
        GetLinkContext().captureLibrary.SetNames({"liborvane-no-such-library.so"});
        // Capture asks for a checked device before it looks for the library.
        test::Fill(*list, {{9}});
        frame->TroubleshootPane()->RebuildTestTree();
        frame->TroubleshootPane()->Tree()->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
        for (const int id : {ID_NETWORK_ADVSEARCH, ID_NETWORK_DETECT, ID_TROUBLESHOOTING_CAPTURE}) {
            QString message;
            int boxes = 0;
            bool progress = false;
            test::ModalDriver driver([&](QWidget* modal) {
                progress = progress || qobject_cast<CProgressDialog*>(modal) != nullptr;
                boxes += test::AnswerMessageBox(modal, &message) ? 1 : 0;
                return false;
            });
            if (id == ID_TROUBLESHOOTING_CAPTURE)
                test::Trigger(frame->Action(id));
            else
                Click(id);
            QCOMPARE(message, QStringLiteral("WinPCAP should be installed first!"));
            QCOMPARE(boxes, 1);
            QVERIFY(!progress);
            QVERIFY(frame->ActiveDialog() == nullptr);
            QCOMPARE(list->DeviceCount(), 1);
        }
    }
};

ORVANE_GUI_TEST_MAIN(ArpBedGuiTest)
#include "arp_bed_gui_test.moc"
