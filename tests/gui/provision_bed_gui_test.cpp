// Assign Addresses in the window against a simulated site in the test bed (root), opened from
// the Network bar as a user opens it: the devices selected in the list come checked, a range
// passes over an address that a host on the segment answers for, the preview shows current and
// new values, Apply writes the terminals behind the progress dialog and fills the Result column
// (a terminal that never answers is refused), the list shows the new values and the terminals
// store them; the same range again changes nothing; a plan file with some columns only changes
// only those fields.

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <arpa/inet.h>
#include <nlohmann/json.hpp>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/progress_dialog.h"
#include "app/shortcut_panes.h"
#include "bed_core.h"
#include "discovery/views/assign_addresses_dialog.h"
#include "discovery/views/ipv4_edit.h"
#include "discovery/views/main_list_view.h"
#include "discovery/views/network_option_view.h"
#include "gui_bed_test.h"
#include "gui_main.h"
#include "gui_support.h"
#include "link/records/network_record.h"

using namespace orvane;
using namespace orvane::app;

namespace {

constexpr std::uint32_t kFirst = 540001;
constexpr std::uint32_t kSecond = 540002;
constexpr std::uint32_t kThird = 540003;
constexpr std::uint32_t kForeign = 540004; // leaves the list; its host keeps 198.18.1.101
constexpr std::uint32_t kSilent = 540009;  // listed, but no terminal answers for it

const char* const kSite = R"({"pc": "198.18.0.1/16", "terminals": [
    {"deviceId": 540001, "deviceType": 1, "ip": "198.18.30.1", "mask": "255.255.0.0",
     "gateway": "198.18.0.254"},
    {"deviceId": 540002, "deviceType": 1, "ip": "198.18.30.2", "mask": "255.255.0.0",
     "gateway": "198.18.0.254"},
    {"deviceId": 540003, "deviceType": 2, "ip": "198.18.30.3", "mask": "255.255.0.0",
     "gateway": "198.18.0.254"},
    {"deviceId": 540004, "deviceType": 1, "ip": "198.18.1.101", "mask": "255.255.0.0"}]})";

