// The site warnings and the device list's Export CSV in the window, against a simulated site
// in the test bed (root): a search of a site with two problems shows the status bar's notice,
// the notice opens the details, the exported file holds the list as shown, and once both
// problems are gone the next refresh clears the notice. The test's thread is in the bed's PC
// namespace, so the window's traffic stays inside the bed.

#include <QFile>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>
#include <memory>
#include <unistd.h>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/site_warnings_dialog.h"
#include "discovery/device_row.h"
#include "discovery/views/ipv4_edit.h"
#include "discovery/views/main_list_view.h"
#include "discovery/views/network_option_view.h"
#include "gui_bed_test.h"
#include "gui_main.h"
#include "gui_support.h"

using namespace orvane;
using namespace orvane::app;

namespace {

// A terminal nothing is wrong with, one whose gateway lies outside its /16, one on a subnet
// the PC has no address in.
const char* const kSite = R"({
  "pc": "198.18.0.1/16",
  "terminals": [
    {"deviceId": 4001, "deviceType": 1, "ip": "198.18.1.10", "mask": "255.255.0.0",
     "gateway": "198.18.0.254", "model": "FP Reader 300", "firmware": "3.2.1"},
    {"deviceId": 4002, "deviceType": 2, "ip": "198.18.1.11", "mask": "255.255.0.0",
     "gateway": "198.19.0.254", "model": "Card Reader 120", "firmware": "2.0.4"},
    {"deviceId": 4003, "deviceType": 4, "ip": "198.19.5.5", "mask": "255.255.255.0",
     "gateway": "198.19.5.254", "model": "Door Controller 4", "firmware": "1.7.0"}
  ]
})";

// RFC 4180 quoting of one cell, written out here rather than taken from the program.
QString CsvCell(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

class SiteBedGuiTest : public test::GuiBedTest {
    Q_OBJECT

private:
    // Clicks a button of the Network bar.
    void Click(int id) { test::ClickBarButton(frame->NetworkBar(), frame->Action(id)); }

private slots:
    void initTestCase() {
        OpenWindow(kSite);
        if (!WindowOpen())
            return;
        QVERIFY(frame->SiteNotice()->isHidden());
    }

    void cleanupTestCase() { CloseWindow(); }

    void searchShowsTheNoticeAndItsDetails() {
        Click(ID_NETWORK_SEARCH);
        QCOMPARE(frame->ListView()->RowsAsShown().size(), std::size_t(3));
        QVERIFY(frame->SiteNotice()->isVisible());
        QCOMPARE(frame->SiteNotice()->text(), QStringLiteral("2 warnings about this site"));
        test::Screenshot(frame.get(), QStringLiteral("window-site-notice"));

        QString details;
        test::ModalDriver driver([&](QWidget* modal) {
            auto* dialog = qobject_cast<CSiteWarningsDialog*>(modal);
            if (dialog == nullptr)
                return false;
            details = dialog->Details()->toPlainText();
            test::Screenshot(dialog, QStringLiteral("site-warnings"));
            dialog->reject();
            return true;
        });
        QTest::mouseClick(frame->SiteNotice(), Qt::LeftButton);
        QVERIFY(driver.Done());
        QVERIFY2(
            details.contains(QStringLiteral(
                "Device 4002 has gateway 198.19.0.254, outside its own subnet 198.18.0.0/16.")),
            qPrintable(details));
        QVERIFY2(details.contains(QStringLiteral("Device 4003 at 198.19.5.5 is outside every "
                                                 "subnet of this PC (198.18.0.0/16 (eth0))")),
                 qPrintable(details));
        QVERIFY2(details.contains(QStringLiteral("198.19.5.0/24")), qPrintable(details));
    }

    void exportWritesTheListAsShown() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("devices.csv"));
        QCOMPARE(frame->ExportDeviceListCsv(path), 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());

        // The captions of the list's header and every row as the list shows it.
        QStringList captions;
        for (int c = 0; c < static_cast<int>(kDeviceColumnCount); ++c)
            captions << frame->ListView()->model()->headerData(c, Qt::Horizontal).toString();
        QString expected = captions.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        for (const auto& row : frame->ListView()->RowsAsShown()) {
            QStringList cells;
            for (const QString& cell : row)
                cells << CsvCell(cell);
            expected += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        }
        QCOMPARE(text, expected);
        QCOMPARE(text.count(QStringLiteral("\r\n")), 4);
    }

    void refreshOfAMendedSiteClearsTheNotice() {
        // The terminal on the other subnet leaves the list; the other gets a gateway of its own
        // subnet through the settings form.
        QVERIFY(frame->ListView()->SelectDeviceRow(4003));
        Click(ID_NETWORK_DELETE);
        QVERIFY(frame->ListView()->SelectDeviceRow(4002));
        auto* form = frame->OptionView();
        form->GatewayEdit()->setText(QStringLiteral("198.18.0.254"));
        QString message;
        {
            test::ModalDriver driver([&](QWidget* modal) {
                test::AnswerMessageBox(modal, &message);
                return false;
            });
            QTest::mouseClick(form->ApplyButton(), Qt::LeftButton);
        }
        QVERIFY2(message.isEmpty(), qPrintable(message));
        // Apply is no search: the notice stays until the next one.
        QVERIFY(frame->SiteNotice()->isVisible());

        Click(ID_NETWORK_REFRESH);
        QCOMPARE(frame->ListView()->RowsAsShown().size(), std::size_t(2));
        QVERIFY(frame->SiteWarnings().empty());
        QVERIFY(frame->SiteNotice()->isHidden());
    }
};

ORVANE_GUI_TEST_MAIN(SiteBedGuiTest)
#include "site_bed_gui_test.moc"
