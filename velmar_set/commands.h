// The configuration tool's requests: the payload rules of its own letter
// commands (protocols/terminal_set.h holds the commands themselves), the
// reply formats, and the calls that send them on the link.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "link.h"
#include "terminal.h"
#include "terminal_set.h"

namespace velmar_set {

// The terminal's own commands and codes (protocols/terminal_set.h), under
// the names the window and its tests use.
using protocols::terminal_set::ModeOrvel;
using protocols::terminal_set::ModeTsM;
using protocols::terminal_set::RateCodeMeaning;
using protocols::terminal_set::ModeMeaning;
using protocols::terminal_set::GasRowFields;
using protocols::terminal_set::ThresholdFields;
using io6::LetterCommand;
using io6::LetterData;
using io6::LetterReply;
using protocols::terminal_set::WriteAddress;
using protocols::terminal_set::ReadBlock;
using protocols::terminal_set::WriteRate;
using protocols::terminal_set::WriteMode;
using protocols::terminal_set::ReadVersion;
using protocols::terminal_set::Default420;
using protocols::terminal_set::Read4;
using protocols::terminal_set::Read20;
using protocols::terminal_set::ReadTh1;
using protocols::terminal_set::ReadTh2;
using protocols::terminal_set::Read3d;
using protocols::terminal_set::Write3d;
using protocols::terminal_set::WriteDelays;
using protocols::terminal_set::ReadTimeOut;
using protocols::terminal_set::WriteTimeOut;
using protocols::terminal_set::GasRow;
using protocols::terminal_set::ThresholdRecord;
using protocols::terminal_set::NextStep;
using protocols::terminal_set::Commands;
using protocols::terminal_set::RateItem;
using protocols::terminal_set::RateItems;

// Bits 0 to 7 of a value, whatever its size.
uint8_t LowByte(int32_t value);
// Bits 0 to 7, then bits 8 to 15.
std::array<uint8_t, 2> Word16(int32_t value);

// Each reply byte as a blank and its decimal value; empty for no reply.
std::string FormatByteList(const io6::Bytes& reply);
// k little-endian unsigned words from rx[0..2k-1], in decimal, blank-separated.
std::string FormatWordList(const uint8_t* rx, int k);

// A request: the letter (one WriteStr) and the payload (TxBuf, one WriteBuf).
struct Request {
    char Letter = 0;
    std::vector<uint8_t> Payload;
    std::string Bytes() const;  // as they go on the line
};

// The writing commands. Edit texts are converted first (rtl::StrToInt), so a
// text that is not a number raises before anything is sent.
Request AddressRequest(const std::string& edit4);                       // WriteAddress + low byte
Request RateRequest(int32_t rateCode);                                  // WriteRate + code
Request ModeRequest(uint8_t modeByte);                                  // WriteMode + mode
Request ThreeDRequest(const std::string& edit17);                       // Write3d [+ low byte if not 0]
Request DelaysRequest(const std::string& e11, const std::string& e12,
                      const std::string& e13);                          // WriteDelays + 3 low bytes
Request TimeOutRequest(const std::string& edit16);                      // WriteTimeOut + word
Request LetterRequest(const LetterCommand& command);                    // the letter alone

// Writes a request: the letter, then its payload from TxBuf.
void Send(io6::TComLink& link, const Request& request);
// Writes a command's letter and reads one reply; returns the byte count.
int Ask(io6::TComLink& link, const LetterCommand& command, io6::Bytes& reply);

}  // namespace velmar_set
