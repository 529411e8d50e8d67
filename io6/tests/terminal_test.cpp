// The terminal's letter commands: clock encoding and decoding as tables. The
// six commands against the simulated terminal are in terminal_line_test.cpp.
#include "terminal.h"
#include "moment.h"

#include <gtest/gtest.h>

namespace {

using io6::ClockRecord;

// Works out the expected bytes apart from the code under test: the tens go in the high nibble, so
// 25 gives 2 * 16 + 5 = 0x25. Holds for 0 to 99 only.
uint8_t Bcd(int v)
{
    return uint8_t((v / 10) * 16 + v % 10);
}

// --- the clock record ------------------------------------------------------------------

TEST(DateTimeText, DayFirstAndTheHourWithoutALeadingZero)
{
    // The unpadded hour makes the text 18 characters long before ten o'clock and 19 from then on,
    // the two lengths EncodeClock has to tell apart.
    EXPECT_EQ(io6::DateTimeText(Moment(2023, 12, 25, 9, 5, 7)), "25.12.2023 9:05:07");
    EXPECT_EQ(io6::DateTimeText(Moment(2023, 12, 25, 19, 5, 7)), "25.12.2023 19:05:07");
    EXPECT_EQ(io6::DateTimeText(Moment(2024, 1, 1, 0, 0, 0)), "01.01.2024 0:00:00");
}

// A date text and the seven bytes it must become: seconds, minutes, hour, a constant 1, day, month
// and the year's last two digits.
struct EncodeCase {
    const char* text;
    ClockRecord record;
};

// GoogleTest finds this by the argument's type and shows the text in failures instead of the
// struct's raw bytes.
void PrintTo(const EncodeCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class EncodeClockFromText : public ::testing::TestWithParam<EncodeCase> {};

// The hour starts at index 11 in both lengths. With one digit the minutes are at 13 and the
// seconds at 16; with two, at 14 and 17. The std::string picks the text overload over the one
// taking a std::tm.
TEST_P(EncodeClockFromText, TakesTheDigitsAtTheirPositions)
{
    EXPECT_EQ(io6::EncodeClock(std::string(GetParam().text)), GetParam().record) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EncodeClockFromText,
    ::testing::Values(
        // 18 characters: the hour is one digit.
        EncodeCase{"25.12.2023 9:05:07", {0x07, 0x05, 0x09, 0x01, 0x25, 0x12, 0x23}},
        EncodeCase{"01.01.2000 0:00:00", {0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00}},
        // 19 characters: two.
        EncodeCase{"25.12.2023 19:05:07", {0x07, 0x05, 0x19, 0x01, 0x25, 0x12, 0x23}},
        EncodeCase{"31.12.2099 23:59:59", {0x59, 0x59, 0x23, 0x01, 0x31, 0x12, 0x99}},
        EncodeCase{"29.02.2024 10:30:00", {0x00, 0x30, 0x10, 0x01, 0x29, 0x02, 0x24}},
        // The separators are not looked at.
        EncodeCase{"25/12/2023T19-05-07", {0x07, 0x05, 0x19, 0x01, 0x25, 0x12, 0x23}},
        EncodeCase{"25-12-2023_9h05m07", {0x07, 0x05, 0x09, 0x01, 0x25, 0x12, 0x23}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(EncodeClock, EqualsTheBcdOfTheMomentAtEveryHour)
{
    const int dates[][3] = {{2000, 1, 1}, {2023, 12, 25}, {2024, 2, 29}, {2031, 7, 4}, {2099, 12, 31}};
    for (const auto& d : dates)
        for (int hour = 0; hour < 24; ++hour)
            for (int ms : {0, 507, 959, 3010}) {
                // One number gives both minute and second: 507 is 5:27, 959 is 9:59 and 3010 is
                // 30:10. With 5 dates and 24 hours that makes 480 moments.
                const std::tm m = Moment(d[0], d[1], d[2], hour, ms / 100 % 60, ms % 60);
                // The fourth byte is 1 whatever the date, so it does not follow the weekday.
                const ClockRecord want{Bcd(m.tm_sec), Bcd(m.tm_min), Bcd(hour), 1, Bcd(d[2]), Bcd(d[1]),
                                       Bcd(d[0] % 100)};
                ASSERT_EQ(io6::EncodeClock(m), want) << io6::DateTimeText(m);
            }
}

struct ClockTextCase {
    ClockRecord record;
    const char* text;
};

void PrintTo(const ClockTextCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ClockTextTable : public ::testing::TestWithParam<ClockTextCase> {};

// Nibbles above 9 are not rejected but printed as two digits: 0xAB gives "1011" and 0x1F gives
// "115". The fourth byte is printed whole, 0xFF as 255. With bit 7 dropped, seconds of 0xA5 become
// 0x25 and print as 25.
TEST_P(ClockTextTable, SecondsFirstEachNibbleInDecimal)
{
    EXPECT_EQ(io6::ClockText(GetParam().record.data()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ClockTextTable,
    ::testing::Values(
        ClockTextCase{{0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23}, "Time : 45 30 12 1 25 12 23"},
        // Bit 7 of seconds, day and year is dropped; that of minutes, hours and month is not.
        ClockTextCase{{0xA5, 0x59, 0x23, 0x07, 0x31, 0x12, 0x99}, "Time : 25 59 23 7 31 12 19"},
        ClockTextCase{{0x80, 0x80, 0x80, 0x01, 0x80, 0x80, 0x80}, "Time : 00 80 80 1 00 80 00"},
        ClockTextCase{{0, 0, 0, 0, 0, 0, 0}, "Time : 00 00 00 0 00 00 00"},
        ClockTextCase{{0x1F, 0, 0, 0, 0, 0, 0}, "Time : 115 00 00 0 00 00 00"},
        ClockTextCase{{0x00, 0xFF, 0xAB, 0xFF, 0x0C, 0xD0, 0x7E}, "Time : 00 1515 1011 255 012 130 714"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(EventRecord, FieldsAreLittleEndian)
{
    // Bytes 8 and 9 are 07 02 and give 0x0207; bytes 10 and 11 are 23 10 and give 0x1023. Each
    // pair has unequal halves, so a swapped order would show.
    const uint8_t raw[12] = {0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23, 0x80, 0x07, 0x02, 0x23, 0x10};
    const io6::EventRecord r = io6::EventRecord::From(raw);
    EXPECT_FALSE(r.KindA());
    EXPECT_EQ(r.Identifier(), 0x0207);
    EXPECT_EQ(r.Value(), 0x1023);
    EXPECT_TRUE(io6::EventRecord{}.KindA());
}

}  // namespace
