// The upload's requests and its steps, without a window or a line.
#include "upload.h"

#include <gtest/gtest.h>

using namespace velmar_set;

namespace {

// Takes the bytes as numbers so that zeros and values above 127 can stand in an expected string; a
// literal passed as a C string would end at its first zero. The cast narrows each number, so 232
// is stored as the byte 0xE8.
std::string B(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s.push_back(char(b));
    return s;
}

TEST(EncodeGasRow, GasToTh3EachWithItsTabThenCr)
{
    // Cells 1 to 6 go out and the rest stay behind. The size adds up as the letter (1), "CH4" with
    // its TAB (4), "%" (2), "100" (4), three two-digit thresholds (3 each) and the CR (1): 21.
    TableRow row;
    row[0] = "12";  // not sent
    row[1] = "CH4";
    row[2] = "%";
    row[3] = "100";
    row[4] = "20";
    row[5] = "40";
    row[6] = "60";
    row[7] = "200";  // not sent
    EXPECT_EQ(EncodeGasRow(row), "gCH4\t%\t100\t20\t40\t60\t\r");
    EXPECT_EQ(EncodeGasRow(row).size(), 21u);

    // An empty cell still sends its TAB, so the receiver can count fields by position: the letter,
    // six TABs and the CR.
    TableRow empty;
    EXPECT_EQ(EncodeGasRow(empty), "g\t\t\t\t\t\t\r");

    TableRow cyr;
    cyr[1] = "\xCC\xE5\xF2\xE0\xED";  // Windows-1251 bytes go out unchanged
    cyr[3] = "-";
    EXPECT_EQ(EncodeGasRow(cyr), "g\xCC\xE5\xF2\xE0\xED\t\t-\t\t\t\t\r");

    TableRow wide;
    wide[1] = "abcdefgh";  // longer than any loaded cell: cut to 7 with its TAB
    EXPECT_EQ(GasRowTexts(wide)[1], "abcdefg");
}

TEST(EncodeThresholdRecord, TwelveBitsOfEachCodeLowByteFirst)
{
    // Each code is masked to 12 bits and split in two. 1000 is 3 * 256 + 232, so it goes as 232,
    // 3; -1 becomes 4095, or 255, 15; 4096 becomes 0; 0x12345 keeps 0x345, or 0x45, 0x03.
    const std::pair<ThCodeRecord, std::string> cases[] = {
        {{200, 1000, 4095}, B({'z', 200, 0, 232, 3, 255, 15, 13})},
        {{-1, 4096, 0}, B({'z', 255, 15, 0, 0, 0, 0, 13})},
        {{-2, 0x12345, 65535}, B({'z', 254, 15, 0x45, 0x03, 255, 15, 13})},
    };
    for (const auto& [codes, bytes] : cases) {
        const auto r = EncodeThresholdRecord(codes);
        EXPECT_EQ(std::string(r.begin(), r.end()), bytes);
    }
}

// A table of n rows whose cells say where they come from.
TableState Table(int n, const std::string& tag = "")
{
    // Cells counts rows from 1 and ThCode from 0, hence the r - 1 below. NGas takes n as given
    // even where the loop stops at MaxRows. The three codes differ from row to row, so a record
    // sent for the wrong row shows up in the bytes.
    TableState s;
    s.NGas = n;
    for (int r = 1; r <= std::min(n, MaxRows); ++r) {
        const std::string k = std::to_string(r);
        s.Cells[size_t(r)] = {k, tag + "G" + k, "u", "100", "1", "2", k, "", "", ""};
        s.ThCode[size_t(r - 1)] = {r, 256 + r, 4095 - r};
    }
    return s;
}

// Spelled out by hand and not through EncodeGasRow, so a mistake in the encoder cannot hide in the
// expected value too. It mirrors the cells that Table fills in.
std::string ExpectedRow(int r, const std::string& tag = "")
{
    const std::string k = std::to_string(r);
    return "g" + tag + "G" + k + "\tu\t100\t1\t2\t" + k + "\t\r";
}
std::string ExpectedRecord(int r)
{
    // The codes from Table, split by hand: 256 + r gives the low byte r and the high byte 1. For
    // row 1 the third code is 4094, or 254, 15.
    return B({'z', r, 0, r, 1, (4095 - r) & 0xFF, (4095 - r) >> 8, 13}) + ">";
}

// What one UploadStep gave. A label without a value means that the step left that label alone,
// which is not the same as setting it to an empty text.
struct Step {
    std::string bytes;
    std::optional<std::string> label1, label20;
    bool timerOn;
};

// Drives the upload as the timer would, and keeps the last step, the one that turns the timer off,
// in the list. The limit stops an upload that does not end from hanging the test; callers then see
// a wrong number of steps.
std::vector<Step> RunToTheEnd(TableState& s, int limit = 200)
{
    std::vector<Step> steps;
    StartUpload(s);
    for (int i = 0; i < limit; ++i) {
        const StepOutcome o = UploadStep(s);
        steps.push_back({StepBytes(o), o.Label1, o.Label20, o.TimerOn});
        if (!o.TimerOn)
            break;
    }
    return steps;
}

TEST(UploadStep, EmptyTableEndsAtTheFirstStep)
{
    TableState s = Table(0);
    const auto steps = RunToTheEnd(s);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].bytes, ">");
    EXPECT_EQ(steps[0].label1, " OK!");
    EXPECT_FALSE(steps[0].label20);
    EXPECT_FALSE(steps[0].timerOn);
}

