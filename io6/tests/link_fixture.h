// What the link's tests on pseudo-terminals share: a link whose COM1 is the
// far end's pseudo-terminal, short time-outs, and the far end's bytes.
#pragma once

#include "link.h"
#include "line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace linktest {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

inline std::string Pattern(size_t n, int seed = 0)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 7 + size_t(seed)) & 0xFF);
    return s;
}

// What the peer has received within timeoutMs, stopping once it has want bytes.
inline std::string Take(devsim::PtyLine& peer, size_t want, int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t buf[512];
    while (peer.ReceivedBytes().size() < want && Clock::now() < until)
        peer.Receive(buf, sizeof buf, 10);
    return peer.ReceivedBytes();
}

// A link whose COMn is the peer's pseudo-terminal.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override { Point(1, peer.Path()); }
    void TearDown() override
    {
        for (int n = 1; n <= 8; ++n)
            unsetenv(("IO6_COM" + std::to_string(n)).c_str());
    }
    static void Point(int n, const std::string& path) { setenv(("IO6_COM" + std::to_string(n)).c_str(), path.c_str(), 1); }

    // Short time-outs keep a silent read quick; the rule is the same.
    static io6::LinkProfile Quick(int interval = 25, int perByte = 1, int constant = 20)
    {
        io6::LinkProfile p = io6::SetLinkProfile;
        p.ReadInterval = interval;
        p.ReadPerByte = perByte;
        p.ReadConstant = constant;
        return p;
    }

    devsim::PtyLine peer;
};

}  // namespace linktest
