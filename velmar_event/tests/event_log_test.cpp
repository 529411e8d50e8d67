// Decoding of event records into the table's texts, and the export file.
#include "event_log.h"
#include "rtl.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using velmar_event::Cells;

// Checks the texts made from raw record bytes, then the name and content of the export file,
// without touching the disk. Rec wraps twelve bytes as a record for EventCells, while the time
// cases fill only the clock bytes. In the tables, bytes 0 to 2 are seconds, minutes and hours, and
// 4 to 6 are day, month and year. Byte 7 is 0 in the kind A rows and nonzero in the kind D rows;
// the value follows in bytes 10 and 11, low byte first.
io6::EventRecord Rec(std::array<uint8_t, 12> b)
{
    io6::EventRecord r;
    r.Bytes = b;
    return r;
}

// The expected cells include their leading blanks. The description is free text, which GoogleTest
// does not accept as a test name, so the cases are named by index.
struct CellCase {
    const char* what;
    int k;
    std::array<uint8_t, 12> bytes;
    Cells cells;
};

// GoogleTest finds this through the argument's namespace, so it must stand beside CellCase;
// without it a failing case would be printed as raw bytes.
void PrintTo(const CellCase& c, std::ostream* os)
{
    *os << c.what;
}

class EventCellsTable : public ::testing::TestWithParam<CellCase> {};

TEST_P(EventCellsTable, GivesTheFiveTexts)
{
    const CellCase& c = GetParam();
    EXPECT_EQ(velmar_event::EventCells(c.k, Rec(c.bytes)), c.cells) << c.what;
}

