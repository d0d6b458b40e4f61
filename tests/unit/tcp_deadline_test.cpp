// The overall deadlines of the TCP exchanges, against a terminal that drips its reply one byte
// at a time just inside each inactivity wait. The terminal is played by the clock itself: every
// receive wait hands over the next byte after its gap of virtual time, so hours of dripping
// take a moment and the byte count of every wait is exact.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/clock.h"
#include "core/result_codes.h"
#include "link/frame/cipher.h"
#include "link/tcp/tcp_frames.h"
#include "link/tcp/tcp_link.h"
#include "support/test_link_settings.h"
#include "support/wire_frames.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using test::Bytes;
using test::Join;
using test::WireFrame;

// Bytes a terminal drips, each `gap` after the one before it.
struct Drip {
    Bytes bytes;
    milliseconds gap;
};

// A clock of virtual time that is also the terminal's side of a socket pair. A receive wait
// longer than the next byte's gap moves time on by the gap and writes that byte; a shorter one
// passes its whole time-out with nothing.
class DrippingClock : public Clock {
public:
    DrippingClock(int peer, std::vector<Drip> drips) : peer_(peer) {
        for (const Drip& d : drips) {
            for (std::uint8_t b : d.bytes)
                bytes_.push_back({b, d.gap});
        }
    }

    TimePoint Now() const override { return TimePoint(elapsed_); }
    void Pause(milliseconds d) const override { elapsed_ += d; }
    bool WaitReady(int, short events, milliseconds timeout) const override {
        if (!(events & POLLIN))
            return true; // a socket pair has room for a request
        if (next_ < bytes_.size() && bytes_[next_].gap < timeout) {
            elapsed_ += bytes_[next_].gap;
            if (::write(peer_, &bytes_[next_].byte, 1) != 1)
                return false;
            ++next_;
            return true;
        }
        elapsed_ += std::max(timeout, 0ms);
        return false;
    }

    milliseconds Elapsed() const { return std::chrono::duration_cast<milliseconds>(elapsed_); }
    std::size_t Dripped() const { return next_; }

private:
    struct Timed {
        std::uint8_t byte;
        milliseconds gap;
    };
    int peer_;
    std::vector<Timed> bytes_;
    mutable std::size_t next_ = 0;
    mutable TimePoint::duration elapsed_{};
};

class TcpDeadlineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::InstallTestLinkSettings(); }
    static const LinkKey& Key() { return EnsureLinkKeys().tcp; }

    // A link over a socket pair whose other end the clock drips `drips` into.
    struct Dripped {
        Fd peer;
        TcpLink link;
        std::unique_ptr<DrippingClock> clock;
    };
    static std::unique_ptr<Dripped> Connect(std::vector<Drip> drips) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return nullptr;
        auto d = std::make_unique<Dripped>();
        d->link.socket = Fd(fds[0]);
        d->peer = Fd(fds[1]);
        d->clock = std::make_unique<DrippingClock>(fds[1], std::move(drips));
        d->link.clock = d->clock.get();
        return d;
    }
};

WireFrame Reply(std::uint16_t index, std::uint16_t count, Bytes payload) {
    WireFrame f;
    f.chunkIndex = index;
    f.chunkCount = count;
    f.command = 7;
    f.value = 11;
    f.payload = std::move(payload);
    return f;
}

TEST_F(TcpDeadlineTest, ShortRepliesEndAtTheirDeadline) {
    const Bytes reply = Reply(0, 1, {}).Build(Key());
    const Bytes startCode(reply.begin(), reply.begin() + 4);
    const Bytes rest(reply.begin() + 4, reply.end());
    const milliseconds deadline(kShortReplyDeadlineMs);
    const struct {
        const char* what;
        std::vector<Drip> drips;
        int expected;
    } rows[] = {
        // Without the deadline: 65,540 bytes at 90 ms, about 1.6 hours of hunting.
        {"stray bytes just inside the hunt's wait",
         {{Bytes(kStartCodeHuntLimit, 'x'), 90ms}, {reply, 90ms}},
         kErrTcpTimeout},
        {"the rest just inside its 3000 ms wait",
         {{startCode, 90ms}, {rest, 2900ms}},
         kErrTcpTimeout},
        {"a slow reply within the deadline", {{reply, 90ms}}, kLinkOk},
        {"a few stray bytes and a reply at the pace of the waits",
         {{Bytes(30, 'x'), 90ms}, {startCode, 90ms}, {rest, 400ms}},
         kLinkOk},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto d = Connect(row.drips);
        ASSERT_TRUE(d);
        ReplyFields fields;
        EXPECT_EQ(ReceiveShortReply(d->link, 7, fields), row.expected);
        if (row.expected == kLinkOk) {
            EXPECT_EQ(fields.value, 11u);
            EXPECT_LT(d->clock->Elapsed(), deadline);
        } else {
            EXPECT_EQ(d->clock->Elapsed(), deadline);
        }
        // The deadline belongs to the exchange: the link has none afterwards.
        EXPECT_EQ(d->link.deadline, Clock::TimePoint::max());
    }
}

