// The files written at the operator's word, on Windows: the plain calls of
// the C run time, with wide names, and the system's own move for a whole
// file.
#include "safe_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <windows.h>

namespace safefile {

namespace {

void SetErrno(Failure* why, int err)
{
    if (why) {
        *why = Failure{};
        why->Errno = err;
    }
}

}  // namespace

// Windows has no folders shared this way, nor links an ordinary user may
// plant, nor a way to delete a file we hold open: the plain calls suffice.

namespace {

std::wstring Wide(const std::string& path)
{
    // The path comes in UTF-8; the wide calls keep every letter of it.
    return std::filesystem::u8path(path).wstring();
}

}  // namespace

int OpenAppend(const std::string& path, Failure* why)
{
    const std::wstring w = Wide(path);
    const int flags = _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT;
    int fd = ::_wopen(w.c_str(), _O_RDWR | flags, _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno == EACCES)
        fd = ::_wopen(w.c_str(), _O_WRONLY | flags, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        SetErrno(why, errno);
    return fd;
}

std::string LineEnd(int fd, std::string_view eol)
{
    struct _stat64 st{};
    if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG || st.st_size == 0)
        return {};
    char c = 0;
    // Writes still go to the end: the file is open for appending.
    if (::_lseeki64(fd, st.st_size - 1, SEEK_SET) < 0 || ::_read(fd, &c, 1) != 1)
        return {};
    if (c == '\n')
        return {};
    return c == '\r' ? std::string("\n") : std::string(eol);
}

bool WriteAll(int fd, std::string_view text, Failure* why)
{
    while (!text.empty()) {
        const int n = ::_write(fd, text.data(), unsigned(std::min<size_t>(text.size(), INT_MAX)));
        if (n < 0) {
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

bool StillThere(int, const std::string&, Failure*)
{
    return true;
}

void Close(int fd)
{
    if (fd >= 0)
        ::_close(fd);
}

struct AtomicFile::State {
    std::wstring Target;
    std::wstring Temp;
    int Fd = -1;
    Failure Error;
};

AtomicFile::~AtomicFile()
{
    Cancel();
}

bool AtomicFile::Open(const std::string& path, Failure* why)
{
    Cancel();
    auto* s = new State;
    s->Target = Wide(path);
    std::random_device random;
    for (int attempt = 0; attempt < 100 && s->Fd < 0; ++attempt) {
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L".%08x.tmp", unsigned(random()));
        s->Temp = s->Target + suffix;
        s->Fd = ::_wopen(s->Temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                         _S_IREAD | _S_IWRITE);
        if (s->Fd < 0 && errno != EEXIST)
            break;
    }
    if (s->Fd < 0) {
        SetErrno(why, errno);
        delete s;
        return false;
    }
    s_ = s;
    return true;
}

bool AtomicFile::Write(std::string_view data)
{
    if (!s_ || s_->Error.Failed())
        return false;
    return WriteAll(s_->Fd, data, &s_->Error);
}

bool AtomicFile::Commit(Failure* why)
{
    if (!s_) {
        SetErrno(why, EBADF);
        return false;
    }
    if (!s_->Error.Failed() && ::_commit(s_->Fd) != 0)
        s_->Error.Errno = errno;
    if (::_close(s_->Fd) != 0 && !s_->Error.Failed())
        s_->Error.Errno = errno;
    s_->Fd = -1;
    if (!s_->Error.Failed() &&
        !::MoveFileExW(s_->Temp.c_str(), s_->Target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        s_->Error.System = std::system_category().message(int(::GetLastError()));
    if (s_->Error.Failed()) {
        if (why)
            *why = s_->Error;
        Cancel();
        return false;
    }
    delete s_;
    s_ = nullptr;
    return true;
}

void AtomicFile::Cancel()
{
    if (!s_)
        return;
    if (s_->Fd >= 0)
        ::_close(s_->Fd);
    ::_wunlink(s_->Temp.c_str());
    delete s_;
    s_ = nullptr;
}

}  // namespace safefile
