// "All adapters" in the window's Interface box, against a PC with two adapters on two segments
// in the test bed (root): a search finds the terminals of both, reads each through its own
// adapter, and the list shows the adapter in a column of its own. The test's thread is in the
// bed's PC namespace, so the window's traffic stays inside the bed.

#include <QComboBox>
#include <QtTest>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "discovery/views/device_list_model.h"
#include "discovery/views/main_list_view.h"
#include "gui_bed_test.h"
#include "gui_main.h"
#include "gui_support.h"

using namespace orvane;
using namespace orvane::app;

namespace {

const char* const kSite = R"({
  "pc": "198.18.0.1/16", "pc2": "198.19.0.1/16",
  "terminals": [
    {"deviceId": 4101, "deviceType": 1, "ip": "198.18.1.10", "mask": "255.255.0.0"},
    {"deviceId": 4102, "deviceType": 4, "ip": "198.19.1.20", "mask": "255.255.0.0",
     "segment": 2}
  ]
})";

} // namespace

class AdaptersBedGuiTest : public test::GuiBedTest {
    Q_OBJECT

private:
    void Click(int id) { test::ClickBarButton(frame->NetworkBar(), frame->Action(id)); }

private slots:
    void initTestCase() {
        OpenWindow(kSite);
        if (!WindowOpen())
            return;
    }

    void cleanupTestCase() { CloseWindow(); }

    void oneAdapterFindsItsSegmentOnly() {
        QCOMPARE(frame->LocalAddress(), std::string("198.18.0.1"));
        Click(ID_NETWORK_SEARCH);
        const auto rows = frame->ListView()->RowsAsShown();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0][0], QStringLiteral("4101"));
        // One adapter in use: no Adapter column after Last Seen (hidden until the site is
        // watched).
        QCOMPARE(frame->ListView()->model()->columnCount(), views::DeviceListModel::kAdapterColumn);
    }

    void allAdaptersFindBothAndShowTheAdapter() {
        QComboBox* box = frame->InterfaceBox();
        QCOMPARE(box->count(), 3);
        box->setCurrentIndex(box->findText(QStringLiteral("All adapters")));
        QVERIFY(frame->AllAdaptersChosen());
        Click(ID_NETWORK_SEARCH);

        const QAbstractItemModel* model = frame->ListView()->model();
        QCOMPARE(model->columnCount(), views::DeviceListModel::kAdapterColumn + 1);
        QCOMPARE(
            model->headerData(views::DeviceListModel::kAdapterColumn, Qt::Horizontal).toString(),
            QStringLiteral("Adapter"));
        // As shown, the Adapter column follows Status.
        const auto rows = frame->ListView()->RowsAsShown();
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(rows[0][0], QStringLiteral("4101"));
        QCOMPARE(rows[0][7], QStringLiteral("198.18.0.1"));
        QCOMPARE(rows[1][0], QStringLiteral("4102"));
        QCOMPARE(rows[1][7], QStringLiteral("198.19.0.1"));
        // Both read through their own adapter: nothing in the Status column.
        QCOMPARE(rows[0][6], QString());
        QCOMPARE(rows[1][6], QString());
        QCOMPARE(frame->LocalAddressFor(4102), std::string("198.19.0.1"));
        test::Screenshot(frame.get(), QStringLiteral("window-all-adapters"));

        // Refresh reads each again through the adapter it was found through.
        Click(ID_NETWORK_REFRESH);
        const auto refreshed = frame->ListView()->RowsAsShown();
        QCOMPARE(refreshed.size(), std::size_t(2));
        QCOMPARE(refreshed[1][6], QString());
    }
};

ORVANE_GUI_TEST_MAIN(AdaptersBedGuiTest)
#include "adapters_bed_gui_test.moc"
