// The rows' texts: hex and printable text cut where asked, wall times on the
// record's clock, the log line and the CSV row.
#include "line_text.h"
#include "phrases.h"

#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "line_sessions.h"

namespace {

using io6::LineDir;
using io6::LineEnd;
using line_sessions::B;
using line_sessions::kMs;

linemon::LineClock Clock()
{
    return line_sessions::SessionClock();
}

TEST(LineFormat, HexAndTextAreCutWhereAsked)
{
    EXPECT_EQ(linemon::HexText(B({0x01, 0x04, 0xAB, 0x00})), "01 04 AB 00");
    // Of ten bytes three are shown and the other 7 counted, so a cut text still tells the full
    // length.
    EXPECT_EQ(linemon::HexText(std::string(10, '\x7F'), 3), "7F 7F 7F … (+7 bytes)");
    EXPECT_EQ(linemon::HexText(""), "");
    // The bytes 0x00, 0xCC and 0x7F each become a dot; the space stays.
    EXPECT_EQ(linemon::PrintableText(B({'t', 0x00, '}', 0xCC, 0x7F, ' '})), "t.}.. ");
    EXPECT_EQ(linemon::PrintableText("abcdef", 2), "ab… (+4 bytes)");
}

TEST(LineFormat, TimesAreWallTimesToTheMillisecond)
{
    const linemon::LineClock c = Clock();
    EXPECT_EQ(linemon::LineTimeText(c, 0, true), "2023-12-25 12:30:45.123");
    // 45.123 s plus 900 ms carries into the next second; 200 ms before the clock's zero, below,
    // borrows and gives 44.923.
    EXPECT_EQ(linemon::LineTimeText(c, 900 * kMs, false), "12:30:46.023");
    EXPECT_EQ(linemon::LineTimeText(c, -200 * kMs, false), "12:30:44.923");
}

// A failed read whose bytes and meaning both hold quotes and commas, so the CSV row must quote
// them; its first byte comes 1500 ms after the clock's zero, at 12:30:46.623.
linemon::LineRow SampleRow()
{
    linemon::LineRow r;
    r.Seq = 42;
    r.Dir = LineDir::Rx;
    r.Op = "ReadStr";
    r.AtNs = 1500 * kMs;
    r.LastNs = r.AtNs + 7 * kMs;
    r.EndNs = r.LastNs + 25 * kMs;
    r.HasDelta = true;
    r.DeltaMs = 12.34;
    r.Bytes = B({0x01, 0x04, 0x02, 0x22, '"', ','});
    r.Requested = 255;
    r.Result = 6;
    r.End = LineEnd::Interval;
    r.Pieces = 1;
    r.Meaning = "half a frame: 6 of 7 bytes, \"quoted\"";
    r.Error = true;
    return r;
}

TEST(LineFormat, OneTextLinePerEntry)
{
    EXPECT_EQ(linemon::FormatLineRow(SampleRow(), Clock()),
              "2023-12-25 12:30:46.623       12.3 ms  RX   ! 01 04 02 22 22 2C  |...\"\",|  half a frame: 6 of 7 bytes, "
              "\"quoted\"");
    linemon::LineRow open;
    open.Dir = LineDir::Open;
    open.Meaning = "open COM1 at 9600 baud: open";
    EXPECT_EQ(linemon::FormatLineRow(open, Clock()),
              "2023-12-25 12:30:45.123                open   open COM1 at 9600 baud: open");
    // A line end in a name from outside cannot start a line of its own.
    open.Meaning = "open COM1 (/tmp/a\nb\r) at 9600 baud: open";
    EXPECT_EQ(linemon::FormatLineRow(open, Clock()),
              "2023-12-25 12:30:45.123                open   open COM1 (/tmp/a\\x0Ab\\x0D) at 9600 baud: open");
    EXPECT_EQ(linemon::LineTextHeader("cardbuf", Clock()),
              "# cardbuf line, 2023-12-25 12:30:45.123 UTC\n"
              "# time of the first byte, silence before it in ms, TX/RX/open, ! error, hex, |text|, meaning\n");
}

TEST(LineFormat, CsvQuotesWhatNeedsItAndEndsLinesWithCrLf)
{
    EXPECT_EQ(linemon::CsvHeader(),
              "seq,time,delta_ms,dir,op,requested,result,end,pieces,last_byte_ms,end_ms,hex,text,meaning,error\r\n");
    // last_byte_ms and end_ms count from the first byte, 7 and 7 + 25 = 32; quotes inside a quoted
    // field are doubled.
    EXPECT_EQ(linemon::CsvRow(SampleRow(), Clock()),
              "42,2023-12-25 12:30:46.623,12.3,RX,ReadStr,255,6,interval,1,7.000,32.000,01 04 02 22 22 2C,"
              "\"...\"\"\"\",\",\"half a frame: 6 of 7 bytes, \"\"quoted\"\"\",1\r\n");
    EXPECT_EQ(linemon::CsvField("plain"), "plain");
    // A line break stays unchanged inside the quotes, and a leading space alone is enough to need
    // them.
    EXPECT_EQ(linemon::CsvField("a\r\nb"), "\"a\r\nb\"");
    EXPECT_EQ(linemon::CsvField(" lead"), "\" lead\"");
}

// --- the phrases meanings are made of ---------------------------------------------------

TEST(LinePhrases, AreFilledInOnePass)
{
    EXPECT_EQ(linemon::Say("%1 of %2 bytes written", {"3", "8"}), "3 of 8 bytes written");
    // An argument's own "%2" stays; a place used twice gets the same text; a
    // place without an argument stays as it is.
    EXPECT_EQ(linemon::Say("open %1 at %2 baud failed: %1 leads to no device", {"COM%2", "9600"}),
              "open COM%2 at 9600 baud failed: COM%2 leads to no device");
    EXPECT_EQ(linemon::Say("%1 and %2", {"x"}), "x and %2");
    EXPECT_EQ(linemon::Say("100%"), "100%");
}

// The window finds a meaning's parts among Phrases(): one written in the
// header and left out of the list would stay English in the window.
TEST(LinePhrases, EveryPhraseOfTheHeaderIsListedOnce)
{
    std::string file = __FILE__;
    file = file.substr(0, file.rfind("tests/")) + "phrases.h";
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    size_t marked = 0;
    for (size_t at = header.find("QT_TRANSLATE_NOOP(\"LineMeaning\""); at != std::string::npos;
         at = header.find("QT_TRANSLATE_NOOP(\"LineMeaning\"", at + 1))
        ++marked;
    const auto all = linemon::Phrases();
    EXPECT_EQ(all.size(), marked);
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
}

}  // namespace
