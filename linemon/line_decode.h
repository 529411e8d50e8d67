// What went over the line, as a technician reads it. Each entry of a link's
// record becomes one row: when it happened, how long the line was silent
// before it, the bytes in hex and as text, and what they mean in the
// program's own protocol (its letter commands, or Modbus RTU with its CRC,
// exceptions and the request a reply belongs to), named from the tables the
// program hands over (protocol.h). Rows become lines of a log or text file
// and rows of a CSV file (line_text.h). Nothing here changes what a program
// does with a reply; no window code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "line_record.h"
#include "line_text.h"
#include "protocol.h"

namespace linemon {

// Follows a link's record entry by entry and names each one. A reply is read
// against the request written before it, so rows come from one decoder fed
// every entry in order.
class LineDecoder {
public:
    // A write that follows a letter within this time is the letter's payload;
    // later it is a new request: the programs write both back to back
    // (microseconds apart), while the next click comes a tenth of a second
    // later at the very least.
    static constexpr int PayloadGapMs = 50;

    explicit LineDecoder(Protocol protocol);
    LineRow Decode(const io6::LineEntry& e);
    // Forget what came before (the next entry is read without a request).
    void Reset();
    const Protocol& Tables() const { return protocol_; }

private:
    // A letter request being written: the letter's command alone and with
    // data (a letter with two uses has both), and the data so far.
    struct LetterRequest {
        bool Open = false;  // written, no read since
        uint8_t Code = 0;
        const io6::LetterCommand* Alone = nullptr;
        const io6::LetterCommand* WithData = nullptr;
        std::string Payload;
        int Writes = 0;
        int64_t LastNs = 0;  // when its last byte left
        bool Known() const { return Alone || WithData; }
    };

    void FindLetter(LetterRequest& r) const;
    void DecodeOpen(const io6::LineEntry& e, LineRow& row);
    // A write's echo, read back on a port with echo removal.
    static std::string EchoNote(const io6::LineEntry& e, bool& error);
    // A reply that begins with the request just sent, on a port without it.
    std::string EchoHint();
    void DecodeLetterTx(const io6::LineEntry& e, LineRow& row, int64_t at);
    void DecodeLetterRx(const io6::LineEntry& e, LineRow& row);
    void DecodeFixedReply(const io6::LetterCommand& c, std::string_view b, bool hadRx0, uint8_t oldRx0, LineRow& row);
    void DecodeModbusTx(const io6::LineEntry& e, LineRow& row);
    void DecodeModbusRx(const io6::LineEntry& e, LineRow& row);
    std::string ModbusReadBody(std::string_view frame, bool haveReq, bool& error) const;

    Protocol protocol_;
    uint64_t lastSeq_ = 0;
    bool haveActivity_ = false;  // a byte went over the line
    int64_t lastActivityNs_ = 0;
    bool haveOpen_ = false;      // the port is open, since openNs_
    int openPort_ = 0;           // its COM number
    bool echoSaid_ = false;      // the echo hint was given since the open
    int64_t openNs_ = 0;
    // Letter commands.
    LetterRequest req_;
    int lastCount_ = -1;    // the count the last count reply gave
    bool haveRx0_ = false;  // what RxBuf[0] holds from earlier replies
    uint8_t rx0_ = 0;
    // Modbus.
    bool mbHave_ = false;   // a request written, no read since
    std::string mbRequest_;
};

// The standard name of a Modbus exception code.
const char* ModbusExceptionName(int code);

}  // namespace linemon
