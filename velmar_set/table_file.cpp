/*
 * Reads a gas table from a text file into a TableState and scales its thresholds to integer codes.
 * LoadTableFile drives the path: ReadTableFile feeds pieces of the file to LineCutter,
 * SplitTableLine cuts each line at its TABs, ScaleRows parses and scales the numbers, and the
 * rounded results go back into the cells as text. The TableState is untouched until reading ends;
 * after that it is changed in place, with Incomplete set until the last step succeeds. Faults in
 * the numbers gather line, column and file name on their way out.
 */
#include "table_file.h"

#include <cmath>
#include <mutex>

#include "rtl.h"
#include "table_file_sys.h"

namespace velmar_set {

const std::array<const char*, ColCount> ColumnHeads{
    "  N", "  Gas", " Unit", " Diap", " Th1", " Th2", " Th3", " Th1norm", " Th2norm", " Th3norm"};

// --- the file name -------------------------------------------------------------

std::string TableFileName(const std::string& version)
{
    // Two characters of UTF-8: stop before the lead byte of the third.
    size_t end = 0;
    int chars = 0;
    while (end < version.size()) {
        const auto c = static_cast<unsigned char>(version[end]);
        // Bytes of the form 10xxxxxx continue a character and are not counted, so a character is
        // never cut in half. "07a" gives kr_info_07.txt; a shorter text is used whole.
        if ((c & 0xC0) != 0x80) {
            if (chars == 2)
                break;
            ++chars;
        }
        ++end;
    }
    return "kr_info_" + version.substr(0, end) + ".txt";
}

// --- lines ---------------------------------------------------------------------------

namespace {

constexpr char Lf = '\n';
constexpr char Cr = '\r';
constexpr char CtrlZ = 26;
constexpr char Tab = '\t';

// Takes a file's bytes in pieces and cuts them into lines; keeps no more than
// one line of 50 characters beside the lines it has given out.
class LineCutter {
public:
    // The lines go straight into the caller's vector, held by reference, so it must outlive the
    // cutter.
    LineCutter(size_t maxLines, std::vector<std::string>& lines) : max_(maxLines), lines_(lines) {}

    // False once the file has ended (Ctrl-Z) or a line beyond maxLines began;
    // Finish() follows in every case.
    bool Feed(const char* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            const char c = p[i];
            // The CR is remembered in a member because it can be the last byte of one piece and
            // its LF the first byte of the next.
            if (pendingCr_) {
                pendingCr_ = false;
                if (c == Lf) {
                    if (!EndLine())
                        return false;
                    continue;
                }
                // The CR stood alone: it is dropped.
            }
            if (c == CtrlZ)
                return false;
            if (c == Cr) {
                pendingCr_ = true;
                continue;
            }
            if (c == Lf) {
                if (!EndLine())
                    return false;
                continue;
            }
            // The line is opened before its length is looked at, so the first character of a line
            // too many already stops the reading.
            if (!StartLine())
                return false;
            // Characters past the fiftieth are dropped, but scanning goes on to the line end so
            // that they do not become a line of their own.
            if (cur_.size() < size_t(LineMax))
                cur_.push_back(c);
        }
        return true;
    }

    // End of the bytes: a last line without a line end counts.
    void Finish()
    {
        // After a final LF no line is open, so a file ending in one gains no extra empty row, and
        // an empty file gives no lines.
        if (open_ && !tooMany_)
            lines_.push_back(std::move(cur_));
        open_ = false;
    }

    bool TooMany() const { return tooMany_; }

private:
    bool StartLine()
    {
        if (open_)
            return true;
        // The limit is tested when a line begins, not when one ends: 31 lines with a final LF
        // pass, while a 32nd line, even a blank one, sets tooMany_.
        if (lines_.size() >= max_) {
            tooMany_ = true;
            return false;
        }
        open_ = true;
        cur_.clear();
        return true;
    }
    bool EndLine()
    {
        // A blank line has had no character to open it, so it is opened here; it then counts as a
        // row and against the limit.
        if (!StartLine())
            return false;
        lines_.push_back(std::move(cur_));
        // A moved-from string has an unspecified value, so it is cleared before reuse.
        cur_.clear();
        open_ = false;
        return true;
    }

    size_t max_;
    std::vector<std::string>& lines_;
    std::string cur_;
    bool open_ = false;       // a line has begun (a character or its line end was seen)
    bool pendingCr_ = false;  // a CR waits to see whether LF follows
    bool tooMany_ = false;
};

}  // namespace

std::vector<std::string> SplitTableText(const std::string& bytes, size_t maxLines, bool& tooMany)
{
    std::vector<std::string> lines;
    LineCutter cut(maxLines, lines);
    // The result can be ignored: there is no further piece to feed, and TooMany() tells whether
    // the limit was the reason for stopping.
    cut.Feed(bytes.data(), bytes.size());
    cut.Finish();
    tooMany = cut.TooMany();
    return lines;
}

