/*
 * Finds which records of a read are new by walking two time-ordered sequences side by side: the
 * read's own entries and the archived records fed in one by one. Archived records are collected
 * until their time changes, then that second is settled against the read's records of the same
 * time. Finish settles the last second and whatever lies after it, so it must come after all
 * archived records.
 */
#include "archive/record_merge.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/bytes.h"

namespace orvane::archive {
namespace {

// Where a record's time sits in its bytes, in both record sizes.
constexpr std::size_t kTimeOffset = 4;

} // namespace

RecordMerge::RecordMerge(std::span<const std::uint8_t> records, std::size_t size)
    : records_(records), size_(size) {
    // Size 0 gives an empty merge instead of a division by zero, and leftover bytes short of a
    // whole record are ignored.
    const std::size_t count = size == 0 ? 0 : records.size() / size;
    order_.reserve(count);
    added_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        order_.push_back({LoadLe32(Record(static_cast<std::uint32_t>(i)) + kTimeOffset),
                          static_cast<std::uint32_t>(i)});
    // A log is read oldest first: mostly this finds the read in order already.
    const auto byTime = [](const Entry& a, const Entry& b) { return a.time < b.time; };
    if (!std::is_sorted(order_.begin(), order_.end(), byTime))
        std::stable_sort(order_.begin(), order_.end(), byTime);
}

void RecordMerge::Archived(std::int64_t time, std::span<const std::uint8_t> record) {
    // A new time closes the second before it. Going back to an earlier time would miss entries
    // already settled.
    if (time != heldTime_) {
        SettleHeld();
        heldTime_ = time;
    }
    ++heldCount_;
    if (record.size() == size_)
        held_.insert(held_.end(), record.begin(), record.end());
}

std::vector<NewRecord> RecordMerge::Finish() {
    SettleHeld();
    // Every time left is past the archive's last one, so these records are all new; the bound
    // exceeds any 32-bit time.
    SettleBefore(INT64_MAX);
    const auto byIndex = [](const NewRecord& a, const NewRecord& b) { return a.index < b.index; };
    if (!std::is_sorted(added_.begin(), added_.end(), byIndex))
        std::sort(added_.begin(), added_.end(), byIndex);
    // The list is moved out, so Finish gives its result once.
    return std::move(added_);
}

void RecordMerge::SettleBefore(std::int64_t time) {
    while (next_ < order_.size() && order_[next_].time < time)
        SettleRun({}, 0);
}

void RecordMerge::SettleHeld() {
    if (heldTime_ < 0)
        return;
    SettleBefore(heldTime_);
    // An archived second that the read does not have is simply dropped.
    if (next_ < order_.size() && order_[next_].time == heldTime_) {
        std::vector<const std::uint8_t*> archived;
        for (std::size_t at = 0; at < held_.size(); at += size_)
            archived.push_back(held_.data() + at);
        // SettleRun looks copies up by binary search, which needs them in byte order.
        std::sort(archived.begin(), archived.end(),
                  [this](const auto* a, const auto* b) { return std::memcmp(a, b, size_) < 0; });
        SettleRun(archived, heldCount_);
    }
    held_.clear();
    heldCount_ = 0;
    heldTime_ = -1;
}

// Example: the read has record A at places 4, 5 and 7, and the archive holds one A and one other
// record of that second, so `held` is 2. One A is matched, and places 5 and 7 are added with
// numbers 2 and 3.
void RecordMerge::SettleRun(std::span<const std::uint8_t* const> archived, std::int64_t held) {
    // The read's records of the next time, identical ones side by side in the read's order.
    const auto first = order_.begin() + static_cast<std::ptrdiff_t>(next_);
    auto last = first;
    while (last != order_.end() && last->time == first->time)
        ++last;
    if (last - first > 1) {
        std::sort(first, last, [this](const Entry& a, const Entry& b) {
            const int c = std::memcmp(Record(a.index), Record(b.index), size_);
            return c != 0 ? c < 0 : a.index < b.index;
        });
    }
    const auto before = [this](const std::uint8_t* a, const std::uint8_t* b) {
        return std::memcmp(a, b, size_) < 0;
    };
    const std::size_t firstAdded = added_.size();
    for (auto group = first; group != last;) {
        const std::uint8_t* bytes = Record(group->index);
        auto end = group;
        while (end != last && std::memcmp(Record(end->index), bytes, size_) == 0)
            ++end;
        const auto [from, to] = std::equal_range(archived.begin(), archived.end(), bytes, before);
        // Skips as many copies as the archive holds, at most the whole group. Ties were sorted by
        // place, so the earliest copies count as the archived ones.
        for (auto copy = group + std::min(to - from, end - group); copy != end; ++copy)
            added_.push_back({copy->index, 0});
        group = end;
    }
    // Numbered after the archived ones, in the read's order.
    const auto added = added_.begin() + static_cast<std::ptrdiff_t>(firstAdded);
    // Groups were added in byte order, so this run is put back into the read's order before
    // numbering.
    if (added_.end() - added > 1) {
        std::sort(added, added_.end(),
                  [](const NewRecord& a, const NewRecord& b) { return a.index < b.index; });
    }
    for (auto r = added; r != added_.end(); ++r)
        r->seq = held + (r - added);
    next_ = static_cast<std::size_t>(last - order_.begin());
}

} // namespace orvane::archive
