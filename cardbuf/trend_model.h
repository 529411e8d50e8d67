// What the trend keeps of the polling: the sixteen values of each tick that
// read a card, cut into segments where the polling had no values to show
// (a silent card, a card without a buffer, Stop, ticks that did not come) or
// moved to another card. Points older than the longest span and a margin are
// dropped, so the memory stays bounded however long the polling runs. No
// window here.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "tick_sample.h"

namespace cardbuf {

class TrendModel {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int Columns = CellsPerRow;
    // The longest span the window offers (60 min) and a margin: all of it at
    // full resolution.
    static constexpr double KeepSeconds = 65 * 60;
    // Two ticks further apart than this had ticks missing between them (the
    // window was held, by a long ReadID for one): the line breaks there. A
    // tick lasts at most 6.4 s, its read's bound, plus the 1 s interval.
    static constexpr double MissedTickSeconds = 10;

    // Time 0 of the time axis is origin.
    explicit TrendModel(Clock::time_point origin = Clock::now(), double keepSeconds = KeepSeconds);

    // A tick: a point for each of the sixteen cells it wrote, or a gap when it
    // wrote no row or read nothing (the grid's old values are not repeated).
    void Add(const TickSample& s);
    // Polling stopped: the next point starts a new segment.
    void Stop(Clock::time_point at);

    double Seconds(Clock::time_point t) const;
    // Time of the last tick or stop, on the time axis; 0 before any.
    double LastSeconds() const { return last_; }

    struct Row {
        double T;       // seconds on the time axis
        int32_t Card;
        uint32_t Segment : 31;
        uint32_t Whole : 1;  // a whole reply with a good CRC: fit to set the scale
        std::array<float, Columns> V;  // NaN where a cell showed no number
    };
    struct Mark {
        double T;
        int32_t Card;  // the card polled from here on
    };
    const std::deque<Row>& Rows() const { return rows_; }
    const std::deque<Mark>& Marks() const { return marks_; }
    // Bytes the stored points and marks take up.
    size_t MemoryBytes() const;

    struct Point {
        double X;
        double Y;
    };
    // One unbroken run of one card's values, thinned for drawing.
    struct Line {
        uint32_t Key = 0;  // its first segment: the same line from one view to the next
        int32_t Card = 0;
        std::array<std::vector<Point>, Columns> Points;
    };
    // Least and greatest value of each column; Has[c] false when it has none.
    struct Range {
        std::array<float, Columns> Min{};
        std::array<float, Columns> Max{};
        std::array<bool, Columns> Has{};
        void Add(int c, float y);
    };
    struct View {
        double From = 0;
        double To = 0;
        std::vector<Line> Lines;  // oldest first
        std::vector<Mark> Marks;  // card changes between From and To
        // Least and greatest value of each column between From and To;
        // Has[c] false when the column has none.
        std::array<float, Columns> Min{};
        std::array<float, Columns> Max{};
        std::array<bool, Columns> Has{};
        // The same for the card polled last (the current card) alone, and for
        // its whole replies with a good CRC alone: what a scale fitted to the
        // current card follows, without one garbled reply's spike.
        int32_t Card = 0;
        Range CardAll;
        Range CardWhole;
        bool Joined = false;   // gaps were bridged to keep within maxLines
        bool Dropped = false;  // the oldest lines were left out for the same reason
    };
    // What a chart from..to shows: each line thinned to the first, least,
    // greatest and last value of each of `buckets` equal slices of the time
    // (so a jump or a spike stays visible however long the span; the slices
    // are counted from time 0, so a line's thinned points stay the same as
    // the window moves on), and at most
    // maxLines lines: past that, the narrowest gaps within one card's
    // polling are bridged (they are the least visible), and if that is not
    // enough the oldest lines are left out.
    View Window(double from, double to, int buckets, int maxLines) const;

    // The card polled by the last tick; 0 before any.
    int32_t Card() const { return ticked_ ? lastTickCard_ : 0; }

private:
    void Prune(double now);

    Clock::time_point origin_;
    double keep_;
    std::deque<Row> rows_;
    std::deque<Mark> marks_;
    double last_ = 0;
    bool ticked_ = false;      // a tick has come
    double lastTick_ = 0;
    int32_t lastTickCard_ = 0;
    bool broken_ = true;       // the next point starts a segment
    uint32_t segment_ = 0;
    int32_t segmentCard_ = 0;
};

// Where the labels of the card changes go over the chart. Label i covers
// spans[i] (left and right, in pixels; marks in time order); the result is
// the row each goes in (0 the top one), or -1 for a label that finds no room
// in `rows` rows. Two labels of one row are at least gap apart. The newest
// labels are placed first, so that a crowded chart names the latest changes.
std::vector<int> PlaceLabels(const std::vector<std::pair<double, double>>& spans, int rows, double gap);

}  // namespace cardbuf
