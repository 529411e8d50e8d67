// The trend's model: points as the grid shows them, gaps, card changes,
// thinning for drawing and the bound on what it keeps.
#include "trend_model.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace {

using namespace cardbuf;
using Clock = TrendModel::Clock;

const Clock::time_point kOrigin = Clock::time_point(std::chrono::hours(1000));

Clock::time_point At(double seconds)
{
    return kOrigin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// A tick as the form hands it on: texts are the grid's texts of the words.
TickSample Tick(double seconds, int32_t card, int count, uint16_t base = 0)
{
    TickSample s;
    s.Mono = At(seconds);
    s.CardNo = card;
    s.Count = count;
    s.Crc = count == WholeBufferReply ? ReplyCrc::Good : count ? ReplyCrc::Bad : ReplyCrc::Unknown;
    s.HasRow = HasBuffer(card);
    for (int k = 0; k < CellsPerRow; ++k) {
        s.Words[size_t(k)] = uint16_t(base + k);
        s.Texts[size_t(k)] = s.HasRow ? BufferCellText(s.Words[size_t(k)]) : BlankCell;
    }
    return s;
}

int32_t Signed(uint16_t w)
{
    return (w & 0x1000) ? -(4096 - (w & 0x0FFF)) : int32_t(w);
}

TEST(CellValue, IsWhatEveryCellTextShows)
{
    for (uint32_t w = 0; w <= 0xFFFF; ++w) {
        const std::optional<int32_t> v = CellValue(BufferCellText(uint16_t(w)));
        ASSERT_TRUE(v.has_value()) << std::hex << w;
        ASSERT_EQ(*v, Signed(uint16_t(w))) << std::hex << w;
    }
    for (const char* text : {"", " ", "  ", " 12x", " -", " 1 2"})
        EXPECT_FALSE(CellValue(text).has_value()) << '"' << text << '"';
    EXPECT_EQ(ShownText(" -100"), "-100");
    EXPECT_EQ(ShownText(" "), "");
}

TEST(TrendModel, PlotsTheSignedValuesTheGridShows)
{
    // 13-bit negatives, bits 13 to 15 with and without the sign.
    const uint16_t words[] = {0x0000, 0x0FFF, 0x1FFF, 0xFFFF, 0x1000, 0x3001, 0x2000, 0xE123,
                              0xF000, 0x1F9C, 0x7FFF, 0x8000, 0xEFFF, 0x0001, 0x0005, 0xE000};
    const float shown[] = {0, 4095, -1, -1, -4096, -4095, 8192, 57635, -4096, -100, -1, 32768, 61439, 1, 5, 57344};
    TrendModel m(kOrigin);
    TickSample s = Tick(1, 2, 37);
    for (int k = 0; k < 16; ++k) {
        s.Words[size_t(k)] = words[k];
        s.Texts[size_t(k)] = BufferCellText(words[k]);
    }
    m.Add(s);
    ASSERT_EQ(m.Rows().size(), 1u);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(m.Rows()[0].V[size_t(k)], shown[k]) << "column " << k + 1;
    EXPECT_DOUBLE_EQ(m.Rows()[0].T, 1.0);
}

TEST(TrendModel, ShortOrGarbledRepliesPlotWhatTheGridShows)
{
    TrendModel m(kOrigin);
    for (int count : {37, 5, 40, 1, 37})
        m.Add(Tick(m.LastSeconds() + 1, 1, count, uint16_t(count)));
    EXPECT_EQ(m.Rows().size(), 5u);
    const TrendModel::View v = m.Window(0, 60, 60, 10);
    ASSERT_EQ(v.Lines.size(), 1u);
    EXPECT_EQ(v.Lines[0].Points[0].size(), 5u);
    EXPECT_EQ(v.Lines[0].Points[0][1].Y, 5);
}

// Each way the polling has nothing to show breaks the line: no point is
// added, and the points on either side belong to two lines.
TEST(TrendModel, GapsBreakTheLine)
{
    const struct {
        const char* what;
        void (*Break)(TrendModel&, double t);
        double resume;  // when the next answering tick comes
    } cases[] = {
        {"silent tick", [](TrendModel& m, double t) { m.Add(Tick(t, 1, 0, 7)); }, 9},
        {"card without a buffer", [](TrendModel& m, double t) { m.Add(Tick(t, 9, 37, 7)); }, 9},
        {"card 0", [](TrendModel& m, double t) { m.Add(Tick(t, 0, 0, 7)); }, 9},
        {"stop", [](TrendModel& m, double t) { m.Stop(At(t)); }, 30},
        {"ticks that did not come", [](TrendModel&, double) {}, 3 + TrendModel::MissedTickSeconds + 0.5},
    };
    for (const auto& c : cases) {
        TrendModel m(kOrigin);
        m.Add(Tick(1, 1, 37, 100));
        m.Add(Tick(2, 1, 37, 100));
        c.Break(m, 3);
        m.Add(Tick(c.resume, 1, 37, 200));
        m.Add(Tick(c.resume + 1, 1, 37, 200));
        EXPECT_EQ(m.Rows().size(), 4u) << c.what;
        const TrendModel::View v = m.Window(0, 60, 600, 10);
        ASSERT_EQ(v.Lines.size(), 2u) << c.what;
        for (int col = 0; col < 16; ++col) {
            ASSERT_EQ(v.Lines[0].Points[size_t(col)].size(), 2u) << c.what;
            ASSERT_EQ(v.Lines[1].Points[size_t(col)].size(), 2u) << c.what;
            EXPECT_EQ(v.Lines[0].Points[size_t(col)][1].Y, 100 + col) << c.what;
            EXPECT_EQ(v.Lines[1].Points[size_t(col)][0].Y, 200 + col) << c.what;
            EXPECT_DOUBLE_EQ(v.Lines[1].Points[size_t(col)][0].X, c.resume) << c.what;
        }
        EXPECT_EQ(v.Lines[0].Card, 1);
        EXPECT_EQ(v.Lines[1].Card, 1);
    }
}

TEST(TrendModel, TicksASecondApartMakeOneLine)
{
    TrendModel m(kOrigin);
    // A slow reply stretches the tick but misses none.
    for (double t : {1.0, 2.0, 3.0, 10.0, 11.0})
        m.Add(Tick(t, 4, 37));
    EXPECT_EQ(m.Window(0, 60, 600, 10).Lines.size(), 1u);
}

TEST(TrendModel, CardChangesStartLinesAndAreMarked)
{
    TrendModel m(kOrigin);
    m.Add(Tick(1, 1, 37, 10));
    m.Add(Tick(2, 1, 37, 10));
    m.Add(Tick(3, 3, 0));  // the new card is silent at first: marked, not drawn
    m.Add(Tick(4, 3, 37, 30));
    m.Add(Tick(5, 3, 37, 30));
    m.Add(Tick(6, 9, 0));  // no buffer: marked, a gap
    m.Add(Tick(7, 3, 37, 30));
    m.Add(Tick(8, 5, 37, 50));  // straight to another card: a new line at once

    ASSERT_EQ(m.Marks().size(), 5u);
    const std::pair<double, int32_t> marks[] = {{1, 1}, {3, 3}, {6, 9}, {7, 3}, {8, 5}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(m.Marks()[i].T, marks[i].first) << i;
        EXPECT_EQ(m.Marks()[i].Card, marks[i].second) << i;
    }
    const TrendModel::View v = m.Window(0, 60, 600, 10);
    ASSERT_EQ(v.Lines.size(), 4u);
    const int32_t cards[] = {1, 3, 3, 5};
    const size_t points[] = {2, 2, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(v.Lines[i].Card, cards[i]) << i;
        EXPECT_EQ(v.Lines[i].Points[15].size(), points[i]) << i;
    }
    EXPECT_EQ(v.Marks.size(), 5u);
    EXPECT_EQ(m.Window(6.5, 60, 600, 10).Marks.size(), 2u);
}

TEST(TrendModel, KeepsTheLongestSpanAndAMarginAndNoMore)
{
    TrendModel m(kOrigin);
    const int seconds = 3 * 3600;
    size_t most = 0;
    for (int t = 1; t <= seconds; ++t) {
        // A card change every ten minutes, a silent tick now and then.
        m.Add(Tick(t, 1 + t / 600 % 8, t % 97 == 0 ? 0 : 37, uint16_t(t)));
        most = std::max(most, m.Rows().size());
    }
    EXPECT_LE(most, size_t(TrendModel::KeepSeconds) + 1);
    EXPECT_GE(m.Rows().front().T, seconds - TrendModel::KeepSeconds);
    EXPECT_GE(m.Rows().back().T, seconds);
    EXPECT_GE(m.Marks().front().T, seconds - TrendModel::KeepSeconds);
    EXPECT_LE(m.Marks().size(), size_t(TrendModel::KeepSeconds / 600) + 1);
    // The whole longest span is still there at full resolution.
    const TrendModel::View v = m.Window(seconds - 3600, seconds, 100000, 1000);
    size_t drawn = 0;
    for (const auto& line : v.Lines)
        drawn += line.Points[0].size();
    EXPECT_GE(drawn, 3600u - 3600 / 97 - 1);
    EXPECT_LE(m.MemoryBytes(), (size_t(TrendModel::KeepSeconds) + 1) * sizeof(TrendModel::Row) +
                                   (size_t(TrendModel::KeepSeconds / 600) + 1) * sizeof(TrendModel::Mark));
}

TEST(TrendModel, ThinningForDrawingKeepsEachSlicesExtremes)
{
    TrendModel m(kOrigin);
    // An hour of a slow ramp with one spike up and one down.
    for (int t = 1; t <= 3600; ++t) {
        TickSample s = Tick(t, 2, 37);
        const uint16_t w = t == 1234 ? 0xEFFF : t == 2345 ? 0x1000 : uint16_t(t);
        s.Texts[0] = BufferCellText(w);
        m.Add(s);
    }
    const int buckets = 300;
    const TrendModel::View v = m.Window(0, 3600, buckets, 10);
    ASSERT_EQ(v.Lines.size(), 1u);
    const std::vector<TrendModel::Point>& p = v.Lines[0].Points[0];
    EXPECT_LE(p.size(), size_t(4 * buckets));
    EXPECT_GE(p.size(), size_t(buckets));
    for (size_t i = 1; i < p.size(); ++i)
        ASSERT_LT(p[i - 1].X, p[i].X) << i;
    const auto has = [&](double x, double y) {
        return std::any_of(p.begin(), p.end(), [&](const TrendModel::Point& q) { return q.X == x && q.Y == y; });
    };
    EXPECT_TRUE(has(1234, 61439));
    EXPECT_TRUE(has(2345, -4096));
    EXPECT_TRUE(has(1, 1));
    EXPECT_TRUE(has(3600, 3600));
    EXPECT_EQ(v.Min[0], -4096);
    EXPECT_EQ(v.Max[0], 61439);
    EXPECT_TRUE(v.Has[0]);
}

TEST(TrendModel, WindowStartsWithThePointBeforeItsLeftEdge)
{
    TrendModel m(kOrigin);
    for (int t = 1; t <= 20; ++t)
        m.Add(Tick(t, 1, 37, uint16_t(t)));
    const TrendModel::View v = m.Window(10.5, 20, 1000, 10);
    ASSERT_EQ(v.Lines.size(), 1u);
    EXPECT_DOUBLE_EQ(v.Lines[0].Points[0].front().X, 10);
    EXPECT_EQ(v.Lines[0].Points[0].size(), 11u);
    EXPECT_EQ(v.Min[0], 11);  // the ranges count only what lies inside
    // After a gap at the edge the line starts inside.
    m.Stop(At(20.5));
    m.Add(Tick(25, 1, 37, 25));
    EXPECT_DOUBLE_EQ(m.Window(22, 30, 1000, 10).Lines[0].Points[0].front().X, 25);
    EXPECT_TRUE(m.Window(100, 200, 1000, 10).Lines.empty());
}

TEST(TrendModel, ManyLinesBridgeTheNarrowestGapsOfOneCard)
{
    TrendModel m(kOrigin);
    // Card 1 in six runs of two ticks, the gaps between them 4, 10, 3, 8
    // and 6 s wide.
    double t = 0;
    for (double gap : {0.0, 3.0, 9.0, 2.0, 7.0, 5.0}) {
        t += gap;
        m.Stop(At(t - 0.5));
        m.Add(Tick(t, 1, 37));
        m.Add(Tick(t + 1, 1, 37));
        t += 1;
    }
    TrendModel::View v = m.Window(0, 60, 600, 6);
    EXPECT_EQ(v.Lines.size(), 6u);
    EXPECT_FALSE(v.Joined);
    v = m.Window(0, 60, 600, 4);  // the 3 s and 4 s gaps go
    ASSERT_EQ(v.Lines.size(), 4u);
    EXPECT_TRUE(v.Joined);
    EXPECT_FALSE(v.Dropped);
    const size_t points[] = {4, 4, 2, 2};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(v.Lines[i].Points[0].size(), points[i]) << i;
}

TEST(TrendModel, ManyLinesNeverJoinTwoCards)
{
    TrendModel m(kOrigin);
    for (int t = 1; t <= 10; ++t)
        m.Add(Tick(t, t % 2 ? 1 : 2, 37));
    const TrendModel::View v = m.Window(0, 60, 600, 3);
    ASSERT_EQ(v.Lines.size(), 3u);
    EXPECT_TRUE(v.Dropped);
    // The newest three: cards 2, 1, 2 at 8, 9 and 10 s.
    EXPECT_EQ(v.Lines[0].Card, 2);
    EXPECT_EQ(v.Lines[1].Card, 1);
    EXPECT_EQ(v.Lines[2].Card, 2);
    EXPECT_DOUBLE_EQ(v.Lines[2].Points[0][0].X, 10);
}

TEST(TrendModel, TheCurrentCardsRangeLeavesOutOtherCardsAndGarbledReplies)
{
    TrendModel m(kOrigin);
    // An old card with a wide range, then the current one, whose whole
    // replies stay near 100 but for one garbled reply of the right length
    // and one short one.
    TickSample wide = Tick(1, 3, 37);
    wide.Texts[0] = BufferCellText(0x1000);  // -4096
    m.Add(wide);
    m.Add(Tick(2, 1, 37, 100));
    TickSample garbled = Tick(3, 1, 37, 100);
    garbled.Crc = ReplyCrc::Bad;
    garbled.Texts[0] = BufferCellText(0x0F00);  // 3840
    m.Add(garbled);
    m.Add(Tick(4, 1, 5, 300));
    m.Add(Tick(5, 1, 37, 102));

    const TrendModel::View v = m.Window(0, 60, 60, 10);
    EXPECT_EQ(v.Card, 1);
    ASSERT_TRUE(v.Has[0] && v.CardAll.Has[0] && v.CardWhole.Has[0]);
    EXPECT_EQ(v.Min[0], -4096);  // everything in view
    EXPECT_EQ(v.Max[0], 3840);
    EXPECT_EQ(v.CardAll.Min[0], 100);  // the current card's values, garbled ones too
    EXPECT_EQ(v.CardAll.Max[0], 3840);
    EXPECT_EQ(v.CardWhole.Min[0], 100);  // its whole replies with a good CRC
    EXPECT_EQ(v.CardWhole.Max[0], 102);
    EXPECT_EQ(v.CardWhole.Max[15], 102 + 15);

    // A current card with nothing in view has no range of its own.
    m.Add(Tick(6, 7, 0));
    EXPECT_EQ(m.Window(0, 60, 60, 10).Card, 7);
    EXPECT_FALSE(m.Window(0, 60, 60, 10).CardAll.Has[0]);
}

// Every label of a row keeps its distance from the others there, a label
// left out had no room in any row, and the newest label always has one.
void CheckPlacement(const std::vector<std::pair<double, double>>& spans, const std::vector<int>& rows, int rowCount,
                    double gap)
{
    ASSERT_EQ(rows.size(), spans.size());
    const auto clash = [&](size_t a, size_t b) {
        return spans[a].first < spans[b].second + gap && spans[b].first < spans[a].second + gap;
    };
    for (size_t a = 0; a < spans.size(); ++a) {
        ASSERT_GE(rows[a], -1);
        ASSERT_LT(rows[a], rowCount);
        if (rows[a] >= 0) {
            for (size_t b = a + 1; b < spans.size(); ++b) {
                EXPECT_FALSE(rows[b] == rows[a] && clash(a, b)) << a << " and " << b << " in row " << rows[a];
            }
            continue;
        }
        // Left out: every row holds a newer label in its way.
        for (int r = 0; r < rowCount; ++r) {
            bool blocked = false;
            for (size_t b = a + 1; b < spans.size() && !blocked; ++b)
                blocked = rows[b] == r && clash(a, b);
            EXPECT_TRUE(blocked) << a << " had room in row " << r;
        }
    }
    if (!spans.empty() && rowCount > 0) {
        EXPECT_EQ(rows.back(), 0);
    }
}

TEST(PlaceLabels, LabelsNeverOverlapAndTheNewestAreNamed)
{
    // "card 5" and "card 9" 13 s apart on a 5-minute span: 30 px apart,
    // 44 px wide each.
    std::vector<std::pair<double, double>> close;
    for (int i = 0; i < 6; ++i)
        close.emplace_back(100 + 30 * i, 144 + 30 * i);
    const std::vector<int> rows = PlaceLabels(close, 3, 4);
    CheckPlacement(close, rows, 3, 4);
    EXPECT_EQ(rows, (std::vector<int>{1, 0, 1, 0, 1, 0}));
    // Far apart, one row does.
    const std::vector<std::pair<double, double>> far = {{0, 40}, {100, 140}, {200, 240}};
    EXPECT_EQ(PlaceLabels(far, 3, 4), (std::vector<int>{0, 0, 0}));
    // No rows, no labels.
    EXPECT_EQ(PlaceLabels(far, 0, 4), (std::vector<int>{-1, -1, -1}));

    std::mt19937 random(19);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<std::pair<double, double>> spans;
        const int n = int(random() % 60);
        for (int i = 0; i < n; ++i) {
            const double left = double(random() % 800);
            spans.emplace_back(left, left + 30 + double(random() % 40));
        }
        const int rowCount = int(random() % 4);
        CheckPlacement(spans, PlaceLabels(spans, rowCount, 4), rowCount, 4);
    }
}

}  // namespace
