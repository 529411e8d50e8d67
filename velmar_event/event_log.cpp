#include "event_log.h"

#include "rtl.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmar_event {

const Cells GridHeadings{"  N", "   Time", "   A/D", " Ch/Card-ID", " Concentr."};

namespace {

// The decimal texts of a byte's two nibbles, the high one from bits 6..4
// where bit 7 carries no part of the time.
std::string Pair(uint8_t b, bool dropBit7)
{
    const int high = dropBit7 ? (b >> 4) & 0x7 : b >> 4;
    return std::to_string(high) + std::to_string(b & 0xF);
}

}  // namespace

std::string EventTimeText(const io6::EventRecord& record)
{
    const auto& r = record.Bytes;
    return Pair(r[4], true) + "." + Pair(r[5], false) + "." + Pair(r[6], true) + "-" + Pair(r[2], false) + "." +
           Pair(r[1], false) + "." + Pair(r[0], true);
}

Cells EventCells(int k, const io6::EventRecord& record)
{
    const auto& r = record.Bytes;
    const unsigned v = record.Value();
    Cells c;
    c[0] = " " + std::to_string(k);
    c[1] = EventTimeText(record);
    if (record.KindA()) {
        c[2] = " A";
        c[3] = std::to_string(record.Identifier());
        c[4] = std::to_string(v);
    } else {
        // A card event: card and channel bytes, and a 13-bit value whose bit 12 is the sign.
        c[2] = " D";
        c[3] = std::to_string(r[9]) + "   " + std::to_string(r[8]);
        c[4] = (v & 0x1000) ? " -" + std::to_string(4096 - (v & 0x0FFF)) : "  " + std::to_string(v);
    }
    return c;
}

std::string ExportName(const std::string& number)
{
    return "info_event" + number + ".txt";
}

std::string ExportNameProblem(const std::string& number)
{
    // "info_event" in front keeps the name from being "." or "..", so only a
    // separator (either kind, as the file may be copied to Windows) or a 0 byte,
    // which would cut the name short, can take the file elsewhere.
    for (char ch : number) {
        if (ch == '/' || ch == '\\')
            return "'" + number + "' cannot be a file number: it contains a path separator";
        if (ch == '\0')
            return "a file number cannot contain a 0 character";
    }
    return {};
}

std::string ExportText(const std::vector<Cells>& rows)
{
    std::string text = std::string(24, '-') + "\r\n";
    for (const auto& row : rows) {
        for (const auto& cell : row) {
            text += '\t';
            text += cell;
        }
        text += "\r\n";
    }
    return text;
}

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
