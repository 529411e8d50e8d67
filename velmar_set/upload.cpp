/*
 * Turns the loaded table into the upload's requests, one per timer tick, and writes them to the
 * link. StartUpload zeroes the two counters in TableState; each UploadStep call then advances one
 * of them and returns the writes and label texts, without touching the port. SendUploadStep does
 * the sending and must get the state as that step left it, because it works out from the counters
 * what had already gone out.
 */
#include "upload.h"

#include <algorithm>
#include <cstring>

#include "rtl.h"

namespace velmar_set {

std::vector<std::string> GasRowTexts(const TableRow& row)
{
    std::vector<std::string> texts;
    texts.reserve(8);
    texts.emplace_back(1, GasRow.Letter);
    // A cell of seven or more characters fills the cut, so its FieldEnd is dropped; a
    // three-character cell goes as four.
    for (int c = 1; c <= 6; ++c)
        texts.push_back((row[size_t(c)] + io6::FieldEnd).substr(0, 7));
    texts.emplace_back(1, io6::DataEnd);
    return texts;
}

std::string EncodeGasRow(const TableRow& row)
{
    std::string bytes;
    for (const auto& t : GasRowTexts(row))
        bytes += t;
    return bytes;
}

std::array<uint8_t, 8> EncodeThresholdRecord(const ThCodeRecord& codes)
{
    static_assert(1 + ThresholdRecord.DataSize == 8);
    std::array<uint8_t, 8> r{};
    r[0] = uint8_t(ThresholdRecord.Letter);
    for (int j = 0; j < 3; ++j) {
        const auto v = static_cast<uint32_t>(codes[size_t(j)]);
        r[size_t(1 + 2 * j)] = uint8_t(v & 0xFF);
        // Only 12 bits fit: 1000 (0x3E8) becomes E8 03.
        r[size_t(2 + 2 * j)] = uint8_t((v >> 8) & 0x0F);
    }
    r[7] = uint8_t(io6::DataEnd);
    return r;
}

void StartUpload(TableState& s)
{
    s.GasSent = 0;
    s.ThSent = 0;
}

StepOutcome UploadStep(TableState& s)
{
    StepOutcome out;
    if (s.NGas > MaxUploadRows)
        s.NGas = MaxUploadRows;
    if (s.NGas < 0)
        s.NGas = 0;
    // A table loaded during the upload with fewer rows than already sent: the
    // counters no longer describe it, so its upload starts over.
    if (s.GasSent > s.NGas || s.ThSent > s.NGas || s.GasSent < 0 || s.ThSent < 0) {
        StartUpload(s);
        out.Restarted = true;
    }

    if (s.GasSent < s.NGas) {
        // Counted before use, since Cells[0] is not sent; ThCode starts at 0, hence the -1 below.
        s.GasSent += 1;
        for (auto& t : GasRowTexts(s.Cells[size_t(s.GasSent)]))
            out.Writes.push_back({UploadWrite::Str, std::move(t)});
        out.Label1 = "nGas: " + rtl::IntToStr(s.GasSent);
        return out;
    }

    // Two gas rows take five calls: two rows, two records, then this ending.
    if (s.ThSent >= s.NGas) {
        out.TimerOn = false;
        out.Label1 = " OK!";
    } else {
        s.ThSent += 1;
        const auto rec = EncodeThresholdRecord(s.ThCode[size_t(s.ThSent - 1)]);
        out.Writes.push_back({UploadWrite::Str, std::string(1, ThresholdRecord.Letter)});
        // The letter went out in the write before, so it is skipped here.
        out.Writes.push_back({UploadWrite::Buf, std::string(reinterpret_cast<const char*>(rec.data()) + 1, 7)});
        out.Label20 = "Th: " + rtl::IntToStr(s.ThSent);
    }
    out.Writes.push_back({UploadWrite::Str, std::string(1, NextStep.Letter)});
    return out;
}

std::string StepBytes(const StepOutcome& outcome)
{
    std::string bytes;
    for (const auto& w : outcome.Writes)
        bytes += w.Bytes;
    return bytes;
}

StepSent SendUploadStep(io6::TComLink& link, const StepOutcome& step, const TableState& state)
{
    StepSent r;
    for (const auto& w : step.Writes) {
        if (w.How == UploadWrite::Str) {
            r.Wanted = int(std::min<size_t>(w.Bytes.size(), io6::TComLink::StrMax));
            r.Sent = link.WriteStr(w.Bytes);
        } else {
            const size_t n = std::min(w.Bytes.size(), link.TxBuf.size());
            std::memcpy(link.TxBuf.data(), w.Bytes.data(), n);
            r.Wanted = int(n);
            r.Sent = link.WriteBuf(int(n));
        }
        if (r.Sent < r.Wanted) {
            r.Whole = false;
            // The final step sets Label1 too; only TimerOn tells it from a row.
            const bool rowStep = step.Label1 && !step.Label20 && step.TimerOn;
            // UploadStep has already counted the failed item, so one is taken off.
            r.Rows = rowStep ? state.GasSent - 1 : state.GasSent;
            r.Records = step.Label20 ? state.ThSent - 1 : rowStep ? 0 : state.ThSent;
            return r;
        }
    }
    return r;
}

}  // namespace velmar_set
