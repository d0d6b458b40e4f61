// The main window against a simulated site in the test bed (root): Search from the toolbar
// button and the rows it gives, a selected row in the form, Apply reaching the terminal, Stop
// during a search, Add with an address where no terminal answers. The test's thread is in the
// bed's PC namespace, so the window and its workers' threads talk only inside the bed.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/progress_dialog.h"
#include "app/shortcut_panes.h"
#include "bed_core.h"
#include "discovery/views/add_device_dialog.h"
#include "discovery/views/ipv4_edit.h"
#include "discovery/views/main_list_view.h"
#include "discovery/views/network_option_view.h"
#include "gui_bed_test.h"
#include "gui_main.h"
#include "gui_support.h"
#include "link/frame/link_settings.h"

using namespace orvane;
using namespace orvane::app;

namespace {

// Four terminals that answer at once (one of them on a DHCP address), and three whose every
// datagram leaves 700 ms late, so that a search spends a while reading them.
const char* const kSite = R"({
  "pc": "198.18.0.1/16",
  "terminals": [
    {"deviceId": "0x20010203", "deviceType": 1, "ip": "198.18.1.10", "mask": "255.255.0.0",
     "gateway": "198.18.0.254", "port": 1470, "serverMode": true, "serverIp": "198.18.0.1",
     "serverPort": 7005, "model": "FP Reader 300", "firmware": "3.2.1"},
    {"deviceId": "0x20010204", "deviceType": 2, "ip": "198.18.1.11", "mask": "255.255.0.0",
     "gateway": "198.18.0.254", "dhcp": true, "model": "Card Reader 120", "firmware": "2.0.4"},
    {"deviceId": "0x20010205", "deviceType": 4, "ip": "198.18.5.5", "mask": "255.255.0.0",
     "gateway": "198.18.0.254", "model": "Door Controller 4", "firmware": "1.7.0"},
    {"deviceId": "0x20010206", "deviceType": 11, "ip": "198.18.1.12", "mask": "255.255.0.0",
     "model": "FP Reader 500", "firmware": "4.0.2"},
    {"deviceId": 3001, "deviceType": 3, "ip": "198.18.3.1", "mask": "255.255.0.0",
     "faults": {"delayMs": 700}},
    {"deviceId": 3002, "deviceType": 3, "ip": "198.18.3.2", "mask": "255.255.0.0",
     "faults": {"delayMs": 700}},
    {"deviceId": 3003, "deviceType": 3, "ip": "198.18.3.3", "mask": "255.255.0.0",
     "faults": {"delayMs": 700}}
  ]
})";

// The site gives this id in hex, but the list, the form and the name of the terminal's state file
// all use decimal, 536936963. The tests also use kFirst + 1, the DHCP terminal, so the first two
// ids of kSite have to stay consecutive.
constexpr std::uint32_t kFirst = 0x20010203;
// Has to match the entries of kSite: four prompt terminals and three slow ones.
constexpr int kTerminals = 7;

// Looks the row up by the decimal id in column 0, so the result doesn't depend on how the list is
// sorted. The column isn't checked against the row's length.
QString RowText(const std::vector<std::vector<QString>>& rows, std::uint32_t id, int column) {
    for (const auto& row : rows) {
        if (row[0] == QString::number(id))
            return row[static_cast<std::size_t>(column)];
    }
    // Not an empty string, because an empty cell is an expected value: the Status check on column
    // 6 would otherwise pass for a terminal that isn't listed.
    return QStringLiteral("<no row>");
}

} // namespace

class BedGuiTest : public test::GuiBedTest {
    Q_OBJECT

private:
    // Clicks a button of the Network bar.
    void Click(int id) { test::ClickBarButton(frame->NetworkBar(), frame->Action(id)); }

    std::vector<std::vector<QString>> Rows() const { return frame->ListView()->RowsAsShown(); }

private slots:
    void initTestCase() {
        OpenWindow(kSite);
        // QtTest's macros return only from the function they stand in, so a skip or failure inside
        // a helper doesn't end this one; frame is used only once a window is known to be there.
        if (!WindowOpen())
            return;
        QCOMPARE(frame->LocalAddress(), std::string("198.18.0.1"));
    }

    void cleanupTestCase() { CloseWindow(); }

