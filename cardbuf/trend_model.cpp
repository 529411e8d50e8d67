#include "trend_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cardbuf {

TrendModel::TrendModel(Clock::time_point origin, double keepSeconds) : origin_(origin), keep_(keepSeconds) {}

double TrendModel::Seconds(Clock::time_point t) const
{
    return std::chrono::duration<double>(t - origin_).count();
}

void TrendModel::Add(const TickSample& s)
{
    // The axis only runs forward, whatever a caller's clock did.
    const double t = std::max(Seconds(s.Mono), last_);
    // Measured from the last tick, not from last_, which Stop also moves. Exactly 10 s apart still
    // counts as unbroken.
    if (ticked_ && t - lastTick_ > MissedTickSeconds)
        broken_ = true;
    // Done before the check for an empty reply, so a card that never answers still gets its mark.
    // Stopping and resuming on the same card adds none.
    if (!ticked_ || s.CardNo != lastTickCard_)
        marks_.push_back({t, s.CardNo});
    ticked_ = true;
    lastTick_ = t;
    lastTickCard_ = s.CardNo;
    last_ = t;

    // Nothing read, or nothing written to the grid: the row keeps older
    // values, which this moment did not have.
    if (!s.HasRow || s.Count == 0) {
        broken_ = true;
        Prune(t);
        return;
    }
    // broken_ starts true, so the first row opens segment 1.
    if (broken_ || s.CardNo != segmentCard_) {
        ++segment_;
        segmentCard_ = s.CardNo;
    }
    broken_ = false;
    Row r{t, s.CardNo, segment_, WholeReply(s) ? 1u : 0u, {}};
    for (int c = 0; c < Columns; ++c) {
        const std::optional<int32_t> v = CellValue(s.Texts[size_t(c)]);
        r.V[size_t(c)] = v ? float(*v) : std::numeric_limits<float>::quiet_NaN();
    }
    rows_.push_back(r);
    Prune(t);
}

void TrendModel::Stop(Clock::time_point at)
{
    broken_ = true;
    // Moving the axis on here means a later sample with an earlier time is clamped to the stop.
    last_ = std::max(last_, Seconds(at));
}

void TrendModel::Prune(double now)
{
    // With 3900 s kept and now at 4000, rows before 100 go and one at exactly 100 stays.
    const double oldest = now - keep_;
    while (!rows_.empty() && rows_.front().T < oldest)
        rows_.pop_front();
    while (!marks_.empty() && marks_.front().T < oldest)
        marks_.pop_front();
}

size_t TrendModel::MemoryBytes() const
{
    return rows_.size() * sizeof(Row) + marks_.size() * sizeof(Mark);
}

void TrendModel::Range::Add(int c, float y)
{
    const size_t i = size_t(c);
    // Min and Max start at 0, so the first value must replace them; otherwise a column of 50..60
    // would report a least value of 0.
    if (!Has[i]) {
        Min[i] = Max[i] = y;
        Has[i] = true;
    } else {
        Min[i] = std::min(Min[i], y);
        Max[i] = std::max(Max[i], y);
    }
}

namespace {

struct Run {
    size_t First;  // rows, inclusive
    size_t Last;
    int32_t Card;
};

}  // namespace

