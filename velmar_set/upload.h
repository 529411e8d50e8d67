// The table upload: one request per step of a 500 ms timer, first the gas rows
// as texts, then the scaled thresholds as raw records each followed by '>',
// then a last '>' alone. Nothing is read back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "table_file.h"

namespace velmar_set {

constexpr int UploadIntervalMs = 500;
constexpr int MaxUploadRows = 26;    // rows and records one upload sends at most

// The texts a gas row is written with: its letter, then columns 1 to 6 each
// followed by TAB and cut to 7 characters, then CR. Column 0 is not sent.
std::vector<std::string> GasRowTexts(const TableRow& row);
// The same as one byte string.
std::string EncodeGasRow(const TableRow& row);

// The threshold record's letter, the Th1, Th2, Th3 codes as bits 0-7 then
// bits 8-11 each, CR: 8 bytes.
std::array<uint8_t, 8> EncodeThresholdRecord(const ThCodeRecord& codes);

// One write of a step: a text by WriteStr, or bytes put into TxBuf and sent
// with WriteBuf.
struct UploadWrite {
    enum Kind { Str, Buf };
    Kind How = Str;
    std::string Bytes;
    bool operator==(const UploadWrite&) const = default;
};

struct StepOutcome {
    std::vector<UploadWrite> Writes;
    std::optional<std::string> Label1;   // new text of the gas progress label
    std::optional<std::string> Label20;  // new text of the threshold progress label
    bool TimerOn = true;                 // false: the upload has ended
    bool Restarted = false;              // a shorter table was loaded under the upload
};

// "send->T": both counters back to 0.
void StartUpload(TableState& state);

// One tick. Caps NGas at 26, sends the next row, the next threshold record and
// '>', or the final '>' with " OK!". When a shorter table has been loaded
// since a counter passed its new row count, the upload starts again from the
// first row of that table within the same step.
StepOutcome UploadStep(TableState& state);

// All the bytes of a step's writes, in order.
std::string StepBytes(const StepOutcome& outcome);

// The step's writes on the link, in order, up to the first that did not go
// out whole. The terminal acknowledges nothing: a short write is all there
// is to know, and an upload with one must not end in " OK!".
struct StepSent {
    bool Whole = true;
    int Sent = 0;     // of the write that fell short
    int Wanted = 0;
    int Rows = 0;     // rows and records that went out whole before this step
    int Records = 0;
};
StepSent SendUploadStep(io6::TComLink& link, const StepOutcome& step, const TableState& state);

}  // namespace velmar_set
