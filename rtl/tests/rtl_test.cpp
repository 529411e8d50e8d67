/*
 * Checks the conversion of edit texts to 32-bit whole numbers, one table of texts going through
 * the non-raising form and a second test covering the exception and its message.
 */
#include "rtl.h"

#include <gtest/gtest.h>

namespace {

struct IntCase {
    const char* text;
    bool ok;
    int32_t value;
};

TEST(StrToInt, AcceptsWhatTheEditsMayHold)
{
    // The limits are tried from both sides: 2147483647 passes and 2147483648 fails. "$80000000" is
    // that same 2147483648, so it must fail too, not wrap to a negative number.
    const IntCase cases[] = {
        {"0", true, 0},
        {"300", true, 300},
        {"  7", true, 7},          // a shown value with its leading blanks converts back
        {"+12", true, 12},
        {"-1", true, -1},
        {"$10", true, 16},
        {"$ff", true, 255},
        {"0x1F", true, 31},
        {"0X10", true, 16},
        {"-$10", true, -16},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"$7FFFFFFF", true, 2147483647},
        {"0010", true, 10},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"x", false, 0},
        {"12 ", false, 0},          // trailing blanks are not skipped
        {"1.5", false, 0},
        {"1,000", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"$80000000", false, 0},
        {"99999999999999999999", false, 0},
        {"\t5", false, 0},
        {"12a", false, 0},
        {"$1g", false, 0},
    };
    for (const auto& c : cases) {
        // No accepted case expects -999, so a call that returned true without storing a value
        // would be caught.
        int32_t v = -999;
        EXPECT_EQ(rtl::TryStrToInt(c.text, v), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(v, c.value) << '"' << c.text << '"';
        }
    }
}

TEST(StrToInt, RaisesTheRunTimeMessageWithTheText)
{
    try {
        rtl::StrToInt(" x");
        FAIL() << "no exception";
    } catch (const rtl::EConvertError& e) {
        // The message quotes the text as given, leading blank included.
        EXPECT_STREQ(e.what(), "' x' is not a valid integer value");
    }
    EXPECT_THROW(rtl::StrToInt(""), rtl::EConvertError);
}

}  // namespace
