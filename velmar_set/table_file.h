// The terminal's gas table as the technician keeps it in a text file: the file
// name from the table version, the line and field rules, decimal numbers in
// the user's notation, and the thresholds scaled to the range (1000 = full
// range) and rounded to the codes the terminal receives.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmar_set {

constexpr int ColCount = 10;        // N, Gas, Unit, Diap, Th1..Th3, Th1norm..Th3norm
constexpr int TextCols = 7;         // the columns taken from the file
constexpr int MaxRows = 31;         // rows the table holds
constexpr int GridRows = 26;        // rows the window shows (and the upload sends)
constexpr int LineMax = 50;         // characters of a line that count
constexpr int FieldMax = 6;         // characters of a field that count
constexpr char DiapNone[] = "-";    // a range that means "no thresholds"

// Column heads of row 0, columns 0 to 9.
extern const std::array<const char*, ColCount> ColumnHeads;

using TableRow = std::array<std::string, ColCount>;
using ThNormRecord = std::array<double, 3>;
using ThCodeRecord = std::array<int32_t, 3>;

// The loaded table and the upload's counters: what the window's handlers
// share. Cells hold the file's bytes unchanged (Windows-1251); columns 7 to 9
// hold the scaled values as decimal texts.
struct TableState {
    int32_t NGas = 0;
    int32_t GasSent = 0;
    int32_t ThSent = 0;
    std::array<TableRow, MaxRows + 1> Cells;      // [0] unused (the heads), [1..31] the rows
    std::array<ThNormRecord, MaxRows> ThNorm{};   // record k belongs to row k + 1
    std::array<ThCodeRecord, MaxRows> ThCode{};
    // A load stopped part-way: the rows show the new file while ThCode still
    // holds codes of an earlier table for the rows after the failing one.
    // Such a table must not go to the terminal; a complete load clears it.
    bool Incomplete = false;
    std::string FileName;  // the file the rows came from
};

// "kr_info_" + the first two characters of the version text + ".txt".
// The text is UTF-8; characters, not bytes, are counted.
std::string TableFileName(const std::string& version);

// The lines of a table file's bytes: LF ends a line (a CR before it goes
// with it), a CR not followed by LF is dropped, byte 26 ends the file, a last
// line without a line end counts. Each line keeps its first 50 characters.
// At most maxLines lines are taken; more sets tooMany and stops there.
std::vector<std::string> SplitTableText(const std::string& bytes, size_t maxLines, bool& tooMany);

// Reads the file by the rules above. Raises rtl::EInOutError when it cannot be
// opened or read, and when it holds more than 31 lines.
std::vector<std::string> ReadTableFile(const std::string& fileName);

// The seven fields of one line: each ended by TAB, of a longer field its first
// six characters, anything after the seventh TAB ignored. A line with fewer
// TABs gives what it has: the text after its last TAB is the next field and
// the fields after that are empty.
std::array<std::string, TextCols> SplitTableLine(const std::string& line);

// The decimal separator of the user's locale (LC_ALL, LC_NUMERIC, LANG), "."
// when none is set or the locale is not installed.
std::string LocaleDecimalSeparator();
// The separator the table file is read with: the locale's, unless a test set one.
std::string DecimalSeparator();
void SetDecimalSeparator(const std::string& separator);  // empty: the locale's again

// A decimal number: optional blanks, an optional sign, digits with at most one
// decimal separator and at least one digit, an optional exponent ("E" or "e",
// optional sign, digits), optional blanks. Raises rtl::EConvertError
// "'<text>' is not a valid floating point value" on anything else, and on a
// number beyond the extended range.
long double StrToFloat(const std::string& text, const std::string& separator);

// threshold × 1000 / range in extended precision, stored as a double. Raises
// rtl::EZeroDivide, rtl::EInvalidOp (0/0) or rtl::EOverflow.
double ScaleThreshold(long double threshold, long double range);

// To the nearest integer, halves to the even one. Raises rtl::EInvalidOp when
// the value does not fit a signed 64-bit integer.
int64_t RoundHalfEven(double value);

// "Read the file" as the ReadFile button does it, on the table state. How far
// it got when it raised: nothing changed before LinesTaken; after it NGas and
// columns 0 to 6 are set, ThNorm/ThCode hold the rows scaled so far and
// columns 7 to 9 stay empty.
struct LoadProgress {
    std::string FileName;
    bool LinesTaken = false;
    bool Scaled = false;
};
void LoadTable(TableState& state, const std::string& version, const std::string& separator,
               LoadProgress* progress = nullptr);
// The same from a file named in full (the command line's table check).
void LoadTableFile(TableState& state, const std::string& fileName, const std::string& separator,
                   LoadProgress* progress = nullptr);

// Scaling of rows 1..NGas (step 6 of the load), raising at the first fault
// with the fault's own message and, as its detail, where it lies ("line 2,
// column Diap"; the load puts the file name in front).
void ScaleRows(TableState& state, const std::string& separator);

// Windows-1251 bytes as UTF-8, for display.
std::string Win1251ToUtf8(const std::string& bytes);

}  // namespace velmar_set
