#pragma once
// The multiset merge of one read against what the archive holds of its terminal: when a read
// holds k identical records and the archive j of them, the copies past the j-th are new.
// Each new record is numbered within its terminal and second after the ones archived, in the
// read's order: with the terminal and the time that number is the record's key.
//
// Identical records share their time (it is part of their bytes), so the read is ordered by
// time once and the archived records are taken in time order, a second's worth at a time: no
// table of every record is built, and a read already in time order costs one pass.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane::archive {

// A record of the read that the archive does not hold yet.
struct NewRecord {
    std::uint32_t index = 0; // its place in the read
    std::int64_t seq = 0;    // its number among the terminal's archived records of its second
};

class RecordMerge {
public:
    // `records`: the read, back to back, `size` bytes each; it must outlive the merge.
    RecordMerge(std::span<const std::uint8_t> records, std::size_t size);

    bool Empty() const { return order_.empty(); }
    // The read's first and last record time: archived copies lie between them.
    std::int64_t FirstTime() const { return order_.front().time; }
    std::int64_t LastTime() const { return order_.back().time; }

    // One archived record of the terminal and its time. They come in time order; records of
    // another size than the read's are no copies of its records, but are counted.
    void Archived(std::int64_t time, std::span<const std::uint8_t> record);

    // The read's records beyond their archived copies, in the read's order.
    std::vector<NewRecord> Finish();

private:
    struct Entry {
        std::uint32_t time;
        std::uint32_t index;
    };
    const std::uint8_t* Record(std::uint32_t index) const {
        return records_.data() + index * size_;
    }
    // Settles the read's records of times before `time`, which have no archived copies.
    void SettleBefore(std::int64_t time);
    // Settles the read's records of the time of the archived records held.
    void SettleHeld();
    // Settles the read's records of the next time against the archived records of that time
    // (`archived` of them the read's size, sorted by bytes, `held` in all).
    void SettleRun(std::span<const std::uint8_t* const> archived, std::int64_t held);

    std::span<const std::uint8_t> records_;
    std::size_t size_;
    std::vector<Entry> order_;       // by time; a time's entries by bytes and place once settled
    std::size_t next_ = 0;           // the first entry not settled yet
    std::vector<std::uint8_t> held_; // archived records of one time, back to back
    std::int64_t heldCount_ = 0;     // all archived records of that time
    std::int64_t heldTime_ = -1;
    std::vector<NewRecord> added_;
};

} // namespace orvane::archive
