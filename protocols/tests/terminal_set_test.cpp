// The terminal's own letter commands: the table's letters, and what a rate
// code and a mode byte mean.
#include "terminal_set.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace protocols::terminal_set;

// The table the monitor and the simulator read: a letter of the tool's own is
// none of the shared six, a letter serves at most once alone and once with
// data, and each request carries the data its entry says.
TEST(CommandTable, LettersAreTakenOnceEachWay)
{
    std::map<char, std::pair<int, int>> uses;  // alone, with data
    for (const auto& c : Commands) {
        for (const auto& shared : io6::TerminalCommands)
            EXPECT_NE(c.Letter, shared.Letter) << c.What;
        auto& u = uses[c.Letter];
        (c.Data == io6::LetterData::None ? u.first : u.second) += 1;
    }
    for (const auto& [letter, u] : uses) {
        EXPECT_LE(u.first, 1) << letter;
        EXPECT_LE(u.second, 1) << letter;
    }
}

TEST(CommandTable, RateCodesAndModesAreNamedAndOthersSaySo)
{
    const std::pair<int, const char*> rates[] = {{1, "1200 baud"},   {2, "2400 baud"},   {4, "4800 baud"},
                                                 {8, "9600 baud"},   {16, "19200 baud"}, {32, "38400 baud"},
                                                 {64, "57600 baud"}, {0, "no rate"},     {3, "no rate"},
                                                 {128, "no rate"},   {255, "no rate"},   {-1, "no rate"}};
    for (const auto& [code, text] : rates)
        EXPECT_EQ(RateCodeMeaning(code), text) << code;
    const std::pair<int, const char*> modes[] = {
        {255, "Orvel"}, {0, "TsM"}, {1, "neither Orvel nor TsM"}, {254, "neither Orvel nor TsM"}, {-1, "neither Orvel nor TsM"}};
    for (const auto& [mode, text] : modes)
        EXPECT_EQ(ModeMeaning(mode), text) << mode;
}

}  // namespace
