// Watching for a lost port's name on Linux: inotify on the deepest existing
// folder on the way to the name, so that the kernel wakes the program when a device
// node or a link is made, renamed into place or given its permissions, and
// the program spends nothing while it waits.
#include "port_return.h"

#include <cerrno>
#include <filesystem>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace io6 {

namespace fs = std::filesystem;

bool TargetIdentifiesDevice() { return false; }

PortReturnWatch::PortReturnWatch(const std::string& device) : device_(device)
{
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    Arm();
}

PortReturnWatch::~PortReturnWatch()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void PortReturnWatch::Arm()
{
    if (fd_ < 0 || device_.empty())
        return;
    // The deepest folder on the way that exists now: a folder made later
    // below it is seen there, and watched from the next Drain on. Watching
    // a folder twice gives the same watch back.
    const uint32_t events = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE | IN_DELETE_SELF;
    std::error_code ec;
    fs::path dir = fs::path(device_).parent_path();
    while (!dir.empty() && !fs::is_directory(dir, ec) && dir != dir.root_path())
        dir = dir.parent_path();
    if (!dir.empty())
        ::inotify_add_watch(fd_, dir.c_str(), events);
    // A link's target may sit in another folder (/dev/serial/by-id/... ->
    // ../../ttyUSB0, a test's link -> /dev/pts/N).
    const fs::path target = fs::read_symlink(device_, ec);
    if (!ec) {
        const fs::path where = (target.is_absolute() ? target : fs::path(device_).parent_path() / target).parent_path();
        if (fs::is_directory(where, ec))
            ::inotify_add_watch(fd_, where.c_str(), events);
    }
}

void PortReturnWatch::Drain()
{
    if (fd_ < 0)
        return;
    alignas(inotify_event) char buf[4096];
    while (::read(fd_, buf, sizeof buf) > 0) {
    }
    Arm();
}

bool PortReturnWatch::Present() const
{
    struct stat st {};
    return !device_.empty() && ::stat(device_.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace io6
