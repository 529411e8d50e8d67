// Small texts the decoder's parts share (not part of the monitor's interface).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace linemon::detail {

constexpr int64_t kNsPerMs = 1000000;
constexpr const char* kSep = " · ";

// The formats are checked as GNU printf's, which the MinGW build also uses
// (C++ there takes the ANSI stdio); other compilers check nothing.
#if defined(__GNUC__)
#define LINEMON_PRINTF __attribute__((format(gnu_printf, 1, 2)))
#else
#define LINEMON_PRINTF
#endif
std::string Fmt(const char* format, ...) LINEMON_PRINTF;

inline double Ms(int64_t ns)
{
    return double(ns) / double(kNsPerMs);
}

inline uint8_t At(std::string_view s, size_t i)
{
    return uint8_t(s[i]);
}

inline uint16_t Be16(std::string_view s, size_t i)
{
    return uint16_t(At(s, i) << 8 | At(s, i + 1));
}

inline uint16_t Le16(std::string_view s, size_t i)
{
    return uint16_t(At(s, i) | At(s, i + 1) << 8);
}

// Adds a note to a meaning, after the separator.
void Append(std::string& meaning, const std::string& note);
// A byte as a technician would name it: 't' or 0x07.
std::string ByteName(uint8_t b);

}  // namespace linemon::detail
