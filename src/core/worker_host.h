#pragma once
// The contract between a long operation and whatever shows its progress. A worker is a plain
// function that takes a WorkerHost&: the desktop program's progress dialog, the console of the
// command line, or a recording host in the tests.
//
// Thread rules, which every host keeps and every worker may rely on:
// - Every call may come from a worker thread (the window's host carries it to its own thread).
// - Every call is synchronous: it returns after the host has carried it out on its own thread,
//   so a worker may rely on the order of what it shows, and a message box has been answered.
// - Text arguments are copied by the host before the call returns: a worker may reuse or free
//   its buffers as soon as the call is back.
// - The stop request is an atomic flag: the host sets it on its own thread (the Stop button),
//   the worker reads it with StopRequested() at its stop points, between items, and never
//   waits for it. The host never ends a worker by force.
// - What a worker hands the views goes through ViewHooks (discovery/view_hooks.h), under the same
//   rules.

#include <cstdint>
#include <string_view>

namespace orvane {

// A text colour as 0x00BBGGRR.
using Colour = std::uint32_t;
inline constexpr Colour kColourBlack = 0x000000;
inline constexpr Colour kColourRed = 0x0000FF;

// Who reads a worker's texts: the window shows the system's own; the command line says how it
// is stopped in its own terms and counts in plain words ("1 new device").
enum class TextVoice { Window, CommandLine };

class WorkerHost {
public:
    virtual ~WorkerHost() = default;

    virtual TextVoice Voice() const { return TextVoice::Window; }

    virtual void SetCaption(std::string_view caption) = 0;

    // Status line 1 (what the operation does), 2 (summary or result), 3 (the item being
    // worked on). `line` is 1, 2 or 3.
    virtual void SetStatusLine(int line, std::string_view text, Colour colour) = 0;
    void SetStatusLine1(std::string_view text, Colour colour = kColourBlack) {
        SetStatusLine(1, text, colour);
    }
    void SetStatusLine2(std::string_view text, Colour colour = kColourBlack) {
        SetStatusLine(2, text, colour);
    }
    void SetStatusLine3(std::string_view text, Colour colour = kColourBlack) {
        SetStatusLine(3, text, colour);
    }

    // Progress: a marquee for phases without an item count, else the range 0..upper and a
    // position within it.
    virtual void SetMarquee(bool on) = 0;
    virtual void SetProgressRange(std::uint16_t upper) = 0;
    virtual void SetProgressPosition(int position) = 0;

    // Whether the user may ask for a stop now (the Stop button).
    virtual void EnableStop(bool enabled) = 0;
    // The user asked the worker to stop (m_bStopRequested): an atomic read, safe from any
    // thread.
    [[nodiscard]] virtual bool StopRequested() const = 0;

    // A failure message with an OK button; returns when the user has answered it.
    virtual void MessageBox(std::string_view text) = 0;

    // One line for the troubleshooting output list.
    virtual void AppendOutputLine(std::string_view line) = 0;

    // One line for the error log, the program's only log: the capture library's own text when
    // it cannot list the adapters, shown before the failure it leads to. The command line
    // writes it to the error stream; a host without a log of its own shows it as a message.
    virtual void LogErrorLine(std::string_view line) { MessageBox(line); }

    // The worker's last call: the worker no longer runs (m_bRunning false), the marquee stops
    // and the host closes.
    virtual void Finish() = 0;
};

} // namespace orvane
