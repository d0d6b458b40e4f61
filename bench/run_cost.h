#pragma once
// What one side of an exchange spent while a benchmark ran: CPU time and system calls, of the
// calling thread or of another process. CPU time and system-call counts hardly move when the
// machine is loaded, where wall-clock time does.
//
// System calls are counted through the kernel's raw_syscalls:sys_enter tracepoint
// (perf_event_open, needs root or a permissive perf_event_paranoid); when it cannot be opened
// the count is reported as unknown.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <linux/perf_event.h>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include "core/fd.h"

namespace orvane::bench {

// Counts the system calls one task makes from its construction on.
class SyscallCounter {
public:
    // `task` 0: the calling thread; otherwise a process (its main thread) or thread id.
    explicit SyscallCounter(pid_t task) {
        const std::optional<std::uint64_t> id = TracepointId();
        if (!id)
            return;
        perf_event_attr attr{};
        attr.type = PERF_TYPE_TRACEPOINT;
        attr.size = sizeof attr;
        attr.config = *id;
        fd_ = Fd(static_cast<int>(::syscall(SYS_perf_event_open, &attr, task, -1, -1, 0)));
    }

    // Calls made so far, or nothing when they cannot be counted.
    [[nodiscard]] std::optional<std::uint64_t> Count() const {
        std::uint64_t n = 0;
        if (!fd_.Valid() || ::read(fd_.Get(), &n, sizeof n) != sizeof n)
            return std::nullopt;
        return n;
    }

private:
    static std::optional<std::uint64_t> TracepointId() {
        for (const char* path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                                 "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
            if (std::FILE* f = std::fopen(path, "r")) {
                unsigned long long id = 0;
                const bool read = std::fscanf(f, "%llu", &id) == 1;
                std::fclose(f);
                if (read)
                    return id;
            }
        }
        return std::nullopt;
    }

    Fd fd_;
};

// CPU seconds of a clock (a thread's or a process's CPU-time clock).
inline double CpuSeconds(clockid_t clock) {
    timespec t{};
    if (::clock_gettime(clock, &t) != 0)
        return 0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The CPU-time clock of another process; CLOCK_PROCESS_CPUTIME_ID when there is none.
inline clockid_t ProcessCpuClock(pid_t pid) {
    clockid_t clock = CLOCK_PROCESS_CPUTIME_ID;
    if (pid <= 0 || ::clock_getcpuclockid(pid, &clock) != 0)
        return CLOCK_PROCESS_CPUTIME_ID;
    return clock;
}

// What a task spent between Start() and Stop().
class RunCost {
public:
    // `task` 0 and CLOCK_THREAD_CPUTIME_ID: the calling thread.
    RunCost(pid_t task, clockid_t cpuClock) : syscalls_(task), cpuClock_(cpuClock) {}

    void Start() {
        cpuAtStart_ = CpuSeconds(cpuClock_);
        callsAtStart_ = syscalls_.Count();
    }
    void Stop() {
        cpu_ = CpuSeconds(cpuClock_) - cpuAtStart_;
        const auto calls = syscalls_.Count();
        calls_ = calls && callsAtStart_ ? std::optional(*calls - *callsAtStart_) : std::nullopt;
    }

    double Cpu() const { return cpu_; }
    std::optional<std::uint64_t> Calls() const { return calls_; }

    // "CPU 0.31 us/record 79.1 us/round trip, 4.0 syscalls/round trip"
    std::string Text(std::size_t records, std::size_t trips) const {
        char line[160];
        const int n = std::snprintf(line, sizeof line, "CPU %.3f us/record %.1f us/round trip",
                                    cpu_ * 1e6 / static_cast<double>(records),
                                    cpu_ * 1e6 / static_cast<double>(trips));
        std::string text(line, static_cast<std::size_t>(n));
        if (calls_)
            std::snprintf(line, sizeof line, ", %.2f syscalls/round trip",
                          static_cast<double>(*calls_) / static_cast<double>(trips));
        else
            std::snprintf(line, sizeof line, ", syscalls not counted");
        return text + line;
    }

private:
    SyscallCounter syscalls_;
    clockid_t cpuClock_;
    double cpuAtStart_ = 0;
    double cpu_ = 0;
    std::optional<std::uint64_t> callsAtStart_;
    std::optional<std::uint64_t> calls_;
};

} // namespace orvane::bench
