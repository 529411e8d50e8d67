// The Telnet stream of an RFC 2217 server, fed to the client's codec in
// pieces of every size: whatever a server sends, the codec neither reads out
// of bounds nor owes the server more than a few bytes for each it sent, and
// the line's bytes, escaped, always come back unchanged.
#include "telnet.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using io6::telnet::Codec;

namespace {

void Fault(const char* what)
{
    std::fprintf(stderr, "telnet_stream: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte: how the stream is cut into TCP segments.
    size_t piece = bytes[0] % 17;
    ++bytes;
    --size;
    if (piece == 0)
        piece = size + 1;

    Codec codec;
    codec.Start();
    std::string data, replies;
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = std::min(piece, size - at);
        codec.Feed(bytes + at, n, data);
        replies += codec.TakeReplies();
    }
    codec.SettingsRequest(9600);
    for (uint8_t command = 0; command <= io6::telnet::PURGE_DATA; ++command)
        if (codec.HasAnswer(command) && codec.AnswerValue(command).size() > size)
            Fault("an answer longer than the stream");
    if (data.size() > size)
        Fault("more data than the stream held");
    // The longest answer owed to the fewest bytes is the signature: 16 for 6.
    if (replies.size() > 3 * size + 64)
        Fault("more answers owed than the stream asked for");

    // The line's own bytes, escaped as they go over Telnet, read back whole.
    std::string wire;
    Codec::Escape(bytes, size, wire);
    Codec plain;
    plain.Start();
    std::string back;
    for (size_t at = 0; at < wire.size(); at += piece)
        plain.Feed(reinterpret_cast<const uint8_t*>(wire.data()) + at, std::min(piece, wire.size() - at), back);
    if (back != std::string(reinterpret_cast<const char*>(bytes), size))
        Fault("escaped line bytes did not come back unchanged");
    if (!plain.TakeReplies().empty())
        Fault("escaped line bytes were taken for a request");
    return 0;
}
