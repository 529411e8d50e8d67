// Serial devices on Linux: which are present, in the order COM1.. takes
// them, and, for an open that fails, who holds a device and what to do about
// a device this user may not open.
#include "serial_devices_posix.h"

#include "link.h"
#include "port_choice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace io6 {

namespace {

// Numeric order, so ttyUSB10 follows ttyUSB9.
std::vector<std::string> TtyNames(const char* prefix)
{
    std::vector<std::pair<long, std::string>> found;
    const size_t plen = std::strlen(prefix);
    if (DIR* dir = opendir("/sys/class/tty")) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.size() <= plen || name.compare(0, plen, prefix) != 0)
                continue;
            const std::string digits = name.substr(plen);
            if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            found.emplace_back(std::strtol(digits.c_str(), nullptr, 10), name);
        }
        closedir(dir);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& f : found)
        names.push_back(f.second);
    return names;
}

bool DevNodeExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Most PCs carry ttyS nodes without a UART behind them; the serial core marks
// those with port type 0 (unknown).
bool UartPresent(const std::string& name)
{
    FILE* f = std::fopen(("/sys/class/tty/" + name + "/type").c_str(), "r");
    if (!f)
        return false;
    int type = 0;
    const bool ok = std::fscanf(f, "%d", &type) == 1;
    std::fclose(f);
    return ok && type != 0;
}

std::string ReadSmallFile(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[256];
        size_t k;
        while ((k = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < 4096)
            text.append(buf, k);
        std::fclose(f);
    }
    return text;
}

bool AllDigits(const char* s)
{
    if (!*s)
        return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

}  // namespace

// Another process that has the device open, as "name (pid N)", or empty
// when none is seen. Only what /proc lets this user read is looked at; the
// process at the master side of a pseudo-terminal is the line's far end
// (a simulator, a modem emulator), not another user of the port.
std::string OtherHolder(const std::string& device)
{
    char real[PATH_MAX];
    if (!::realpath(device.c_str(), real))
        return {};
    const std::string target = real;
    int ptyIndex = -1;
    if (target.rfind("/dev/pts/", 0) == 0 && AllDigits(target.c_str() + 9))
        ptyIndex = std::atoi(target.c_str() + 9);
    DIR* proc = opendir("/proc");
    if (!proc)
        return {};
    const std::string self = std::to_string(::getpid());
    std::string found;
    while (dirent* p = readdir(proc)) {
        if (!AllDigits(p->d_name) || self == p->d_name)
            continue;
        const std::string base = std::string("/proc/") + p->d_name;
        DIR* fds = opendir((base + "/fd").c_str());
        if (!fds)
            continue;
        bool holds = false;
        std::vector<std::string> masters;
        while (dirent* f = readdir(fds)) {
            if (!AllDigits(f->d_name))
                continue;
            char link[PATH_MAX];
            const ssize_t k = ::readlink((base + "/fd/" + f->d_name).c_str(), link, sizeof link - 1);
            if (k <= 0)
                continue;
            link[k] = 0;
            if (target == link)
                holds = true;
            else if (ptyIndex >= 0 && (std::strcmp(link, "/dev/ptmx") == 0 || std::strcmp(link, "/dev/pts/ptmx") == 0))
                masters.push_back(f->d_name);
        }
        closedir(fds);
        if (!holds)
            continue;
        bool farEnd = false;
        for (const auto& fd : masters) {
            const std::string info = ReadSmallFile(base + "/fdinfo/" + fd);
            const auto at = info.find("tty-index:");
            if (at != std::string::npos && std::atoi(info.c_str() + at + 10) == ptyIndex)
                farEnd = true;
        }
        if (farEnd)
            continue;
        std::string name = ReadSmallFile(base + "/comm");
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        found = (name.empty() ? std::string("another program") : name) + " (pid " + p->d_name + ")";
        break;
    }
    closedir(proc);
    return found;
}

// What to do about a device this user may not open: most often a group that
// the user is not in, or not yet in this login.
std::string PermissionAdvice(const std::string& device)
{
    struct stat st;
    if (::stat(device.c_str(), &st) != 0)
        return {};
    const passwd* pw = ::getpwuid(::getuid());
    const std::string user = pw ? pw->pw_name : "$USER";
    const group* gr = ::getgrgid(st.st_gid);
    const bool groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (!gr || !groupMayUse || st.st_gid == 0) {
        const passwd* owner = ::getpwuid(st.st_uid);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        return std::string("only its owner ") + (owner ? owner->pw_name : std::to_string(st.st_uid)) +
               " may use it (mode " + mode + ")";
    }
    const std::string groupName = gr->gr_name;
    bool listed = false;  // in the group as the system lists it
    for (char** m = gr->gr_mem; m && *m; ++m)
        if (user == *m)
            listed = true;
    if (pw && pw->pw_gid == st.st_gid)
        listed = true;
    if (listed)
        return "it belongs to group " + groupName + ", which " + user +
               " was added to after this login began: log out and in again (or reboot)";
    return "it belongs to group " + groupName + ": add yourself with \"sudo usermod -aG " + groupName + " " +
           user + "\", then log out and in again";
}


std::vector<std::string> PresentSerialDevices()
{
    std::vector<std::string> devices;
    for (const auto& name : TtyNames("ttyS"))
        if (UartPresent(name) && DevNodeExists("/dev/" + name))
            devices.push_back("/dev/" + name);
    for (const char* prefix : {"ttyUSB", "ttyACM"})
        for (const auto& name : TtyNames(prefix))
            if (DevNodeExists("/dev/" + name))
                devices.push_back("/dev/" + name);
    return devices;
}
std::string AutomaticComDevice(int n)
{
    if (n < 1 || n > 8)
        return {};
    const auto present = PresentSerialDevices();
    return size_t(n) <= present.size() ? present[size_t(n) - 1] : std::string();
}

}  // namespace io6
