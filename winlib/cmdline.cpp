/*
 * Turns the program's arguments into either options for a run or a text and an exit status, and
 * holds the options of the current run. ParseCommandLine prints nothing and stores nothing: its
 * caller acts on the result, and SetCommandLine is what makes options visible through CommandLine.
 * Refusals share one path, Refuse, which appends the full usage to the reason.
 */
#include "cmdline.h"

#include "language.h"

#include <string_view>

#ifndef VELMAR_SUITE_VERSION
// A value defined by the build wins; this one applies when there is none.
#define VELMAR_SUITE_VERSION "0.0.0"
#endif

namespace winlib {

namespace {

// The object is built on the first call. CommandLine hands out a reference to it, so a reference
// kept by a caller shows what a later SetCommandLine assigns.
ProgramOptions& Current()
{
    static ProgramOptions options;
    return options;
}

// The words of the help in the user's language; the options and the
// commands in it are what is typed, and stay as they are.
std::string Tr(const char* text)
{
    return TranslateStd("CommandLine", text);
}

// The argument goes in as it was typed, byte for byte.
std::string Tr(const char* text, std::string_view arg)
{
    // The substitution comes after the lookup, so the argument never becomes part of the key. A
    // translation without %1 is returned unchanged, and a %1 inside the argument is not expanded
    // again.
    std::string t = Tr(text);
    if (const size_t at = t.find("%1"); at != std::string::npos)
        t.replace(at, 2, arg);
    return t;
}

ParsedCommandLine Refuse(const ProgramInfo& program, const std::string& why)
{
    // Starting from a fresh result drops any options parsed before the error.
    ParsedCommandLine r;
    r.ExitCode = 2;
    r.Err = std::string(program.Name) + ": " + why + "\n" + UsageText(program);
    return r;
}

}  // namespace

const char* SuiteVersion()
{
    return VELMAR_SUITE_VERSION;
}

std::string UsageText(const ProgramInfo& program)
{
    const std::string name = program.Name;
    // QT_TRANSLATE_NOOP leaves the literal as it is and marks it for extraction; the lookup
    // happens in Tr, so the context given here must stay the same as the one there.
    return "usage: " + name + " [--line-log FILE]\n"
           "       " + name + " --help | --version\n"
           "\n" +
           Tr(QT_TRANSLATE_NOOP("CommandLine",
                                "Opens the program's window. The ports Com1..Com8 lead to the serial devices\n"
                                "present, or to the device that the environment variable IO6_COMn names\n"
                                "(IO6_COM1=/dev/ttyUSB0); the tooltip of each port in the list names its device.\n")) +
           "\n"
           "  --line-log FILE  " + Tr(QT_TRANSLATE_NOOP("CommandLine", "record every open, write and read on the line to FILE")) + "\n"
           "  --help           " + Tr(QT_TRANSLATE_NOOP("CommandLine", "show this help and exit")) + "\n"
           "  --version        " + Tr(QT_TRANSLATE_NOOP("CommandLine", "show the version and exit")) + "\n"
           "\n" +
           Tr(QT_TRANSLATE_NOOP("CommandLine", "A port that will not open for lack of permission needs the group dialout:")) +
           "\n"
           "  sudo usermod -aG dialout \"$USER\"   " + Tr(QT_TRANSLATE_NOOP("CommandLine", "(then log out and in again)")) + "\n" +
           Tr(QT_TRANSLATE_NOOP("CommandLine", "See also:")) + " man " + name + "\n";
}

std::string VersionText(const ProgramInfo& program)
{
    return std::string(program.Name) + " " + program.Version + "\nVelmar service tools " + SuiteVersion() + "\n";
}

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, const ProgramInfo& program)
{
    ParsedCommandLine r;
    bool help = false;
    bool version = false;
    bool lineLog = false;
    int given = 0;  // options seen, each counted once per occurrence
    // Arguments are judged from left to right, so the first bad one decides the message.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        ++given;
        if (a == "--help") {
            if (help || version)
                return Refuse(program, Tr(QT_TRANSLATE_NOOP("CommandLine", "--help and --version stand alone")));
            help = true;
        } else if (a == "--version") {
            if (help || version)
                return Refuse(program, Tr(QT_TRANSLATE_NOOP("CommandLine", "--help and --version stand alone")));
            version = true;
        } else if (a == "--line-log" || a.starts_with("--line-log=")) {
            if (lineLog)
                return Refuse(program, Tr(QT_TRANSLATE_NOOP("CommandLine", "--line-log given twice")));
            std::string_view file;
            if (a == "--line-log") {
                // "--line-log --help" is a forgotten file, not a file named --help.
                if (i + 1 >= argc || std::string_view(argv[i + 1]).starts_with("--"))
                    return Refuse(program, Tr(QT_TRANSLATE_NOOP("CommandLine", "--line-log needs a file")));
                // Advancing i consumes the file name, which is therefore neither counted in given
                // nor taken for a stray argument. A name with a single dash, such as -x, is
                // accepted.
                file = argv[++i];
            } else {
                // Here the text after the sign is taken whatever it is: --line-log=--help names a
                // file called --help.
                file = a.substr(std::string_view("--line-log=").size());
            }
            // Reached by --line-log= with nothing after it, and by an empty argument in the
            // two-word form.
            if (file.empty())
                return Refuse(program, Tr(QT_TRANSLATE_NOOP("CommandLine", "--line-log needs a file")));
            lineLog = true;
            r.Options.LineLog = std::string(file);
        } else if (a.starts_with("-")) {
            return Refuse(program, Tr(QT_TRANSLATE_NOOP("CommandLine", "unknown option %1"), a));
        } else {
            return Refuse(program, Tr(QT_TRANSLATE_NOOP("CommandLine", "unexpected argument %1"), a));
        }
    }
    // The checks in the loop see just --help and --version; this one catches either of them
    // combined with --line-log, in both orders.
    if ((help || version) && given > 1)
        return Refuse(program, Tr(QT_TRANSLATE_NOOP("CommandLine", "--help and --version stand alone")));
    if (help) {
        r.ExitCode = 0;
        r.Out = UsageText(program);
    } else if (version) {
        r.ExitCode = 0;
        r.Out = VersionText(program);
    }
    // With neither --help nor --version, ExitCode is still -1 and the run goes on.
    return r;
}

const ProgramOptions& CommandLine()
{
    return Current();
}

void SetCommandLine(const ProgramOptions& options)
{
    Current() = options;
}

}  // namespace winlib
