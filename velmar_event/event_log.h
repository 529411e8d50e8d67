// The event log as the reader shows and saves it: a record's time text, the
// five cell texts of one grid row, and the export file built from those cells.
// Nothing here needs a port or a window.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "link.h"
#include "terminal.h"  // io6::EventRecord

namespace velmar_event {

constexpr int GridCols = 5;
// The heading row and one row for every event the terminal can report
// (its count is one byte), so the last of a full log has a row of its own.
constexpr int MaxEvents = 255;
constexpr int GridRows = MaxEvents + 1;

using Cells = std::array<std::string, GridCols>;

// The heading row of the event table (the leading blanks belong to them).
extern const Cells GridHeadings;

// DD.MM.YY-hh.mm.ss from the record's clock bytes; a nibble above 9 shows as
// 10..15, so the text can be longer than 17 characters.
std::string EventTimeText(const io6::EventRecord& record);

// The texts of row k: number, time, kind, channel or card, value.
Cells EventCells(int k, const io6::EventRecord& record);

// --- reading the log -----------------------------------------------------------

// Read Event: the count ('q'), then the dump ('e', ReadBulk), and the cells of
// records 1 to the count. The count is RxBuf[0] whatever came (a silent
// terminal leaves an earlier reply's byte there), and records missing from a
// short dump come from what BulkBuf held before.
struct EventTable {
    int CountBytes = 0;  // bytes of the count's reply
    int Count = 0;       // events the terminal said it holds
    int DumpBytes = 0;   // bytes of the dump
    std::vector<Cells> Rows;  // rows 1..Count
};
// The count alone, as "CE" reads it.
int ReadEventCount(io6::TComLink& link, int& count);
EventTable ReadEventTable(io6::TComLink& link);

// --- the export file ---------------------------------------------------------

// "info_event" + number + ".txt", the number exactly as typed.
std::string ExportName(const std::string& number);

// Empty when the number makes a plain file name in the working directory;
// otherwise why it does not (a path separator, a 0 byte).
std::string ExportNameProblem(const std::string& number);

// The file's bytes: 24 hyphens, then one line per row, each cell after a TAB,
// every line ended by CR LF.
std::string ExportText(const std::vector<Cells>& rows);

// Replaces the file at path with bytes in one step (safe_file's whole-file
// save): they are written to a new file beside it, flushed, and renamed over
// it, so a failure leaves an earlier file as it was. The name itself is
// replaced: a link there gives way to the file, and what it led to is left
// alone. Throws rtl::EInOutError("Cannot create|write|replace <path>: <reason>").
void WriteFileReplacing(const std::string& path, const std::string& bytes);

}  // namespace velmar_event
