// The files written at the operator's word, on POSIX systems: every name
// of a path followed as the kernel would, with the rule of safe_file.h for
// folders open to every user applied to each link and to the last name.
#include "safe_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace safefile {

namespace {

const char* const kLinkRefused = QT_TRANSLATE_NOOP(
    "SafeFile", "a link that another user put in a folder open to every user (sticky, world-writable); not followed");
const char* const kFileRefused = QT_TRANSLATE_NOOP(
    "SafeFile", "a file of another user in a folder open to every user (sticky, world-writable); not opened");
const char* const kNoReader = QT_TRANSLATE_NOOP("SafeFile", "a pipe that nobody reads");
const char* const kBehind = QT_TRANSLATE_NOOP("SafeFile", "its reader does not keep up");
const char* const kDeleted = QT_TRANSLATE_NOOP("SafeFile", "the file was deleted while in use");
const char* const kRenamed = QT_TRANSLATE_NOOP("SafeFile", "the file was renamed or moved while in use");
const char* const kReplaced = QT_TRANSLATE_NOOP("SafeFile", "another file took its name while in use");
const char* const kNotRegular = QT_TRANSLATE_NOOP("SafeFile", "not a regular file");

void SetErrno(Failure* why, int err)
{
    if (why) {
        *why = Failure{};
        why->Errno = err;
    }
}

void SetReason(Failure* why, const char* reason, std::string detail = {})
{
    if (why) {
        *why = Failure{};
        why->Reason = reason;
        why->Detail = std::move(detail);
    }
}

constexpr int MaxLinks = 40;

// A descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(-1); }
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept
    {
        Reset(o.fd_);
        o.fd_ = -1;
        return *this;
    }
    void Reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int Get() const { return fd_; }
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// A folder where any user may make names and only remove their own.
bool Shared(const struct stat& dir)
{
    return (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
}

// The kernel's rule for links and files in such a folder: only ours or its
// owner's are trusted.
bool Foreign(const struct stat& dir, const struct stat& st)
{
    return Shared(dir) && st.st_uid != ::geteuid() && st.st_uid != dir.st_uid;
}

// /proc/self/fd/N and its kind lead to what a process holds open, not to a
// name: only the kernel can follow them (/dev/stderr leads there).
bool OnProc(int dirfd)
{
#ifdef __linux__
    struct statfs fs{};
    return ::fstatfs(dirfd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
#else
    (void)dirfd;
    return false;
#endif
}

void Split(std::string_view path, std::deque<std::string>& into, bool front)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < path.size()) {
        const size_t end = std::min(path.find('/', at), path.size());
        if (end > at)
            parts.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    if (front)
        into.insert(into.begin(), parts.begin(), parts.end());
    else
        into.insert(into.end(), parts.begin(), parts.end());
}

struct Resolved {
    Fd Dir;              // the folder the last name is in (O_PATH)
    struct stat DirSt{};
    std::string Name;    // the last name, never "." or ".."
    bool Exists = false;
    struct stat St{};    // of the last name, not following it
    bool Magic = false;  // the last name is a link only the kernel can follow
};

// Follows path name by name as the kernel would, applying the rule to every
// link on the way, and stops at the last name; at a link there too unless
// followLast.
bool Resolve(const std::string& path, Resolved& out, Failure* why, bool followLast = true)
{
    if (path.empty()) {
        SetErrno(why, ENOENT);
        return false;
    }
    Fd cur(::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (cur.Get() < 0) {
        SetErrno(why, errno);
        return false;
    }
    std::deque<std::string> todo;
    Split(path, todo, false);
    bool mustBeDir = path.back() == '/';
    int links = 0;
    while (!todo.empty()) {
        const std::string name = std::move(todo.front());
        todo.pop_front();
        const bool last = todo.empty();
        if (name == "." || name == "..") {
            if (last) {
                SetErrno(why, EISDIR);
                return false;
            }
            if (name == "..") {
                Fd up(::openat(cur.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (up.Get() < 0) {
                    SetErrno(why, errno);
                    return false;
                }
                cur = std::move(up);
            }
            continue;
        }
        struct stat st{};
        if (::fstatat(cur.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int err = errno;
            if (err == ENOENT && last && !mustBeDir) {
                out.Dir = std::move(cur);
                out.Name = name;
                out.Exists = false;
                break;
            }
            SetErrno(why, err);
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > MaxLinks) {
                SetErrno(why, ELOOP);
                return false;
            }
            struct stat dir{};
            if (::fstat(cur.Get(), &dir) != 0) {
                SetErrno(why, errno);
                return false;
            }
            if (Foreign(dir, st)) {
                SetReason(why, kLinkRefused);
                return false;
            }
            if (last && !followLast) {
                out.Dir = std::move(cur);
                out.Name = name;
                out.Exists = true;
                out.St = st;
                break;
            }
            if (OnProc(cur.Get())) {
                if (last) {
                    out.Dir = std::move(cur);
                    out.Name = name;
                    out.Exists = ::fstatat(out.Dir.Get(), name.c_str(), &out.St, 0) == 0;
                    out.Magic = true;
                    break;
                }
                Fd next(::openat(cur.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (next.Get() < 0) {
                    SetErrno(why, errno);
                    return false;
                }
                cur = std::move(next);
                continue;
            }
            std::string target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
            const ssize_t n = ::readlinkat(cur.Get(), name.c_str(), target.data(), target.size());
            if (n <= 0 || size_t(n) >= target.size()) {
                SetErrno(why, n < 0 ? errno : ENOENT);
                return false;
            }
            target.resize(size_t(n));
            if (target[0] == '/') {
                Fd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (root.Get() < 0) {
                    SetErrno(why, errno);
                    return false;
                }
                cur = std::move(root);
            }
            if (last && target.back() == '/')
                mustBeDir = true;
            Split(target, todo, true);
            if (todo.empty()) {
                // A link to "/" or "..": a folder.
                SetErrno(why, EISDIR);
                return false;
            }
            continue;
        }
        if (last) {
            if (mustBeDir && !S_ISDIR(st.st_mode)) {
                SetErrno(why, ENOTDIR);
                return false;
            }
            out.Dir = std::move(cur);
            out.Name = name;
            out.Exists = true;
            out.St = st;
            break;
        }
        if (!S_ISDIR(st.st_mode)) {
            SetErrno(why, ENOTDIR);
            return false;
        }
        Fd next(::openat(cur.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.Get() < 0) {
            SetErrno(why, errno);
            return false;
        }
        cur = std::move(next);
    }
    if (out.Dir.Get() < 0) {
        SetErrno(why, EISDIR);
        return false;
    }
    if (::fstat(out.Dir.Get(), &out.DirSt) != 0) {
        SetErrno(why, errno);
        return false;
    }
    if (out.Exists && S_ISDIR(out.St.st_mode)) {
        SetErrno(why, EISDIR);
        return false;
    }
    if (out.Exists && !out.Magic && Foreign(out.DirSt, out.St)) {
        SetReason(why, kFileRefused);
        return false;
    }
    return true;
}

}  // namespace

int OpenAppend(const std::string& path, Failure* why)
{
    Resolved r;
    if (!Resolve(path, r, why))
        return -1;
    // Not blocking on the open: a pipe that nobody reads, or a terminal line
    // that waits for its carrier, fails at once instead of holding us.
    const int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (r.Magic ? 0 : O_NOFOLLOW);
    // Read access only for a file: a pipe opened for reading and writing
    // would always have a reader, us.
    const bool file = !r.Exists || S_ISREG(r.St.st_mode);
    int fd = file ? ::openat(r.Dir.Get(), r.Name.c_str(), O_RDWR | flags, 0666) : -1;
    if (fd < 0 && (!file || errno == EACCES))
        fd = ::openat(r.Dir.Get(), r.Name.c_str(), O_WRONLY | flags, 0666);
    if (fd < 0) {
        if (errno == ENXIO && r.Exists && S_ISFIFO(r.St.st_mode))
            SetReason(why, kNoReader);
        else
            SetErrno(why, errno);
        return -1;
    }
    Fd opened(fd);
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        SetErrno(why, errno);
        return -1;
    }
    // A file planted under the name between the look and the open.
    if (!r.Magic && Foreign(r.DirSt, st)) {
        SetReason(why, kFileRefused);
        return -1;
    }
    if (S_ISREG(st.st_mode)) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        // A reader that goes away fails the write instead of ending the
        // program.
        std::signal(SIGPIPE, SIG_IGN);
    }
    return opened.Release();
}

std::string LineEnd(int fd, std::string_view eol)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return {};
    char c = 0;
    if (::pread(fd, &c, 1, st.st_size - 1) != 1 || c == '\n')
        return {};
    return c == '\r' ? std::string("\n") : std::string(eol);
}

bool WriteAll(int fd, std::string_view text, Failure* why)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                SetReason(why, kBehind);
            else
                SetErrno(why, errno);
            return false;
        }
        if (n == 0) {
            SetErrno(why, ENOSPC);
            return false;
        }
        text.remove_prefix(size_t(n));
    }
    return true;
}

bool StillThere(int fd, const std::string& path, Failure* why)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        SetErrno(why, errno);
        return false;
    }
    if (!S_ISREG(st.st_mode))
        return true;
    if (st.st_nlink == 0) {
        SetReason(why, kDeleted);
        return false;
    }
    struct stat now{};
    const bool named = ::stat(path.c_str(), &now) == 0;
    if (named && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
        return true;
    if (named) {
        SetReason(why, kReplaced);
        return false;
    }
    // Where it went, when the system keeps the name of what is open.
    std::string nowAt;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n > 0)
        nowAt.assign(target, size_t(n));
    SetReason(why, kRenamed, nowAt);
    return false;
}

