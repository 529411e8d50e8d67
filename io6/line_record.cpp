/*
 * Keeps a bounded queue of entries, numbered as they arrive. Add evicts from the front until the
 * new entry fits, stores it, then calls the listeners; After lets a reader poll from the last
 * number it saw. Entries leave only from the front or all at once.
 */
#include "line_record.h"

#include <algorithm>
#include <chrono>

namespace io6 {

int64_t LineClockNs()
{
    // steady_clock is CLOCK_MONOTONIC on Linux, the link's own clock.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

LineRecord::LineRecord(size_t maxEntries, size_t maxBytes)
    : maxEntries_(std::max<size_t>(maxEntries, 1)), maxBytes_(maxBytes)
{
}

size_t LineRecord::Cost(const LineEntry& e)
{
    return sizeof(LineEntry) + e.Bytes.capacity() + e.Pieces.capacity() * sizeof(LinePiece) +
           e.Device.capacity() + e.Text.capacity() + e.EchoBytes.capacity();
}

const LineEntry& LineRecord::Add(LineEntry e)
{
    e.Seq = nextSeq_++;
    if (e.Pieces.size() > MaxPieces)
        e.Pieces.resize(MaxPieces);
    // Cost counts capacity, not length, so spare room is released before the entry is measured.
    e.Bytes.shrink_to_fit();
    e.Pieces.shrink_to_fit();
    const size_t cost = Cost(e);
    // The newest entry always stays, even one larger than the whole bound.
    while (!entries_.empty() && (entries_.size() >= maxEntries_ || heldBytes_ + cost > maxBytes_)) {
        heldBytes_ -= Cost(entries_.front());
        entries_.pop_front();
        ++dropped_;
    }
    entries_.push_back(std::move(e));
    heldBytes_ += cost;
    const LineEntry& added = entries_.back();
    // A listener may remove itself; walk a copy of the ids.
    const auto listeners = listeners_;
    for (const auto& l : listeners)
        l.second(added);
    return entries_.back();
}

const LineEntry* LineRecord::After(uint64_t seq) const
{
    if (entries_.empty() || entries_.back().Seq <= seq)
        return nullptr;
    const uint64_t first = entries_.front().Seq;
    if (seq < first)
        return &entries_.front();
    // Held numbers have no gaps, so distance gives the index: with 5 to 9 held and seq 6, 6 - 5 +
    // 1 = 2 is entry 7.
    return &entries_[size_t(seq - first + 1)];
}

void LineRecord::Clear()
{
    // nextSeq_ runs on, so a reader's last number still works with After.
    entries_.clear();
    heldBytes_ = 0;
}

int LineRecord::AddListener(std::function<void(const LineEntry&)> listener)
{
    const int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void LineRecord::RemoveListener(int id)
{
    // Called during Add, this affects later entries only: the copy being walked still calls the
    // removed listener.
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [id](const auto& l) { return l.first == id; }),
                     listeners_.end());
}

}  // namespace io6