    void searchFromTheToolbarListsTheSite() {
        bool pictured = false;
        QString caption;
        // Set up before the click, because the click returns only when the search is over; the
        // driver's function is what sees the dialog in the meantime.
        test::ModalDriver driver([&](QWidget* modal) {
            auto* dialog = qobject_cast<CProgressDialog*>(modal);
            // The dialog can be up before its labels are filled. Returning false has the driver
            // look again, so the picture shows a search under way.
            if (dialog == nullptr || dialog->StatusLabel(1)->text().isEmpty())
                return false;
            caption = dialog->windowTitle();
            test::Screenshot(dialog, QStringLiteral("progress-search"));
            pictured = true;
            return true;
        });
        Click(ID_NETWORK_SEARCH);
        QVERIFY(pictured);
        QCOMPARE(caption, QStringLiteral("Search"));
        const auto rows = Rows();
        QCOMPARE(static_cast<int>(rows.size()), kTerminals);
        QCOMPARE(rows.size(), std::size_t(kTerminals));
        QCOMPARE(RowText(rows, kFirst, 1), QStringLiteral("198.18.1.10(1470)"));
        QCOMPARE(RowText(rows, kFirst, 2), QStringLiteral("Tarsel"));
        // Column 4 tells DHCP: X for this fixed address, O for kFirst + 1 below.
        QCOMPARE(RowText(rows, kFirst, 4), QStringLiteral("X"));
        QCOMPARE(RowText(rows, kFirst, 5), QStringLiteral("198.18.0.1(7005)"));
        QCOMPARE(RowText(rows, kFirst, 6), QString());
        QCOMPARE(RowText(rows, kFirst + 1, 4), QStringLiteral("O"));
        QCOMPARE(frame->DevicePane()->Caption(),
                 QStringLiteral("Found Devices: %1").arg(kTerminals));

        test::Screenshot(frame.get(), QStringLiteral("window-network"));
        frame->PageButton(CMainFrame::PageLog)->click();
        test::Screenshot(frame.get(), QStringLiteral("window-eventlog"));
        frame->PageButton(CMainFrame::PageTroubleshoot)->click();
        test::Screenshot(frame.get(), QStringLiteral("window-troubleshooting"));
        // Back to the Network page, whose list and form the next tests use; the count shows that
        // changing pages lost no rows.
        frame->PageButton(CMainFrame::PageNetwork)->click();
        QCOMPARE(Rows().size(), std::size_t(kTerminals));
    }

    void selectingARowFillsTheForm() {
        QVERIFY(frame->ListView()->SelectDeviceRow(kFirst));
        auto* form = frame->OptionView();
        QCOMPARE(form->IdLabel()->text(), QString::number(kFirst));
        QCOMPARE(form->IpEdit()->text(), QStringLiteral("198.18.1.10"));
        QCOMPARE(form->SubnetEdit()->text(), QStringLiteral("255.255.0.0"));
        QCOMPARE(form->PortEdit()->text(), QStringLiteral("1470"));
        QVERIFY(form->IpEdit()->isEnabled());
        QVERIFY(form->UseServerBox()->isChecked());
        QCOMPARE(form->ServerIpEdit()->text(), QStringLiteral("198.18.0.1"));
        QCOMPARE(form->ServerPortEdit()->text(), QStringLiteral("7005"));
        QVERIFY(!form->ApplyToOthersButton()->isEnabled());
        test::Screenshot(frame.get(), QStringLiteral("window-network-selected"));
        // The DHCP terminal: its addresses are greyed.
        QVERIFY(frame->ListView()->SelectDeviceRow(kFirst + 1));
        QVERIFY(form->DhcpBox()->isChecked());
        QVERIFY(!form->IpEdit()->isEnabled());
    }