void Close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

struct AtomicFile::State {
    Resolved Where;
    std::string Temp;
    Fd File;
    Failure Error;
};

AtomicFile::~AtomicFile()
{
    Cancel();
}

bool AtomicFile::Open(const std::string& path, Failure* why, AtLink atLink)
{
    Cancel();
    const auto fail = [why] {
        if (why)
            why->Step = Failure::Stage::Create;
        return false;
    };
    auto s = std::make_unique<State>();
    if (!Resolve(path, s->Where, why, atLink == AtLink::Follow))
        return fail();
    Resolved& r = s->Where;
    // Replacing the name itself: a regular file that a link there leads to
    // stands for the earlier file; anything else is simply replaced.
    bool led = false;
    if (atLink == AtLink::Replace && r.Exists && !S_ISREG(r.St.st_mode)) {
        struct stat to{};
        led = S_ISLNK(r.St.st_mode) && ::fstatat(r.Dir.Get(), r.Name.c_str(), &to, 0) == 0 && S_ISREG(to.st_mode);
        if (led)
            r.St = to;
        else
            r.Exists = false;
    }
    if (r.Magic || (r.Exists && !S_ISREG(r.St.st_mode))) {
        SetReason(why, kNotRegular);
        return fail();
    }
    // A file that we may not write is not replaced behind its back.
    if (r.Exists &&
        ::faccessat(r.Dir.Get(), r.Name.c_str(), W_OK, AT_EACCESS | (led ? 0 : AT_SYMLINK_NOFOLLOW)) != 0) {
        SetErrno(why, errno);
        return fail();
    }
    // Beside the target, hidden, under a name nobody else can have taken.
    const std::string stem = "." + r.Name.substr(0, 200) + ".";
    std::random_device random;
    for (int attempt = 0; attempt < 100 && s->File.Get() < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", unsigned(random()));
        s->Temp = stem + suffix;
        s->File.Reset(::openat(r.Dir.Get(), s->Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               0666));
        if (s->File.Get() < 0 && errno != EEXIST)
            break;
    }
    if (s->File.Get() < 0) {
        SetErrno(why, errno);
        return fail();
    }
    // No wider open than the earlier file while it is written.
    if (r.Exists && ::fchmod(s->File.Get(), r.St.st_mode & 0777) != 0) {
        SetErrno(why, errno);
        ::unlinkat(r.Dir.Get(), s->Temp.c_str(), 0);
        return fail();
    }
    s_ = s.release();
    return true;
}

