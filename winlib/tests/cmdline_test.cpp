// The programs' command line: what runs, what prints and exits, and with
// which status.
#include "cmdline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const winlib::ProgramInfo kProgram{"velmar_set", "1.93"};

// Builds argv as main() would get it: the program's name first and a null pointer last that argc
// does not count, so {"--help"} gives argc 2 and three entries. The pointers lead into args, which
// must not change once they are taken.
winlib::ParsedCommandLine Parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "velmar_set");
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return winlib::ParseCommandLine(int(args.size()), argv.data(), kProgram);
}

struct Case {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores only.
    const char* Name;
    std::vector<std::string> Args;
    int Exit;             // -1: the window opens
    std::string LineLog;  // when it opens
};
// Its name in the test's name, not its bytes (the same in every build).
void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

class CommandLineCases : public ::testing::TestWithParam<Case> {};

// Ties each exit status to the stream that may hold text: neither when the window opens, standard
// output for 0, standard error for any other status.
TEST_P(CommandLineCases, OpensTheWindowOrExitsWithItsStatus)
{
    const Case& c = GetParam();
    const auto r = Parse(c.Args);
    EXPECT_EQ(r.ExitCode, c.Exit);
    if (c.Exit == -1) {
        EXPECT_EQ(r.Options.LineLog, c.LineLog);
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(r.Err, "");
    } else if (c.Exit == 0) {
        // A wanted answer goes to standard output, nothing to standard error.
        EXPECT_NE(r.Out, "");
        EXPECT_EQ(r.Err, "");
    } else {
        // A usage error: the reason and the usage on standard error only.
        EXPECT_EQ(r.Out, "");
        // Looks for parts of the text instead of comparing the whole, so the wording of a reason
        // can change without breaking the cases.
        EXPECT_NE(r.Err.find("velmar_set: "), std::string::npos);
        EXPECT_NE(r.Err.find(winlib::UsageText(kProgram)), std::string::npos);
    }
}

// Together the cases fix these rules: --line-log comes at most once and needs a file that is not
// empty, --help and --version each stand alone, and whatever else is given ends with status 2.
// After --line-log a single "-" is taken as the file, while "--help" in that place is an error and
// not a file name.
INSTANTIATE_TEST_SUITE_P(
    Args, CommandLineCases,
    ::testing::Values(Case{"none", {}, -1, ""},
                      Case{"line_log", {"--line-log", "out/line.log"}, -1, "out/line.log"},
                      Case{"line_log_equals", {"--line-log=line.log"}, -1, "line.log"},
                      Case{"line_log_dash_file", {"--line-log", "-"}, -1, "-"},
                      Case{"help", {"--help"}, 0, ""},
                      Case{"version", {"--version"}, 0, ""},
                      Case{"help_twice", {"--help", "--help"}, 2, ""},
                      Case{"help_and_version", {"--help", "--version"}, 2, ""},
                      Case{"version_and_help", {"--version", "--help"}, 2, ""},
                      Case{"help_and_line_log", {"--line-log", "x", "--help"}, 2, ""},
                      Case{"version_after_line_log", {"--version", "--line-log", "x"}, 2, ""},
                      Case{"line_log_twice", {"--line-log", "a", "--line-log", "b"}, 2, ""},
                      Case{"line_log_without_file", {"--line-log"}, 2, ""},
                      Case{"line_log_empty_file", {"--line-log="}, 2, ""},
                      Case{"line_log_swallowing_option", {"--line-log", "--help"}, 2, ""},
                      Case{"unknown_long", {"--verbose"}, 2, ""},
                      Case{"short_help", {"-h"}, 2, ""},
                      Case{"qt_option", {"-platform", "offscreen"}, 2, ""},
                      Case{"help_with_value", {"--help=1"}, 2, ""},
                      Case{"stray", {"COM1"}, 2, ""},
                      Case{"stray_after_line_log", {"--line-log", "a", "b"}, 2, ""},
                      Case{"double_dash", {"--"}, 2, ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

TEST(CommandLine, VersionNamesTheProgramItsWindowVersionAndTheSuite)
{
    const auto r = Parse({"--version"});
    EXPECT_EQ(r.Out, std::string("velmar_set 1.93\nVelmar service tools ") + winlib::SuiteVersion() + "\n");
    // The suite's version comes from the build, in the form x.y.z.
    const std::string suite = winlib::SuiteVersion();
    // Two dots stand for the three parts of the form; the numbers themselves are left open, so a
    // new release does not break the test.
    EXPECT_EQ(std::count(suite.begin(), suite.end(), '.'), 2) << suite;
    EXPECT_NE(suite, "0.0.0");
}

TEST(CommandLine, HelpShowsEveryOptionAndThePermissionHint)
{
    const std::string help = Parse({"--help"}).Out;
    // rfind with position 0 can match at the very start only, so this checks that the help begins
    // with the usage line.
    EXPECT_EQ(help.rfind("usage: velmar_set [--line-log FILE]\n", 0), 0u) << help;
    for (const char* part : {"--help", "--version", "--line-log FILE", "IO6_COMn", "dialout", "man velmar_set"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

TEST(CommandLine, TheRunsOptionsAreKeptForTheWindow)
{
    winlib::SetCommandLine(Parse({"--line-log", "here.log"}).Options);
    EXPECT_EQ(winlib::CommandLine().LineLog, "here.log");
    // The options outlive this test, so they are emptied again for whatever runs after it in the
    // same process; the check below shows that a later call replaces the earlier options.
    winlib::SetCommandLine({});
    EXPECT_EQ(winlib::CommandLine().LineLog, "");
}

}  // namespace