std::vector<std::string> ReadTableFile(const std::string& fileName)
{
    // A table is a plain file; a directory, a pipe or a device is not read.
    TableInput in(fileName);

    std::vector<std::string> lines;
    LineCutter cut(MaxRows, lines);
    char buf[4096];
    for (;;) {
        const size_t k = in.Read(buf, sizeof buf);
        if (k == 0 || !cut.Feed(buf, k))
            break;
    }
    cut.Finish();
    // Raised before any line is handed back, so LoadTableFile has not yet touched the table.
    if (cut.TooMany())
        throw rtl::EInOutError(fileName + " has more than " + std::to_string(MaxRows) +
                               " lines; a table holds at most " + std::to_string(MaxRows) +
                               " rows. Nothing was loaded.");
    return lines;
}

// --- fields ------------------------------------------------------------------------

std::array<std::string, TextCols> SplitTableLine(const std::string& line)
{
    std::array<std::string, TextCols> fields;
    const size_t n = std::min(line.size(), size_t(LineMax));
    size_t i = 0;
    for (int f = 0; f < TextCols && i < n; ++f) {
        while (i < n && line[i] != Tab) {
            // Excess characters are skipped up to the TAB, so they do not spill into the next
            // field. A line holding 1, Methane and ppm between TABs gives "1", "Methan", "ppm" and
            // four empty fields.
            if (fields[size_t(f)].size() < size_t(FieldMax))
                fields[size_t(f)].push_back(line[i]);
            ++i;
        }
        ++i;  // over the TAB (or past the end of the line)
    }
    return fields;
}

// --- numbers ------------------------------------------------------------------------

namespace {

// Guards g_separator, which is read and written from separate calls. DecimalSeparator() copies it
// under the lock and releases the lock before asking the locale.
std::mutex g_sepMutex;
std::string g_separator;  // set by a test; empty: the locale's

}  // namespace

std::string DecimalSeparator()
{
    {
        std::lock_guard<std::mutex> lock(g_sepMutex);
        if (!g_separator.empty())
            return g_separator;
    }
    return LocaleDecimalSeparator();
}

void SetDecimalSeparator(const std::string& separator)
{
    std::lock_guard<std::mutex> lock(g_sepMutex);
    g_separator = separator;
}

long double StrToFloat(const std::string& text, const std::string& separator)
{
    auto bad = [&text]() -> rtl::EConvertError {
        return rtl::EConvertError("'" + text + "' is not a valid floating point value");
    };
    const std::string sep = separator.empty() ? "." : separator;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n && text[i] == ' ')
        ++i;
    // With "," as separator, "1,5E2" is rewritten as "1.5e2" and gives 150.
    std::string norm;  // the same number in the C notation
    if (i < n && (text[i] == '+' || text[i] == '-'))
        norm.push_back(text[i++]);
    int digits = 0;
    bool point = false;
    while (i < n) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            norm.push_back(c);
            ++digits;
            // The separator may be longer than one byte, so it is compared and skipped as a whole.
            // A second one ends the number, and the check for leftover text then refuses "1,2,3".
            ++i;
        } else if (!point && text.compare(i, sep.size(), sep) == 0) {
            norm.push_back('.');
            point = true;
            i += sep.size();
        } else {
            break;
        }
    }
    // Digits on either side of the separator are enough: ",5" and "5," pass, a lone "," or an
    // empty text does not.
    if (digits == 0)
        throw bad();
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        norm.push_back('e');
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            norm.push_back(text[i++]);
        int expDigits = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            norm.push_back(text[i++]);
            ++expDigits;
        }
        if (expDigits == 0)
            throw bad();
    }
    while (i < n && text[i] == ' ')
        ++i;
    // Whatever is left over makes the whole text invalid. With "," as separator "1.5" raises
    // instead of quietly becoming 1.
    if (i != n)
        throw bad();

    long double v = 0;
    if (!CStrToLongDouble(norm, v) || std::isinf(v) || std::isnan(v))
        throw bad();
    return v;
}

// --- scaling ------------------------------------------------------------------------

double ScaleThreshold(long double threshold, long double range)
{
    // A threshold of 20 in a range of 100 gives 20 * 1000 / 100 = 200.
    const long double product = threshold * 1000.0L;
    if (std::isinf(product))
        throw rtl::EOverflow();
    // Tested before dividing, because a floating-point division by zero normally gives an infinity
    // or NaN and raises no C++ exception.
    if (range == 0.0L) {
        if (product == 0.0L || std::isnan(product))
            throw rtl::EInvalidOp();
        throw rtl::EZeroDivide();
    }
    const long double quotient = product / range;
    if (std::isnan(quotient))
        throw rtl::EInvalidOp();
    if (std::isinf(quotient))
        throw rtl::EOverflow();
    // Where long double is wider than double, a finite quotient can still become infinite here,
    // hence the second check.
    const double stored = static_cast<double>(quotient);
    if (std::isinf(stored))
        throw rtl::EOverflow();
    return stored;
}

int64_t RoundHalfEven(double value)
{
    if (std::isnan(value))
        throw rtl::EInvalidOp();
    // The default rounding mode is to nearest, ties to even.
    const double r = std::nearbyint(value);
    // The upper bound is exclusive because 2^63 itself does not fit, while -2^63 does. Halves show
    // the tie rule: 2.5 gives 2 and 3.5 gives 4.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        throw rtl::EInvalidOp();
    return static_cast<int64_t>(r);
}