bool AtomicFile::Write(std::string_view data)
{
    if (!s_ || s_->Error.Failed())
        return false;
    if (WriteAll(s_->File.Get(), data, &s_->Error))
        return true;
    s_->Error.Step = Failure::Stage::Write;
    return false;
}

bool AtomicFile::Commit(Failure* why)
{
    if (!s_) {
        SetErrno(why, EBADF);
        return false;
    }
    State& s = *s_;
    const int fd = s.File.Get();
    // On the disk before it takes the name: a crash then leaves one file or
    // the other, whole.
    if (!s.Error.Failed() && ::fsync(fd) != 0 && errno != EINVAL) {
        s.Error.Errno = errno;
        s.Error.Step = Failure::Stage::Write;
    }
    if (!s.Error.Failed() && s.Where.Exists) {
        struct stat mine{};
        ::fstat(fd, &mine);
        if ((mine.st_uid != s.Where.St.st_uid || mine.st_gid != s.Where.St.st_gid) &&
            ::fchown(fd, s.Where.St.st_uid, s.Where.St.st_gid) != 0) {
            // Not allowed to give it away: keep at least the group where we
            // belong to it.
            [[maybe_unused]] const int kept = ::fchown(fd, uid_t(-1), s.Where.St.st_gid);
        }
    }
    if (::close(s.File.Release()) != 0 && !s.Error.Failed()) {
        s.Error.Errno = errno;
        s.Error.Step = Failure::Stage::Write;
    }
    if (!s.Error.Failed() &&
        ::renameat(s.Where.Dir.Get(), s.Temp.c_str(), s.Where.Dir.Get(), s.Where.Name.c_str()) != 0) {
        s.Error.Errno = errno;
        s.Error.Step = Failure::Stage::Replace;
    }
    if (s.Error.Failed()) {
        if (why)
            *why = s.Error;
        Cancel();
        return false;
    }
    // The new name on the disk as well: else a crash soon after could bring
    // the earlier file back.
    const Fd dir(::openat(s.Where.Dir.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
    delete s_;
    s_ = nullptr;
    return true;
}

void AtomicFile::Cancel()
{
    if (!s_)
        return;
    s_->File.Reset(-1);
    ::unlinkat(s_->Where.Dir.Get(), s_->Temp.c_str(), 0);
    delete s_;
    s_ = nullptr;
}

}  // namespace safefile
