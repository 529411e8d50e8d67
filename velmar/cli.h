// The command line `velmar`: every job of the four windows without a window,
// through the same exchange routines the windows call. No Qt here.
#pragma once

#include <string>
#include <vector>

namespace velmar {

// Exit statuses, as the manual page lists them.
enum Exit : int {
    Done = 0,
    NoAnswer = 1,     // the device did not answer or refused
    BadUsage = 2,     // bad usage or input, with the reason
    PortFailed = 3,   // the port could not be opened
    FileFailed = 4,   // a file could not be written
    Stopped = 130,    // Ctrl+C or SIGTERM
};

// Runs one command line (args without the program name) and returns its
// exit status; output goes to stdout and stderr.
int Run(const std::vector<std::string>& args);

// Set by SIGINT and SIGTERM: the job stops after the exchange in flight.
void RequestStop();
bool StopRequested();

}  // namespace velmar