QString Cell(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// The rows of the table as "device | current | new | result", current and new on one line.
QStringList Rows(const QTableWidget* table) {
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << Cell(table, row, column).replace(QLatin1Char('\n'), QStringLiteral(", "));
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

} // namespace

class ProvisionBedGuiTest : public test::GuiBedTest {
    Q_OBJECT

private:
    // The network record the simulator stores for a terminal.
    NetworkRecord108 StoredRecord(std::uint32_t id) const {
        const std::string text =
            test::ReadFile(bed->Dir() + "/state/" + std::to_string(id) + ".json");
        std::array<std::uint8_t, NetworkRecord108::kSize> bytes{};
        if (text.empty())
            return {};
        const std::string hex = nlohmann::json::parse(text).value("networkRecord", std::string());
        for (std::size_t i = 0; i < bytes.size() && 2 * i + 1 < hex.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
        return NetworkRecord108::Decode(bytes);
    }

    // Opens the dialog from the Network bar and hands it to `step` whenever it is the active
    // modal window with nothing asked of it pending (at first, after a preview, after a run)
    // until a step returns true; then it is closed. A message box is answered with OK and
    // closes the dialog: its text is returned.
    QStringList Drive(const std::function<bool(views::CAssignAddressesDlg*)>& step) {
        QStringList messages;
        pending_ = false;
        test::ModalDriver driver([&](QWidget* modal) {
            QString text;
            if (test::AnswerMessageBox(modal, &text)) {
                messages << text;
                return false;
            }
            auto* dialog = qobject_cast<views::CAssignAddressesDlg*>(modal);
            if (dialog == nullptr || pending_)
                return false;
            if (messages.isEmpty() && !step(dialog))
                return false;
            dialog->reject();
            return true;
        });
        test::ClickBarButton(frame->NetworkBar(), frame->Action(ID_NETWORK_ASSIGN));
        if (!driver.Done())
            messages << QStringLiteral("(the dialog did not close)");
        return messages;
    }

    // Clicks `button` once the step has returned (what it runs opens loops of its own); the
    // next step comes when the click is done.
    void ClickLater(QPushButton* button) {
        pending_ = true;
        QMetaObject::invokeMethod(
            button,
            [this, button] {
                button->click();
                pending_ = false;
            },
            Qt::QueuedConnection);
    }

    bool pending_ = false;

private slots:
    void initTestCase() {
        OpenWindow(kSite);
        if (!WindowOpen())
            return;
        test::Trigger(frame->Action(ID_NETWORK_SEARCH)); // returns once the search is done
        QCOMPARE(list->DeviceCount(), 4);
        // kForeign's terminal is a host the list does not know; kSilent a device that is gone.
        QVERIFY(frame->ListView()->SelectDeviceRow(kForeign));
        test::Trigger(frame->Action(ID_NETWORK_DELETE));
        DeviceInfo silent = list->FindDevice(kThird)->RowCopy();
        silent.deviceId = kSilent;
        silent.ipAddress = inet_addr("198.18.30.9");
        QVERIFY(list->AddDevice(silent) != nullptr);
        frame->ListView()->RebuildList(*list);
        frame->DevicePane()->RebuildDeviceTree();
    }

    void cleanupTestCase() { CloseWindow(); }

    void aRangeIsPreviewedAppliedAndShownInTheList() {
        // Two rows selected: they come checked; the others are checked in the dialog.
        frame->ListView()->clearSelection();
        QVERIFY(frame->ListView()->SelectDeviceRow(kFirst));
        frame->OptionView()->ShowDevice(kFirst);
        const QModelIndexList second = frame->ListView()->model()->match(
            frame->ListView()->model()->index(0, 0), Qt::DisplayRole, QString::number(kSecond));
        QCOMPARE(second.size(), 1);
        frame->ListView()->selectionModel()->select(second.front(), QItemSelectionModel::Select |
                                                                        QItemSelectionModel::Rows);

        QStringList checkedAtStart, preview, results;
        bool applyBeforePreview = true;
        QString csv;
        QTemporaryDir folder;
        const QStringList messages = Drive([&](views::CAssignAddressesDlg* dialog) {
            if (dialog->Plan().devices.empty()) {
                // Just opened: the tree as the list left it, then the range.
                QTreeWidgetItem* group = dialog->Tree()->topLevelItem(0);
                for (int i = 0; i < group->childCount(); ++i) {
                    if (group->child(i)->checkState(0) == Qt::Checked)
                        checkedAtStart << group->child(i)->text(0);
                }
                applyBeforePreview = dialog->ApplyButton()->isEnabled();
                group->setCheckState(0, Qt::Checked);
                dialog->StartEdit()->setText(QStringLiteral("198.18.1.100"));
                dialog->MaskEdit()->setText(QStringLiteral("255.255.255.0"));
                dialog->GatewayEdit()->setText(QStringLiteral("198.18.1.254"));
                ClickLater(dialog->PreviewButton());
                return false;
            }
            if (dialog->Results().empty()) {
                preview = Rows(dialog->Table());
                test::Screenshot(dialog, QStringLiteral("assign-addresses-preview"));
                ClickLater(dialog->ApplyButton());
                return false;
            }
            results = Rows(dialog->Table());
            test::Screenshot(dialog, QStringLiteral("assign-addresses-results"));
            const QString path = folder.filePath(QStringLiteral("results.csv"));
            if (dialog->ExportResults(path) == 0)
                csv = QString::fromStdString(test::ReadFile(path.toStdString()));
            return true;
        });
        QCOMPARE(messages, QStringList());
        QCOMPARE(checkedAtStart, (QStringList{QStringLiteral("540001(198.18.30.1)"),
                                              QStringLiteral("540002(198.18.30.2)")}));
        QVERIFY(!applyBeforePreview);

        // In the tree's order; 198.18.1.101 answers for another host and is passed over.
        const QString changes = QStringLiteral("ip %1, mask 255.255.0.0, gateway 198.18.0.254 | "
                                               "ip %2, mask 255.255.255.0, gateway 198.18.1.254");
        QCOMPARE(
            preview,
            (QStringList{
                QStringLiteral("540001 | ") +
                    changes.arg(QStringLiteral("198.18.30.1"), QStringLiteral("198.18.1.100")) +
                    QStringLiteral(" | "),
                QStringLiteral("(taken) |  | 198.18.1.101 | skipped"),
                QStringLiteral("540002 | ") +
                    changes.arg(QStringLiteral("198.18.30.2"), QStringLiteral("198.18.1.102")) +
                    QStringLiteral(" | "),
                QStringLiteral("540003 | ") +
                    changes.arg(QStringLiteral("198.18.30.3"), QStringLiteral("198.18.1.103")) +
                    QStringLiteral(" | "),
                QStringLiteral("540009 | ") +
                    changes.arg(QStringLiteral("198.18.30.9"), QStringLiteral("198.18.1.104")) +
                    QStringLiteral(" | "),
            }));

        QCOMPARE(results.size(), 5);
        for (const int row : {0, 2, 3})
            QVERIFY2(results[row].endsWith(QStringLiteral(" | done")), qPrintable(results[row]));
        QVERIFY2(results[4].contains(QStringLiteral(" | refused: ")), qPrintable(results[4]));
        QVERIFY2(csv.contains(QStringLiteral("540001,done")), qPrintable(csv));
        QVERIFY2(csv.contains(QStringLiteral("540009,refused")), qPrintable(csv));

        // The terminals hold the new values, and so do the list, its rows and the form.
        const std::pair<std::uint32_t, const char*> moved[] = {
            {kFirst, "198.18.1.100"}, {kSecond, "198.18.1.102"}, {kThird, "198.18.1.103"}};
        const auto rows = frame->ListView()->RowsAsShown();
        for (const auto& [id, ip] : moved) {
            const NetworkRecord108 stored = StoredRecord(id);
            QCOMPARE(QString::fromStdString(stored.IpAddress()), QString::fromLatin1(ip));
            QCOMPARE(QString::fromStdString(stored.SubnetMask()), QStringLiteral("255.255.255.0"));
            QCOMPARE(QString::fromStdString(stored.Gateway()), QStringLiteral("198.18.1.254"));
            QCOMPARE(list->FindDevice(id)->ipAddress, inet_addr(ip));
            // The address column: "address(port)".
            const bool shown = std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
                return row.size() > 1 && row[0] == QString::number(id) &&
                       row[1].startsWith(QString::fromLatin1(ip) + QLatin1Char('('));
            });
            QVERIFY2(shown, ip);
        }
        QCOMPARE(list->FindDevice(kSilent)->ipAddress, inet_addr("198.18.30.9"));
        QCOMPARE(frame->OptionView()->IpEdit()->text(), QStringLiteral("198.18.1.100"));
        QCOMPARE(frame->OptionView()->SubnetEdit()->text(), QStringLiteral("255.255.255.0"));
        test::Screenshot(frame.get(), QStringLiteral("assign-addresses-list"));
    }

    // The same range again: every terminal that was done keeps its address and is unchanged;
    // only the one that failed is to be written.
    void theSameRangeAgainTouchesOnlyWhatFailed() {
        QStringList preview;
        const QStringList messages = Drive([&](views::CAssignAddressesDlg* dialog) {
            if (dialog->Plan().devices.empty()) {
                dialog->Tree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
                dialog->StartEdit()->setText(QStringLiteral("198.18.1.100"));
                dialog->MaskEdit()->setText(QStringLiteral("255.255.255.0"));
                dialog->GatewayEdit()->setText(QStringLiteral("198.18.1.254"));
                ClickLater(dialog->PreviewButton());
                return false;
            }
            preview = Rows(dialog->Table());
            return true;
        });
        QCOMPARE(messages, QStringList());
        QCOMPARE(preview.size(), 5);
        for (const int row : {0, 2, 3})
            QVERIFY2(preview[row].endsWith(QStringLiteral(" | unchanged | ")),
                     qPrintable(preview[row]));
        QVERIFY2(preview[4].startsWith(QStringLiteral("540009 | ip 198.18.30.9")),
                 qPrintable(preview[4]));
    }

    // A plan file with some columns: the fields left out or empty keep their values.
    void aPlanFileChangesOnlyItsFields() {
        QTemporaryDir folder;
        const QString plan = folder.filePath(QStringLiteral("plan.csv"));
        QFile file(plan);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("id,port,gateway\r\n540001,1471,\r\n540002,,198.18.1.253\r\n");
        file.close();
        const NetworkRecord108 first = StoredRecord(kFirst);
        const NetworkRecord108 second = StoredRecord(kSecond);
        QStringList preview, results;
        const QStringList messages = Drive([&](views::CAssignAddressesDlg* dialog) {
            if (dialog->Plan().devices.empty()) {
                if (!dialog->ImportPlan(plan))
                    return true;
                ClickLater(dialog->PreviewButton());
                return false;
            }
            if (dialog->Results().empty()) {
                preview = Rows(dialog->Table());
                ClickLater(dialog->ApplyButton());
                return false;
            }
            results = Rows(dialog->Table());
            return true;
        });
        QCOMPARE(messages, QStringList());
        QCOMPARE(preview, (QStringList{QStringLiteral("540001 | port 1470 | port 1471 | "),
                                       QStringLiteral("540002 | gateway 198.18.1.254 | "
                                                      "gateway 198.18.1.253 | ")}));
        QCOMPARE(results, (QStringList{QStringLiteral("540001 | port 1470 | port 1471 | done"),
                                       QStringLiteral("540002 | gateway 198.18.1.254 | "
                                                      "gateway 198.18.1.253 | done")}));
        NetworkRecord108 expected = first;
        expected.SetTcpPort(1471);
        QCOMPARE(StoredRecord(kFirst).Bytes(), expected.Bytes());
        expected = second;
        expected.SetGateway("198.18.1.253");
        QCOMPARE(StoredRecord(kSecond).Bytes(), expected.Bytes());
    }
};

ORVANE_GUI_TEST_MAIN(ProvisionBedGuiTest)
#include "provision_bed_gui_test.moc"
