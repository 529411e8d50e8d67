// What the comparisons of velmar with the windows share: the same device
// played twice on pseudo-terminals, once for the window doing a job and once
// for velmar doing it, and the bytes each sent.
#pragma once

#include "velmar_run.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "line.h"
#include "modbus_frames.h"

inline std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bytes a device received once the line has been quiet a while: the
// window and velmar are done with it.
inline std::string Settled(devsim::Simulator& sim, int quietMs = 300)
{
    size_t n;
    do {
        n = sim.Line().ReceivedBytes().size();
        sim.Line().WaitReceived(n + 1, quietMs);
    } while (sim.Line().ReceivedBytes().size() != n);
    return sim.Line().ReceivedBytes();
}

// The entries of --line-log files, without their times: direction, bytes and
// what the line monitor made of them (up to its first " · ", after which come
// how the read ended and how long it took).
inline std::vector<std::string> LogEntries(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t at = line.find("  TX  ");
        if (at == std::string::npos)
            at = line.find("  RX  ");
        if (at == std::string::npos)
            continue;  // an open: it names the device, which differs
        std::string entry = line.substr(at + 2);
        const size_t dot = entry.find(" \xC2\xB7 ");  // " · "
        out.push_back(entry.substr(0, dot));
    }
    return out;
}

class Parity : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/velmar-parity-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    void TearDown() override
    {
        ::unsetenv("IO6_COM1");
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // The window's Com1 is the device of sim.
    void WindowOn(devsim::Simulator& sim) { ::setenv("IO6_COM1", sim.Path().c_str(), 1); }
    VelmarResult Velmar(devsim::Simulator& sim, const std::vector<std::string>& args)
    {
        const VelmarResult r = RunVelmar(args, {{"IO6_COM1", sim.Path()}, {"HOME", dir}, {"XDG_CONFIG_HOME", dir}});
        EXPECT_EQ(r.Status, 0) << r.Err;
        return r;
    }
    std::string dir;
};
