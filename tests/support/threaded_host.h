#pragma once
// A worker host and view hooks that behave as the desktop program's do: every call is carried
// to a host thread of their own and the caller waits until it has run there (a blocking queued
// call), while the stop request stays an atomic flag that the worker reads on its own thread.
// They forward to a RecordingHost and RecordingViews, which thus run only on the host thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "support/recording_host.h"
#include "support/recording_views.h"

namespace orvane::test {

// A thread that runs the calls given to it one at a time, in order, as a window's event loop.
class HostThread {
public:
    HostThread() : thread_([this] { Loop(); }) {}
    ~HostThread() {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;

    std::thread::id Id() const { return thread_.get_id(); }

    // Runs `call` on the host thread and returns after it ran; directly when already there.
    void Run(const std::function<void()>& call) {
        if (std::this_thread::get_id() == Id()) {
            call();
            return;
        }
        std::promise<void> ran;
        std::future<void> done = ran.get_future();
        {
            const std::lock_guard lock(mutex_);
            calls_.emplace_back([&] {
                call();
                ran.set_value();
            });
        }
        wake_.notify_one();
        done.wait();
    }

private:
    void Loop() {
        for (;;) {
            std::function<void()> call;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return quit_ || !calls_.empty(); });
                if (calls_.empty())
                    return;
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> calls_;
    bool quit_ = false;
    std::thread thread_; // last: starts once the members above exist
};

class ThreadedHost final : public WorkerHost {
public:
    ThreadedHost(HostThread& thread, RecordingHost& inner) : thread_(thread), inner_(inner) {}

    // The texts are read on the host thread while the worker waits; the recording host keeps
    // its own copies.
    void SetCaption(std::string_view caption) override {
        thread_.Run([&] { inner_.SetCaption(caption); });
    }
    void SetStatusLine(int line, std::string_view text, Colour colour) override {
        thread_.Run([&] { inner_.SetStatusLine(line, text, colour); });
    }
    void SetMarquee(bool on) override {
        thread_.Run([&] { inner_.SetMarquee(on); });
    }
    void SetProgressRange(std::uint16_t upper) override {
        thread_.Run([&] { inner_.SetProgressRange(upper); });
    }
    void SetProgressPosition(int position) override {
        thread_.Run([&] { inner_.SetProgressPosition(position); });
    }
    void EnableStop(bool enabled) override {
        thread_.Run([&] { inner_.EnableStop(enabled); });
    }
    // Not carried over: the worker reads the atomic flag itself.
    [[nodiscard]] bool StopRequested() const override { return inner_.StopRequested(); }
    void MessageBox(std::string_view text) override {
        thread_.Run([&] { inner_.MessageBox(text); });
    }
    void AppendOutputLine(std::string_view line) override {
        thread_.Run([&] { inner_.AppendOutputLine(line); });
    }
    void LogErrorLine(std::string_view line) override {
        thread_.Run([&] { inner_.LogErrorLine(line); });
    }
    void Finish() override {
        thread_.Run([&] { inner_.Finish(); });
    }

private:
    HostThread& thread_;
    RecordingHost& inner_;
};

class ThreadedViews final : public ViewHooks {
public:
    ThreadedViews(HostThread& thread, ViewHooks& inner) : thread_(thread), inner_(inner) {}

    void RebuildList() override {
        thread_.Run([&] { inner_.RebuildList(); });
    }
    void UpdateDeviceRow(DeviceInfo row) override {
        thread_.Run([&] { inner_.UpdateDeviceRow(std::move(row)); });
    }
    void ClearForm() override {
        thread_.Run([&] { inner_.ClearForm(); });
    }
    void RebuildDeviceTree() override {
        thread_.Run([&] { inner_.RebuildDeviceTree(); });
    }
    void ShowDevice(std::uint32_t deviceId) override {
        thread_.Run([&] { inner_.ShowDevice(deviceId); });
    }

private:
    HostThread& thread_;
    ViewHooks& inner_;
};

} // namespace orvane::test
