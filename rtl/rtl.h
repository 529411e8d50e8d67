// Run-time helpers shared by the programs' window-free logic: the exception
// types a handler may raise and the whole-number conversion of edit texts.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace rtl {

// Base of every error a handler lets escape; the window layer shows what()
// in the standard error box and the program goes on.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // Where the error arose (a file's line and column, say), shown under the
    // message; the message itself keeps its exact text.
    const std::string& Detail() const { return detail_; }
    void SetDetail(const std::string& detail) { detail_ = detail; }

private:
    std::string detail_;
};

// A text that is not a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened, read or written.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// Floating-point faults of the table scaling.
class EZeroDivide : public Exception {
public:
    EZeroDivide() : Exception("Floating point division by zero") {}
};
class EInvalidOp : public Exception {
public:
    EInvalidOp() : Exception("Invalid floating point operation") {}
};
class EOverflow : public Exception {
public:
    EOverflow() : Exception("Floating point overflow") {}
};

// Whole number from an edit's text: leading blanks, an optional sign, then
// decimal digits or hexadecimal digits after "$" or "0x"; the value must fit a
// signed 32-bit integer. Anything else, the empty text included, raises
// EConvertError("'<text>' is not a valid integer value").
int32_t StrToInt(const std::string& text);

// The same conversion without raising: false when the text is not a number.
bool TryStrToInt(const std::string& text, int32_t& value);

// Decimal text of a number, as every display shows it.
std::string IntToStr(int64_t value);

}  // namespace rtl
