// The apply-to-others and capture-image dialogs against a simulated site in the test bed
// (root), opened from the window as a user opens them: the settings of one terminal copied to
// three others (one of which cannot be connected) and what the terminals store afterwards; a
// scanned image in the viewer, dumped templates, a trace started and stopped, and a trace ended
// by Exit, with trace mode off at the terminal each time. The test's thread is in the bed's PC
// namespace, so the window and the dialogs' threads talk only inside the bed.

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/shortcut_panes.h"
#include "bed_core.h"
#include "core/result_codes.h"
#include "diagnostics/views/capture_image_dialog.h"
#include "diagnostics/views/fingerprint_viewer.h"
#include "discovery/views/apply_others_dialog.h"
#include "discovery/views/main_list_view.h"
#include "discovery/views/network_option_view.h"
#include "gui_bed_test.h"
#include "gui_main.h"
#include "gui_support.h"
#include "link/frame/link_settings.h"

using namespace orvane;
using namespace orvane::app;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSource = 520001;   // family B, server settings to copy
constexpr std::uint32_t kB = 520002;        // family B
constexpr std::uint32_t kC = 520003;        // family C
constexpr std::uint32_t kRefusing = 520004; // nothing listens on its command port
constexpr std::uint32_t kImages = 520005;   // scanned, dumped and traced

const char* const kSite = R"({"pc": "198.18.0.1/16", "terminals": [
    {"deviceId": 520001, "deviceType": 1, "ip": "198.18.20.1", "mask": "255.255.0.0",
     "serverMode": true, "serverIp": "198.18.0.60", "serverPort": 7300},
    {"deviceId": 520002, "deviceType": 1, "ip": "198.18.20.2", "mask": "255.255.0.0"},
    {"deviceId": 520003, "deviceType": 2, "ip": "198.18.20.3", "mask": "255.255.0.0"},
    {"deviceId": 520004, "deviceType": 1, "ip": "198.18.20.4", "mask": "255.255.0.0",
     "tcpFaults": {"refuse": true}},
    {"deviceId": 520005, "deviceType": 1, "ip": "198.18.20.5", "mask": "255.255.0.0",
     "traceIntervalMs": 100}]})";

// Where blocks 80 and 112 keep the server settings: the address as a value with the first
// octet in the lowest byte, the port as a 32-bit little-endian number, then the mode flag.
constexpr std::size_t kServerAt80 = 116;
constexpr std::size_t kServerAt112 = 128;

Bytes WithSourceServer(Bytes block, std::size_t at) {
    const std::uint8_t server[] = {198, 18, 0, 60, 0x84, 0x1C, 0, 0, 1};
    std::copy(std::begin(server), std::end(server),
              block.begin() + static_cast<std::ptrdiff_t>(at));
    return block;
}

Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

QTreeWidgetItem* ItemOf(QTreeWidgetItem* root, std::uint32_t id) {
    for (int i = 0; i < root->childCount(); ++i) {
        if (root->child(i)->text(0).startsWith(QString::number(id) + QLatin1Char('(')))
            return root->child(i);
    }
    return nullptr;
}

