// What the console host writes: plain lines when not on a terminal, one rewritten line when
// on one, and output and messages on lines of their own.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "cli/console_host.h"
#include "core/host_texts.h"
#include "support/captured_stream.h"

namespace orvane {
namespace {

using test::FileClose;
using test::ReadAll;

void Work(WorkerHost& host) {
    host.SetCaption("Search");
    host.SetStatusLine1("Searching devices in a subnet.");
    host.SetMarquee(false);
    host.SetProgressRange(2);
    host.SetStatusLine3("Reading one.");
    host.SetProgressPosition(1);
    host.MessageBox("Cannot open the UDP socket: -102");
    host.AppendOutputLine("a result");
    host.SetStatusLine2("Done.", kColourRed);
    host.Finish();
}

TEST(ConsoleHostTest, PlainLinesWhenNotOnATerminal) {
    std::unique_ptr<std::FILE, FileClose> out(std::tmpfile()), err(std::tmpfile());
    {
        ConsoleHost host(out.get(), err.get(), false);
        Work(host);
    }
    EXPECT_EQ(ReadAll(err.get()), "Searching devices in a subnet.\n"
                                  "Reading one.\n"
                                  "Cannot open the UDP socket: -102\n"
                                  "Done.\n");
    EXPECT_EQ(ReadAll(out.get()), "a result\n");
}

// A worker appends a line and then shows it as its status: off a terminal the line is written
// once, on the output stream; a status of its own still goes to the error stream.
TEST(ConsoleHostTest, AStatusThatRepeatsTheOutputLineIsNotWrittenAgain) {
    std::unique_ptr<std::FILE, FileClose> out(std::tmpfile()), err(std::tmpfile());
    {
        ConsoleHost host(out.get(), err.get(), false);
        host.SetStatusLine1("Testing network connections using Ping messages.");
        host.AppendOutputLine("Pinging 198.18.1.20 with 32 bytes of data:");
        host.SetStatusLine2("Pinging 198.18.1.20 with 32 bytes of data:");
        host.AppendOutputLine("");
        host.AppendOutputLine("Request timed out.");
        host.SetStatusLine3("Request timed out.", kColourRed);
        host.AppendOutputLine("Request timed out.");
        host.SetStatusLine3("Request timed out.", kColourRed);
        host.SetStatusLine3("Captured Packets: 0");
        host.Finish();
    }
    EXPECT_EQ(ReadAll(err.get()), "Testing network connections using Ping messages.\n"
                                  "Captured Packets: 0\n");
    EXPECT_EQ(ReadAll(out.get()), "Pinging 198.18.1.20 with 32 bytes of data:\n"
                                  "\n"
                                  "Request timed out.\n"
                                  "Request timed out.\n");

    // With one stream for both (the transcript beside a JSON document), each line once too.
    std::unique_ptr<std::FILE, FileClose> both(std::tmpfile());
    {
        ConsoleHost host(both.get(), both.get(), false);
        host.AppendOutputLine("Reply from 198.18.1.20: bytes=32 time=2 ms");
        host.SetStatusLine3("Reply from 198.18.1.20: bytes=32 time=2 ms");
    }
    EXPECT_EQ(ReadAll(both.get()), "Reply from 198.18.1.20: bytes=32 time=2 ms\n");
}

// The window keeps the system's texts; the command line says Ctrl-C and counts in words.
TEST(ConsoleHostTest, SpeaksInTheCommandLinesVoice) {
    std::unique_ptr<std::FILE, FileClose> out(std::tmpfile()), err(std::tmpfile());
    const ConsoleHost host(out.get(), err.get(), false);
    EXPECT_EQ(host.Voice(), TextVoice::CommandLine);
    const struct {
        TextVoice voice;
        long long n;
        const char* text;
    } rows[] = {
        {TextVoice::Window, 1, "1 new devices"},      {TextVoice::Window, 0, "0 new devices"},
        {TextVoice::CommandLine, 1, "1 new device"},  {TextVoice::CommandLine, 0, "0 new devices"},
        {TextVoice::CommandLine, 2, "2 new devices"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CountText(row.voice, row.n, "new device", "new devices"), row.text);
    EXPECT_EQ(StopHint(TextVoice::Window), "To stop the process, press the Stop button.");
    EXPECT_EQ(StopHint(host.Voice()), "Press Ctrl-C to stop.");
}

TEST(ConsoleHostTest, OneRewrittenLineOnATerminal) {
    std::unique_ptr<std::FILE, FileClose> out(std::tmpfile()), err(std::tmpfile());
    {
        ConsoleHost host(out.get(), err.get(), true);
        Work(host);
    }
    const std::string clear = "\r\x1b[K";
    EXPECT_EQ(ReadAll(err.get()), clear + "Searching devices in a subnet." +     // line 1
                                      clear + "Searching devices in a subnet." + // counted now
                                      clear + "[0/2] Reading one." +             //
                                      clear + "[1/2] Reading one." +             //
                                      clear + "Cannot open the UDP socket: -102\n" + clear +
                                      "[1/2] Reading one." +                 // redrawn
                                      clear + clear + "[1/2] Reading one." + // around output
                                      clear + "[1/2] Done." + clear);        // finish clears
    EXPECT_EQ(ReadAll(out.get()), "a result\n");
}

TEST(ConsoleHostTest, WithoutStatusLinesOnlyMessagesAndOutputAreWritten) {
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "terminal" : "plain");
        std::unique_ptr<std::FILE, FileClose> out(std::tmpfile()), err(std::tmpfile());
        {
            ConsoleHost host(out.get(), err.get(), live);
            host.ShowStatusLines(false);
            Work(host);
        }
        EXPECT_EQ(ReadAll(err.get()), "Cannot open the UDP socket: -102\n");
        EXPECT_EQ(ReadAll(out.get()), "a result\n");
    }
}

// The error log's line goes to the error stream as it is, between status lines on a terminal,
// and does not count as a message (a failure of the command).
TEST(ConsoleHostTest, ErrorLogLinesGoToTheErrorStreamAndAreNoMessages) {
    const struct {
        bool live;
        const char* err;
    } rows[] = {
        {false, "Watching.\nError in pcap_findalldevs_ex: no access\n"},
        {true, "\r\x1b[KWatching.\r\x1b[KError in pcap_findalldevs_ex: no access\n"
               "\r\x1b[KWatching.\r\x1b[K"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.live ? "terminal" : "plain");
        std::unique_ptr<std::FILE, FileClose> out(std::tmpfile()), err(std::tmpfile());
        {
            ConsoleHost host(out.get(), err.get(), row.live);
            host.SetStatusLine1("Watching.");
            host.LogErrorLine("Error in pcap_findalldevs_ex: no access");
            EXPECT_EQ(host.MessagesShown(), 0);
            host.Finish();
        }
        EXPECT_EQ(ReadAll(err.get()), row.err);
        EXPECT_EQ(ReadAll(out.get()), "");
    }
}

TEST(ConsoleHostTest, StopRequest) {
    ConsoleHost host(stdout, stderr, false);
    EXPECT_FALSE(host.StopRequested());
    host.RequestStop();
    EXPECT_TRUE(host.StopRequested());
}

} // namespace
} // namespace orvane
