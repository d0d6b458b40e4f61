// The dialogs of their own threads without a network: the fingerprint viewer's picture, the
// apply-to-others dialog's tree, options and refusal to run without an option, and how the
// window offers Apply to Others and the Image command and finds the Image command's device.

// Before Qt's headers, which define "slots" as a word of their own.
#include "support/device_fixtures.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <arpa/inet.h>
#include <memory>

#include "app/app_icons.h"
#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/shortcut_panes.h"
#include "diagnostics/views/capture_image_dialog.h"
#include "diagnostics/views/fingerprint_viewer.h"
#include "discovery/views/apply_others_dialog.h"
#include "discovery/views/main_list_view.h"
#include "discovery/views/network_option_view.h"
#include "gui_main.h"
#include "gui_support.h"

using namespace orvane;
using namespace orvane::app;

namespace {

// Source 10 (DHCP off, server on, no RS485 mode read) with slave 20; 9 (type 15) with slave 21;
// 13 (type 16); 11 (type 17) that cannot be connected; 12 whose settings were not read.
void FillSite(CDeviceList& list) {
    test::Fill(list, {{10, {{20, 3}}}, {9, {{21, 8}}}, {13}, {11}, {12}});
    for (auto& slot : list.Slots()) {
        if (!slot.inUse)
            continue;
        DeviceInfo& d = slot.mainInfo;
        d.ipAddress = inet_addr(("198.18.1." + std::to_string(d.deviceId)).c_str());
        d.port = 1470;
        d.serverMode = d.deviceId == 10 ? 1 : 0;
        d.serverPort = 7005;
        d.rs485Mode = -1;
        slot.configPending = 0;
    }
    list.FindDevice(9)->deviceType = 15;
    list.FindDevice(13)->deviceType = 16;
    list.FindDevice(11)->deviceType = 17;
    list.FindDevice(11)->status = DEVICE_CANNOT_CONNECT;
    list.FindDevice(12)->status = DEVICE_CANNOT_READ_CONFIG;
}

QStringList ChildTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& text) {
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

// A greyscale bitmap of w x h, dark enough to tell from any background.
bool WriteImage(const QString& file, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(40, 40, 40));
    return image.save(file, "BMP");
}

} // namespace

class DialogsGuiTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CDeviceList> list;
    std::unique_ptr<CMainFrame> frame;

