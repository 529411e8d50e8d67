// The two terminal programs' sessions: every letter command, the upload,
// and the faults of the line.
#include "line_sessions.h"

namespace line_sessions {

using io6::LineEnd;

// --- the event reader ----------------------------------------------------------------

Session EventReader()
{
    Builder b("velmar_event", "velmar_event", 125, 125, 125);
    // A click before Connect: no port yet.
    b.At(200);
    b.WriteFail("WriteStr", "q", LineEnd::NoPort, 0);
    b.ReadFail("ReadStr", LineEnd::NoPort);

    b.At(1000);
    b.Open(1, 9600, true, kPort, kRts);
    b.At(1500);
    b.WriteStr("t");
    b.Read("ReadStr", "}", 3.2);
    b.At(4000);
    b.WriteStr("t");
    b.Read("ReadStr", "x}", 2.5);
    b.At(6000);
    b.WriteStr("t");
    b.Silent("ReadStr");

    // SetTime, then ReadTime: whole, short, worn.
    b.At(40000);
    b.WriteStr("i");
    b.WriteBuf(B({0x07, 0x05, 0x09, 0x01, 0x25, 0x12, 0x23}));
    b.At(42000);
    b.WriteStr("u");
    b.Read("ReadStr", B({0x45, 0x30, 0x12, 0x01, 0x25, 0x12, 0x23}), 4.1);
    b.At(43000);
    b.WriteStr("u");
    b.Read("ReadStr", B({0x45, 0x30, 0x12}), 4.0);
    b.At(44000);
    b.WriteStr("u");
    b.Read("ReadStr", B({0xA5, 0x59, 0x23, 0x07, 0x31, 0x12, 0x99}), 3.9);
    b.At(45000);
    b.WriteStr("u");
    b.Read("ReadStr", B({0x1F, 0, 0, 0, 0, 0, 0}), 3.9);
    // A reply that paused longer than the read interval: cut in two.
    b.At(45500);
    b.WriteStr("u");
    b.Read("ReadStr", B({0x45, 0x30, 0x12, 0x01}), 4.0);
    b.Read("ReadStr", B({0x25, 0x12, 0x23}), 60.0);

    // Read Event: count and dump, as the count said, then not.
    b.At(46000);
    b.WriteStr("q");
    b.Read("ReadStr", B({5}), 3.0);
    b.WriteStr("e");
    b.Read("ReadBulk", Noise(60, 7), 5.0, {{36, 40.0}});
    b.At(48000);
    b.WriteStr("q");
    b.Silent("ReadStr");
    b.WriteStr("e");
    b.Read("ReadBulk", Noise(50, 9), 5.0);
    b.At(82000);
    b.WriteStr("q");
    b.Read("ReadStr", B({0}), 3.0);
    b.WriteStr("e");
    b.Silent("ReadBulk");
    b.At(116000);
    b.WriteStr("q");
    b.Read("ReadStr", B({2}), 3.0);
    b.WriteStr("e");
    b.Silent("ReadBulk");
    // Garbage where the count should be.
    b.At(150000);
    b.WriteStr("q");
    b.Read("ReadStr", Noise(40, 11), 2.0, {{13, 3.0}, {27, 3.5}});

    // The whole buffer: 32000 bytes, in more pieces than the record keeps.
    b.At(151000);
    b.WriteStr("q");
    b.Read("ReadStr", B({255}), 3.0);
    b.WriteStr("e");
    {
        std::vector<std::pair<int, double>> splits;
        for (int k = 1; k < 80; ++k)
            splits.push_back({k * 400, 6.0});
        b.Read("ReadBulk", Noise(32000, 13), 4.0, splits);
    }
    // A dump that kept trickling until the total time-out cut it.
    b.At(200000);
    b.WriteStr("q");
    b.Read("ReadStr", B({200}), 3.0);
    b.WriteStr("e");
    b.ReadCut("ReadBulk", Noise(1200, 17), 4.0, 65400.0);

    // Res CE: no reply is read.
    b.At(270000);
    b.WriteStr("r");

    // The adapter is pulled out during ReadTime.
    b.At(272000);
    b.WriteStr("u");
    b.ReadFail("ReadStr", LineEnd::Lost, kPort + ": the port hung up", true);
    b.At(274000);
    b.WriteFail("WriteStr", "t", LineEnd::NoPort, 0, {}, true);
    b.ReadFail("ReadStr", LineEnd::NoPort, {}, true);
    // Connect again: first where it was, then a port that leads nowhere, then the new device.
    b.At(276000);
    b.Open(1, 9600, false, kPort, kPort + ": No such file or directory", true);
    b.At(277000);
    b.Open(2, 9600, false, "", "");
    b.At(278000);
    b.Open(1, 9600, true, "/dev/ttyUSB1", kRts);
    b.At(278800);
    b.WriteStr("t");
    b.Read("ReadStr", "}", 3.0);
    b.At(279626);
    b.WriteStr("t");
    b.Read("ReadStr", "}", 3.0);
    return b.Done();
}

// --- the configuration tool ----------------------------------------------------------

Session ConfigurationTool()
{
    Builder b("velmar_set", "velmar_set", 25, 25, 25);
    b.At(500);
    b.Open(1, 9600, true, kPort, "no modem lines");
    b.At(1200);
    b.WriteStr("t");
    b.Read("ReadStr", "}", 3.0);

    // The CP column.
    b.At(3000);
    b.WriteStr("b");
    b.WriteBuf(B({44}));
    b.At(4000);
    b.WriteStr("y");
    b.Read("ReadStr", B({44, 8, 0, 5, 5, 5}), 3.0);
    b.At(5000);
    b.WriteStr("y");
    b.Silent("ReadStr");
    b.At(12000);
    b.WriteStr("k");
    b.WriteBuf(B({16}));
    b.At(13000);
    b.WriteStr("k");
    b.WriteBuf(B({3}));
    b.At(14000);
    b.WriteStr("}");
    b.WriteBuf(B({255}));
    b.At(14500);
    b.WriteStr("}");
    b.WriteBuf(B({0}));
    b.At(15000);
    b.WriteStr("}");
    b.WriteBuf(B({7}));
    b.At(16000);
    b.WriteStr("i");
    b.WriteBuf(B({0x07, 0x05, 0x19, 0x01, 0x25, 0x12, 0x23}));
    b.At(17000);
    b.WriteStr("q");
    b.Read("ReadStr", B({3}), 3.0);
    b.At(18000);
    b.WriteStr("r");

    // The B7 column.
    b.At(20000);
    b.WriteStr("]");
    b.Read("ReadStr", B({27}), 3.0);
    b.At(21000);
    b.WriteStr("g");
    b.At(22000);
    b.WriteStr("a");
    b.Read("ReadStr", B({16, 39, 232, 3}), 3.0);
    b.At(23000);
    b.WriteStr("a");
    b.Read("ReadStr", B({16}), 3.0);
    b.At(24000);
    b.WriteStr("b");
    b.Read("ReadStr", B({0x06, 0x10, 0x9C, 0x13}), 3.0);
    b.At(25000);
    b.WriteStr("b");
    b.Silent("ReadStr");
    b.At(32000);
    b.WriteStr("1");
    b.Read("ReadStr", B({200, 0, 144, 1, 88, 2}), 3.0);
    b.At(33000);
    b.WriteStr("1");
    b.Read("ReadStr", B({1, 2}), 3.0);
    b.At(34000);
    b.WriteStr("2");
    b.Silent("ReadStr");
    b.At(41000);
    b.WriteStr("#");
    b.Read("ReadStr", B({3}), 3.0);
    b.At(42000);
    b.WriteStr("#");
    b.Read("ReadStr", B({3, 9}), 3.0);
    // '!' alone (the value was 0), then another click.
    b.At(43000);
    b.WriteStr("!");
    b.At(43061);
    b.WriteStr("]");
    b.Read("ReadStr", B({27}), 3.0);
    b.At(44000);
    b.WriteStr("!");
    b.WriteBuf(B({7}));
    b.At(45000);
    b.WriteStr("[");
    b.WriteBuf(B({5, 5, 5}));
    b.At(46000);
    b.WriteStr("[");
    b.WriteBuf(B({1, 2, 3, 4}));
    b.At(47000);
    b.WriteStr("[");
    b.WriteBuf(B({1, 2}));
    b.At(48000);
    b.WriteStr("9");
    b.Read("ReadStr", B({30, 0}), 3.0);
    b.At(49000);
    b.WriteStr("9");
    b.Read("ReadStr", B({30}), 3.0);
    b.At(50000);
    b.WriteStr(":");
    b.WriteBuf(B({0xE8, 0x03}));
    b.At(50500);
    b.WriteStr(":");
    b.WriteBuf(B({0xE8}));

    // The upload: a row of Windows-1251 texts ("Метан", "%НКПР"), one cut
    // short by the file, one with bytes that have no letter, one too long.
    b.At(60000);
    for (const std::string& t : {std::string("g"), std::string("\xCC\xE5\xF2\xE0\xED\t"),
                                 std::string("%\xCD\xCA\xCF\xD0\t"), std::string("100\t"), std::string("10\t"),
                                 std::string("20\t"), std::string("30\t"), std::string("\r")})
        b.WriteStr(t);
    b.At(60500);
    for (const std::string& t : {std::string("g"), std::string("x\t"), std::string("\r")})
        b.WriteStr(t);
    b.At(61000);
    for (const std::string& t : {std::string("g"), std::string("A\x01\x98\xB8\xA8\xB9\t"), std::string("\r")})
        b.WriteStr(t);
    b.At(61500);
    for (const std::string& t : {std::string("g"), std::string("a\t"), std::string("b\t"), std::string("c\t"),
                                 std::string("d\t"), std::string("e\t"), std::string("f\t"), std::string("g\t"),
                                 std::string("\r")})
        b.WriteStr(t);
    b.At(62000);
    b.WriteStr("z");
    b.WriteBuf(B({200, 0, 232, 3, 255, 15, 13}));
    b.WriteStr(">");
    b.At(62500);
    b.WriteStr("z");
    b.WriteBuf(B({200, 0, 232, 3, 255, 15, 10}));
    b.WriteStr(">");
    b.At(63000);
    b.WriteStr(">");
    // A row whose rest never came, then the next click.
    b.At(63500);
    b.WriteStr("g");
    b.WriteStr("Met");
    b.At(64500);
    b.WriteStr("]");
    b.Read("ReadStr", B({27, 99}), 3.0);

    // Letters the program does not have, extra bytes, and bytes nobody asked for.
    b.At(66000);
    b.WriteStr("%");
    b.At(66500);
    b.WriteStr("%ab");
    b.At(67000);
    b.WriteStr("]x");
    b.Read("ReadStr", B({27}), 3.0);
    b.At(68000);
    b.WriteStr(":");
    b.WriteBuf(B({0x10, 0x00}));
    b.Read("ReadStr", "ok", 20.0);
    b.Read("ReadStr", "??", 40.0);
    b.At(69000);
    b.WriteStr("y");
    b.Read("ReadStr", Noise(23, 21), 2.0, {{9, 4.0}});
    // A write the line did not take in time.
    b.At(70000);
    b.WriteFail("WriteStr", "]", LineEnd::TimedOut, 0);
    b.Silent("ReadStr");
    return b.Done();
}

}  // namespace line_sessions
