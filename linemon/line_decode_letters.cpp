// The terminal's letter commands as the monitor reads them: a letter, the data
// written after it, and the reply read back, each named from the program's
// command tables (io6/terminal.h and the program's own).
#include "line_decode.h"

#include <cstring>
#include <vector>

#include "decode_text.h"
#include "phrases.h"
#include "terminal.h"

namespace linemon {

using namespace detail;
namespace P = phrase;
using io6::LetterCommand;
using io6::LetterData;
using io6::LetterReply;
using io6::LineEntry;

namespace {

// Windows-1251 letters of the terminal's table texts as UTF-8; anything
// else that is not printable ASCII as \xNN, so the meaning stays valid UTF-8.
std::string TableText(std::string_view bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        unsigned cp = 0;
        if (c >= 0x20 && c <= 0x7E) {
            out += char(c);
            continue;
        }
        // The range 0xC0 to 0xFF maps in order to U+0410 to U+044F, so 0xC0 becomes the two bytes
        // D0 90.
        if (c >= 0xC0)
            cp = 0x0410 + (c - 0xC0);
        else if (c == 0xA8)
            cp = 0x0401;  // Ё
        else if (c == 0xB8)
            cp = 0x0451;  // ё
        else if (c == 0xB9)
            cp = 0x2116;  // №
        // Zero marks a byte without a mapping. Of the mapped ones only U+2116 needs three bytes,
        // E2 84 96; the others fit in two.
        if (cp == 0) {
            out += Fmt("\\x%02X", c);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string List(std::string_view bytes, size_t from, size_t count)
{
    std::string out;
    for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(At(bytes, i));
    }
    return out;
}

std::string LeWords(std::string_view bytes, size_t words)
{
    std::string out;
    // Both bytes of a word must be there, so 5 bytes give two words and the odd last byte is left
    // out.
    for (size_t i = 0; i < words && 2 * i + 1 < bytes.size(); ++i) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(Le16(bytes, 2 * i));
    }
    return out;
}

// The clock as the terminal means it, beside the event reader's own text.
std::string ClockMeaning(std::string_view seven)
{
    uint8_t b[7];
    // Copies seven bytes whatever the view's length, so the caller must pass at least seven.
    std::memcpy(b, seven.data(), 7);
    const std::string text = io6::ClockText(b);
    // The top bit of these three bytes is not part of their digits and would spoil both the check
    // and the printed value.
    const uint8_t s = b[0] & 0x7F, d = b[4] & 0x7F, y = b[6] & 0x7F;
    bool plain = true;
    for (uint8_t v : {s, b[1], b[2], d, b[5], y})
        plain = plain && (v >> 4) <= 9 && (v & 0xF) <= 9;
    if (!plain)
        return Say(P::WornClock, {text});
    // The digits are packed two to a byte, so printing in hex shows them as they are: 0x23 prints
    // as 23.
    return Fmt("%X:%02X:%02X %02X.%02X.%02X", b[2], b[1], s, d, b[5], y) + " (" + text + ")";
}

// The data written after a letter is all there.
bool DataWhole(const LetterCommand& c, const std::string& p)
{
    // Fields have no fixed length and end at the first DataEnd; the kinds under default are whole
    // once DataSize bytes have come.
    switch (c.Data) {
    case LetterData::None: return true;
    case LetterData::Byte: return !p.empty();
    case LetterData::Fields: return p.find(io6::DataEnd) != std::string::npos;
    default: return p.size() >= size_t(c.DataSize);
    }
}

// A letter written alone, as the row names it.
std::string AloneText(uint8_t code, const LetterCommand* alone, const LetterCommand* withData)
{
    if (alone && withData)
        return Say(P::TwoUses, {std::string(1, char(code)), alone->What, withData->What});
    // At least one pointer must be set; DecodeLetterTx makes sure by testing Known() first.
    return (alone ? alone : withData)->What;
}

// A row of fields: the whole row, or while it comes, the field the last write finished.
std::string FieldsMeaning(const LetterCommand& c, const std::string& p, size_t& want, bool& error)
{
    const char* part = c.DataPart ? c.DataPart : c.DataName;
    const size_t end = p.find(io6::DataEnd);
    // A view into p without the end mark; the fields cut from it are valid only while p is
    // unchanged.
    const std::string_view row = std::string_view(p).substr(0, end == std::string::npos ? p.size() : end);
    std::vector<std::string_view> fields;
    size_t from = 0;
    // Each FieldEnd closes a field, and from is left at the start of the text not yet closed.
    for (size_t tab; (tab = row.find(io6::FieldEnd, from)) != std::string_view::npos; from = tab + 1)
        fields.push_back(row.substr(from, tab - from));
    if (end == std::string::npos) {
        if (fields.empty())
            return Say(P::SoFar, {part, TableText(row.substr(from))});
        const size_t k = fields.size();
        // Names the field finished last: with one FieldEnd seen, k is 1 and FieldNames[0] applies.
        // Fields beyond the names are given by number alone.
        if (k <= c.FieldNames.size())
            return Say(P::FieldNamed, {part, Num(long(k)), c.FieldNames[k - 1], TableText(fields.back())});
        return Say(P::Field, {part, Num(long(k)), TableText(fields.back())});
    }
    // The last field may end at DataEnd without a FieldEnd. A FieldEnd right before DataEnd adds
    // no empty field.
    if (from < row.size())
        fields.push_back(row.substr(from));
    std::string list;
    for (size_t i = 0; i < fields.size(); ++i)
        list += (i ? " | " : "") + TableText(fields[i]);
    std::string s = fields.empty() ? Say(P::NamedEmpty, {c.DataName}) : Say(P::Named, {c.DataName, list});
    if (fields.size() != c.FieldNames.size()) {
        error = true;
        s = Say(P::FieldCount, {s, Num(long(fields.size())), Num(long(c.FieldNames.size()))});
    }
    // The length of the row with its end mark. While the row is unfinished want stays 0, which is
    // how DataMeaning tells the two cases apart.
    want = end + 1;
    return s;
}

// The data written after a letter, whole or so far.
std::string DataMeaning(const LetterCommand& c, const std::string& p, bool& error)
{
    size_t want = c.Data == LetterData::Fields ? 0 : size_t(c.DataSize);
    const bool whole = DataWhole(c, p);
    const std::string name = c.DataName;
    const std::string partial = Say(P::PartSoFar, {c.DataName, Num(long(p.size())), Num(long(want))});
    std::string s;
    switch (c.Data) {
    case LetterData::None:
        break;
    case LetterData::Clock:
        s = whole ? Say(P::NamedTo, {name, ClockMeaning(std::string_view(p).substr(0, want))}) : partial;
        break;
    case LetterData::Byte:
        // Reads the first byte without a length check of its own; DecodeLetterTx calls in only
        // when the payload is not empty.
        s = c.ValueName ? Say(P::NamedValue, {name, Num(At(p, 0)), c.ValueName(At(p, 0))})
                        : Say(P::Named, {name, Num(At(p, 0))});
        break;
    case LetterData::Bytes:
        s = whole ? Say(P::Named, {name, List(p, 0, want)}) : partial;
        break;
    case LetterData::Word:
        s = whole ? Say(P::Named, {name, Num(Le16(p, 0))}) : partial;
        break;
    case LetterData::Codes: {
        if (!whole) {
            s = partial;
            break;
        }
        std::string codes;
        // One little-endian word for each field name, at offsets 0, 2, 4 and so on, so DataSize
        // must cover them all and the end byte.
        for (size_t i = 0; i < c.FieldNames.size(); ++i)
            codes += Fmt("%s%s %d", i ? ", " : "", c.FieldNames[i], Le16(p, 2 * i));
        s = Say(P::Named, {name, codes});
        if (At(p, want - 1) != uint8_t(io6::DataEnd)) {
            error = true;
            s = Say(P::EndedBy, {s, ByteName(At(p, want - 1))});
        }
        break;
    }
    case LetterData::Fields:
        s = FieldsMeaning(c, p, want, error);
        if (want == 0)
            return s;  // the row so far
        break;
    }
    // Bytes past the whole data belong to no request: 9 bytes where 7 are wanted leave 2 over.
    if (want > 0 && p.size() > want) {
        error = true;
        s = Say(P::MoreNoRequest, {s, Num(long(p.size() - want))});
    }
    return s;
}

}  // namespace

void LineDecoder::FindLetter(LetterRequest& r) const
{
    for (const auto& table : protocol_.Letters)
        for (const LetterCommand& c : table) {
            if (uint8_t(c.Letter) != r.Code)
                continue;
            // A letter may fill both slots, once without data and once with. The first entry found
            // stays, so table order decides. The pointers lead into the tables, which must outlive
            // the request.
            const LetterCommand*& slot = c.Data == LetterData::None ? r.Alone : r.WithData;
            if (!slot)
                slot = &c;
        }
}

void LineDecoder::DecodeLetterTx(const LineEntry& e, LineRow& row, int64_t at)
{
    const std::string& b = e.Bytes;
    // An empty write leaves the pending request as it was, so its data can still follow.
    if (b.empty()) {
        row.Meaning = Say(P::NothingToWrite);
        return;
    }
    const bool wantsMore = req_.Open && req_.WithData && !DataWhole(*req_.WithData, req_.Payload);
    // Counted from the pending request's last byte to this write: 12 ms later it is more data, 80
    // ms later it starts a new request even though the data is incomplete.
    const bool continues = wantsMore && at - req_.LastNs <= int64_t(PayloadGapMs) * kNsPerMs;
    bool err = false;
    if (continues) {
        req_.Payload += b;
        ++req_.Writes;
        row.Meaning = DataMeaning(*req_.WithData, req_.Payload, err);
    } else {
        req_ = LetterRequest{};
        req_.Open = true;
        req_.Code = At(b, 0);
        FindLetter(req_);
        // Data sent in the same write as its letter is treated just like data written separately.
        req_.Payload = b.substr(1);
        req_.Writes = 1;
        if (!req_.Known()) {
            err = true;
            row.Meaning = b.size() > 1 ? Say(P::NotACommandMore, {ByteName(req_.Code), Num(long(b.size() - 1))})
                                       : Say(P::NotACommand, {ByteName(req_.Code)});
        } else if (req_.Payload.empty()) {
            row.Meaning = AloneText(req_.Code, req_.Alone, req_.WithData);
        } else if (!req_.WithData) {
            err = true;
            row.Meaning = Say(P::MoreNoRequest, {req_.Alone->What, Num(long(req_.Payload.size()))});
        } else {
            row.Meaning = DataMeaning(*req_.WithData, req_.Payload, err);
        }
    }
    row.Error = err;
    // The next write's gap is measured from here, so a payload sent in many small writes may take
    // longer than PayloadGapMs in total.
    req_.LastNs = e.LastNs ? e.LastNs : e.EndNs;
}

void LineDecoder::DecodeLetterRx(const LineEntry& e, LineRow& row)
{
    const std::string& b = e.Bytes;
    const size_t n = b.size();
    bool err = false;
    std::string& m = row.Meaning;
    // What RxBuf[0] held before this read, for a reply that did not come.
    const bool hadRx0 = haveRx0_;
    const uint8_t oldRx0 = rx0_;
    // Only ReadStr updates the remembered first byte. The old value was copied above, since an
    // empty count reply needs it.
    if (std::strcmp(row.Op.c_str(), "ReadStr") == 0 && n > 0) {
        haveRx0_ = true;
        rx0_ = At(b, 0);
    }

    // Must be worked out before Open is cleared on the next line. Code, payload and command
    // pointers stay in req_ for the rest of this method.
    const bool known = req_.Open && req_.Known();
    req_.Open = false;  // a read closes the request it answers
    if (!known) {
        if (n == 0) {
            m = Say(P::NothingCame);
        } else {
            err = true;
            m = Say(P::AnswersNoRequest, {Num(long(n))});
        }
        row.Error = err;
        return;
    }
    // The letter with data is the command that was sent when data followed it.
    const bool wrote = !req_.Payload.empty();
    // Prefers the command with data if data was written, then the one without, and falls back to
    // the one with data when the letter has no other use. Known() guarantees that the chosen
    // pointer is set.
    const LetterCommand& c = wrote && req_.WithData ? *req_.WithData : req_.Alone ? *req_.Alone : *req_.WithData;
    const std::string name = c.ReplyName ? c.ReplyName : "";
    switch (c.Reply) {
    case LetterReply::None:
        if (n == 0) {
            m = Say(P::NoneExpected);
        } else {
            err = true;
            m = Say(P::NoReplyExpected, {Num(long(n))});
        }
        break;
    case LetterReply::Probe:
        if (n == 0) {
            err = true;
            m = Say(P::NoAnswer, {name});
        } else if (At(b, 0) == io6::TerminalMark) {
            m = Say(P::Terminal, {name, ByteName(io6::TerminalMark)});
        } else {
            err = true;
            m = Say(P::NotTerminal, {name, ByteName(At(b, 0))});
        }
        break;
    case LetterReply::ByteList:
        if (n == 0) {
            err = true;
            m = Say(P::NamedNoReply, {name});
        } else {
            m = Say(P::Named, {name, List(b, 0, n)});
        }
        break;
    case LetterReply::Records: {
        if (n == 0) {
            // An empty log gives an empty dump.
            err = lastCount_ != 0;
            m = Say(lastCount_ == 0 ? P::EmptyAsCounted : P::NamedNothingCame, {name});
            if (lastCount_ > 0)
                m = Say(P::CountSaid, {m, Num(lastCount_)});
            break;
        }
        const size_t size = size_t(c.ReplySize);
        // With 8-byte records, 20 bytes make 2 records and a rest of 4, reported as a cut record.
        // ReplySize must not be 0 here.
        const size_t records = n / size, rest = n % size;
        m = Say(records == 1 ? P::Record : P::Records, {name, Num(long(records)), Num(long(size))});
        if (rest) {
            err = true;
            m = Say(P::CutRecord, {m, Num(long(rest))});
        }
        // Without a known count there is nothing to compare with, and the number of records stands
        // unchallenged.
        if (lastCount_ >= 0) {
            if (records == size_t(lastCount_)) {
                m = Say(P::AsCounted, {m});
            } else {
                err = true;
                m = Say(P::CountSaid, {m, Num(lastCount_)});
            }
        }
        break;
    }
    default:
        // This method sets row.Error itself, so the return skips the assignment below, which would
        // overwrite it with false.
        DecodeFixedReply(c, b, hadRx0, oldRx0, row);
        return;
    }
    row.Error = err;
}

// A reply of a fixed size: what it says, and how it falls short or runs over.
void LineDecoder::DecodeFixedReply(const LetterCommand& c, std::string_view b, bool hadRx0, uint8_t oldRx0,
                                   LineRow& row)
{
    const size_t n = b.size(), want = size_t(c.ReplySize);
    // Built straight from the pointer, so a command with a fixed-size reply must have a ReplyName.
    const std::string name = c.ReplyName;
    std::string& m = row.Meaning;
    row.Error = false;
    if (n == 0) {
        row.Error = true;
        if (c.Reply != LetterReply::Count)
            m = Say(P::EarlierLeft, {c.What});
        else if (!hadRx0)
            m = Say(P::NamedNoReply, {name});
        else {
            // With no new byte the earlier first byte still stands as the count, so the next
            // records are compared with it.
            lastCount_ = oldRx0;
            m = Say(P::EarlierCount, {name, Num(oldRx0)});
        }
        return;
    }
    switch (c.Reply) {
    case LetterReply::Clock:
        // ClockMeaning copies seven bytes, so a short reply is named as short instead of being
        // decoded.
        m = Say(P::Named, {name, n >= want ? ClockMeaning(b.substr(0, want)) : Say(P::ShortReply)});
        break;
    case LetterReply::Count:
        lastCount_ = At(b, 0);
        m = Say(P::Named, {name, Num(At(b, 0))});
        break;
    case LetterReply::Byte:
        m = Say(P::Named, {name, Num(At(b, 0))});
        break;
    case LetterReply::Words: {
        // Words missing from a short reply are simply not listed; a single byte yields none and
        // takes the empty wording.
        const std::string words = LeWords(b, size_t(io6::ReplyWords(c)));
        m = words.empty() ? Say(P::NamedEmpty, {name}) : Say(P::Named, {name, words});
        break;
    }
    default:
        break;
    }
    // The length is judged after the value, so a short or long reply still shows what could be
    // read: 5 bytes of 7 give both numbers.
    if (n < want) {
        row.Error = true;
        m = Say(P::Short, {m, Num(long(n)), Num(long(want))});
    } else if (n > want) {
        row.Error = true;
        m = Say(P::MoreThanReply, {m, Num(long(n - want))});
    }
}

}  // namespace linemon