// Runs the event loop until the dialog has stored a trace result, or its trace has ended.
void WaitForTraceResult(views::CCaptureImageDialog* dialog) {
    if (dialog->TraceResultsStored() > 0 || !dialog->TraceRunning())
        return;
    QEventLoop loop;
    QObject::connect(dialog, &views::CCaptureImageDialog::TraceResultStored, &loop,
                     &QEventLoop::quit);
    QObject::connect(dialog, &views::CCaptureImageDialog::TraceEnded, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

class DialogsBedGuiTest : public test::GuiBedTest {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> work; // the working directory: the scanned image goes here

    nlohmann::json State(std::uint32_t id) const {
        const std::string text =
            test::ReadFile(bed->Dir() + "/state/" + std::to_string(id) + ".json");
        return text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
    }
    Bytes Stored(std::uint32_t id, int block) const {
        const auto state = State(id);
        const auto key = std::to_string(block);
        if (!state.contains("blocks") || !state["blocks"].contains(key))
            return {};
        return FromHex(state["blocks"][key].get<std::string>());
    }
    bool TraceModeOn(std::uint32_t id) const { return State(id).value("traceMode", false); }

private slots:
    void initTestCase() {
        OpenWindow(kSite);
        if (!WindowOpen())
            return;
        work = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(work->path()));
        QCOMPARE(frame->LocalAddress(), std::string("198.18.0.1"));
        test::Trigger(frame->Action(ID_NETWORK_SEARCH)); // returns once the search is done
        QCOMPARE(list->DeviceCount(), 5);
    }

    void cleanupTestCase() { CloseWindow(); }

    void applyToOthersCopiesTheServerSettingsAndReportsEachTarget() {
        const Bytes b80 = Stored(kB, 80);
        const Bytes c112 = Stored(kC, 112);
        const Bytes refused80 = Stored(kRefusing, 80);
        QCOMPARE(b80.size(), std::size_t(12288));
        QCOMPARE(c112.size(), std::size_t(15952));

        QVERIFY(frame->ListView()->SelectDeviceRow(kSource));
        QStringList transcript;
        bool started = false;
        bool stayedOpen = false;
        test::ModalDriver driver([&](QWidget* modal) {
            auto* dialog = qobject_cast<views::CApplyOthersDlg*>(modal);
            if (dialog == nullptr)
                return false;
            QObject::connect(dialog, &views::CApplyOthersDlg::StatusShown,
                             [&, dialog](int line, const QString& text) {
                                 transcript << QStringLiteral("%1 %2").arg(line).arg(text);
                                 if (line == 2 && text.contains(QString::number(kRefusing)))
                                     test::Screenshot(dialog, QStringLiteral("apply-others-run"));
                             });
            // Every connectable terminal by the group's box, then the imaging one left out.
            dialog->ConnectableRoot()->setCheckState(0, Qt::Checked);
            QTreeWidgetItem* images = ItemOf(dialog->ConnectableRoot(), kImages);
            if (images == nullptr)
                return true; // the run below finds no transcript
            images->setCheckState(0, Qt::Unchecked);
            dialog->ServerBox()->setChecked(true);
            test::Screenshot(dialog, QStringLiteral("apply-others-checked"));
            QTest::mouseClick(dialog->Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            started = dialog->Running() && !dialog->Tree()->isEnabled() &&
                      !dialog->ServerBox()->isEnabled() && !dialog->Buttons()->isEnabled();
            // The close box does not end it while the thread runs.
            dialog->close();
            stayedOpen = dialog->isVisible();
            return true;
        });
        frame->OptionView()->OnApplyToOthers(); // returns once the dialog closed itself
        QVERIFY(driver.Done());
        QVERIFY(started);
        QVERIFY(stayedOpen);

        const QStringList expected = {
            QStringLiteral("1 Applying the configuration to device %1").arg(kB),
            QStringLiteral("2 Applied successfully to device %1").arg(kB),
            QStringLiteral("1 Applying the configuration to device %1").arg(kC),
            QStringLiteral("2 Applied successfully to device %1").arg(kC),
            QStringLiteral("1 Applying the configuration to device %1").arg(kRefusing),
            // The code's reason after it, as the command line shows it.
            QStringLiteral("2 Cannot apply to device %1: %2 (no TCP connection within 2 seconds)")
                .arg(kRefusing)
                .arg(kErrConnect),
        };
        QCOMPARE(transcript, expected);

        // Only the bytes of the server settings changed; the refusing terminal kept its block.
        QCOMPARE(Stored(kB, 80), WithSourceServer(b80, kServerAt80));
        QCOMPARE(Stored(kC, 112), WithSourceServer(c112, kServerAt112));
        QCOMPARE(Stored(kRefusing, 80), refused80);
        QCOMPARE(list->FindDevice(kB)->serverPort, 7300);
        QCOMPARE(list->FindDevice(kRefusing)->serverMode, 0);
    }

    void captureImageScansDumpsAndTraces() {
        QTemporaryDir folder;
        frame->PageButton(CMainFrame::PageTroubleshoot)->click();
        QTreeWidget* tree = frame->TroubleshootPane()->Tree();
        const auto found = tree->findItems(QStringLiteral("%1(198.18.20.5)").arg(kImages),
                                           Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        found.front()->setCheckState(0, Qt::Checked);

        // Browse takes the typed folder even when the folder dialog is cancelled.
        test::ModalDriver cancelFolder([](QWidget* modal) {
            auto* browser = qobject_cast<QFileDialog*>(modal);
            if (browser == nullptr)
                return false;
            browser->reject();
            return true;
        });
        QString failure;
        const auto check = [&failure](bool ok, const char* what) {
            if (!ok && failure.isEmpty())
                failure = QString::fromLatin1(what);
            return ok;
        };
        bool traceWasOn = false;
        test::ModalDriver driver([&](QWidget* modal) {
            auto* dialog = qobject_cast<views::CCaptureImageDialog*>(modal);
            if (dialog == nullptr)
                return false;
            check(dialog->DeviceId() == kImages, "the dialog is not for the checked terminal");
            dialog->FolderEdit()->setText(folder.path());
            QTest::mouseClick(dialog->BrowseButton(), Qt::LeftButton);
            check(dialog->Folder() == folder.path(), "Browse did not take the typed folder");

            // Scan Image: the image in the viewer.
            QTest::mouseClick(dialog->ScanButton(), Qt::LeftButton);
            views::CFingerprintViewer* viewer = dialog->Viewer();
            check(viewer->HasImage(), "no image after Scan Image");
            const QImage shown = viewer->grab().toImage();
            check(shown.pixelColor(shown.width() / 2, shown.height() / 2) !=
                      viewer->BackgroundColour(),
                  "the viewer shows only its background");
            check(QFile::exists(QStringLiteral("_temp_finger_image.bmp")),
                  "no scanned image in the working directory");
            test::Screenshot(dialog, QStringLiteral("capture-image"));

            // Dump: one file per template (three by default).
            QTest::mouseClick(dialog->DumpButton(), Qt::LeftButton);
            const QStringList dumped =
                QDir(folder.path()).entryList({QStringLiteral("%1_*.dat").arg(kImages)});
            check(dumped.size() == 3, "Dump did not write three template files");

            // A trace started and stopped: trace mode off at the terminal afterwards.
            QTest::mouseClick(dialog->StartTraceButton(), Qt::LeftButton);
            check(dialog->TraceRunning(), "the trace does not run");
            check(!dialog->StartTraceButton()->isEnabled(), "Start Trace stays enabled");
            check(TraceModeOn(kImages), "trace mode is not on at the terminal");
            WaitForTraceResult(dialog);
            QTest::mouseClick(dialog->StopTraceButton(), Qt::LeftButton);
            QCoreApplication::processEvents(); // the thread's last word, posted before it ended
            check(!dialog->TraceRunning(), "Stop Trace left the trace running");
            check(dialog->StartTraceButton()->isEnabled(), "Start Trace stays disabled");
            check(!TraceModeOn(kImages), "Stop Trace left trace mode on");
            check(dialog->TraceResultsStored() > 0, "the trace stored nothing");
            // Each stored result is a line of the results area.
            QListWidget* results = dialog->ResultsList();
            check(results->count() == static_cast<int>(dialog->TraceResultsStored()),
                  "the results area does not hold a line per stored result");
            check(results->count() > 0 &&
                      results->item(0)->text().startsWith(QStringLiteral("%1_").arg(kImages)),
                  "the results area does not name the stored files");
            test::Screenshot(dialog, QStringLiteral("capture-image-trace"));

            // A trace ended by Exit.
            QTest::mouseClick(dialog->StartTraceButton(), Qt::LeftButton);
            WaitForTraceResult(dialog);
            traceWasOn = dialog->TraceRunning() && TraceModeOn(kImages);
            QTest::mouseClick(dialog->ExitButton(), Qt::LeftButton);
            return true;
        });
        test::Trigger(frame->Action(ID_TROUBLESHOOTING_CAPTURE_IMAGE));
        QVERIFY(driver.Done());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(traceWasOn);
        QVERIFY(!TraceModeOn(kImages));

        // Every stored result has its three files.
        const QDir dir(folder.path());
        const QStringList reports = dir.entryList({QStringLiteral("*.trace")});
        QVERIFY(!reports.isEmpty());
        for (const QString& report : reports) {
            const QString stem = report.chopped(6);
            QVERIFY2(stem.startsWith(QStringLiteral("%1_").arg(kImages)), qPrintable(stem));
            QVERIFY2(dir.exists(stem + QStringLiteral(".dat")), qPrintable(stem));
            QVERIFY2(dir.exists(stem + QStringLiteral(".bmp")), qPrintable(stem));
            QFile text(dir.filePath(report));
            QVERIFY(text.open(QIODevice::ReadOnly));
            QVERIFY(text.readAll().startsWith("Match Result: "));
        }
    }
};

ORVANE_GUI_TEST_MAIN(DialogsBedGuiTest)
#include "dialogs_bed_gui_test.moc"
