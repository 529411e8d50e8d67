// Replacing the export file on Windows: a new file beside it, flushed, then
// moved over it in one step, so a failed save leaves the earlier file whole.
#include "event_log.h"

#include "comm_control.h"  // io6::SystemErrorText
#include "rtl.h"

#include <algorithm>
#include <atomic>

namespace velmar_event {

namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& what, DWORD err)
{
    throw rtl::EInOutError("Cannot " + what + " " + path + ": " + io6::SystemErrorText(err));
}

}  // namespace

void WriteFileReplacing(const std::string& path, const std::string& bytes)
{
    const size_t slash = path.find_last_of("/\\");
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

    // Replacing by a move needs only the directory's permission; a file
    // marked read-only is refused as writing it in place would be.
    const DWORD attrs = ::GetFileAttributesA(path.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY) && (attrs & FILE_ATTRIBUTE_READONLY))
        Fail(path, "create", ERROR_ACCESS_DENIED);

    // A name no other save uses: this process's id and a counter.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = dir + "\\." + base.substr(0, 200) + "." + std::to_string(::GetCurrentProcessId()) + "." +
               std::to_string(counter++);
        h = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            Fail(path, "create", ::GetLastError());
    }
    if (h == INVALID_HANDLE_VALUE)
        Fail(path, "create", ERROR_FILE_EXISTS);
    auto abandon = [&](const char* what, DWORD err) {
        ::CloseHandle(h);
        ::DeleteFileA(temp.c_str());
        Fail(path, what, err);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD k = 0;
        if (!::WriteFile(h, bytes.data() + done, chunk, &k, nullptr))
            abandon("write", ::GetLastError());
        if (k == 0)
            abandon("write", ERROR_WRITE_FAULT);
        done += k;
    }
    if (!::FlushFileBuffers(h))
        abandon("write", ::GetLastError());
    if (!::CloseHandle(h)) {
        const DWORD err = ::GetLastError();
        ::DeleteFileA(temp.c_str());
        Fail(path, "write", err);
    }
    if (!::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD err = ::GetLastError();
        ::DeleteFileA(temp.c_str());
        Fail(path, "replace", err);
    }
}

}  // namespace velmar_event
