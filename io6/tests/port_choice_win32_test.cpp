// The port choice on Windows: the system's own ports as typed, IO6_COMn over
// a choice (it now counts on Windows too), and the tooltip of a choice.
#include "port_choice.h"
#include "port_info.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// On Windows, setting a variable to an empty value removes it. Clearing number 1 is enough, since
// the cases set no other.
class PortChoiceWin : public ::testing::Test {
protected:
    void TearDown() override
    {
        _putenv_s("IO6_COM1", "");
        io6::SetPortChoice(1, "");
    }
};

TEST_F(PortChoiceWin, SystemPortsAsTyped)
{
    // A COM name is put in capitals and loses leading zeros, COM012 becoming COM12. The full
    // device form stays as typed.
    const std::pair<const char*, const char*> good[] = {
        {" com3 ", "COM3"},
        {"COM012", "COM12"},
        {"\\\\.\\COM20", "\\\\.\\COM20"},
        {"Socket://10.0.0.7:4001", "socket://10.0.0.7:4001"},
    };
    for (const auto& [typed, want] : good) {
        std::string normalized, why;
        EXPECT_TRUE(io6::CheckPortChoice(typed, normalized, why)) << typed << ": " << why;
        EXPECT_EQ(normalized, want);
    }
    // A COM name needs a number above zero, and an address needs its kind in front. Only the
    // presence of a reason is checked, not its wording.
    for (const char* typed : {"COM0", "COM", "/dev/ttyUSB0", "10.0.0.7:4001"}) {
        std::string normalized, why;
        EXPECT_FALSE(io6::CheckPortChoice(typed, normalized, why)) << typed;
        EXPECT_FALSE(why.empty());
    }
}

TEST_F(PortChoiceWin, OverrideThenChoiceThenCOMn)
{
    // With neither variable nor choice, COM1 leads to the system's port of the same name. Each
    // step below adds the next stronger rule without removing the one before.
    EXPECT_EQ(io6::ComDevice(1), "COM1");
    io6::SetPortChoice(1, "com5");
    EXPECT_EQ(io6::ComDevice(1), "COM5");
    EXPECT_EQ(io6::DescribePort(1).rfind("COM5 (chosen in Ports), the system's own port of that name", 0), 0u)
        << io6::DescribePort(1);
    _putenv_s("IO6_COM1", "rfc2217://10.0.0.7:2000");
    EXPECT_EQ(io6::ComDevice(1), "rfc2217://10.0.0.7:2000");
    const std::string tip = io6::DescribePort(1);
    EXPECT_NE(tip.find("serial server on the network at 10.0.0.7:2000, RFC 2217"), std::string::npos) << tip;
    // The choice is reported as kept, COM5, and not as typed, com5.
    EXPECT_NE(tip.find("IO6_COM1 decides; the choice COM5 is set aside"), std::string::npos) << tip;
}

}  // namespace
