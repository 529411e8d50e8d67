// What COMn leads to: the operator's choice as typed and checked, IO6_COMn
// over it, the automatic rule under both; the port lists' tooltips for a
// network target; and trying a port out as the Ports dialog does.
#include "line.h"
#include "link.h"
#include "net_servers.h"
#include "port_choice.h"
#include "port_info.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Gives the tests a clean slate for the two settings that decide what COMn leads to. Both the
// IO6_COMn variables and the stored choices live outside the fixture object, so a value set by one
// test would still be there for the next one in the same process. The tests set them freely and
// don't tidy up, since the clearing after each test does that for them.
class PortChoice : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Covers the whole range a choice can be made for, whichever ports a test touched. It also
        // runs when an ASSERT ended the test early, and unsetting a variable that was not set does
        // no harm.
        for (int n = 1; n <= 8; ++n) {
            unsetenv(("IO6_COM" + std::to_string(n)).c_str());
            io6::SetPortChoice(n, "");
        }
    }
};

TEST_F(PortChoice, TypedChoicesAreNormalised)
{
    // Pairs of typed text and stored form. Blanks around the text go and blanks alone count as no
    // choice; the kind is put in lower case while the host keeps its capitals; a port loses its
    // leading zero, 04001 becoming 4001. 65535 is the highest port accepted, the partner of the
    // refused 65536 in the next test.
    const std::pair<const char*, const char*> good[] = {
        {"", ""},
        {"   ", ""},
        {"  /dev/ttyUSB0\t", "/dev/ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
         "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
        {" RFC2217://Plant-Server.local:2000 ", "rfc2217://Plant-Server.local:2000"},
        {"Socket://192.168.10.7:04001", "socket://192.168.10.7:4001"},
        {"socket://[::1]:65535", "socket://[::1]:65535"},
    };
    for (const auto& [typed, want] : good) {
        SCOPED_TRACE(typed);
        // Starts as "x" so that the cases expecting an empty result show that the function really
        // wrote one.
        std::string normalized = "x", why;
        EXPECT_TRUE(io6::CheckPortChoice(typed, normalized, why)) << why;
        EXPECT_EQ(normalized, want);
    }
}

TEST_F(PortChoice, TypingMistakesAreRefusedWithTheReason)
{
    // Pairs of typed text and a part of the reason expected. In the last row the whole name has
    // only 68 characters (2 + 64 + 2), far below 253, so only the limit on a single label can
    // refuse it.
    const std::pair<std::string, const char*> bad[] = {
        {"rfc2217://my server:2000", "no spaces inside"},
        {"rfc2217:// 10.0.0.1:2000", "no spaces inside"},
        {"rfc2217://10.0.0.1", "the port number is missing"},
        {"socket://10.0.0.1:", "the port number is missing"},
        {"socket://[::1]", "the port number is missing"},
        {"rfc2217://10.0.0.1:0", "bad port number '0'"},
        {"rfc2217://10.0.0.1:65536", "bad port number '65536'"},
        {"rfc2217://10.0.0.1:20x0", "bad port number '20x0'"},
        {"rfc2217://:2000", "the host is missing"},
        {"rfc2217://[]:2000", "the host is missing"},
        {"rfc2217://::1:2000", "an IPv6 address goes in brackets"},
        {"rfc2217://[::1:2000", "no closing ']'"},
        {"rfc2217://serv/er:2000", "bad host name 'serv/er'"},
        {"telnet://10.0.0.1:2000", "unknown kind of port 'telnet://'"},
        {"10.0.0.1:2000", "begins with its kind, rfc2217://10.0.0.1:2000 or socket://10.0.0.1:2000"},
        {"ttyUSB0", "full path"},
        {"COM3", "full path"},
        // A zone index is read differently by each system's resolver.
        {"rfc2217://[::1%lo]:2000", "with a zone index ('%lo') is not taken"},
        {"socket://[fe80::1%eth0]:4001", "with a zone index ('%eth0') is not taken"},
        {"rfc2217://[fe80::1%2]:2000", "with a zone index ('%2') is not taken"},
        // Names beyond what the network allows never resolve.
        {"rfc2217://" + std::string(254, 'h') + ":2000", "the host name is 254 characters long (at most 253)"},
        {"rfc2217://a." + std::string(64, 'b') + ".c:2000", "between dots is 64 characters long (at most 63)"},
    };
    for (const auto& [typed, reason] : bad) {
        SCOPED_TRACE(typed);
        // A refusal must leave the caller's string as it was, so a value held before the check
        // survives a typing mistake.
        std::string normalized = "untouched", why;
        EXPECT_FALSE(io6::CheckPortChoice(typed, normalized, why));
        EXPECT_NE(why.find(reason), std::string::npos) << why;
        EXPECT_EQ(normalized, "untouched");
    }
}

// A user name and password in an address is refused with its own reason,
// and the password is found in nothing the link says: not in the reason, a
// tooltip, a Test's result, the line record of an open, its error.
TEST_F(PortChoice, APasswordInAnAddressIsRefusedAndNeverRepeated)
{
    const std::string secret = "s3cr3t-Pw";
    // Several of these have a second fault: a space, an unknown kind or no kind at all. The loop
    // expects the same reason for them all, so the check for a user name or password has to come
    // before those others. The second and third show that a name without a colon counts too, and
    // that a bracketed host makes no difference.
    const std::string typed[] = {
        "rfc2217://operator:" + secret + "@plant-gw:2000",
        "socket://" + secret + "@10.0.0.7:4001",
        "rfc2217://a:" + secret + "@[::1]:2000",
        "RFC2217://u:" + secret + "@my host:2000",  // spaces too: this reason comes first
        "telnet://u:" + secret + "@h:23",
        "u:" + secret + "@plant-gw:2000",  // no kind given
    };
    for (const std::string& text : typed) {
        SCOPED_TRACE(text);
        std::string normalized = "untouched", why;
        EXPECT_FALSE(io6::CheckPortChoice(text, normalized, why));
        EXPECT_EQ(normalized, "untouched");
        EXPECT_NE(why.find("holds no user name or password"), std::string::npos) << why;
        EXPECT_EQ(why.find(secret), std::string::npos) << why;
        // Only the first address holds this user name; it is kept out of the reason just as the
        // password is.
        EXPECT_EQ(why.find("operator"), std::string::npos) << why;
        EXPECT_EQ(io6::ShownAddress(text).find(secret), std::string::npos);

        // TestPort gets the raw text, not a normalised one, so its own message has to leave the
        // password out as well.
        const io6::PortTestResult r = io6::TestPort(text, io6::SetLinkProfile, 9600);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Text.find(secret), std::string::npos) << r.Text;
    }
    // One ellipsis stands for everything between the slashes and the @, user name included; the
    // next line shows that an address without that part comes back unchanged.
    EXPECT_EQ(io6::ShownAddress("rfc2217://operator:" + secret + "@plant-gw:2000"), "rfc2217://\u2026@plant-gw:2000");
    EXPECT_EQ(io6::ShownAddress("rfc2217://plant-gw:2000"), "rfc2217://plant-gw:2000");

    // Named by the environment, where no check stands before the open.
    const std::string url = typed[0];
    setenv("IO6_COM3", url.c_str(), 1);
    const std::string tip = io6::DescribePort(3);
    EXPECT_EQ(tip.find(secret), std::string::npos) << tip;
    EXPECT_NE(tip.find("holds no user name or password"), std::string::npos) << tip;
    io6::TComLink link(io6::SetLinkProfile);
    link.NCom = 3;
    // The link is given only the number 3 and finds the address through IO6_COM3, so this open
    // meets the text unchecked. It has to fail, and both its error and its record are then
    // searched.
    EXPECT_FALSE(link.OpenCom(2048, 2048, 9600));
    EXPECT_EQ(link.LastError().find(secret), std::string::npos) << link.LastError();
    // Without an entry the loop below would check nothing and still pass.
    ASSERT_FALSE(link.Record().Entries().empty());
    for (const io6::LineEntry& e : link.Record().Entries()) {
        EXPECT_EQ(e.Device.find(secret), std::string::npos) << e.Device;
        EXPECT_EQ(e.Text.find(secret), std::string::npos) << e.Text;
    }
}

