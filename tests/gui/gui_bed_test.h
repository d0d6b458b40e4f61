#pragma once
// The set-up every desktop-program test in the test bed shares (root): the bed up with the
// test's site and the test's thread in its PC namespace (gui_bed.h), a device list, and the
// main window on it shown at its start size. At the end the window goes before the bed.
//
//   class MyBedGuiTest : public test::GuiBedTest {
//       Q_OBJECT
//   private slots:
//       void initTestCase() {
//           OpenWindow(kSite);
//           if (!WindowOpen())
//               return; // skipped or failed
//           ...
//       }
//       void cleanupTestCase() { CloseWindow(); }
//   };

#include <QObject>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/main_frame.h"
#include "gui_bed.h"
#include "gui_support.h"
#include "registry/device_list.h"

namespace orvane::test {

class GuiBedTest : public QObject {
protected:
    // Skips the test unless it runs as root. `fill`, when given, fills the list before the
    // window opens on it (the terminals as a search would have listed them). WindowOpen() tells
    // afterwards whether the set-up went through.
    void OpenWindow(const std::string& site, const std::function<void(CDeviceList&)>& fill = {}) {
        if (geteuid() != 0)
            QSKIP("needs root: the test creates network namespaces");
        const std::string failure = bed.Up(site);
        QVERIFY2(failure.empty(), failure.c_str());
        list = std::make_unique<CDeviceList>();
        if (fill) {
            fill(*list);
            if (QTest::currentTestFailed())
                return;
        }
        frame = std::make_unique<app::CMainFrame>(*list); // lists the PC side's adapters
        QVERIFY(ShowAt(*frame, app::CMainFrame::kStartSize));
        open_ = true;
    }

    // False when OpenWindow skipped the test or failed.
    bool WindowOpen() const { return open_; }

    // Closes the window, then takes the bed down; a bed that does not go down fails the test.
    void CloseWindow() {
        frame.reset();
        open_ = false;
        const std::string failure = bed.Down();
        QVERIFY2(failure.empty(), failure.c_str());
    }

    GuiBed bed;
    std::unique_ptr<CDeviceList> list;
    std::unique_ptr<app::CMainFrame> frame;

private:
    bool open_ = false;
};

} // namespace orvane::test