// --- the load ------------------------------------------------------------------------

void ScaleRows(TableState& s, const std::string& separator)
{
    // Row r of Cells belongs to record r - 1 of ThNorm and ThCode. The MaxRows test keeps the
    // indexes inside the arrays whatever NGas holds.
    for (int r = 1; r <= s.NGas && r <= MaxRows; ++r) {
        const int k = r - 1;
        TableRow& row = s.Cells[size_t(r)];
        // Only an exact "-" counts, and the row's threshold texts are then not parsed at all. With
        // a blank beside it the text goes to StrToFloat and raises.
        if (row[3] == DiapNone) {
            s.ThNorm[size_t(k)] = {0, 0, 0};
            s.ThCode[size_t(k)] = {0, 0, 0};
            continue;
        }
        for (int j = 1; j <= 3; ++j) {
            // The column a fault lies in; a range of 0 is the range's fault.
            int column = 3 + j;
            try {
                const long double threshold = StrToFloat(row[size_t(3 + j)], separator);
                column = 3;
                const long double range = StrToFloat(row[3], separator);
                column = range == 0 ? 3 : 3 + j;
                const double norm = ScaleThreshold(threshold, range);
                // A threshold of 1 in a range of 3 is stored as 333.33..., and its code becomes
                // 333.
                s.ThNorm[size_t(k)][size_t(j - 1)] = norm;
                // The low 32 bits of the rounded value.
                s.ThCode[size_t(k)][size_t(j - 1)] =
                    static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(RoundHalfEven(norm))));
            } catch (rtl::Exception& e) {
                std::string head = ColumnHeads[size_t(column)];
                // The heads carry leading blanks for the grid; " Diap" is reported as "Diap".
                head.erase(0, head.find_first_not_of(' '));
                e.SetDetail("line " + std::to_string(r) + ", column " + head);
                // A bare throw passes on the same exception object, with its own type and the
                // detail just added.
                throw;
            }
        }
    }
}

void LoadTable(TableState& s, const std::string& version, const std::string& separator, LoadProgress* progress)
{
    LoadTableFile(s, TableFileName(version), separator, progress);
}

void LoadTableFile(TableState& s, const std::string& fileName, const std::string& separator, LoadProgress* progress)
{
    LoadProgress local;
    // The local record stands in when the caller passes no progress, so the code below needs no
    // null checks.
    LoadProgress& p = progress ? *progress : local;
    p = LoadProgress{};
    p.FileName = fileName;

    // Nothing changes until the whole file has been read.
    const std::vector<std::string> lines = ReadTableFile(p.FileName);

    s.NGas = int32_t(lines.size());
    // Set before the first cell changes and cleared only at the very end, so an exception anywhere
    // between leaves the table marked.
    s.Incomplete = true;
    s.FileName = p.FileName;
    // All 31 rows are cleared, not just NGas of them, so a shorter table leaves no rows of the
    // previous one behind.
    for (int r = 1; r <= MaxRows; ++r)
        for (auto& cell : s.Cells[size_t(r)])
            cell.clear();
    for (int r = 1; r <= s.NGas; ++r) {
        const auto fields = SplitTableLine(lines[size_t(r - 1)]);
        for (int c = 0; c < TextCols; ++c)
            s.Cells[size_t(r)][size_t(c)] = fields[size_t(c)];
    }
    p.LinesTaken = true;

    try {
        // All rows are scaled before the first scaled text is written, which is why a fault leaves
        // columns 7 to 9 empty throughout. Rows with the range "-" show 0 there.
        ScaleRows(s, separator);
        for (int r = 1; r <= s.NGas; ++r)
            for (int j = 0; j < 3; ++j)
                s.Cells[size_t(r)][size_t(7 + j)] =
                    rtl::IntToStr(RoundHalfEven(s.ThNorm[size_t(r - 1)][size_t(j)]));
    } catch (rtl::Exception& e) {
        e.SetDetail(p.FileName + (e.Detail().empty() ? "" : ", " + e.Detail()));
        throw;
    }
    s.Incomplete = false;
    p.Scaled = true;
}

// --- display ----------------------------------------------------------------------

namespace {

// Windows-1251 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F. 0x98 has no character.
constexpr char16_t kUpper[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// Three bytes are the longest form written, enough for code points up to 0xFFFF. 0x0410 becomes D0
// 90, and 0x2116 becomes E2 84 96.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string Win1251ToUtf8(const std::string& bytes)
{
    std::string out;
    // Twice the size is only an estimate: characters such as 0x2116 take three bytes, and the
    // string grows if needed.
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and would
        // pass the ASCII test below.
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out.push_back(ch);
        else if (b < 0xC0)
            AppendUtf8(out, kUpper[b - 0x80]);
        else
            AppendUtf8(out, char32_t(0x0410 + (b - 0xC0)));
    }
    return out;
}

}  // namespace velmar_set
