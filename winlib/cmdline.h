// The programs' command line. A program takes no arguments beyond these:
//   --help             the usage, on standard output, exit 0
//   --version          the program's own version and the suite's, exit 0
//   --line-log FILE    (also --line-log=FILE) run as usual and record the line to FILE
// --help and --version stand alone. Anything else (a mix of them, an unknown
// option, a stray argument, --line-log without a file or given twice) prints
// the usage on standard error and exits 2. RunForm parses before it makes
// the application object, so none of these needs a display or opens a window.
#pragma once

#include <string>

namespace winlib {

// Who the program is, as --version and --help name it.
struct ProgramInfo {
    const char* Name;     // "velmar_event"
    const char* Version;  // the version its window shows, without "ver.": "2.41"
};

// What the command line asked of a run that opens its window.
struct ProgramOptions {
    // --line-log FILE: where the link's record of this run goes; empty when
    // not asked for. The path is taken as given (relative to the working
    // directory); nothing is opened or checked here.
    std::string LineLog;
};

struct ParsedCommandLine {
    ProgramOptions Options;
    // -1: go on and open the window; otherwise exit at once with this status
    // after printing Out on standard output and Err on standard error.
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, const ProgramInfo& program);

std::string UsageText(const ProgramInfo& program);
std::string VersionText(const ProgramInfo& program);
// The suite's version, as the build gives it ("1.0.0").
const char* SuiteVersion();

// The options of this run, as RunForm parsed them before the window was made
// (empty options in tests and demos, which do not go through RunForm).
const ProgramOptions& CommandLine();
// Sets what CommandLine() returns; RunForm does it, tests may too.
void SetCommandLine(const ProgramOptions& options);

}  // namespace winlib