// A long text is quoted by its start and its end, with its length: the
// kind of address and the part the reason is about both stay in view.
TEST_F(PortChoice, ALongAddressIsQuotedByItsStartAndEnd)
{
    const std::string host(4096, 'h');
    // Two cases have two faults and so fix which is reported: a bad character in the host comes
    // before its length, and the host's length before the port 99999.
    const struct {
        std::string typed;
        const char* point;
    } cases[] = {
        {"rfc2217://" + host + ":2000", "the host name is 4096 characters long (at most 253)"},
        {"socket://" + host + "x/y:2000", "bad host name 'hhhh"},
        {"rfc2217://" + host + ":99999", "the host name is 4096"},
        {"rfc2217://plant:" + std::string(3000, '9'), "bad port number '9999"},
        {std::string(3000, 'z'), "is neither a device's full path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        std::string normalized, why;
        ASSERT_FALSE(io6::CheckPortChoice(c.typed, normalized, why));
        // The typed texts run to 3000 characters and more, so this bound fails if one is quoted
        // whole.
        EXPECT_LT(why.size(), 400u) << why;
        EXPECT_NE(why.find(c.point), std::string::npos) << why;
        // Asking rfind to search from position 0 makes it a test for how the text begins; the same
        // form is used in the tests below.
        EXPECT_EQ(why.rfind("'" + c.typed.substr(0, 20), 0), 0u) << why;  // its start
        // For the first case the text has 10 + 4096 + 5 = 4111 characters, so the reason must
        // contain hhhhh:2000' (4111 characters).
        EXPECT_NE(why.find(c.typed.substr(c.typed.size() - 10) + "' (" + std::to_string(c.typed.size()) +
                           " characters)"),
                  std::string::npos)
            << why;  // its end, and how long it is
    }
    // A short one stays whole.
    std::string normalized, why;
    ASSERT_FALSE(io6::CheckPortChoice("rfc2217://plant gw:2000", normalized, why));
    EXPECT_EQ(why.rfind("'rfc2217://plant gw:2000': ", 0), 0u) << why;
}

TEST_F(PortChoice, OverrideThenChoiceThenTheAutomaticRule)
{
    // Asked for rather than written out, so the test holds whatever device the rule gives here.
    // The next line relies on IO6_COM2 not being set when the test starts.
    const std::string automatic = io6::AutomaticComDevice(2);
    EXPECT_EQ(io6::ComDevice(2), automatic);
    io6::SetPortChoice(2, " Socket://10.0.0.5:4001 ");
    EXPECT_EQ(io6::PortChoice(2), "socket://10.0.0.5:4001");  // kept as normalised
    EXPECT_EQ(io6::ComDevice(2), "socket://10.0.0.5:4001");
    EXPECT_EQ(io6::ComDevice(3), io6::AutomaticComDevice(3));  // the others as they were
    setenv("IO6_COM2", "/dev/ttyS9", 1);
    EXPECT_EQ(io6::PortOverride(2), "/dev/ttyS9");
    EXPECT_EQ(io6::ComDevice(2), "/dev/ttyS9");
    EXPECT_EQ(io6::PortChoice(2), "socket://10.0.0.5:4001");  // set aside, not lost
    unsetenv("IO6_COM2");
    // An empty choice removes the stored one; with the variable gone too, only the automatic rule
    // is left.
    io6::SetPortChoice(2, "");
    EXPECT_EQ(io6::ComDevice(2), automatic);
    // Outside 1..8 there is nothing to choose.
    io6::SetPortChoice(9, "/dev/ttyS0");
    EXPECT_EQ(io6::PortChoice(9), "");
    EXPECT_EQ(io6::ComDevice(0), "");
}

TEST_F(PortChoice, TooltipsNameANetworkTargetAndWhatDecided)
{
    io6::SetPortChoice(1, "rfc2217://plant-gw:2000");
    const std::string rfc = io6::DescribePort(1);
    EXPECT_EQ(rfc.rfind("rfc2217://plant-gw:2000 (chosen in Ports)\n", 0), 0u) << rfc;
    EXPECT_NE(rfc.find("serial server on the network at plant-gw:2000, RFC 2217: the program sets the server's line"),
              std::string::npos)
        << rfc;
    EXPECT_NE(rfc.find("read interval + 50 ms network slack"), std::string::npos) << rfc;

    // The choice from above stays in place under the variable, which is what lets the tooltip name
    // both the address that decides and the one set aside.
    setenv("IO6_COM1", "socket://[::1]:4001", 1);
    const io6::PortInfo info = io6::InspectPort(1);
    EXPECT_TRUE(info.Network);
    EXPECT_TRUE(info.Named);
    EXPECT_EQ(info.Mode, "raw TCP");
    EXPECT_EQ(info.Address, "[::1]:4001");
    const std::string raw = io6::PortTip(info);
    EXPECT_EQ(raw.rfind("socket://[::1]:4001 (IO6_COM1)\n", 0), 0u) << raw;
    EXPECT_NE(raw.find("the line settings are the server's"), std::string::npos) << raw;
    EXPECT_NE(raw.find("IO6_COM1 decides; the choice rfc2217://plant-gw:2000 is set aside"), std::string::npos) << raw;

    // A local device chosen, and one named by the environment over a choice.
    devsim::PtyLine pty;
    // The variable has to go first: while it is set it wins over the choice made on the next line.
    unsetenv("IO6_COM1");
    io6::SetPortChoice(1, pty.Path());
    EXPECT_EQ(io6::DescribePort(1).rfind(pty.Path() + " (chosen in Ports)", 0), 0u) << io6::DescribePort(1);
    // The variable takes any text, unlike a choice, so the fault in it has to show up in the
    // description.
    setenv("IO6_COM1", "rfc2217://bad address:1", 1);
    const std::string broken = io6::DescribePort(1);
    EXPECT_NE(broken.find("not a usable address"), std::string::npos) << broken;
    EXPECT_NE(broken.find("no spaces inside"), std::string::npos) << broken;
}

TEST_F(PortChoice, TestPortOpensSaysWhatHappenedAndClosesAgain)
{
    // Declared before the server so that it is destroyed after it: ser2net holds this device open
    // while it runs.
    devsim::PtyLine peer;
    nettest::Ser2Net server(peer.Path());
    for (int round = 0; round < 2; ++round) {  // the server takes one client: the first test let go
        // The server was started with its default of 9600 baud, so 19200 in the answer shows that
        // the request reached it and was taken up.
        const io6::PortTestResult r = io6::TestPort(server.RfcUrl(), io6::SensorLinkProfile, 19200);
        EXPECT_TRUE(r.Ok) << r.Text;
        EXPECT_EQ(r.Text.rfind(server.RfcUrl() + ": open at 19200 baud; RFC 2217: the server set 19200 baud", 0), 0u)
            << r.Text;
    }
    // A second pseudo-terminal, because the first is in the server's hands. The result has no RFC
    // 2217 part here, so only the path and the speed are compared.
    devsim::PtyLine other;
    const io6::PortTestResult local = io6::TestPort(other.Path(), io6::SetLinkProfile, 9600);
    EXPECT_TRUE(local.Ok) << local.Text;
    EXPECT_EQ(local.Text.rfind(other.Path() + ": open at 9600 baud", 0), 0u) << local.Text;

    const int nobody = nettest::FreePort();
    const io6::PortTestResult refused =
        io6::TestPort("socket://127.0.0.1:" + std::to_string(nobody), io6::SetLinkProfile, 9600);
    EXPECT_FALSE(refused.Ok);
    // Compared whole: the message names host and port without the kind in front.
    EXPECT_EQ(refused.Text, "127.0.0.1:" + std::to_string(nobody) + ": connection refused");

    const io6::PortTestResult typo = io6::TestPort("rfc2217://my host:2000", io6::SetLinkProfile, 9600);
    EXPECT_FALSE(typo.Ok);
    EXPECT_NE(typo.Text.find("no spaces inside"), std::string::npos) << typo.Text;
    // A full path passes the check on typed text whether or not the device exists, so this failure
    // comes from the open itself and carries the system's own wording.
    const io6::PortTestResult missing = io6::TestPort("/dev/no-such-port-here", io6::SetLinkProfile, 9600);
    EXPECT_FALSE(missing.Ok);
    EXPECT_NE(missing.Text.find("/dev/no-such-port-here: No such file"), std::string::npos) << missing.Text;
}

}  // namespace
