// Replacing the export file on Linux: a hidden file beside it, synced, then
// renamed over it, with the old file's mode.
#include "event_log.h"

#include "rtl.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmar_event {

namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& what, int err)
{
    throw rtl::EInOutError("Cannot " + what + " " + path + ": " + std::strerror(err));
}

}  // namespace

void WriteFileReplacing(const std::string& path, const std::string& bytes)
{
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Hidden, and short enough that a long final name still leaves room for it.
    std::string temp = dir + "/." + base.substr(0, 200) + ".XXXXXX";

    // The new file takes the old one's permissions, or those a new file gets.
    mode_t mode;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // Replacing by rename needs only the directory's permission; a file
        // the user may not write is refused as writing it in place would be.
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) < 0)
            Fail(path, "create", errno);
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        Fail(path, "create", errno);
    auto abandon = [&](const char* what, int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        Fail(path, what, err);
    };
    if (::fchmod(fd, mode) < 0)
        abandon("create", errno);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t k = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            abandon("write", k < 0 ? errno : EIO);
        done += size_t(k);
    }
    if (::fsync(fd) < 0)
        abandon("write", errno);
    if (::close(fd) < 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        Fail(path, "write", err);
    }
    if (::rename(temp.c_str(), path.c_str()) < 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        Fail(path, "replace", err);
    }
    // The rename itself reaches the disk with the directory.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace velmar_event
