#include "decode_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace linemon {

namespace detail {

std::string Fmt(const char* format, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return std::string(buf, size_t(std::clamp(n, 0, int(sizeof buf) - 1)));
}

void Append(std::string& meaning, const std::string& note)
{
    if (note.empty())
        return;
    if (!meaning.empty())
        meaning += kSep;
    meaning += note;
}

std::string ByteName(uint8_t b)
{
    if (b >= 0x21 && b <= 0x7E && b != '\'')
        return Fmt("'%c'", char(b));
    return Fmt("0x%02X", b);
}

}  // namespace detail

}  // namespace linemon
