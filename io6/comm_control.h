// The Win32 calls behind a port, one method each, so that tests can put a
// recording stand-in in their place: what the link asks of the driver (the
// name it opens, the time-outs, the device-control block, RTS switched by
// hand where the driver will not toggle it) shows without a serial port, and
// failures that a real port gives rarely (refused settings, a vanished
// adapter) can be played. Windows only; the system's own calls by default.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <windows.h>

#include <string>

namespace io6 {

class CommControl {
public:
    virtual ~CommControl() = default;
    virtual HANDLE Open(const char* name, DWORD access, DWORD share, DWORD disposition, DWORD flags);  // CreateFileA
    virtual DWORD FileType(HANDLE h);                                     // GetFileType
    virtual BOOL SetTimeouts(HANDLE h, const COMMTIMEOUTS& timeouts);     // SetCommTimeouts
    virtual BOOL SetQueues(HANDLE h, DWORD in, DWORD out);                // SetupComm
    virtual BOOL SetState(HANDLE h, const DCB& dcb);                      // SetCommState
    virtual BOOL Escape(HANDLE h, DWORD function);                        // EscapeCommFunction
    virtual BOOL Status(HANDLE h, DWORD& errors, COMSTAT& stat);          // ClearCommError
    virtual BOOL Purge(HANDLE h, DWORD flags);                            // PurgeComm
    virtual BOOL Write(HANDLE h, const void* data, DWORD count, DWORD& done);  // WriteFile
    virtual BOOL Read(HANDLE h, void* into, DWORD count, DWORD& done);         // ReadFile
    virtual BOOL Close(HANDLE h);                                         // CloseHandle
    virtual DWORD LastError();                                            // GetLastError
};
CommControl& SystemCommControl();

// The system's text for a Win32 error code, without the closing period and
// line end ("The system cannot find the file specified").
std::string SystemErrorText(DWORD err);

}  // namespace io6
