// The single-parameter commands of the configuration tool: a letter, for the
// writing commands a payload of one to three bytes, for the reading commands
// one reply shown as a byte list, a word list or one byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "link.h"

namespace velmar_set {

// Letters of the commands (those shared with the event reader are in io6).
constexpr char AddressLetter = 'b';      // + address byte; alone: read the 20 mA pair
constexpr char ReadBlockLetter = 'y';    // the address and delay block
constexpr char RateLetter = 'k';         // + rate code
constexpr char ModeLetter = '}';         // + mode byte
constexpr char VersionLetter = ']';
constexpr char Default420Letter = 'g';   // alone (with a row it is the upload's gas row)
constexpr char Read4Letter = 'a';
constexpr char Read20Letter = 'b';
constexpr char Th1Letter = '1';
constexpr char Th2Letter = '2';
constexpr char Read3dLetter = '#';
constexpr char Write3dLetter = '!';      // + the value when it is not 0
constexpr char DelaysLetter = '[';       // + three delays
constexpr char ReadTimeOutLetter = '9';
constexpr char WriteTimeOutLetter = ':'; // + 16-bit time-out, low byte first

constexpr uint8_t ModeOrvel = 255;
constexpr uint8_t ModeTsM = 0;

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
Request AddressRequest(const std::string& edit4);                                   // 'b' + low byte
Request RateRequest(int32_t rateCode);                                              // 'k' + code
Request ModeRequest(uint8_t modeByte);                                              // '}' + mode
Request ThreeDRequest(const std::string& edit17);                                   // '!' [+ low byte if not 0]
Request DelaysRequest(const std::string& e11, const std::string& e12, const std::string& e13);  // '[' + 3
Request TimeOutRequest(const std::string& edit16);                                  // ':' + word
Request LetterRequest(char letter);                                                 // letter alone

// Writes a request: the letter, then its payload from TxBuf.
void Send(io6::TComLink& link, const Request& request);
// Writes a letter and reads one reply; returns the byte count.
int Ask(io6::TComLink& link, char letter, io6::Bytes& reply);

}  // namespace velmar_set
