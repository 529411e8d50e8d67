// What the table file needs from the system, one source per platform
// (table_file_posix.cpp, table_file_win32.cpp): the file's bytes, the user's
// decimal separator (LocaleDecimalSeparator in table_file.h), and a number
// in the C notation read in extended precision whatever the process's locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmar_set {

// A table file open for reading. Raises rtl::EInOutError with the run time's
// text ("File not found", "Access denied", ...) when it cannot be opened or
// read, or is no plain file.
class TableInput {
public:
    explicit TableInput(const std::string& fileName);
    ~TableInput();
    TableInput(const TableInput&) = delete;
    TableInput& operator=(const TableInput&) = delete;
    // Up to n bytes; 0 at the end of the file.
    size_t Read(char* buf, size_t n);

private:
    intptr_t handle_;
};

// The whole text as a number ("-1.5e3"); false when it is not one.
bool CStrToLongDouble(const std::string& text, long double& value);

}  // namespace velmar_set
