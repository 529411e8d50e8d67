// The table file: names, lines, fields, numbers, scaling and the load as a whole.
#include "table_file.h"

#include <gtest/gtest.h>

#include <tuple>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "rtl.h"

namespace fs = std::filesystem;
using namespace velmar_set;

namespace {

// --- file name ---------------------------------------------------------------------

TEST(TableFileName, TakesTheFirstTwoCharactersOfTheVersion)
{
    // The cut counts UTF-8 characters, not bytes: the last case keeps three bytes, two for the
    // letter and one for the 1, and drops the 2. A leading blank counts as a character and stays
    // in the name.
    const std::pair<const char*, const char*> cases[] = {
        {"1", "kr_info_1.txt"},
        {"12", "kr_info_12.txt"},
        {"123", "kr_info_12.txt"},
        {"", "kr_info_.txt"},
        {" 7", "kr_info_ 7.txt"},
        {"\xD0\xB2" "12", "kr_info_\xD0\xB2" "1.txt"},  // a Cyrillic letter is one character
    };
    for (const auto& [version, name] : cases)
        EXPECT_EQ(TableFileName(version), name) << version;
}

// --- lines -------------------------------------------------------------------------

struct LinesCase {
    const char* what;
    // A std::string rather than a C string, so that a case can carry a NUL byte with an explicit
    // length.
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(SplitTableText, LineEndsCarriageReturnsAndEndOfFile)
{
    const std::string fifty(50, 'x');
    // Literals are split after \x1A because a hex escape swallows every hex digit that follows it,
    // and the next letter is often one. The over-long lines show that the text past 50 characters
    // is dropped but still scanned, both for the line end and for Ctrl-Z.
    const LinesCase cases[] = {
        {"empty file", "", {}},
        {"CR LF ends", "a\r\nb\r\n", {"a", "b"}},
        {"LF alone ends, last line without end", "a\nb", {"a", "b"}},
        {"empty line in between is a row", "a\n\nb\n", {"a", "", "b"}},
        {"CR LF on an empty line", "a\r\n\r\nb", {"a", "", "b"}},
        {"lone CR dropped", "a\rb\r\n", {"ab"}},
        {"CR CR LF: the first CR stands alone", "a\r\r\nb", {"a", "b"}},
        {"Ctrl-Z ends the file", std::string("a\nb\x1A" "c\nd\n"), {"a", "b"}},
        {"Ctrl-Z first", std::string("\x1A" "a\n"), {}},
        {"trailing lone CR is no line", "a\n\r", {"a"}},
        {"trailing blank is a line", "a\n ", {"a", " "}},
        {"a long line is cut at 50", fifty + "yyy\nb", {fifty, "b"}},
        {"Ctrl-Z in the cut part still ends", fifty + "y\x1Az\nb\n", {fifty}},
        {"NUL is an ordinary byte", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    for (const auto& c : cases) {
        // Starts as true, so the check below proves that the function clears the flag itself and
        // does not merely leave it alone.
        bool tooMany = true;
        EXPECT_EQ(SplitTableText(c.bytes, MaxRows, tooMany), c.lines) << c.what;
        EXPECT_FALSE(tooMany) << c.what;
    }
}

TEST(SplitTableText, StopsAtTheLineBeyondTheLimit)
{
    // Exactly 31 lines, the last one ended by CR LF, are still within the limit: the line end does
    // not open a 32nd line.
    std::string text;
    for (int i = 1; i <= 31; ++i)
        text += std::to_string(i) + "\r\n";
    bool tooMany = true;
    EXPECT_EQ(SplitTableText(text, MaxRows, tooMany).size(), 31u);
    EXPECT_FALSE(tooMany);

    // A 32nd line, even an empty one, is one too many; what follows is not read.
    for (const std::string extra : {"32\r\n", "\r\n", "x"}) {
        // The long tail forms a 33rd line after the first two extras but belongs to the 32nd line
        // after "x". The outcome has to be the same in each case.
        const auto lines = SplitTableText(text + extra + std::string(100000, 'z'), MaxRows, tooMany);
        EXPECT_TRUE(tooMany) << extra;
        // The lines within the limit come back even when the text is refused, so a caller has to
        // look at the flag and not at the number of lines.
        EXPECT_EQ(lines.size(), 31u);
    }
}

// --- fields ------------------------------------------------------------------------

struct FieldsCase {
    const char* what;
    std::string line;
    // The array has a fixed size, so a field missing from the line shows up as an empty string and
    // never as a shorter result.
    std::array<std::string, TextCols> fields;
};

TEST(SplitTableLine, SevenTabEndedFields)
{
    // A field keeps at most six characters, but the reader goes on to the TAB before it starts the
    // next one. "Methane1" therefore becomes "Methan", and the "e1" does not spill into the unit.
    const FieldsCase cases[] = {
        {"plain", "1\tCH4\t%\t100\t20\t40\t60\t", {"1", "CH4", "%", "100", "20", "40", "60"}},
        {"long field cut, next field after its TAB", "1\tMethane1\tmg/m3xx\t100\t20\t40\t60\t",
         {"1", "Methan", "mg/m3x", "100", "20", "40", "60"}},
        {"empty fields", "5\t\t\t-\t\t\t\t", {"5", "", "", "-", "", "", ""}},
        {"text after the seventh TAB ignored", "1\ta\tb\tc\td\te\tf\tg\th\t", {"1", "a", "b", "c", "d", "e", "f"}},
        {"no TAB after the last field", "1\tCH4\t%\t100\t20\t40\t60", {"1", "CH4", "%", "100", "20", "40", "60"}},
        {"fewer fields: the rest empty", "1\tCH4", {"1", "CH4", "", "", "", "", ""}},
        {"no TAB at all", "abcdefgh", {"abcdef", "", "", "", "", "", ""}},
        {"empty line", "", {"", "", "", "", "", "", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitTableLine(c.line), c.fields) << c.what;
}

TEST(SplitTableLine, ASeventhTabBeyondFiftyCharactersIsNotSeen)
{
    // Six fields of 7 characters plus TAB fill 48 characters; the seventh
    // field's text runs past 50 and is cut with the line.
    std::string line;
    for (int i = 0; i < 6; ++i)
        line += "abcdefg\t";
    line += "123456\t";
    ASSERT_EQ(line.size(), 55u);
    // Cuts the line the way SplitTableText does before a line reaches the split. Characters 49 and
    // 50 are all that is left for the seventh field, hence "12".
    const auto cut = line.substr(0, LineMax);
    const auto f = SplitTableLine(cut);
    EXPECT_EQ(f[5], "abcdef");
    EXPECT_EQ(f[6], "12");
    EXPECT_EQ(SplitTableLine(line)[6], "12");  // the split itself stops at 50 too
}

// --- numbers -----------------------------------------------------------------------

TEST(StrToFloat, AcceptsTheLocaleNotation)
{
    // The expected values all have an exact binary form, so they can be compared for equality
    // without a tolerance. Blanks around the number are accepted, and the separator is the one
    // passed in.
    const std::tuple<const char*, const char*, long double> good[] = {
        {"1", ".", 1.0L},         {" 2.5 ", ".", 2.5L},     {"+3", ".", 3.0L},
        {"-0.5", ".", -0.5L},     {".5", ".", 0.5L},        {"5.", ".", 5.0L},
        {"1e3", ".", 1000.0L},    {"1E+3", ".", 1000.0L},   {"25e-1", ".", 2.5L},
        {"0,5", ",", 0.5L},       {"-1,25E2", ",", -125.0L}, {"007", ",", 7.0L},
    };
    for (const auto& [text, sep, value] : good)
        EXPECT_EQ(StrToFloat(text, sep), value) << text << " with " << sep;
}

TEST(StrToFloat, RejectsAnythingElseWithTheRunTimesMessage)
{
    // The separator is strict both ways: a comma fails under "." and a point fails under ",".
    // Hexadecimal is refused although the C library's strtold would take it, and a leading TAB is
    // refused although a leading blank is not.
    const std::pair<const char*, const char*> bad[] = {
        {"", "."},     {"  ", "."},    {"1,5", "."},   {"0.5", ","},    {"1.2.3", "."},
        {"e5", "."},   {"1e", "."},    {"1e+", "."},   {"1 000", "."},  {"--1", "."},
        {"0x10", "."}, {"$10", "."},   {"1.5x", "."},  {"-", "."},      {".", "."},
        {"1e5000", "."},  // beyond the extended range
        {"\t1", "."},
    };
    for (const auto& [text, sep] : bad) {
        try {
            StrToFloat(text, sep);
            ADD_FAILURE() << "accepted '" << text << "' with " << sep;
        } catch (const rtl::EConvertError& e) {
            // The message quotes the text exactly as it was passed, with its blanks, so the "  "
            // case must show both of them.
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid floating point value");
        }
    }
}

// --- scaling -----------------------------------------------------------------------

TEST(ScaleThreshold, ThousandTimesThresholdOverRangeInExtendedPrecision)
{
    // Threshold and range are kept as text and go through StrToFloat. Written as double constants,
    // 16.35 and 129.45 would be rounded before the scaling and the two precision cases would prove
    // nothing.
    struct Case {
        const char* threshold;
        const char* range;
        double norm;
        int64_t code;
    };
    const Case cases[] = {
        {"20", "100", 200, 200},
        {"1", "400", 2.5, 2},          // halfway: to the even integer
        {"3.5", "1000", 3.5, 4},
        {"-1", "400", -2.5, -2},
        {"16.35", "300", 54.5, 54},     // exactly 54.5 only in extended precision (double gives 55)
        {"129.45", "300", 431.5, 432},  // and 431.5 (double gives 431)
        {"0", "50", 0, 0},
        {"150", "100", 1500, 1500},
        {"1", "3", 1000.0L / 3, 333},
    };
    for (const auto& c : cases) {
        // The result is held as a double before it is rounded to an integer. For 1 over 400 that
        // gives 1000 * 1 / 400 = 2.5, which then rounds to the even 2.
        const double norm = ScaleThreshold(StrToFloat(c.threshold, "."), StrToFloat(c.range, "."));
        EXPECT_EQ(norm, c.norm) << c.threshold << "/" << c.range;
        EXPECT_EQ(RoundHalfEven(norm), c.code) << c.threshold << "/" << c.range;
    }
}

TEST(ScaleThreshold, FloatingPointFaults)
{
    auto message = [](long double t, long double r) -> std::string {
        try {
            ScaleThreshold(t, r);
        } catch (const rtl::Exception& e) {
            return e.what();
        }
        return "no fault";
    };
    EXPECT_EQ(message(5, 0), "Floating point division by zero");
    EXPECT_EQ(message(-5, 0), "Floating point division by zero");
    // Zero over zero is reported as an invalid operation and not as a division by zero, so the
    // threshold decides which message a zero range gives.
    EXPECT_EQ(message(0, 0), "Invalid floating point operation");
    // 1e4930 times 1000 is 1e4933, past the largest extended value of about 1.19e4932, so the
    // fault comes before the division.
    EXPECT_EQ(message(1e4930L, 1), "Floating point overflow");   // the product
    EXPECT_EQ(message(1e4000L, 1e-900L), "Floating point overflow");  // the quotient
    EXPECT_EQ(message(1e300L, 1e-300L), "Floating point overflow");   // fits extended, not double
    // The quotient is 1e4003, which extended precision can hold; it is the double result that
    // cannot.
    EXPECT_EQ(message(1, 1e-4000L), "Floating point overflow");
}

TEST(RoundHalfEven, NearestIntegerHalvesToEven)
{
    // The value 4294967296 is 2^32 and shows that the result is not cut to 32 bits. The last case
    // is -2^63, the lowest value that int64_t can hold.
    const std::pair<double, int64_t> cases[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.5, 0}, {1.5, 2}, {-0.5, 0}, {2.4999999, 2}, {2.5000001, 3},
        {4294967296.0, 4294967296LL}, {-9223372036854775808.0, INT64_MIN},
    };
    for (const auto& [v, r] : cases)
        EXPECT_EQ(RoundHalfEven(v), r) << v;
    // This is 2^63, one more than the largest int64_t. It has to throw, because converting it
    // directly would be undefined behaviour in C++.
    EXPECT_THROW(RoundHalfEven(9223372036854775808.0), rtl::EInvalidOp);
    EXPECT_THROW(RoundHalfEven(-1e19), rtl::EInvalidOp);
}

// --- the load ------------------------------------------------------------------------

// Each test in a scratch directory, the table file named as the window names it.
class LoadTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old directory is saved before the change, since LoadTable looks for its file by a
        // bare name in the current directory and TearDown has to find the way back.
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("vs_load_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override
    {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    static void Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string Row(const std::string& n, const std::string& diap, const std::string& th1,
                           const std::string& th2, const std::string& th3)
    {
        // The gas name is derived from the row number, so row 3 is "G3". Each field, the last
        // included, ends with a TAB, and the row ends with CR LF.
        return n + "\tG" + n + "\t%\t" + diap + "\t" + th1 + "\t" + th2 + "\t" + th3 + "\t\r\n";
    }
    // What a load that failed has left, compared with what was there.
    static std::string Error(TableState& s, const std::string& version, const std::string& sep = ".",
                             LoadProgress* p = nullptr, std::string* where = nullptr)
    {
        // Turns the outcome into text so that a test can compare it in one line. The table is
        // passed by reference and keeps whatever the load did before it failed; the detail is
        // filled in only when there was an exception.
        try {
            LoadTable(s, version, sep, p);
        } catch (const rtl::Exception& e) {
            if (where)
                *where = e.Detail();
            return e.what();
        }
        return "no error";
    }

    fs::path old_, dir_;
};

TEST_F(LoadTableTest, WorkedExample)
{
    // Row 2 scales by 1000 / 400, so 1, 2 and 3 become 2.5, 5 and 7.5. Row 3 has "-" as its range:
    // its thresholds are not parsed, so "x" and the empty field raise no error and its codes are
    // 0. Row 4 scales by 1000 / 50 = 20.
    Write("kr_info_1.txt", Row("1", "100", "20", "40", "60") + Row("2", "400", "1", "2", "3") +
                               Row("3", "-", "x", "", "y") + Row("4", "50", "2.5", "5", "10"));
    TableState s;
    LoadProgress p;
    LoadTable(s, "1", ".", &p);
    EXPECT_EQ(p.FileName, "kr_info_1.txt");
    EXPECT_TRUE(p.Scaled);
    EXPECT_EQ(s.NGas, 4);
    EXPECT_EQ(s.Cells[1][1], "G1");
    EXPECT_EQ(s.Cells[3][4], "x");
    const std::array<std::array<const char*, 3>, 4> shown{{{"200", "400", "600"},
                                                           {"2", "5", "8"},  // 2.5, 5, 7.5
                                                           {"0", "0", "0"},
                                                           {"50", "100", "200"}}};
    const std::array<ThCodeRecord, 4> codes{{{200, 400, 600}, {2, 5, 8}, {0, 0, 0}, {50, 100, 200}}};
    // The grid and the records are indexed differently: row r of Cells, counted from 1, belongs to
    // ThCode[r - 1]. Columns 7 to 9 show the rounded values of the three thresholds.
    for (int r = 1; r <= 4; ++r) {
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(s.Cells[size_t(r)][size_t(7 + j)], shown[size_t(r - 1)][size_t(j)]) << r << "," << j;
        EXPECT_EQ(s.ThCode[size_t(r - 1)], codes[size_t(r - 1)]) << r;
    }
    // ThNorm keeps the value before rounding, while the code and the grid for the same threshold
    // hold 2.
    EXPECT_EQ(s.ThNorm[1][0], 2.5);
    EXPECT_EQ(s.ThNorm[1][2], 7.5);
}

TEST_F(LoadTableTest, CommaLocale)
{
    Write("kr_info_2.txt", Row("1", "100", "0,5", "1,25", "2e1"));
    TableState s;
    LoadTable(s, "2", ",");
    EXPECT_EQ(s.ThNorm[0], (ThNormRecord{5, 12.5, 200}));
    // The scaled value is 12.5, and the half goes to the even 12 in the grid as it does in the
    // codes.
    EXPECT_EQ(s.Cells[1][8], "12");

    Write("kr_info_3.txt", Row("1", "100", "0.5", "1", "2"));
    EXPECT_EQ(Error(s, "3", ","), "'0.5' is not a valid floating point value");
}

TEST_F(LoadTableTest, AFailurePartWayLeavesWhatWasDone)
{
    // The first load fills the records with 100, 200 and 300 in every row, since 1000 / 10 is 100.
    // These values are the trace that shows later which records the second load did not reach.
    TableState s;
    Write("kr_info_1.txt", Row("1", "10", "1", "2", "3") + Row("2", "10", "1", "2", "3") +
                               Row("3", "10", "1", "2", "3") + Row("4", "10", "1", "2", "3"));
    LoadTable(s, "1", ".");
    ASSERT_EQ(s.ThCode[2], (ThCodeRecord{100, 200, 300}));
    EXPECT_FALSE(s.Incomplete);

    // Row 3's second threshold is not a number.
    Write("kr_info_2.txt", Row("1", "100", "20", "40", "60") + Row("2", "100", "1", "2", "3") +
                               Row("3", "100", "7", "4O", "60") + Row("4", "100", "5", "5", "5") +
                               Row("5", "100", "5", "5", "5"));
    LoadProgress p;
    EXPECT_EQ(Error(s, "2", ".", &p), "'4O' is not a valid floating point value");
    // Rows 3 to 5 would go out with codes of the first table.
    EXPECT_TRUE(s.Incomplete);
    EXPECT_EQ(s.FileName, "kr_info_2.txt");
    EXPECT_TRUE(p.LinesTaken);
    EXPECT_FALSE(p.Scaled);
    // The row count and the texts of all five rows are already those of the new file, because they
    // are taken over before any row is scaled.
    EXPECT_EQ(s.NGas, 5);
    EXPECT_EQ(s.Cells[5][0], "5");
    EXPECT_EQ(s.Cells[3][5], "4O");
    EXPECT_EQ(s.ThCode[0], (ThCodeRecord{200, 400, 600}));
    EXPECT_EQ(s.ThCode[1], (ThCodeRecord{10, 20, 30}));
    EXPECT_EQ(s.ThCode[2], (ThCodeRecord{70, 200, 300}));  // Th1 done, Th2 and Th3 as before
    EXPECT_EQ(s.ThCode[3], (ThCodeRecord{100, 200, 300}));  // untouched
    // The result columns are empty in every row, even in rows 1 and 2, whose codes were computed,
    // and although the first load had filled them. The grid shows no results from a load that
    // stopped part way.
    for (int r = 1; r <= MaxRows; ++r)
        for (int c = 7; c < ColCount; ++c)
            EXPECT_EQ(s.Cells[size_t(r)][size_t(c)], "") << r << "," << c;
}

// The detail blames Diap for a zero range and the threshold for a value that grows too large, as
// in 1000 * 1e300 / 1e-300 = 1e603. Only a bare "-" marks a row without thresholds: with blanks
// around it, the text is read as a number and fails.
TEST_F(LoadTableTest, FloatingPointFaultsStopTheLoadTheSameWay)
{
    // The message keeps its exact text; the detail says where the fault is.
    const std::tuple<std::string, const char*, const char*> cases[] = {
        {Row("1", "100", "1", "2", "3") + Row("2", "0", "1", "2", "3"), "Floating point division by zero",
         "line 2, column Diap"},
        {Row("1", "0", "0", "2", "3"), "Invalid floating point operation", "line 1, column Diap"},
        {Row("1", "1e-300", "1e300", "1", "1"), "Floating point overflow", "line 1, column Th1"},
        {Row("1", "1", "1e17", "1", "1"), "Invalid floating point operation",  // 1e20 does not round to 64 bits
         "line 1, column Th1"},
        {Row("1", "", "1", "1", "1"), "'' is not a valid floating point value", "line 1, column Diap"},
        {Row("1", " - ", "1", "1", "1"), "' - ' is not a valid floating point value", "line 1, column Diap"},
        {Row("1", "10", "1", "x", "1"), "'x' is not a valid floating point value", "line 1, column Th2"},
        {"1\tG\t%\t100\t20\r\n", "'' is not a valid floating point value",  // missing TABs: empty Th2
         "line 1, column Th2"},
    };
    for (const auto& [file, message, where] : cases) {
        Write("kr_info_1.txt", file);
        // A fresh table for each case, so that Incomplete can only have been set by this load.
        TableState s;
        LoadProgress p;
        std::string detail;
        EXPECT_EQ(Error(s, "1", ".", &p, &detail), message) << file;
        EXPECT_EQ(detail, std::string("kr_info_1.txt, ") + where) << file;
        EXPECT_TRUE(p.LinesTaken);
        EXPECT_TRUE(s.Incomplete);
        EXPECT_EQ(s.Cells[1][7], "");
    }
}

TEST_F(LoadTableTest, LowThirtyTwoBitsOfALargeCode)
{
    Write("kr_info_1.txt", Row("1", "1", "4.3e6", "2.2e6", "-2.2e6"));
    TableState s;
    LoadTable(s, "1", ".");
    // The first threshold scales to 4300000000, and less 2^32 (4294967296) that leaves 5032704.
    // The second, 2200000000, becomes -2094967296 as a signed 32-bit number, and the negative one
    // wraps the other way to 2094967296.
    EXPECT_EQ(s.ThCode[0], (ThCodeRecord{5032704, -2094967296, 2094967296}));
    EXPECT_EQ(s.Cells[1][7], "4300000000");  // the grid shows the whole rounded value
    EXPECT_EQ(s.Cells[1][8], "2200000000");
}

TEST_F(LoadTableTest, MoreThanThirtyOneLinesIsRefusedAndNothingChanges)
{
    std::string file;
    for (int i = 1; i <= 31; ++i)
        file += Row(std::to_string(i), "100", "1", "2", "3");
    Write("kr_info_1.txt", file);
    Write("kr_info_2.txt", file + Row("32", "100", "1", "2", "3"));
    // A one-row file gives the table a known content before the refused load, so that "nothing
    // changes" is checked against something other than an empty table.
    Write("kr_info_3.txt", Row("1", "-", "", "", ""));

    TableState s;
    LoadTable(s, "3", ".");
    const TableState before = s;
    LoadProgress p;
    const std::string e = Error(s, "2", ".", &p);
    EXPECT_NE(e.find("more than 31 lines"), std::string::npos) << e;
    EXPECT_NE(e.find("kr_info_2.txt"), std::string::npos) << e;
    // The refusal comes before the lines are taken over, unlike a bad number, which is found only
    // after the grid has been replaced.
    EXPECT_FALSE(p.LinesTaken);
    EXPECT_EQ(s.NGas, before.NGas);
    EXPECT_EQ(s.Cells, before.Cells);

    LoadTable(s, "1", ".");  // 31 lines: all read and scaled
    EXPECT_EQ(s.NGas, 31);
    EXPECT_EQ(s.Cells[31][0], "31");
    EXPECT_EQ(s.ThCode[30], (ThCodeRecord{10, 20, 30}));
    EXPECT_EQ(s.Cells[31][9], "30");
}

TEST_F(LoadTableTest, AMissingFileChangesNothing)
{
    Write("kr_info_1.txt", Row("1", "100", "20", "40", "60"));
    TableState s;
    LoadTable(s, "1", ".");
    const TableState before = s;
    EXPECT_EQ(Error(s, "9", "."), "File not found");
    EXPECT_EQ(s.Cells, before.Cells);
    EXPECT_EQ(s.NGas, 1);

    // A directory with the table's name exists but cannot be read as a file, so it gets a
    // different message from a name that is not there. The table must survive this failure as
    // well.
    fs::create_directory("kr_info_d.txt");
    EXPECT_EQ(Error(s, "d", "."), "Access denied");
    EXPECT_EQ(s.Cells, before.Cells);
}

TEST_F(LoadTableTest, AShorterOrEmptyFileEmptiesTheRowsBelow)
{
    Write("kr_info_1.txt", Row("1", "100", "20", "40", "60") + Row("2", "100", "20", "40", "60"));
    Write("kr_info_2.txt", "");
    TableState s;
    LoadTable(s, "1", ".");
    // Loads into the same table on purpose: the two rows of the first file have to be cleared by
    // the second load, result columns included.
    LoadTable(s, "2", ".");
    EXPECT_EQ(s.NGas, 0);
    for (int r = 1; r <= MaxRows; ++r)
        for (const auto& cell : s.Cells[size_t(r)])
            EXPECT_EQ(cell, "");
    // Records beyond NGas keep their values; the upload never reaches them.
    EXPECT_EQ(s.ThCode[1], (ThCodeRecord{200, 400, 600}));
}

TEST_F(LoadTableTest, CyrillicBytesStayAsTheyAreAndShowAsLetters)
{
    // "Метан" and "%НКПР" in Windows-1251.
    const std::string gas = "\xCC\xE5\xF2\xE0\xED", unit = "%\xCD\xCA\xCF\xD0";
    Write("kr_info_1.txt", "1\t" + gas + "\t" + unit + "\t-\t\t\t\t\r\n");
    TableState s;
    LoadTable(s, "1", ".");
    EXPECT_EQ(s.Cells[1][1], gas);
    EXPECT_EQ(Win1251ToUtf8(s.Cells[1][1]), "Метан");
    EXPECT_EQ(Win1251ToUtf8(s.Cells[1][2]), "%НКПР");
    // These four characters lie outside the unbroken run from А to я at 0xC0 to 0xFF, so a
    // conversion that only adds an offset would get them wrong.
    EXPECT_EQ(Win1251ToUtf8("\xA8\xB8\xB9\x88"), "Ёё№€");
    EXPECT_EQ(Win1251ToUtf8("abc"), "abc");
}

}  // namespace
