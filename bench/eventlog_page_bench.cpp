// The Event Log page with a log of 1,000,000 records of 24 bytes, in the offscreen window:
// showing it (filter into the store, model reset, the list painted) and scrolling it (to the
// end in one jump, and page by page near the end, each step painted). The slowest paint of
// the page steps is reported as max_frame_ms.

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "app/app_look.h"
#include "app/main_frame.h"
#include "core/bytes.h"
#include "eventlog/views/log_list_view.h"
#include "eventlog/views/log_option_view.h"

namespace {

using namespace orvane;

constexpr std::size_t kRecords = 1000000;
constexpr std::uint32_t kFirst = 1700000000; // 2023-11-14

// Records with rising times (up to a minute apart, so the log spans about a year and every
// record passes the filter's default dates) and codes over every value.
const DeviceInfo& BigLog() {
    static const DeviceInfo device = [] {
        DeviceInfo d;
        d.deviceId = 0x20200001;
        d.deviceType = 4;
        d.logCount = static_cast<std::int32_t>(kRecords);
        d.logRecords.resize(kRecords * 24);
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        std::uint32_t time = kFirst;
        for (std::size_t i = 0; i < kRecords; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            std::uint8_t* p = d.logRecords.data() + i * 24;
            p[0] = static_cast<std::uint8_t>(state >> 56);
            StoreLe16(p + 2, (state >> 40) & 3 ? 0xFFFF : 1);
            time += 1 + static_cast<std::uint32_t>((state >> 20) % 60);
            StoreLe32(p + 4, time);
            StoreLe32(p + 8, static_cast<std::uint32_t>(state >> 8) % 10000);
            StoreLe32(p + 12, d.deviceId);
        }
        return d;
    }();
    return device;
}

// The main window on the Event Log page, as a technician sees it.
struct Window {
    CDeviceList list;
    std::unique_ptr<app::CMainFrame> frame;

    Window() {
        app::FrameOptions options;
        options.interfaces = [] { return std::vector<std::string>{"198.18.0.1"}; };
        frame = std::make_unique<app::CMainFrame>(list, options);
        frame->resize(910, 610);
        frame->show();
        frame->PageButton(app::CMainFrame::PageLog)->click();
        QApplication::processEvents();
    }
    views::CLogListView& View() const { return *frame->EventLogList(); }
    void Show(const DeviceInfo* device) const {
        views::ApplyEventFilter(*frame->EventLogFilter(), View(), device);
        View().viewport()->repaint();
    }
};

void BM_ShowMillionRecords(benchmark::State& state) {
    const DeviceInfo& device = BigLog();
    const Window window;
    for (auto _ : state) {
        window.Show(&device);
        benchmark::DoNotOptimize(window.View().model()->rowCount());
    }
    state.counters["rows"] = window.View().model()->rowCount();
}
BENCHMARK(BM_ShowMillionRecords)->Unit(benchmark::kMillisecond);

void BM_ScrollToTheEnd(benchmark::State& state) {
    const Window window;
    window.Show(&BigLog());
    QScrollBar* bar = window.View().verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(0);
        window.View().viewport()->repaint();
        QElapsedTimer timer;
        timer.start();
        window.View().scrollToBottom();
        window.View().viewport()->repaint();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_ScrollToTheEnd)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ScrollPageByPageNearTheEnd(benchmark::State& state) {
    const Window window;
    window.Show(&BigLog());
    QScrollBar* bar = window.View().verticalScrollBar();
    const int start = bar->maximum() - 500 * bar->pageStep();
    bar->setValue(start);
    qint64 slowest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(bar->value() >= bar->maximum() ? start : bar->value() + bar->pageStep());
        window.View().viewport()->repaint();
        const qint64 elapsed = timer.nsecsElapsed();
        slowest = std::max(slowest, elapsed);
        state.SetIterationTime(static_cast<double>(elapsed) / 1e9);
    }
    state.counters["max_frame_ms"] = static_cast<double>(slowest) / 1e6;
}
BENCHMARK(BM_ScrollPageByPageNearTheEnd)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's profile goes to a folder of its own.
    const QTemporaryDir profile;
    qputenv("XDG_CONFIG_HOME", profile.path().toUtf8());
    QApplication application(argc, argv);
    app::ApplyLook(application);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
