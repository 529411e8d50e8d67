// velmar: the four service programs' jobs from a command line.
#include <csignal>
#include <string>
#include <vector>

#include "cli.h"

namespace {

extern "C" void OnStop(int)
{
    velmar::RequestStop();
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    std::signal(SIGINT, OnStop);
    std::signal(SIGTERM, OnStop);
#else
    // No SA_RESTART: a wait on the line ends at once, and the job stops after
    // the exchange in flight with the port released and its files whole.
    struct sigaction sa = {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A pipe closed early fails the next write, which ends the job with its status.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    const int status = velmar::Run(args);
    return velmar::StopRequested() && status == 0 ? velmar::Stopped : status;
}
