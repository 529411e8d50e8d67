// Inputs that fuzzing found wrong, kept as tests of the owning code (their
// files stay in fuzz/corpus as well).
#include "port_choice.h"

#include <gtest/gtest.h>

namespace {

// A checked choice is stored in its normal form and checked again at the
// next start: the normal form must pass as it is, or the choice is lost.
TEST(FuzzFound, AChoiceInBracketsKeepsANormalFormThatChecks)
{
    const char* const typed[] = {
        "socket://[s%r%]:2",         // a name with a zone mark, in brackets
        "rfc2217://[localhost]:2000",  // a name in brackets
        "socket://[fe80::1%eth0]:4001",
        "rfc2217://[::1]:2000",
    };
    for (const char* text : typed) {
        SCOPED_TRACE(text);
        std::string normalized, why;
        if (!io6::CheckPortChoice(text, normalized, why)) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        std::string again, whyAgain;
        EXPECT_TRUE(io6::CheckPortChoice(normalized, again, whyAgain)) << normalized << ": " << whyAgain;
        EXPECT_EQ(again, normalized);
    }
}

TEST(FuzzFound, BracketsWithoutAnIpv6AddressAreRefused)
{
    for (const char* text : {"socket://[s%r%]:2", "rfc2217://[localhost]:2000"}) {
        std::string normalized, why;
        EXPECT_FALSE(io6::CheckPortChoice(text, normalized, why)) << text << " -> " << normalized;
        EXPECT_NE(why.find("bad IPv6 address"), std::string::npos) << why;
    }
}

}  // namespace