// In the second row 0x23, 0x10 make 0x1023; bit 12 is set, so the value is 4131 - 8192 = -4061.
// With bit 12 clear the word is used whole, so 0x2005 gives 8197. Kind A has no sign: 0x1000 is
// 4096 there but -4096 for kind D. A card cell shows byte 9 before byte 8, and a kind A identifier
// joins them: 0x34, 0x12 give 0x1234 = 4660.
INSTANTIATE_TEST_SUITE_P(
    Records, EventCellsTable,
    ::testing::Values(
        CellCase{"kind A", 1, {0x07, 0x05, 0x09, 0x01, 0x25, 0x12, 0x23, 0x00, 0x03, 0x00, 0xF4, 0x01},
                 {" 1", "25.12.23-09.05.07", " A", "3", "500"}},
        CellCase{"kind D, negative", 2, {0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23, 0x01, 0x07, 0x02, 0x23, 0x10},
                 {" 2", "25.12.23-12.30.45", " D", "2   7", " -4061"}},
        CellCase{"kind D from 0x80, positive", 2,
                 {0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23, 0x80, 0x07, 0x02, 0x23, 0x01},
                 {" 2", "25.12.23-12.30.45", " D", "2   7", "  291"}},
        CellCase{"kind D, V=0x1000", 3, {0, 0, 0, 1, 0x01, 0x01, 0x24, 0x05, 0x00, 0x08, 0x00, 0x10},
                 {" 3", "01.01.24-00.00.00", " D", "8   0", " -4096"}},
        CellCase{"kind D, V=0x1FFF", 4, {0, 0, 0, 1, 0x01, 0x01, 0x24, 0x05, 0x10, 0x01, 0xFF, 0x1F},
                 {" 4", "01.01.24-00.00.00", " D", "1   16", " -1"}},
        CellCase{"kind D, bits above 12 kept when unsigned", 5,
                 {0, 0, 0, 1, 0x01, 0x01, 0x24, 0xFF, 0x00, 0x00, 0x05, 0x20},
                 {" 5", "01.01.24-00.00.00", " D", "0   0", "  8197"}},
        CellCase{"kind A has no sign", 6, {0, 0, 0, 1, 0x01, 0x01, 0x24, 0x00, 0x34, 0x12, 0x00, 0x10},
                 {" 6", "01.01.24-00.00.00", " A", "4660", "4096"}},
        CellCase{"kind A, largest words, year 0x99 as 19", 255,
                 {0x59, 0x59, 0x23, 0x01, 0x31, 0x12, 0x99, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
                 {" 255", "31.12.19-23.59.59", " A", "65535", "65535"}},
        CellCase{"an empty buffer", 7, {}, {" 7", "00.00.00-00.00.00", " A", "0", "0"}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

struct TimeCase {
    // Byte 3 takes no part in the text, so its values here, such as 0xEE, must leave no trace.
    std::array<uint8_t, 7> clock;  // the record's bytes 0..6
    const char* text;
};

void PrintTo(const TimeCase& c, std::ostream* os)
{
    *os << c.text;
}

class EventTimeTable : public ::testing::TestWithParam<TimeCase> {};

TEST_P(EventTimeTable, ShowsEachNibble)
{
    io6::EventRecord r;
    std::copy(GetParam().clock.begin(), GetParam().clock.end(), r.Bytes.begin());
    EXPECT_EQ(velmar_event::EventTimeText(r), GetParam().text);
}

// In the third row 0x3A gives 3 and 10, written "310", and 0xFF gives "1515". In the first, 0xA5
// loses bit 7 and becomes 0x25, so the seconds read "25".
INSTANTIATE_TEST_SUITE_P(
    Clock, EventTimeTable,
    ::testing::Values(
        // Bit 7 of the seconds, the day and the year is no part of the time.
        TimeCase{{0xA5, 0x30, 0x12, 0x01, 0x25, 0x12, 0x99}, "25.12.19-12.30.25"},
        TimeCase{{0x07, 0x05, 0x09, 0xEE, 0xB1, 0x12, 0x23}, "31.12.23-09.05.07"},
        // Bit 7 belongs to minutes, hours and month; nibbles above 9 show as 10..15.
        TimeCase{{0x0F, 0xFF, 0xA0, 0x01, 0x3A, 0xC1, 0x2B}, "310.121.211-100.1515.015"},
        TimeCase{{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "00.00.00-00.00.00"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// --- the export file ---------------------------------------------------------

TEST(ExportFile, NameIsTheNumberAsTyped)
{
    EXPECT_EQ(velmar_event::ExportName("1"), "info_event1.txt");
    // An empty number is allowed, and a blank is kept rather than trimmed.
    EXPECT_EQ(velmar_event::ExportName(""), "info_event.txt");
    EXPECT_EQ(velmar_event::ExportName(" 07"), "info_event 07.txt");
}

TEST(ExportFile, NumbersThatWouldLeaveTheWorkingDirectoryAreRefused)
{
    // The last two strings carry explicit lengths, since they would otherwise end before their 0
    // byte and pass as plain "1".
    for (const std::string& bad : std::vector<std::string>{"a/b", "/../../etc/x", "../1", "..\\1", "\\\\host\\share\\x", std::string("1\0/x", 4),
                                  std::string("1\0", 2)})
        EXPECT_NE(velmar_event::ExportNameProblem(bad), "") << bad;
    // Dots alone are harmless behind the prefix: ".." gives "info_event...txt". The last entry
    // shows that bytes outside ASCII are accepted.
    for (const std::string& good : std::vector<std::string>{"1", "", "..", ".", "12a", " 3", "-", "№5"})
        EXPECT_EQ(velmar_event::ExportNameProblem(good), "") << good;
    EXPECT_EQ(velmar_event::ExportNameProblem("a/b"), "'a/b' cannot be a file number: it contains a path separator");
}

TEST(ExportFile, HyphenLineThenOneTabbedLinePerRowWithCrLf)
{
    EXPECT_EQ(velmar_event::ExportText({}), "------------------------\r\n");
    // A TAB goes before each cell, not between cells, so the row of five empty texts still yields
    // five TABs.
    const std::vector<Cells> rows{{" 1", "25.12.23-09.05.07", " A", "3", "500"},
                                  {" 2", "25.12.23-12.30.45", " D", "2   7", " -4061"},
                                  {"", "", "", "", ""}};
    EXPECT_EQ(velmar_event::ExportText(rows),
              "------------------------\r\n"
              "\t 1\t25.12.23-09.05.07\t A\t3\t500\r\n"
              "\t 2\t25.12.23-12.30.45\t D\t2   7\t -4061\r\n"
              "\t\t\t\t\t\r\n");
}

}  // namespace
