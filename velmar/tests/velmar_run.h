// Running the velmar program as a script would: its own process, its exit
// status, what it wrote to stdout and stderr; optionally something done to
// it while it runs (a Ctrl+C).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Status stays -1 with both texts empty when the pipes could not be made and nothing was run.
struct VelmarResult {
    int Status = -1;
    std::string Out, Err;
};

using Env = std::vector<std::pair<std::string, std::string>>;

// Runs exe (argv[0] as given) with args; RunVelmar runs the velmar just built.
inline VelmarResult RunProgram(const std::string& exe, const std::vector<std::string>& args, const Env& env = {},
                               const std::function<void(pid_t)>& during = {})
{
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Set after the fork, so the caller's own environment is untouched; a variable that
        // already exists is overwritten.
        for (const auto& [k, v] : env)
            ::setenv(k.c_str(), v.c_str(), 1);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv needs the closing null. It returns only on failure, and then _exit ends the child
        // with 127, without running the exit handlers copied from the parent.
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // A separate thread, so that the loop below keeps emptying the pipes while during acts; a
    // child facing a full pipe would block.
    std::thread side;
    if (during)
        side = std::thread([&] { during(pid); });
    VelmarResult r;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    // Runs until both pipes reach end of file, which can come only because the parent closed its
    // own write ends above. The one-second timeout merely polls again; it does not limit the
    // child's run time.
    while (open > 0) {
        if (::poll(fds, 2, 1000) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll skips a negative descriptor, so a finished pipe is not reported again.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.Out : r.Err).append(buf, size_t(n));
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (side.joinable())
        side.join();
    // Death by a signal becomes 128 plus its number, as in a shell: SIGINT (2) gives 130.
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

inline VelmarResult RunVelmar(const std::vector<std::string>& args, const Env& env = {},
                              const std::function<void(pid_t)>& during = {})
{
    return RunProgram(VELMAR_EXE, args, env, during);
}