TEST(UploadStep, OneRowTakesThreeSteps)
{
    // One step for the row, one for its record and one for the closing '>': a table of n rows that
    // fits takes 2n + 1 steps.
    TableState s = Table(1);
    const auto steps = RunToTheEnd(s);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].bytes, ExpectedRow(1));
    EXPECT_EQ(steps[0].label1, "nGas: 1");
    EXPECT_TRUE(steps[0].timerOn);
    EXPECT_EQ(steps[1].bytes, ExpectedRecord(1));
    EXPECT_EQ(steps[1].label20, "Th: 1");
    EXPECT_FALSE(steps[1].label1);
    EXPECT_EQ(steps[2].bytes, ">");
    EXPECT_EQ(steps[2].label1, " OK!");
    EXPECT_FALSE(steps[2].timerOn);
}

TEST(UploadStep, ThresholdRecordIsALetterThenSevenBytesThenNext)
{
    TableState s = Table(1);
    StartUpload(s);
    UploadStep(s);
    const StepOutcome o = UploadStep(s);
    ASSERT_EQ(o.Writes.size(), 3u);
    EXPECT_EQ(o.Writes[0], (UploadWrite{UploadWrite::Str, "z"}));
    EXPECT_EQ(o.Writes[1], (UploadWrite{UploadWrite::Buf, B({1, 0, 1, 1, 254, 15, 13})}));
    EXPECT_EQ(o.Writes[2], (UploadWrite{UploadWrite::Str, ">"}));
    // A gas row is eight texts: the letter, six fields, CR.
    StartUpload(s);
    // StartUpload has set the counters back, so this step sends row 1 again and not the closing
    // '>'.
    EXPECT_EQ(UploadStep(s).Writes.size(), 8u);
}

TEST(UploadStep, ThirtyRowsSendTwentySix)
{
    // The cap gives 26 rows, 26 records and the end, 53 steps. The upload also lowers NGas itself
    // to 26, so the state no longer says 30 afterwards.
    TableState s = Table(30);
    const auto steps = RunToTheEnd(s);
    ASSERT_EQ(steps.size(), 53u);
    EXPECT_EQ(s.NGas, 26);
    std::string all, expected;
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(steps[size_t(i)].bytes, ExpectedRow(i + 1)) << i;
        EXPECT_EQ(steps[size_t(i)].label1, "nGas: " + std::to_string(i + 1));
        EXPECT_EQ(steps[size_t(26 + i)].bytes, ExpectedRecord(i + 1)) << i;
        EXPECT_EQ(steps[size_t(26 + i)].label20, "Th: " + std::to_string(i + 1));
        EXPECT_TRUE(steps[size_t(26 + i)].timerOn);
    }
    EXPECT_EQ(steps[52].bytes, ">");
    EXPECT_EQ(steps[52].label1, " OK!");
    EXPECT_EQ(s.GasSent, 26);
    EXPECT_EQ(s.ThSent, 26);
}

