// The table file's system side on Linux.
#include "table_file.h"
#include "table_file_sys.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rtl.h"

namespace velmar_set {

namespace {

// The fixed texts are the same as in the Windows source, so common failures read alike on both
// systems.
std::string OpenErrorText(int err)
{
    switch (err) {
    case ENOENT: return "File not found";
    case ENOTDIR: return "Path not found";
    case EACCES:
    case EPERM:
    case EISDIR: return "Access denied";
    case EMFILE:
    case ENFILE: return "Too many open files";
    default: return std::strerror(err);
    }
}

}  // namespace

TableInput::TableInput(const std::string& fileName)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe; fstat() below
    // can then reject it. O_NOCTTY stops a terminal device from becoming the controlling one.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw rtl::EInOutError(OpenErrorText(errno));
    handle_ = fd;
    struct stat st;
    if (::fstat(fd, &st) < 0) {
        // Saved first because close() may overwrite errno. The descriptor is closed by hand here
        // and below, since the destructor does not run when a constructor throws.
        const int err = errno;
        ::close(fd);
        throw rtl::EInOutError(std::strerror(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw rtl::EInOutError(S_ISDIR(st.st_mode) ? "Access denied" : "File not found");
    }
}

TableInput::~TableInput()
{
    ::close(int(handle_));
}

size_t TableInput::Read(char* buf, size_t n)
{
    for (;;) {
        // A read interrupted by a signal before any data arrived is repeated; other errors raise.
        // Fewer than n bytes is a normal result.
        const ssize_t k = ::read(int(handle_), buf, n);
        if (k >= 0)
            return size_t(k);
        if (errno != EINTR)
            throw rtl::EInOutError("Read error: " + std::string(std::strerror(errno)));
    }
}

std::string LocaleDecimalSeparator()
{
    // The environment's numeric locale, without touching the process-wide one.
    locale_t loc = ::newlocale(LC_NUMERIC_MASK, "", nullptr);
    if (loc == nullptr)
        return ".";
    std::string sep = ::nl_langinfo_l(RADIXCHAR, loc);
    ::freelocale(loc);
    return sep.empty() ? "." : sep;
}

bool CStrToLongDouble(const std::string& text, long double& value)
{
    // Created on the first call and kept for the life of the process, so the point is read as "."
    // whatever locale is active.
    static const locale_t cLocale = ::newlocale(LC_NUMERIC_MASK, "C", nullptr);
    errno = 0;
    char* end = nullptr;
    value = ::strtold_l(text.c_str(), &end, cLocale);
    // Characters left over after the number make the result false.
    return end == text.c_str() + text.size();
}

}  // namespace velmar_set
