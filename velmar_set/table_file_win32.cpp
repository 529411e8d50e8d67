// The table file's system side on Windows.
#include "table_file.h"
#include "table_file_sys.h"

#include "comm_control.h"  // io6::SystemErrorText
#include "rtl.h"

#include <clocale>
#include <cstdlib>

namespace velmar_set {

namespace {

HANDLE H(intptr_t h)
{
    return reinterpret_cast<HANDLE>(h);
}

std::string OpenErrorText(DWORD err)
{
    switch (err) {
    case ERROR_FILE_NOT_FOUND: return "File not found";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return "Path not found";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return "Access denied";
    case ERROR_TOO_MANY_OPEN_FILES: return "Too many open files";
    default: return io6::SystemErrorText(err);
    }
}

}  // namespace

TableInput::TableInput(const std::string& fileName)
{
    // A directory cannot be opened this way: it gives "Access denied" as on Linux.
    const HANDLE h = ::CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw rtl::EInOutError(OpenErrorText(::GetLastError()));
    handle_ = reinterpret_cast<intptr_t>(h);
    // A table is a file on a disk; a device or a pipe named so is not read.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        throw rtl::EInOutError("File not found");
    }
}

TableInput::~TableInput()
{
    ::CloseHandle(H(handle_));
}

size_t TableInput::Read(char* buf, size_t n)
{
    DWORD k = 0;
    if (!::ReadFile(H(handle_), buf, DWORD(n), &k, nullptr))
        throw rtl::EInOutError("Read error: " + io6::SystemErrorText(::GetLastError()));
    return size_t(k);
}

std::string LocaleDecimalSeparator()
{
    // The separator the user chose in the regional settings.
    wchar_t sep[8] = {};
    const int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8);
    if (n <= 1)
        return ".";
    char utf8[32] = {};
    const int k = ::WideCharToMultiByte(CP_UTF8, 0, sep, -1, utf8, sizeof utf8, nullptr, nullptr);
    return k > 1 ? std::string(utf8) : ".";
}

bool CStrToLongDouble(const std::string& text, long double& value)
{
    // The C library has no locale-free strtold here: the point goes in as
    // the process's locale writes it (the programs are single-threaded).
    std::string local = text;
    if (const size_t dot = local.find('.'); dot != std::string::npos) {
        const char* point = std::localeconv()->decimal_point;
        local.replace(dot, 1, point && *point ? point : ".");
    }
    char* end = nullptr;
    value = std::strtold(local.c_str(), &end);
    return end == local.c_str() + local.size();
}

}  // namespace velmar_set
