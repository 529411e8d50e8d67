// The terminal's own letter commands that the configuration tool sends, one
// entry per request, beside the six it shares with the event reader
// (io6/terminal.h): the single parameters of the CP and B7 columns and the
// steps of the table upload, with what a rate code and a mode byte mean. The
// tool builds its requests and takes its reply sizes from these entries, the
// simulated terminal answers by them, and the line monitor names them.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string>

#include "terminal.h"

namespace protocols::terminal_set {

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

}  // namespace protocols::terminal_set
