// The settings check in the window against a simulated site in the test bed (root): the
// form's Apply with settings that cannot work shows the refusal and sends nothing; a warning
// answered No sends nothing, answered Yes sends the settings; the apply-to-others dialog
// refuses server settings that cannot work before any target is reached; a new address that a
// host on the segment answers for is a warning.

#include <arpa/inet.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <nlohmann/json.hpp>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/progress_dialog.h"
#include "bed_core.h"
#include "discovery/views/apply_others_dialog.h"
#include "discovery/views/ipv4_edit.h"
#include "discovery/views/main_list_view.h"
#include "discovery/views/network_option_view.h"
#include "gui_bed_test.h"
#include "gui_main.h"
#include "gui_support.h"

using namespace orvane;
using namespace orvane::app;

namespace {

constexpr std::uint32_t kShown = 530001; // DHCP off, gateway 198.18.0.254
constexpr std::uint32_t kOther = 530002;

const char* const kSite = R"({"pc": "198.18.0.1/16", "terminals": [
    {"deviceId": 530001, "deviceType": 1, "ip": "198.18.30.1", "mask": "255.255.0.0",
     "gateway": "198.18.0.254"},
    {"deviceId": 530002, "deviceType": 1, "ip": "198.18.30.2", "mask": "255.255.0.0"}]})";

// How a modal window was answered.
struct Answers {
    QStringList texts;     // every message box's text, in order
    bool progress = false; // a progress dialog opened: something was sent
};

} // namespace

class SettingsCheckBedGuiTest : public test::GuiBedTest {
    Q_OBJECT

private:
    // The network record the simulator stores for a terminal, as hex.
    std::string StoredRecord(std::uint32_t id) const {
        const std::string text =
            test::ReadFile(bed->Dir() + "/state/" + std::to_string(id) + ".json");
        if (text.empty())
            return {};
        return nlohmann::json::parse(text).value("networkRecord", std::string());
    }

    // Presses Apply on the form showing kShown after `edit` changed its controls; every message
    // box is answered with `answer` (OK for a box without it).
    Answers Apply(const std::function<void(views::CNetworkOptionView*)>& edit,
                  QMessageBox::StandardButton answer) {
        Answers answers;
        if (!frame->ListView()->SelectDeviceRow(kShown))
            return answers;
        auto* form = frame->OptionView();
        form->ShowDevice(kShown); // the device's own values, whatever the last row left
        edit(form);
        test::ModalDriver driver([&](QWidget* modal) {
            if (qobject_cast<CProgressDialog*>(modal) != nullptr)
                answers.progress = true;
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr)
                return false;
            answers.texts << box->text();
            QAbstractButton* button = box->button(answer);
            (button ? button : box->button(QMessageBox::Ok))->click();
            return false;
        });
        QTest::mouseClick(form->ApplyButton(), Qt::LeftButton);
        return answers;
    }

