// The terminal's replies as the event reader and the configuration tool read
// them: the clock, the event count, the event dump (however many records the
// count says, from a dump of any length), the parameter replies, and the
// export file made from the events. Input: the reply's bytes as the read
// left them in the receive and bulk buffers, and last a byte choosing the
// reply.
#include "commands.h"
#include "event_log.h"
#include "terminal.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Fault(const char* what)
{
    std::fprintf(stderr, "terminal_replies: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider in(bytes, size);
    const int which = in.ConsumeIntegralInRange<int>(0, 3);
    const std::string reply = in.ConsumeRemainingBytesAsString();
    io6::TComLink link(io6::EventLinkProfile);
    std::memcpy(link.RxBuf.data(), reply.data(), std::min(reply.size(), link.RxBuf.size()));
    link.BulkBuf.assign(io6::TComLink::BulkSize, 0);
    std::memcpy(link.BulkBuf.data(), reply.data(), std::min(reply.size(), link.BulkBuf.size()));

    switch (which) {
    case 0: {  // the clock
        const std::string text = io6::ClockText(link.RxBuf.data());
        if (text.rfind("Time : ", 0) != 0)
            Fault("a clock text without its label");
        break;
    }
    case 1: {  // the count, then the dump the reader shows and saves
        const int count = link.RxBuf[0];
        std::vector<velmar_event::Cells> rows;
        for (int k = 1; k <= count; ++k)
            rows.push_back(velmar_event::EventCells(
                k, io6::EventRecord::From(link.BulkBuf.data() + io6::EventRecordSize * (k - 1))));
        const std::string file = velmar_event::ExportText(rows);
        if (file.size() < 24 || std::count(file.begin(), file.end(), '\n') != count + 1)
            Fault("the export file has not one line per event");
        break;
    }
    case 2: {  // the byte lists: the address and delay block, single bytes
        const std::string text = velmar_set::FormatByteList(reply);
        if (std::count(text.begin(), text.end(), ' ') != std::ptrdiff_t(reply.size()))
            Fault("a byte list not one number per byte");
        break;
    }
    default:  // the word replies, each of its own size
        for (const auto& c : velmar_set::Commands)
            if (c.Reply == io6::LetterReply::Words)
                (void)velmar_set::FormatWordList(link.RxBuf.data(), io6::ReplyWords(c));
        break;
    }
    return 0;
}
