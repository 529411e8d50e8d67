// The two Modbus programs' sessions: the card map and its polling, the
// sensor's search, reads and writes, and the faults of line and devices.
#include "line_sessions.h"

#include "modbus_frame.h"

namespace line_sessions {

using io6::LineEnd;

namespace {

// --- the card reader -----------------------------------------------------------------

std::string Identifier(int card)
{
    std::string s;
    const int bytes[16] = {card, 0, 20 + card, 42, 0, 100 + card, 7, 255, 0, 0, 3 * card, 128, 64 + card, 0, card * 17, 1};
    for (int v : bytes)
        s += char(uint8_t(v));
    return s;
}

std::string BufferReply(int address, int function)
{
    std::string data;
    const uint16_t words[16] = {0x0123, 0x1FFF, 0x1000, 0x0FFF, 0x2000, 0xE005, 0xF00A, 0x0000,
                                0x0001, 0x1FF6, 0x0032, 0x8000, 0x2003, 0x0000, 0x0003, 0x0001};
    for (uint16_t w : words) {
        data += char(w >> 8);
        data += char(w & 0xFF);
    }
    std::string f = B({address, function, 32}) + data;
    const uint16_t crc = io6::ModbusCrc(f);
    return f + char(crc & 0xFF) + char(crc >> 8);
}

}  // namespace

Session CardReader()
{
    Builder b("cardbuf", "cardbuf", 25, 25, 25);
    b.At(300);
    b.Open(1, 9600, true, kPort, kRts);

    // ReadID with 10 cards: eight answer, the ninth has no such registers,
    // the tenth is silent and ends the reads.
    b.At(1000);
    for (int r = 1; r <= 10; ++r) {
        const int reg = 0x3003 + (r - 1) * 0x200;
        b.WriteBuf(Frame({1, 4, reg >> 8, reg & 0xFF, 0, 8}));
        if (r <= 8) {
            std::string reply = B({1, 4, 16}) + Identifier(r);
            const uint16_t crc = io6::ModbusCrc(reply);
            b.Read("ReadStr", reply + char(crc & 0xFF) + char(crc >> 8), 4.0);
        } else if (r == 9) {
            b.Read("ReadStr", Frame({1, 0x84, 2}), 4.0);
        } else {
            b.Silent("ReadStr");
        }
    }

    // Polling card 3, once a second, through every fault.
    const std::string poll = Frame({1, 4, 0x42, 0x00, 0, 16});
    double t = 10000;
    auto tick = [&] {
        b.At(t);
        t += 1000;
        b.WriteBuf(poll);
    };
    tick();
    b.Read("ReadStr", BufferReply(1, 4), 4.0);
    tick();  // a bad CRC
    {
        std::string r = BufferReply(1, 4);
        r[r.size() - 1] = char(r[r.size() - 1] ^ 0x5A);
        b.Read("ReadStr", r, 4.0);
    }
    tick();
    b.Read("ReadStr", Frame({1, 0x84, 4}), 4.0);
    tick();
    b.Read("ReadStr", Frame({1, 0x84, 0x0B}), 4.0);
    tick();
    b.Read("ReadStr", Frame({1, 0x84, 0x07}), 4.0);
    tick();  // another device answers
    b.Read("ReadStr", BufferReply(2, 4), 4.0);
    tick();
    b.Read("ReadStr", BufferReply(1, 3), 4.0);
    tick();  // fewer registers than asked
    b.Read("ReadStr", Frame({1, 4, 4, 0, 1, 0, 2}), 4.0);
    tick();  // half a frame
    b.Read("ReadStr", BufferReply(1, 4).substr(0, 20), 4.0);
    tick();  // the rest of a reply cut by a pause, in front of this one
    b.Read("ReadStr", BufferReply(1, 4).substr(0, 20), 4.0);
    tick();
    b.Read("ReadStr", BufferReply(1, 4).substr(20) + BufferReply(1, 4), 0.5);
    tick();  // a reply in two pieces close enough to stay one
    b.Read("ReadStr", BufferReply(1, 4), 4.0, {{16, 12.0}});
    tick();  // stray bytes, then the reply
    b.Read("ReadStr", B({0, 2, 0x55}) + BufferReply(1, 4), 4.0);
    tick();  // the reply, then more
    b.Read("ReadStr", BufferReply(1, 4) + B({9, 9}), 4.0);
    tick();  // garbage
    b.Read("ReadStr", Noise(37, 23), 4.0);
    tick();  // a frame-like run with a bad CRC from the wrong address
    b.Read("ReadStr", B({9, 4, 2, 0, 1, 0, 0}), 4.0);
    tick();  // a bad CRC and too short for its byte count
    b.Read("ReadStr", B({1, 4, 32, 0, 1, 0, 2, 0x11, 0x22}), 4.0);
    tick();
    b.Silent("ReadStr");
    t += 7000;

    // Card number 0 in the edit: no request, still a read.
    b.At(t);
    b.Silent("ReadStr");
    t += 7000;
    // A reply nobody asked for.
    b.At(t);
    b.Read("ReadStr", Frame({1, 4, 2, 0, 1}), 2.0);
    t += 1000;
    // A request the program does not make (another count).
    b.At(t);
    b.WriteBuf(Frame({1, 4, 0x30, 0x03, 0, 4}));
    b.Read("ReadStr", Frame({1, 4, 8, 1, 2, 3, 4, 5, 6, 7, 8}), 4.0);
    t += 1000;
    // Terminal address 0: a broadcast, which nothing answers.
    b.At(t);
    b.WriteBuf(Frame({0, 4, 0x42, 0x00, 0, 16}));
    b.Silent("ReadStr");
    t += 7000;
    b.At(t);
    b.WriteBuf(Frame({0, 4, 0x42, 0x00, 0, 16}));
    b.Read("ReadStr", BufferReply(0, 4), 4.0);
    t += 1000;

    // The record dropped some entries.
    b.At(t);
    b.WriteBuf(poll);
    b.Drop(3);
    b.Read("ReadStr", BufferReply(1, 4), 4.0);
    t += 1000;

    // A write the line did not take, then the adapter is pulled out.
    b.At(t);
    b.WriteFail("WriteBuf", poll, LineEnd::TimedOut, 3);
    b.Silent("ReadStr");
    t += 7000;
    b.At(t);
    b.WriteBuf(poll);
    b.ReadFail("ReadStr", LineEnd::Lost, kPort + ": the port hung up", true);
    t += 1000;
    b.At(t);
    b.WriteFail("WriteBuf", poll, LineEnd::NoPort, 0, {}, true);
    b.ReadFail("ReadStr", LineEnd::NoPort, {}, true);
    t += 1000;
    b.At(t);
    b.WriteFail("WriteBuf", poll, LineEnd::Lost, 2, kPort + ": Input/output error", true);
    t += 1000;
    // Open again (the port's owner changed meanwhile), then a good poll.
    b.At(t);
    b.Open(1, 9600, false, kPort, kPort + ": Permission denied", true);
    t += 2000;
    b.At(t);
    b.Open(1, 9600, true, kPort, kRts);
    t += 1000;
    b.At(t);
    b.WriteBuf(poll);
    b.Read("ReadStr", BufferReply(1, 4), 4.0);
    t += 1000;
    // The window closes: the closing write, no reply read.
    b.At(t);
    b.WriteBuf(Frame({1, 6, 0x30, 0x15, 0, 1}));
    return b.Done();
}

// --- the sensor tool -----------------------------------------------------------------

Session SensorTool()
{
    Builder b("pkl_set", "pkl_set", 3, 3, 3);
    b.At(400);
    b.Open(1, 9600, true, kPort, kRts);

    // A write before any search goes to address 0.
    b.At(1000);
    b.WriteBuf(Frame({0, 6, 0, 0, 0x2C, 0x00}));
    b.Silent("ReadStr");
    b.At(2000);
    b.WriteBuf(Frame({0, 6, 0, 5, 0, 20}));
    b.Read("ReadStr", Frame({0, 6, 0, 5, 0, 20}), 3.0);

    // The search: 0 to 6 silent, 7 first answers with another identifier.
    b.At(3000);
    for (int a = 0; a <= 6; ++a) {
        b.WriteBuf(Frame({a, 4, 0, 0, 0, 1}));
        b.Silent("ReadStr");
    }
    b.WriteBuf(Frame({7, 4, 0, 0, 0, 1}));
    b.Read("ReadStr", Frame({7, 4, 2, 8, 8}), 2.0);
    b.WriteBuf(Frame({7, 4, 0, 0, 0, 1}));
    b.Read("ReadStr", Frame({7, 4, 2, 7, 8}), 2.0);

    // Reads: known codes, unknown codes, a short reply, silence.
    b.At(12000);
    b.WriteBuf(Frame({7, 4, 0, 0, 0, 4}));
    b.Read("ReadStr", Frame({7, 4, 8, 7, 8, 1, 0xA5, 0x1F, 0xF6, 20, 50}), 2.0);
    b.At(13000);
    b.WriteBuf(Frame({7, 4, 0, 0, 0, 4}));
    b.Read("ReadStr", Frame({7, 4, 8, 7, 3, 4, 0x00, 0xF0, 0x01, 0, 255}), 2.0);
    b.At(14000);
    b.WriteBuf(Frame({7, 4, 0, 0, 0, 4}));
    b.Read("ReadStr", Frame({7, 4, 8, 7, 16, 3, 0x80, 0x20, 0x00, 1, 2}), 2.0);
    b.At(15000);
    b.WriteBuf(Frame({7, 4, 0, 0, 0, 4}));
    b.Read("ReadStr", Frame({7, 4, 8, 7, 8, 1, 0xA5, 0x1F, 0xF6, 20, 50}).substr(0, 5), 2.0);
    b.At(16000);
    b.WriteBuf(Frame({7, 4, 0, 0, 0, 4}));
    b.Silent("ReadStr");

    // Writes: accepted, refused, answered wrongly, garbled.
    b.At(18000);
    b.WriteBuf(Frame({7, 6, 0, 5, 0, 30}));
    b.Read("ReadStr", Frame({7, 6, 0, 5, 0, 30}), 2.0);
    b.At(19000);
    b.WriteBuf(Frame({7, 6, 0, 6, 0x01, 0x2C}));
    b.Read("ReadStr", Frame({7, 0x86, 3}), 2.0);
    b.At(20000);
    b.WriteBuf(Frame({7, 6, 0, 1, 0, 1}));
    b.Read("ReadStr", Frame({7, 6, 0, 1, 0, 2}), 2.0);
    b.At(21000);
    b.WriteBuf(Frame({7, 6, 0, 1, 0, 1}));
    {
        std::string echo = Frame({7, 6, 0, 1, 0, 1});
        echo[6] = char(echo[6] ^ 0x01);
        b.Read("ReadStr", echo, 2.0);
    }
    b.At(22000);
    b.WriteBuf(Frame({7, 6, 0, 6, 0, 40}));
    {
        std::string ex = Frame({7, 0x86, 4});
        ex[4] = char(ex[4] ^ 0x10);
        b.Read("ReadStr", ex, 2.0);
    }
    b.At(23000);
    b.WriteBuf(Frame({7, 6, 0, 0, 0x09, 0x08}));
    b.Read("ReadStr", Frame({7, 6, 0, 0, 0x09, 0x08}), 2.0);
    b.At(24000);
    b.WriteBuf(Frame({7, 6, 0, 1, 0, 3}));
    b.Read("ReadStr", Noise(8, 29), 2.0);
    // A device of another kind answers a read.
    b.At(25000);
    b.WriteBuf(Frame({9, 4, 0, 0, 0, 4}));
    b.Read("ReadStr", Frame({9, 0x10, 0, 0, 0, 1}), 2.0);
    b.At(26000);
    b.WriteBuf(Frame({9, 4, 0, 0, 0, 4}));
    b.Read("ReadStr", Frame({9, 0x2B, 0x0E, 1, 1}), 2.0);

    // The adapter is pulled out during a second search; it is opened again at another speed.
    b.At(30000);
    b.WriteBuf(Frame({0, 4, 0, 0, 0, 1}));
    b.Silent("ReadStr");
    b.WriteBuf(Frame({1, 4, 0, 0, 0, 1}));
    b.ReadFail("ReadStr", LineEnd::Lost, kPort + ": the port hung up", true);
    b.At(33000);
    b.Open(1, 19200, true, "/dev/ttyUSB1", kRts);
    b.At(33900);
    b.WriteBuf(Frame({9, 4, 0, 0, 0, 1}));
    b.Read("ReadStr", Frame({9, 4, 2, 9, 16}), 1.0);
    return b.Done();
}

// The search over every address with nothing on the line.
Session SilentSearch()
{
    Builder b("pkl_set_silent_search", "pkl_set", 3, 3, 3);
    b.At(100);
    b.Open(1, 9600, true, kPort, "no modem lines");
    b.At(900);
    for (int a = 0; a <= 254; ++a) {
        b.WriteBuf(Frame({a, 4, 0, 0, 0, 1}));
        b.Silent("ReadStr");
    }
    return b.Done();
}

}  // namespace line_sessions
