// Help > "Check this PC" with an nft first on the PATH that prints a rule set of a shape nft
// never writes: the firewall row warns, naming the odd field, and the window stays up with its
// device list. The test's thread is in the bed's PC namespace, so the checks look at the bed's
// adapters and open nothing outside it.

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <unistd.h>

#include "app/host_check_dialog.h"
#include "app/main_frame.h"
#include "gui_bed_test.h"
#include "gui_main.h"
#include "gui_support.h"
#include "registry/device_list.h"

using namespace orvane;
using namespace orvane::app;

namespace {

const char* const kSite = R"({"pc": "198.18.0.1/16", "terminals": [
  {"deviceId": 402101, "deviceType": 1, "ip": "198.18.4.1", "mask": "255.255.0.0"}
]})";

constexpr int kRunBound = 60000; // ms the checks may take on a loaded machine

DeviceInfo Device(std::uint32_t id) {
    DeviceInfo d;
    d.deviceId = id;
    d.deviceType = 1;
    return d;
}

} // namespace

class FirewallWarningBedGuiTest : public test::GuiBedTest {
    Q_OBJECT

private:
    QTemporaryDir bin;
    QByteArray path;

private slots:
    void initTestCase() {
        OpenWindow(kSite, [](CDeviceList& devices) {
            devices.AddDevice(Device(402101));
            devices.AddDevice(Device(402102));
        });
        if (!WindowOpen())
            return;
        // The smallest rule set that once ended the program.
        QFile nft(bin.filePath(QStringLiteral("nft")));
        QVERIFY(nft.open(QIODevice::WriteOnly));
        nft.write("#!/bin/sh\necho '{\"nftables\":[{\"chain\":{\"family\":1}}]}'\n");
        nft.close();
        QVERIFY(nft.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ":" + path);
    }

    void cleanupTestCase() {
        if (!path.isNull())
            qputenv("PATH", path);
        CloseWindow();
    }

    void checkThisPcWarnsAboutTheRuleSet() {
        auto* action = frame->findChild<QAction*>(QStringLiteral("ID_APP_CHECKPC"));
        QVERIFY(action != nullptr);

        QString firewall;
        int verdict = -1;
        test::ModalDriver driver([&](QWidget* modal) {
            auto* dialog = qobject_cast<CHostCheckDialog*>(modal);
            if (dialog == nullptr || dialog->Running())
                return false;
            auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("CheckList"));
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = tree->topLevelItem(i);
                if (item->text(0) == QStringLiteral("firewall")) {
                    firewall = item->text(1);
                    verdict = item->data(0, Qt::UserRole).toInt();
                }
            }
            dialog->reject();
            return true;
        });
        test::Trigger(action); // returns when the dialog is closed
        QTRY_VERIFY_WITH_TIMEOUT(driver.Done(), kRunBound);

        QCOMPARE(verdict, static_cast<int>(Verdict::Warn));
        QVERIFY2(firewall.startsWith(QStringLiteral(
                     "the nftables rule set could not be read: nftables[0].chain.family is a "
                     "number, not a text")),
                 qPrintable(firewall));
        // The window is still there, and so is its list.
        QVERIFY(frame->isVisible());
        QCOMPARE(list->DeviceCount(), 2);
        QVERIFY(list->FindDevice(402101) != nullptr);
        QVERIFY(list->FindDevice(402102) != nullptr);
    }
};

ORVANE_GUI_TEST_MAIN(FirewallWarningBedGuiTest)
#include "firewall_warning_bed_gui_test.moc"
