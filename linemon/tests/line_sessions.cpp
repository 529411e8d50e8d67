/*
 * Packs the byte strings the sessions are built from, plain, closed with a CRC or pseudo-random,
 * and lists the sessions that the golden test runs.
 */
#include "line_sessions.h"

#include "modbus_frame.h"

namespace line_sessions {

std::string B(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += char(uint8_t(b));
    return s;
}

std::string Frame(std::initializer_list<int> bytes)
{
    std::string s = B(bytes);
    const uint16_t crc = io6::ModbusCrc(s);
    s += char(crc & 0xFF);
    s += char(crc >> 8);
    return s;
}

std::string Noise(size_t n, uint32_t seed)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        // Xorshift steps: a seed of 0 would stay 0 and give only zero bytes.
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        s += char(seed & 0xFF);
    }
    return s;
}

std::vector<Session> AllSessions()
{
    return {EventReader(), ConfigurationTool(), CardReader(), SensorTool(), SilentSearch()};
}

}  // namespace line_sessions