TrendModel::View TrendModel::Window(double from, double to, int buckets, int maxLines) const
{
    View v;
    v.From = from;
    v.To = to;
    v.Card = Card();
    // Collected ahead of the early returns, so a window without rows still shows its card changes.
    for (const Mark& m : marks_)
        if (m.T >= from && m.T <= to)
            v.Marks.push_back(m);
    if (rows_.empty() || !(to > from) || buckets < 1 || maxLines < 1)
        return v;

    const auto byTime = [](const Row& r, double t) { return r.T < t; };
    const size_t lo = size_t(std::lower_bound(rows_.begin(), rows_.end(), from, byTime) - rows_.begin());
    size_t hi = lo;
    while (hi < rows_.size() && rows_[hi].T <= to)
        ++hi;
    if (lo == hi)
        return v;
    // The point before the left edge, when the line runs on from it, so that
    // the line enters the chart instead of starting inside it.
    const size_t begin = lo > 0 && rows_[lo - 1].Segment == rows_[lo].Segment ? lo - 1 : lo;

    std::vector<Run> runs;
    for (size_t i = begin; i < hi; ++i) {
        if (runs.empty() || rows_[i].Segment != rows_[runs.back().Last].Segment)
            runs.push_back({i, i, rows_[i].Card});
        else
            runs.back().Last = i;
    }

    // Too many lines for the chart: bridge the narrowest gaps first, and
    // only within one card's polling, so no line ever joins two cards.
    std::vector<bool> joinNext(runs.size(), false);
    size_t lines = runs.size();
    // Only neighbouring runs can be bridged: for cards 1, 2, 1 there is no candidate, and the
    // count may stay above maxLines. With five runs of one card and a limit of three, the two
    // narrowest gaps are closed.
    if (lines > size_t(maxLines)) {
        std::vector<std::pair<double, size_t>> gaps;
        for (size_t i = 0; i + 1 < runs.size(); ++i)
            if (runs[i].Card == runs[i + 1].Card)
                gaps.emplace_back(rows_[runs[i + 1].First].T - rows_[runs[i].Last].T, i);
        // Pairs sort by width, then by index, so of equal gaps the older is bridged first.
        std::sort(gaps.begin(), gaps.end());
        for (size_t g = 0; g < gaps.size() && lines > size_t(maxLines); ++g, --lines)
            joinNext[gaps[g].second] = true;
        v.Joined = lines < runs.size();
    }
    std::vector<Run> joined;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i > 0 && joinNext[i - 1])
            joined.back().Last = runs[i].Last;
        else
            joined.push_back(runs[i]);
    }
    if (joined.size() > size_t(maxLines)) {
        // Runs are oldest first, so this keeps the newest maxLines. The dropped ones also stay out
        // of the ranges below.
        joined.erase(joined.begin(), joined.end() - maxLines);
        v.Dropped = true;
    }

    const double width = (to - from) / buckets;
    // With slices 2 s wide, t = 125 falls in slice 62 wherever the window starts. The lead-in
    // point gets the minimum plus one, because the bare minimum means no slice has begun.
    const auto bucketOf = [&](double t) {
        // The point before the left edge has a slice of its own.
        if (t < from)
            return std::numeric_limits<int64_t>::min() + 1;
        return int64_t(std::floor(t / width));
    };
    v.Lines.reserve(joined.size());
    for (const Run& run : joined) {
        Line line;
        line.Key = rows_[run.First].Segment;
        line.Card = run.Card;
        for (int c = 0; c < Columns; ++c) {
            std::vector<Point>& out = line.Points[size_t(c)];
            // Within a slice: its first and last value, so the line runs on
            // from slice to slice, and its least and greatest, so a jump or a
            // spike stays; each once, in the order they came.
            int64_t bucket = std::numeric_limits<int64_t>::min();
            size_t firstAt = 0, lastAt = 0, lowAt = 0, highAt = 0;
            bool any = false;
            const auto flush = [&] {
                if (!any)
                    return;
                // Sorting row indexes restores time order and puts repeats side by side. Values 5,
                // 9, 2, 7 in rows 10..13 give 10, 12, 11, 13, written as 10, 11, 12, 13; a lone
                // value gives one point.
                size_t at[4] = {firstAt, lowAt, highAt, lastAt};
                std::sort(at, at + 4);
                for (size_t k = 0; k < 4; ++k)
                    if (k == 0 || at[k] != at[k - 1])
                        out.push_back({rows_[at[k]].T, rows_[at[k]].V[size_t(c)]});
                any = false;
            };
            for (size_t i = run.First; i <= run.Last; ++i) {
                const float y = rows_[i].V[size_t(c)];
                // A blank cell does not end the line: the column's neighbouring values are joined
                // across it.
                if (std::isnan(y))
                    continue;
                const int64_t b = bucketOf(rows_[i].T);
                if (b != bucket) {
                    flush();
                    bucket = b;
                }
                if (!any) {
                    firstAt = lowAt = highAt = i;
                    // The strict comparisons below keep the earliest of equal extremes.
                    any = true;
                } else if (y < rows_[lowAt].V[size_t(c)]) {
                    lowAt = i;
                } else if (y > rows_[highAt].V[size_t(c)]) {
                    highAt = i;
                }
                lastAt = i;
                // The lead-in point is drawn but must not stretch the scale, as it lies outside
                // the window.
                if (rows_[i].T >= from) {
                    if (!v.Has[size_t(c)]) {
                        v.Min[size_t(c)] = v.Max[size_t(c)] = y;
                        v.Has[size_t(c)] = true;
                    } else {
                        v.Min[size_t(c)] = std::min(v.Min[size_t(c)], y);
                        v.Max[size_t(c)] = std::max(v.Max[size_t(c)], y);
                    }
                    if (rows_[i].Card == v.Card) {
                        v.CardAll.Add(c, y);
                        if (rows_[i].Whole)
                            v.CardWhole.Add(c, y);
                    }
                }
            }
            // The last slice has no successor to trigger its flush.
            flush();
        }
        v.Lines.push_back(std::move(line));
    }
    return v;
}

std::vector<int> PlaceLabels(const std::vector<std::pair<double, double>>& spans, int rows, double gap)
{
    std::vector<int> row(spans.size(), -1);
    // Per row, the spans placed there so far.
    std::vector<std::vector<std::pair<double, double>>> taken(size_t(std::max(rows, 0)));
    for (size_t i = spans.size(); i-- > 0;) {
        // Plain names, not a structured binding: the lambda below captures them.
        const double left = spans[i].first, right = spans[i].second;
        for (size_t r = 0; r < taken.size(); ++r) {
            const bool free = std::none_of(taken[r].begin(), taken[r].end(), [&](const auto& t) {
                return left < t.second + gap && t.first < right + gap;
            });
            if (free) {
                taken[r].emplace_back(left, right);
                row[i] = int(r);
                break;
            }
        }
    }
    return row;
}

}  // namespace cardbuf