    void applyChangesTheTerminal() {
        QVERIFY(frame->ListView()->SelectDeviceRow(kFirst));
        auto* form = frame->OptionView();
        form->ServerPortEdit()->setText(QStringLiteral("7010"));
        form->ServerIpEdit()->setText(QStringLiteral("198.18.0.9"));
        QString message;
        // A message box would hold up the apply until someone closed it. Answering it here lets
        // the click return, and its text then fails the check below.
        test::ModalDriver driver([&](QWidget* modal) {
            test::AnswerMessageBox(modal, &message);
            return false; // answers any message while the apply runs
        });
        QTest::mouseClick(form->ApplyButton(), Qt::LeftButton);
        QVERIFY2(message.isEmpty(), qPrintable(message));
        // What the terminal stores: its network record, server address text at 52 and the
        // server port at 70.
        const std::string state =
            test::ReadFile(bed->Dir() + "/state/" + std::to_string(kFirst) + ".json");
        // Checked first because the JSON parser throws on empty text.
        QVERIFY(!state.empty());
        const auto json = nlohmann::json::parse(state);
        const std::string hex = json.at("networkRecord").get<std::string>();
        // Two hex digits a byte, so 108 bytes; this keeps the offsets read below inside the text.
        QCOMPARE(hex.size(), std::size_t(216));
        // Byte i is at digits 2i and 2i + 1: byte 70 is at 140 and 141.
        const auto byteAt = [&hex](std::size_t i) {
            return static_cast<unsigned>(std::stoul(hex.substr(i * 2, 2), nullptr, 16));
        };
        // The low byte comes first: 7010 is 0x1B62, stored as 62 1B.
        QCOMPARE(byteAt(70) | (byteAt(71) << 8), 7010u);
        std::string serverIp;
        for (std::size_t i = 52; i < 68 && byteAt(i) != 0; ++i)
            serverIp += static_cast<char>(byteAt(i));
        QCOMPARE(serverIp, std::string("198.18.0.9"));
        QCOMPARE(RowText(Rows(), kFirst, 5), QStringLiteral("198.18.0.9(7010)"));
        QCOMPARE(form->ServerPortEdit()->text(), QStringLiteral("7010"));
    }

    void stopDuringASearchEndsItAfterTheCurrentDevice() {
        // Empties the list, so the rows counted afterwards can come only from this search.
        test::Trigger(frame->Action(ID_NETWORK_DELETEALL));
        bool stopGreyed = false;
        bool pressed = false;
        test::ModalDriver driver([&](QWidget* modal) {
            auto* dialog = qobject_cast<CProgressDialog*>(modal);
            // Stop is greyed during the broadcast and comes back for the reads.
            if (dialog == nullptr || !dialog->StopButton()->isEnabled())
                return false;
            QTest::mouseClick(dialog->StopButton(), Qt::LeftButton);
            // Read straight after the click, while the dialog is still up: Stop greys itself once
            // pressed.
            stopGreyed = !dialog->StopButton()->isEnabled();
            pressed = true;
            return true;
        });
        Click(ID_NETWORK_SEARCH);
        QVERIFY(pressed);
        QVERIFY(stopGreyed);
        QVERIFY(frame->ActiveDialog() == nullptr);
        // Every terminal answered the search; the slow ones were left unread.
        const auto rows = Rows();
        QCOMPARE(rows.size(), std::size_t(kTerminals));
        int unread = 0;
        for (const auto& row : rows)
            unread += row[6] == QStringLiteral("Cannot Read Config") ? 1 : 0;
        // No exact number, since how many terminals were read before the stop took hold depends on
        // timing.
        QVERIFY2(unread >= 1, "a stop left no device unread");
    }

    void addWithoutATerminalThereReportsIt() {
        // Counted here instead of taken from kTerminals, so the check holds whatever the earlier
        // tests left listed.
        const int before = static_cast<int>(Rows().size());
        QString message;
        bool pictured = false;
        test::ModalDriver driver([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<views::CAddDeviceDialog*>(modal)) {
                // Inside the PC's own /16, but not an address of any terminal in kSite.
                dialog->AddressEdit()->setText(QStringLiteral("198.18.77.77"));
                test::Screenshot(dialog, QStringLiteral("add-device"));
                pictured = true;
                dialog->accept();
                // The driver has to stay on for the message box that follows; answering that one
                // ends it.
                return false;
            }
            return test::AnswerMessageBox(modal, &message);
        });
        Click(ID_NETWORK_ADD);
        // Runs the event loop until the message has been answered, in case it comes only after the
        // click has returned.
        QTRY_VERIFY(driver.Done());
        QVERIFY(pictured);
        QCOMPARE(message, QStringLiteral("Cannot find the device!"));
        QCOMPARE(static_cast<int>(Rows().size()), before);
    }
};

ORVANE_GUI_TEST_MAIN(BedGuiTest)
#include "bed_gui_test.moc"
