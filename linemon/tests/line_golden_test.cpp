// What the line monitor writes for recorded sessions of the four programs,
// text log and CSV, compared byte for byte with the files kept in golden/.
// A change to any meaning, time or column shows here as the first line that
// differs. VELMAR_WRITE_GOLDEN=1 writes the files anew from this build instead
// of comparing; read their diff before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "device_maps.h"
#include "line_decode.h"
#include "line_sessions.h"
#include "terminal_set.h"

namespace {

using line_sessions::Session;

// Each program's own tables, as it hands them to its monitor.
linemon::Protocol ProtocolOf(const std::string& program)
{
    if (program == "velmar_event")
        return linemon::Protocol::Terminal();
    if (program == "velmar_set")
        return linemon::Protocol::Terminal(protocols::terminal_set::Commands);
    if (program == "cardbuf")
        return linemon::Protocol::ModbusMaster(&linemon::CardLineMap());
    if (program == "pkl_set")
        return linemon::Protocol::ModbusMaster(&linemon::SensorLineMap());
    ADD_FAILURE() << "no program " << program;
    return {};
}

struct Output {
    std::string Text;
    std::string Csv;
};

Output Render(const Session& s)
{
    const linemon::LineClock clock = line_sessions::SessionClock();
    linemon::LineDecoder decoder(ProtocolOf(s.Program));
    Output out{linemon::LineTextHeader(s.Program, clock), linemon::CsvHeader()};
    for (const io6::LineEntry& e : s.Entries) {
        const linemon::LineRow row = decoder.Decode(e);
        out.Text += linemon::FormatLineRow(row, clock) + "\n";
        out.Csv += linemon::CsvRow(row, clock);
    }
    return out;
}

std::string GoldenPath(const std::string& file)
{
    return std::string(VELMAR_GOLDEN_DIR) + "/" + file;
}

bool ReadFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

// The first line where the two differ, both sides shown.
::testing::AssertionResult SameBytes(const std::string& file, const std::string& expected, const std::string& actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    size_t line = 1, from = 0;
    for (size_t i = 0; i < std::min(expected.size(), actual.size()) && expected[i] == actual[i]; ++i)
        if (expected[i] == '\n') {
            ++line;
            from = i + 1;
        }
    auto lineAt = [&](const std::string& s) {
        const size_t end = s.find('\n', from);
        return from >= s.size() ? std::string("(end of file)") : s.substr(from, end == std::string::npos ? end : end - from);
    };
    return ::testing::AssertionFailure() << file << " differs at line " << line << "\n  golden: " << lineAt(expected)
                                         << "\n  now:    " << lineAt(actual);
}

class Golden : public ::testing::TestWithParam<Session> {};

TEST_P(Golden, TheMonitorSaysWhatItSaidBefore)
{
    const Session& s = GetParam();
    const Output out = Render(s);
    const bool write = std::getenv("VELMAR_WRITE_GOLDEN") != nullptr;
    for (const auto& [file, bytes] : {std::pair{s.Name + ".log", out.Text}, std::pair{s.Name + ".csv", out.Csv}}) {
        if (write) {
            std::ofstream(GoldenPath(file), std::ios::binary) << bytes;
            continue;
        }
        std::string golden;
        ASSERT_TRUE(ReadFile(GoldenPath(file), golden)) << GoldenPath(file);
        EXPECT_TRUE(SameBytes(file, golden, bytes));
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, Golden, ::testing::ValuesIn(line_sessions::AllSessions()),
                         [](const ::testing::TestParamInfo<Session>& info) { return info.param.Name; });

}  // namespace