TEST(UploadStep, SendingAgainAfterOkSendsTheWholeTable)
{
    // The first run leaves both counters at 2. Unless StartUpload cleared them, the second run
    // would find nothing left to send but the closing '>'.
    TableState s = Table(2);
    const auto first = RunToTheEnd(s);
    const auto second = RunToTheEnd(s);
    ASSERT_EQ(second.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(second[i].bytes, first[i].bytes);
}

TEST(UploadStep, TableChangedUnderTheUpload)
{
    // A longer table loaded in the thresholds phase: the new rows go out
    // first, then the thresholds go on where they were.
    TableState s = Table(3);
    // Four steps leave GasSent at 3 and ThSent at 1. The new table below takes over both counters,
    // as a load in mid-upload must. Row 4 is then still unsent, so rows 4 and 5 come before record
    // 2.
    StartUpload(s);
    for (int i = 0; i < 4; ++i)
        UploadStep(s);  // rows 1-3, record 1
    TableState longer = Table(5, "L");
    longer.GasSent = s.GasSent;
    longer.ThSent = s.ThSent;
    s = longer;
    EXPECT_EQ(StepBytes(UploadStep(s)), ExpectedRow(4, "L"));
    EXPECT_EQ(StepBytes(UploadStep(s)), ExpectedRow(5, "L"));
    EXPECT_EQ(StepBytes(UploadStep(s)), ExpectedRecord(2));
}

TEST(UploadStep, AShorterTableStartsTheUploadAgainAndItEnds)
{
    struct Case {
        const char* when;
        int rowsBefore;
        int stepsBefore;
        int rowsAfter;
    };
    const Case cases[] = {
        {"rows phase, past the new end", 30, 20, 3},
        {"thresholds phase, past the new end", 30, 40, 5},
        {"an empty table", 10, 12, 0},
        {"a table of 31 rows after one of 2", 2, 4, 31},  // not shorter: goes on, capped at 26
    };
    // The counters at the swap, rows then records, are 20 and 0, 26 and 14, 10 and 2, and 2 and 2.
    // In the first three cases at least one lies past the new row count, which must make the
    // upload restart.
    for (const auto& c : cases) {
        TableState s = Table(c.rowsBefore);
        StartUpload(s);
        for (int i = 0; i < c.stepsBefore; ++i)
            UploadStep(s);
        TableState next = Table(c.rowsAfter, "N");
        next.GasSent = s.GasSent;
        next.ThSent = s.ThSent;
        s = next;

        const bool shorter = s.GasSent > c.rowsAfter || s.ThSent > c.rowsAfter;
        std::string sent;
        int steps = 0;
        bool restarted = false;
        for (; steps < 200; ++steps) {
            const StepOutcome o = UploadStep(s);
            restarted |= o.Restarted;
            sent += StepBytes(o);
            // Checked after every step, because a counter past the end of the table would let the
            // next step read a row the new table does not have.
            EXPECT_LE(s.GasSent, std::min(s.NGas, MaxUploadRows)) << c.when;
            EXPECT_LE(s.ThSent, std::min(s.NGas, MaxUploadRows)) << c.when;
            if (!o.TimerOn)
                break;
        }
        EXPECT_LT(steps, 200) << c.when << ": the upload did not end";
        // Restarted belongs to a single step's outcome, so it is gathered over the whole run
        // before it is compared.
        EXPECT_EQ(restarted, shorter) << c.when;
        if (shorter) {
            // From the restart on, exactly the new table's whole upload.
            std::string expected;
            for (int r = 1; r <= c.rowsAfter; ++r)
                expected += ExpectedRow(r, "N");
            for (int r = 1; r <= c.rowsAfter; ++r)
                expected += ExpectedRecord(r);
            expected += ">";
            EXPECT_EQ(sent, expected) << c.when;
        }
    }
}

}  // namespace