private slots:
    void initTestCase() {
        OpenWindow(kSite);
        if (!WindowOpen())
            return;
        test::Trigger(frame->Action(ID_NETWORK_SEARCH)); // returns once the search is done
        QCOMPARE(list->DeviceCount(), 2);
    }

    void cleanupTestCase() { CloseWindow(); }

    void aRefusalIsShownAndNothingIsSent() {
        const std::string before = StoredRecord(kShown);
        QVERIFY(!before.empty());
        const struct {
            std::function<void(views::CNetworkOptionView*)> edit;
            QString message;
        } rows[] = {
            {[](auto* form) { form->PortEdit()->setText(QStringLiteral("0")); },
             QStringLiteral("port 0 is outside 1..65535")},
            {[](auto* form) { form->SubnetEdit()->setText(QStringLiteral("255.0.255.0")); },
             QStringLiteral("subnet mask 255.0.255.0 is not contiguous")},
            {[](auto* form) { form->IpEdit()->setText(QStringLiteral("198.18.255.255")); },
             QStringLiteral("IP address 198.18.255.255 is the broadcast address of its subnet "
                            "198.18.0.0/16")},
        };
        for (const auto& row : rows) {
            const Answers answers = Apply(row.edit, QMessageBox::Ok);
            QCOMPARE(answers.texts, QStringList{row.message});
            QVERIFY(!answers.progress);
        }
        QCOMPARE(StoredRecord(kShown), before);
        QCOMPARE(list->FindDevice(kShown)->port, 1470); // the record is not touched either
    }

    void aWarningAnsweredNoSendsNothing() {
        const std::string before = StoredRecord(kShown);
        const Answers answers =
            Apply([](auto* form) { form->IpEdit()->setText(QStringLiteral("198.18.0.1")); },
                  QMessageBox::No);
        QCOMPARE(answers.texts,
                 QStringList{QStringLiteral("IP address 198.18.0.1 is this PC's own address")});
        QVERIFY(!answers.progress);
        QCOMPARE(StoredRecord(kShown), before);
    }

    void aWarningAnsweredYesSends() {
        const Answers answers =
            Apply([](auto* form) { form->SubnetEdit()->setText(QStringLiteral("255.255.255.0")); },
                  QMessageBox::Yes);
        QCOMPARE(answers.texts, QStringList{QStringLiteral(
                                    "gateway 198.18.0.254 is outside the subnet 198.18.30.0/24")});
        // The mask text at 36 of the record the terminal now holds.
        const std::string hex = StoredRecord(kShown);
        QCOMPARE(QString::fromStdString(hex.substr(36 * 2, 26)),
                 QString::fromLatin1(QByteArray("255.255.255.0").toHex()));
        QCOMPARE(frame->OptionView()->SubnetEdit()->text(), QStringLiteral("255.255.255.0"));
    }

    void applyToOthersRefusesServerSettingsThatCannotWork() {
        QVERIFY(frame->ListView()->SelectDeviceRow(kShown));
        DeviceInfo& source = *list->FindDevice(kShown);
        source.serverMode = 1;
        source.serverIp = inet_addr("198.18.0.77");
        source.serverPort = 0;
        const std::string before = StoredRecord(kOther);
        QStringList texts;
        bool ran = false;
        test::ModalDriver driver([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                texts << box->text();
                box->button(QMessageBox::Ok)->click();
                return false;
            }
            auto* dialog = qobject_cast<views::CApplyOthersDlg*>(modal);
            if (dialog == nullptr)
                return false;
            if (!texts.isEmpty()) {
                // Back from the refusal: still choosing, nothing started.
                ran = dialog->Running() || !dialog->ServerBox()->isEnabled();
                dialog->reject();
                return true;
            }
            if (dialog->ServerBox()->isChecked())
                return false; // OK is on its way
            dialog->ConnectableRoot()->setCheckState(0, Qt::Checked);
            dialog->ServerBox()->setChecked(true);
            // Pressed once this step has returned: the refusal box opens a loop of its own.
            QMetaObject::invokeMethod(dialog->Buttons()->button(QDialogButtonBox::Ok), "click",
                                      Qt::QueuedConnection);
            return false;
        });
        frame->OptionView()->OnApplyToOthers(); // returns once the dialog is closed
        QVERIFY(driver.Done());
        QCOMPARE(texts, QStringList{QStringLiteral("server port 0 is outside 1..65535")});
        QVERIFY(!ran);
        QCOMPARE(StoredRecord(kOther), before);
        source.serverMode = 0; // as the terminal has it, for what follows
    }

    // Last: kOther leaves the list, but its terminal still owns its address and answers the
    // probe that Apply makes behind the progress dialog.
    void anAddressThatAnswersAnArpProbeIsAWarning() {
        QVERIFY(frame->ListView()->SelectDeviceRow(kOther));
        test::Trigger(frame->Action(ID_NETWORK_DELETE));
        QVERIFY(list->FindDevice(kOther) == nullptr);
        const std::string before = StoredRecord(kShown);
        const Answers answers =
            Apply([](auto* form) { form->IpEdit()->setText(QStringLiteral("198.18.30.2")); },
                  QMessageBox::No);
        // The mask is /24 since the Yes above: the gateway warning comes first, in the same box.
        QCOMPARE(answers.texts,
                 QStringList{QStringLiteral(
                     "gateway 198.18.0.254 is outside the subnet 198.18.30.0/24\n"
                     "IP address 198.18.30.2 answered an ARP probe on the segment")});
        QCOMPARE(StoredRecord(kShown), before);
    }
};

ORVANE_GUI_TEST_MAIN(SettingsCheckBedGuiTest)
#include "settings_check_bed_gui_test.moc"