TEST_F(TcpDeadlineTest, ChunkedRepliesEndAtTheChunkOrMessageDeadline) {
    const Bytes full = test::Pattern(kReplyChunkMax, 3, 7);
    const Bytes three = Join({Reply(0, 3, full).Build(Key()), Reply(1, 3, full).Build(Key()),
                              Reply(2, 3, full).Build(Key())});
    const Bytes one = Reply(0, 1, full).Build(Key());
    const milliseconds chunkDeadline(ReplyChunkDeadlineMs(kFrameWaitMs));
    // 4136 bytes a chunk: at 10 ms each a chunk takes 41.4 s, inside its 44.5 s; at 11 ms, 45.5 s.
    ASSERT_LT(one.size() * 10ms, chunkDeadline);
    ASSERT_GT(one.size() * 11ms, chunkDeadline);
    const struct {
        const char* what;
        std::vector<Drip> drips;
        std::size_t room;
        int expected;
        milliseconds endsAt; // 0: before the deadlines
    } rows[] = {
        {"three chunks, each inside its deadline, longer than one together",
         {{three, 10ms}},
         3 * kReplyChunkMax,
         kLinkOk,
         0ms},
        {"one chunk over its deadline",
         {{one, 11ms}},
         kReplyChunkMax,
         kErrTcpTimeout,
         chunkDeadline},
        {"payload just inside its 5125 ms wait",
         {{Bytes(one.begin(), one.begin() + 32), 10ms},
          {Bytes(one.begin() + 32, one.end()), 5000ms}},
         kReplyChunkMax,
         kErrTcpTimeout,
         chunkDeadline},
        // The message may take the time of the chunks its destination holds, no more: a
        // terminal announcing more chunks than that cannot stretch it.
        {"more chunks than the destination needs, each inside its deadline",
         {{Join({Reply(0, 9, {}).Build(Key()), Reply(1, 9, {}).Build(Key()),
                 Reply(2, 9, {}).Build(Key())}),
           1000ms}},
         kReplyChunkMax,
         kErrTcpTimeout,
         chunkDeadline},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto d = Connect(row.drips);
        ASSERT_TRUE(d);
        Bytes destination(row.room);
        ReplyFields fields;
        EXPECT_EQ(ReceiveReply(d->link, destination, kFrameWaitMs, fields), row.expected);
        if (row.expected == kLinkOk) {
            EXPECT_EQ(fields.length, row.room);
            EXPECT_EQ(Bytes(destination.begin(), destination.begin() + kReplyChunkMax), full);
        } else {
            EXPECT_EQ(d->clock->Elapsed(), row.endsAt);
        }
        EXPECT_EQ(d->link.deadline, Clock::TimePoint::max());
    }
}

TEST_F(TcpDeadlineTest, AnEnclosingDeadlineIsKeptByTheExchangesInside) {
    // A caller's earlier deadline wins over an exchange's own, and comes back after it.
    const Bytes reply = Reply(0, 1, {}).Build(Key());
    auto d = Connect({{Bytes(reply.begin(), reply.begin() + 4), 90ms},
                      {Bytes(reply.begin() + 4, reply.end()), 900ms}});
    ASSERT_TRUE(d);
    {
        const ExchangeDeadline outer(d->link, 5s);
        ReplyFields fields;
        EXPECT_EQ(ReceiveShortReply(d->link, 7, fields), kErrTcpTimeout);
        EXPECT_EQ(d->clock->Elapsed(), 5s);
        EXPECT_EQ(d->link.deadline, Clock::TimePoint(5s));
    }
    EXPECT_EQ(d->link.deadline, Clock::TimePoint::max());
}

} // namespace
} // namespace orvane
