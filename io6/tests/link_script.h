// A link session written as a line of words, run the same way by the Linux
// link in a test and by the Windows link in a program under Wine, so that the
// two can be compared on the same cases. Each operation prints one line:
//   <op> key=value ...
// with counts, how a read ended (the record's End), times in milliseconds
// measured inside the process, and bytes in hex.
//
// Words:
//   profile:BASE[:interval:perByte:constant]  BASE is event, set, card or sensor
//   com:N            NCom
//   open:BAUD        OpenCom(2048, 2048, BAUD)
//   mark             WriteBuf(1) of '!': the far end's cue; later "at" times
//                    count from the moment this write began
//   readstr          ReadStr
//   readbulk         ReadBulk
//   writestr:HEX     WriteStr of those bytes ("writestr:" writes the empty text)
//   writelong:N      WriteStr of N bytes 'x'
//   pause:MS         nothing for a while
//   second:BAUD      another link opens the same port (another program)
//   rx:B             prints RxBuf[0..B-1] (the carry-over)
#pragma once

#include <string>
#include <vector>

namespace io6 {
namespace script {

// Runs the words in order and returns the printed lines.
std::vector<std::string> Run(const std::vector<std::string>& words);

// "0a1b..." and back.
std::string Hex(const std::string& bytes);
std::string Unhex(const std::string& hex);

}  // namespace script
}  // namespace io6
