#include "event_log.h"

#include "rtl.h"
#include "safe_file.h"
#include "signed13.h"

#include <cerrno>

namespace velmar_event {

const Cells GridHeadings{"  N", "   Time", "   A/D", " Ch/Card-ID", " Concentr."};

namespace {

// The decimal texts of a byte's two nibbles, the high one from bits 6..4
// where bit 7 carries no part of the time.
std::string Pair(uint8_t b, bool dropBit7)
{
    const int high = dropBit7 ? (b >> 4) & 0x7 : b >> 4;
    return std::to_string(high) + std::to_string(b & 0xF);
}

}  // namespace

std::string EventTimeText(const io6::EventRecord& record)
{
    const auto& r = record.Bytes;
    return Pair(r[4], true) + "." + Pair(r[5], false) + "." + Pair(r[6], true) + "-" + Pair(r[2], false) + "." +
           Pair(r[1], false) + "." + Pair(r[0], true);
}

Cells EventCells(int k, const io6::EventRecord& record)
{
    const auto& r = record.Bytes;
    const unsigned v = record.Value();
    Cells c;
    c[0] = " " + std::to_string(k);
    c[1] = EventTimeText(record);
    if (record.KindA()) {
        c[2] = " A";
        c[3] = std::to_string(record.Identifier());
        c[4] = std::to_string(v);
    } else {
        // A card event: card and channel bytes, and a 13-bit value whose bit 12 is the sign.
        c[2] = " D";
        c[3] = std::to_string(r[9]) + "   " + std::to_string(r[8]);
        const int value = io6::Signed13Value(uint16_t(v));
        c[4] = (value < 0 ? " " : "  ") + std::to_string(value);
    }
    return c;
}

int ReadEventCount(io6::TComLink& link, int& count)
{
    io6::Bytes reply;
    const int n = io6::EventCount(link, reply);
    count = link.RxBuf[0];
    return n;
}

EventTable ReadEventTable(io6::TComLink& link)
{
    EventTable t;
    t.CountBytes = ReadEventCount(link, t.Count);
    t.DumpBytes = io6::EventDump(link);
    for (int k = 1; k <= t.Count; ++k)
        t.Rows.push_back(EventCells(k, io6::EventRecord::From(link.BulkBuf.data() + io6::EventRecordSize * (k - 1))));
    return t;
}

std::string ExportName(const std::string& number)
{
    return "info_event" + number + ".txt";
}

std::string ExportNameProblem(const std::string& number)
{
    // "info_event" in front keeps the name from being "." or "..", so only a
    // separator (either kind, as the file may be copied to Windows) or a 0 byte,
    // which would cut the name short, can take the file elsewhere.
    for (char ch : number) {
        if (ch == '/' || ch == '\\')
            return "'" + number + "' cannot be a file number: it contains a path separator";
        if (ch == '\0')
            return "a file number cannot contain a 0 character";
    }
    return {};
}

std::string ExportText(const std::vector<Cells>& rows)
{
    std::string text = std::string(24, '-') + "\r\n";
    for (const auto& row : rows) {
        for (const auto& cell : row) {
            text += '\t';
            text += cell;
        }
        text += "\r\n";
    }
    return text;
}

void WriteFileReplacing(const std::string& path, const std::string& bytes)
{
    safefile::AtomicFile file;
    safefile::Failure why;
    if (file.Open(path, &why, safefile::AtLink::Replace)) {
        file.Write(bytes);  // a failure here is the commit's to tell
        if (file.Commit(&why))
            return;
    }
    // The step that failed, as the error box has always named it; a folder
    // under the name is what cannot be replaced.
    const char* step = "create";
    if (why.Step == safefile::Failure::Stage::Write)
        step = "write";
    else if (why.Step == safefile::Failure::Stage::Replace || why.Errno == EISDIR)
        step = "replace";
    throw rtl::EInOutError(std::string("Cannot ") + step + " " + path + ": " + why.Text());
}

}  // namespace velmar_event
