// The files written at the operator's word, on Windows: the plain calls of
// the C run time for the files added to, and the system's own calls for a
// whole file; every name wide.
#include "safe_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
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

// Windows has no folders shared this way, nor links an ordinary user may
// plant, nor a way to delete a file we hold open: the plain calls suffice.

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

namespace {

// The system's own words for a failure of its calls, in UTF-8.
std::string SystemText(DWORD err)
{
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w = n && text ? std::wstring(text, n) : std::wstring();
    if (text)
        ::LocalFree(text);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.'))
        w.pop_back();
    if (w.empty())
        return "error " + std::to_string(err);
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(bytes > 0 ? bytes : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

void Fail(Failure* why, DWORD err, Failure::Stage step)
{
    if (why) {
        *why = Failure{};
        why->System = SystemText(err);
        why->Step = step;
    }
}

}  // namespace

// The system's calls, not the run time's: a failed step is then told in the
// system's own words, which its errors have no error number for.
struct AtomicFile::State {
    std::wstring Target;
    std::wstring Temp;
    HANDLE File = INVALID_HANDLE_VALUE;
    Failure Error;
};

AtomicFile::~AtomicFile()
{
    Cancel();
}

bool AtomicFile::Open(const std::string& path, Failure* why, AtLink)
{
    Cancel();
    auto s = std::make_unique<State>();
    s->Target = Wide(path);
    // The move needs only the folder's permission: a file marked read-only
    // is refused here, as writing it in place would be.
    const DWORD attrs = ::GetFileAttributesW(s->Target.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY) && (attrs & FILE_ATTRIBUTE_READONLY)) {
        Fail(why, ERROR_ACCESS_DENIED, Failure::Stage::Create);
        return false;
    }
    std::random_device random;
    DWORD err = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && s->File == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L".%08x.tmp", unsigned(random()));
        s->Temp = s->Target + suffix;
        s->File = ::CreateFileW(s->Temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (s->File == INVALID_HANDLE_VALUE && (err = ::GetLastError()) != ERROR_FILE_EXISTS &&
            err != ERROR_ALREADY_EXISTS)
            break;
    }
    if (s->File == INVALID_HANDLE_VALUE) {
        Fail(why, err, Failure::Stage::Create);
        return false;
    }
    s_ = s.release();
    return true;
}

bool AtomicFile::Write(std::string_view data)
{
    if (!s_ || s_->Error.Failed())
        return false;
    while (!data.empty()) {
        DWORD k = 0;
        const BOOL ok = ::WriteFile(s_->File, data.data(), DWORD(std::min<size_t>(data.size(), 1u << 30)), &k, nullptr);
        if (!ok || k == 0) {
            Fail(&s_->Error, ok ? ERROR_WRITE_FAULT : ::GetLastError(), Failure::Stage::Write);
            return false;
        }
        data.remove_prefix(k);
    }
    return true;
}

bool AtomicFile::Commit(Failure* why)
{
    if (!s_) {
        SetErrno(why, EBADF);
        return false;
    }
    State& s = *s_;
    if (!s.Error.Failed() && !::FlushFileBuffers(s.File))
        Fail(&s.Error, ::GetLastError(), Failure::Stage::Write);
    if (!::CloseHandle(s.File) && !s.Error.Failed())
        Fail(&s.Error, ::GetLastError(), Failure::Stage::Write);
    s.File = INVALID_HANDLE_VALUE;
    if (!s.Error.Failed() &&
        !::MoveFileExW(s.Temp.c_str(), s.Target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Fail(&s.Error, ::GetLastError(), Failure::Stage::Replace);
    if (s.Error.Failed()) {
        if (why)
            *why = s.Error;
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
    if (s_->File != INVALID_HANDLE_VALUE)
        ::CloseHandle(s_->File);
    ::DeleteFileW(s_->Temp.c_str());
    delete s_;
    s_ = nullptr;
}

}  // namespace safefile