private slots:
    void init() {
        list = std::make_unique<CDeviceList>();
        FillSite(*list);
        FrameOptions options;
        options.interfaces = [] { return std::vector<std::string>{"198.18.0.1"}; };
        frame = std::make_unique<CMainFrame>(*list, options);
        QVERIFY(test::ShowAt(*frame, CMainFrame::kStartSize));
        frame->ListView()->RebuildList(*list);
        frame->DevicePane()->RebuildDeviceTree();
    }

    void cleanup() { frame.reset(); }

    void viewerShowsTheImageOnlyWhileOneDecodes() {
        QTemporaryDir dir;
        views::CFingerprintViewer viewer;
        viewer.resize(300, 200);
        const QColor background = viewer.BackgroundColour();
        const auto pixel = [&viewer](int x, int y) {
            return viewer.grab().toImage().pixelColor(x, y);
        };
        // Before any image: the frame alone.
        QVERIFY(!viewer.HasImage());
        QCOMPARE(pixel(150, 100), background);

        struct Case {
            const char* name;
            int w, h;
            int x, width; // the placement at 300 x 200
        };
        const Case cases[] = {
            {"narrow", 80, 100, 70, 160},   // centred, both sides empty
            {"wide", 600, 100, -450, 1200}, // past both sides equally
        };
        for (const Case& c : cases) {
            const QString file = dir.filePath(QString::fromLatin1(c.name) + ".bmp");
            QVERIFY(WriteImage(file, c.w, c.h));
            viewer.LoadImageFile(file);
            QVERIFY2(viewer.HasImage(), c.name);
            const auto place = viewer.Placement();
            QVERIFY2(place.has_value(), c.name);
            QCOMPARE(place->x, c.x);
            QCOMPARE(place->width, c.width);
            QCOMPARE(place->height, 200);
            QVERIFY2(pixel(150, 100) != background, c.name);
            QCOMPARE(pixel(10, 100) != background, c.x < 10);
        }

        // A file that does not decode, after a good one: the frame alone again.
        const QString broken = dir.filePath(QStringLiteral("broken.bmp"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("BM not a bitmap at all");
        file.close();
        viewer.LoadImageFile(broken);
        QVERIFY(!viewer.HasImage());
        QVERIFY(!viewer.Placement().has_value());
        QCOMPARE(pixel(150, 100), background);
    }

    void applyDialogOffersTheOthersAndChecksByGroup() {
        const views::ApplyTreeIcons icons{DeviceTypeIcon, ThemeIcon(IconId::Connectable),
                                          ThemeIcon(IconId::Unconnectable)};
        views::CApplyOthersDlg dialog(*list, *list->FindDevice(10), "198.18.0.1", icons);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Apply Settings of Device 10 to Others"));
        // Not the source with its slave, nor the device whose settings were not read; sorted
        // by text.
        QCOMPARE(ChildTexts(dialog.ConnectableRoot()),
                 (QStringList{QStringLiteral("13(198.18.1.13)"), QStringLiteral("9(198.18.1.9)")}));
        QCOMPARE(ChildTexts(dialog.UnconnectableRoot()),
                 QStringList{QStringLiteral("11(198.18.1.11)")});
        QCOMPARE(ChildTexts(dialog.ConnectableRoot()->child(1)), QStringList{QStringLiteral("21")});
        // Types 15 to 17, which have no picture of their own, still get one.
        for (QTreeWidgetItemIterator it(dialog.Tree()); *it; ++it)
            QVERIFY2(!(*it)->icon(0).isNull(), qPrintable((*it)->text(0)));

        // DHCP off at the source; no RS485 mode read from it.
        QVERIFY(!dialog.DhcpBox()->isEnabled());
        QVERIFY(dialog.ServerBox()->isEnabled());
        QVERIFY(!dialog.Rs485Box()->isEnabled());

        // A group's box checks and unchecks its devices, not their slaves nor the other group.
        QTreeWidgetItem* slave = FindItem(dialog.Tree(), QStringLiteral("21"));
        QVERIFY(slave != nullptr);
        for (const Qt::CheckState state : {Qt::Checked, Qt::Unchecked}) {
            dialog.ConnectableRoot()->setCheckState(0, state);
            QCOMPARE(dialog.Tree()->currentItem(), dialog.ConnectableRoot());
            for (int i = 0; i < dialog.ConnectableRoot()->childCount(); ++i)
                QCOMPARE(dialog.ConnectableRoot()->child(i)->checkState(0), state);
            QCOMPARE(slave->checkState(0), Qt::Unchecked);
            QCOMPARE(dialog.UnconnectableRoot()->child(0)->checkState(0), Qt::Unchecked);
        }
        // A device's box changes that device only; its group's box shows that some, all or
        // none of the group is checked.
        dialog.ConnectableRoot()->child(0)->setCheckState(0, Qt::Checked);
        QCOMPARE(dialog.ConnectableRoot()->child(1)->checkState(0), Qt::Unchecked);
        QCOMPARE(dialog.ConnectableRoot()->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(dialog.UnconnectableRoot()->checkState(0), Qt::Unchecked);
        for (int i = 1; i < dialog.ConnectableRoot()->childCount(); ++i)
            dialog.ConnectableRoot()->child(i)->setCheckState(0, Qt::Checked);
        QCOMPARE(dialog.ConnectableRoot()->checkState(0), Qt::Checked);
        dialog.ConnectableRoot()->child(0)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(dialog.ConnectableRoot()->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(slave->checkState(0), Qt::Unchecked);
        // A partly checked group's box, pressed, checks the whole group.
        dialog.ConnectableRoot()->setCheckState(0, Qt::Checked);
        for (int i = 0; i < dialog.ConnectableRoot()->childCount(); ++i)
            QCOMPARE(dialog.ConnectableRoot()->child(i)->checkState(0), Qt::Checked);
        dialog.ConnectableRoot()->setCheckState(0, Qt::Unchecked);

        // OK without an option: the message, and the dialog stays open without a worker.
        dialog.show();
        QString message;
        test::ModalDriver driver(
            [&](QWidget* modal) { return test::AnswerMessageBox(modal, &message); });
        QTest::mouseClick(dialog.Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QCOMPARE(message, QStringLiteral("Please select the configurations to be applied!"));
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.Running());
        QVERIFY(dialog.Tree()->isEnabled());
        test::Screenshot(&dialog, QStringLiteral("apply-others"));
        QTest::mouseClick(dialog.Buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(dialog.Outcomes().empty());
    }

    void applyToOthersOpensFromTheFormAndTheRowMenu() {
        QAction* rowEntry = nullptr;
        for (QAction* action : frame->ListView()->actions()) {
            if (action->objectName() == QStringLiteral("applyToOthersAction"))
                rowEntry = action;
        }
        QVERIFY(rowEntry != nullptr);
        QCOMPARE(frame->ListView()->contextMenuPolicy(), Qt::ActionsContextMenu);

        struct Case {
            std::uint32_t shown;
            bool viaRowMenu;
            QString caption; // empty: no dialog
        };
        const Case cases[] = {
            {10, false, QStringLiteral("Apply Settings of Device 10 to Others")},
            {9, true, QStringLiteral("Apply Settings of Device 9 to Others")},
            {12, true, QString()}, // its settings were not read
        };
        for (const Case& c : cases) {
            QVERIFY(frame->ListView()->SelectDeviceRow(c.shown));
            QString caption;
            test::ModalDriver driver([&](QWidget* modal) {
                auto* dialog = qobject_cast<views::CApplyOthersDlg*>(modal);
                if (dialog == nullptr)
                    return false;
                caption = dialog->windowTitle();
                dialog->reject();
                return true;
            });
            if (c.viaRowMenu)
                test::Trigger(rowEntry);
            else
                frame->OptionView()->OnApplyToOthers();
            QCOMPARE(caption, c.caption);
            // The form's own button stays disabled.
            QVERIFY(!frame->OptionView()->ApplyToOthersButton()->isEnabled());
        }
    }

    void imageCommandTakesTheFirstCheckedConnectableDevice() {
        QAction* image = frame->Action(ID_TROUBLESHOOTING_CAPTURE_IMAGE);
        QMenu* menu = frame->findChild<QMenu*>(QStringLiteral("troubleshootingMenu"));
        QVERIFY(menu != nullptr);
        QVERIFY(frame->menuBar()->actions().contains(menu->menuAction()));
        QVERIFY(menu != nullptr);
        QVERIFY(menu->actions().contains(image));
        QVERIFY(!menu->menuAction()->isVisible());
        frame->PageButton(CMainFrame::PageTroubleshoot)->click();
        QVERIFY(menu->menuAction()->isVisible());
        QTreeWidget* tree = frame->TroubleshootPane()->Tree();
        QCOMPARE(tree->contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(tree->actions().contains(image));

        // Checked items by text; the device the dialog opens for, 0 for the message.
        struct Case {
            const char* name;
            QStringList checked;
            std::uint32_t target;
        };
        const Case cases[] = {
            {"nothing checked", {}, 0},
            {"only an unconnectable device", {QStringLiteral("11(198.18.1.11)")}, 0},
            {"a slave of an unchecked terminal", {QStringLiteral("20")}, 20},
            {"the first terminal before a later one's slave",
             {QStringLiteral("21"), QStringLiteral("10(198.18.1.10)")},
             10},
        };
        for (const Case& c : cases) {
            frame->TroubleshootPane()->RebuildTestTree();
            for (const QString& text : c.checked) {
                QTreeWidgetItem* item = FindItem(tree, text);
                QVERIFY2(item != nullptr, qPrintable(text));
                item->setCheckState(0, Qt::Checked);
            }
            QString message;
            std::uint32_t opened = 0;
            test::ModalDriver driver([&](QWidget* modal) {
                if (auto* dialog = qobject_cast<views::CCaptureImageDialog*>(modal)) {
                    opened = dialog->DeviceId();
                    if (c.target == 20)
                        test::Screenshot(dialog, QStringLiteral("capture-image-empty"));
                    QTest::mouseClick(dialog->ExitButton(), Qt::LeftButton);
                    return true;
                }
                return test::AnswerMessageBox(modal, &message);
            });
            test::Trigger(image);
            QCOMPARE(opened, c.target);
            QCOMPARE(message,
                     c.target == 0 ? QStringLiteral("Please select a device first!") : QString());
        }
    }
};

ORVANE_GUI_TEST_MAIN(DialogsGuiTest)
#include "dialogs_gui_test.moc"
