// The configuration tool's own letter commands, one entry per request, beside
// the six it shares with the event reader (io6/terminal.h): the single
// parameters of the CP and B7 columns and the steps of the table upload. The
// window builds its requests and takes its reply sizes from these entries,
// the simulated terminal answers by them, and the line monitor names them.
// Then the payload rules and the reply formats.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "link.h"
#include "terminal.h"

namespace velmar_set {

constexpr uint8_t ModeOrvel = 255;
constexpr uint8_t ModeTsM = 0;

// What a rate code and a mode byte mean, for the line monitor.
std::string RateCodeMeaning(int code);
std::string ModeMeaning(int mode);

// The fields of an upload's gas row and threshold record: the table's
// columns 1 to 6, and its three threshold codes.
inline constexpr const char* GasRowFields[] = {"Gas", "Unit", "Diap", "Th1", "Th2", "Th3"};
inline constexpr const char* ThresholdFields[] = {"Th1", "Th2", "Th3"};

using io6::LetterCommand;
using io6::LetterData;
using io6::LetterReply;

// --- the CP column ---
inline constexpr LetterCommand WriteAddress{.Letter = 'b',
                                            .What = "write the Modbus address if a byte follows",
                                            .Data = LetterData::Byte,
                                            .DataSize = 1,
                                            .DataName = "write the Modbus address"};
// "Read Adr" and "Read Del" send the same request and show its reply in two places.
inline constexpr LetterCommand ReadBlock{.Letter = 'y',
                                         .What = "read the address and delay block (Read Adr, Read Del)",
                                         .Reply = LetterReply::ByteList,
                                         .ReplyName = "address and delay block"};
inline constexpr LetterCommand WriteRate{.Letter = 'k',
                                         .What = "write the rate code: a byte follows",
                                         .Data = LetterData::Byte,
                                         .DataSize = 1,
                                         .DataName = "write the rate code",
                                         .ValueName = RateCodeMeaning};
inline constexpr LetterCommand WriteMode{.Letter = '}',
                                         .What = "write the mode: a byte follows (255 Orvel, 0 TsM)",
                                         .Data = LetterData::Byte,
                                         .DataSize = 1,
                                         .DataName = "write the mode",
                                         .ValueName = ModeMeaning};

// --- the B7 column ---
inline constexpr LetterCommand ReadVersion{.Letter = ']',
                                           .What = "read the B7 version",
                                           .Reply = LetterReply::Byte,
                                           .ReplySize = 1,
                                           .ReplyName = "B7 version"};
inline constexpr LetterCommand Default420{.Letter = 'g', .What = "restore the default 4-20 mA points"};
inline constexpr LetterCommand Read4{.Letter = 'a',
                                     .What = "read the 4 mA points",
                                     .Reply = LetterReply::Words,
                                     .ReplySize = 4,
                                     .ReplyName = "4 mA points"};
inline constexpr LetterCommand Read20{.Letter = 'b',
                                      .What = "read the 20 mA points",
                                      .Reply = LetterReply::Words,
                                      .ReplySize = 4,
                                      .ReplyName = "20 mA points"};
inline constexpr LetterCommand ReadTh1{.Letter = '1',
                                       .What = "read threshold set 1",
                                       .Reply = LetterReply::Words,
                                       .ReplySize = 6,
                                       .ReplyName = "threshold set 1"};
inline constexpr LetterCommand ReadTh2{.Letter = '2',
                                       .What = "read threshold set 2",
                                       .Reply = LetterReply::Words,
                                       .ReplySize = 6,
                                       .ReplyName = "threshold set 2"};
inline constexpr LetterCommand Read3d{.Letter = '#',
                                      .What = "read the 3d value",
                                      .Reply = LetterReply::Byte,
                                      .ReplySize = 1,
                                      .ReplyName = "3d value"};
// Sent alone when the value's low byte is 0.
inline constexpr LetterCommand Write3d{.Letter = '!',
                                       .What = "write the 3d value: a byte follows (none for 0)",
                                       .Data = LetterData::Byte,
                                       .DataSize = 1,
                                       .DataName = "write the 3d value"};
inline constexpr LetterCommand WriteDelays{.Letter = '[',
                                           .What = "write the three delays: 3 bytes follow",
                                           .Data = LetterData::Bytes,
                                           .DataSize = 3,
                                           .DataName = "write the delays"};
inline constexpr LetterCommand ReadTimeOut{.Letter = '9',
                                           .What = "read the time-out",
                                           .Reply = LetterReply::Words,
                                           .ReplySize = 2,
                                           .ReplyName = "time-out"};
inline constexpr LetterCommand WriteTimeOut{.Letter = ':',
                                            .What = "write the time-out: 2 bytes follow",
                                            .Data = LetterData::Word,
                                            .DataSize = 2,
                                            .DataName = "write the time-out"};

// --- the table upload ---
inline constexpr LetterCommand GasRow{.Letter = 'g',
                                      .What = "a gas row of the upload follows",
                                      .Data = LetterData::Fields,
                                      .DataName = "gas row of the upload",
                                      .DataPart = "gas row",
                                      .FieldNames = GasRowFields};
inline constexpr LetterCommand ThresholdRecord{.Letter = 'z',
                                               .What = "threshold record of the upload: 7 bytes follow",
                                               .Data = LetterData::Codes,
                                               .DataSize = int(2 * std::size(ThresholdFields) + 1),
                                               .DataName = "threshold record",
                                               .FieldNames = ThresholdFields};
inline constexpr LetterCommand NextStep{.Letter = '>', .What = "'>': next step of the upload (alone: its end)"};

inline constexpr std::array<LetterCommand, 18> Commands{
    WriteAddress, ReadBlock, WriteRate, WriteMode, ReadVersion, Default420, Read4, Read20, ReadTh1,
    ReadTh2,      Read3d,    Write3d,   WriteDelays, ReadTimeOut, WriteTimeOut, GasRow, ThresholdRecord, NextStep};

// The rate list: item index 0..6 to the terminal's rate code and the baud rate.
struct RateItem {
    const char* Text;
    int32_t RateCode;
    int32_t Baud;
};
extern const std::array<RateItem, 7> RateItems;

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
