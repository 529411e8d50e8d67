// What the failures of safe_file.h say, the same on every platform; the
// system calls of each step are in safe_file_posix.cpp and
// safe_file_win32.cpp, one of which a build takes.
#include "safe_file.h"

#include <cstring>

namespace safefile {

std::string Failure::Text() const
{
    std::string text;
    if (Reason)
        text = Reason;
    else if (!System.empty())
        text = System;
    else if (Errno)
        text = std::strerror(Errno);
    if (!Detail.empty())
        text += " (now " + Detail + ")";
    return text;
}

}  // namespace safefile
