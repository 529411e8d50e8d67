// The polling recorded to a CSV file, one line per tick, for a commissioning
// report: the time, the card, the byte count, whether the reply's CRC was
// good, the sixteen words as they came and the sixteen values as the grid
// showed them. No window here.
//
// Each line goes to the system in one write as soon as the tick has read, so
// a crash of the program loses at most the tick in flight; a helper thread
// then asks the system to put the file on the disk (fdatasync), so that
// pulling the plug does not lose more, without the tick ever waiting for the
// disk. The file is opened as safe_file.h opens what the operator names: a
// pipe never holds the tick, and a link or file planted by another user in a
// shared folder is refused. A file deleted or renamed meanwhile stops the
// recording with that reason rather than recording into nothing.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "safe_file.h"
#include "tick_sample.h"

namespace cardbuf {

class TickRecorder {
public:
    TickRecorder();
    ~TickRecorder();
    TickRecorder(const TickRecorder&) = delete;
    TickRecorder& operator=(const TickRecorder&) = delete;

    // Opens path for appending, creating it when missing; writes the header
    // line when the file is empty. A torn last line (a crash or a full disk
    // in mid-write) is ended first, so the new lines start on a line of their
    // own. A file that holds a recording with other columns is not added to.
    // Recording already running is stopped first. On failure returns false
    // and Error() holds the reason.
    bool Start(const std::string& path);
    // One line for the tick. A write that fails, or a file that is no longer
    // under its name, stops the recording: false, and Error() holds the
    // reason. False without a word when not recording.
    bool Append(const TickSample& s);
    // Closes the file; Error() and Path() stay as they were.
    void Stop();

    bool Recording() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    // Why the last Start failed or the recording stopped on its own; empty
    // after a good Start.
    const std::string& Error() const { return error_; }
    // The same, as its parts: the window words it in the user's language.
    const safefile::Failure& Why() const { return failure_; }
    // Lines written since Start, the header not counted.
    long Lines() const { return lines_; }

    // The reason given for a file that holds other columns.
    static const char* const OtherColumns;

    // The header line and a tick's line, each ended by CR LF.
    static std::string Header();
    static std::string Line(const TickSample& s);
    // The computer's local time with milliseconds and the offset from UTC:
    // "2026-12-16T14:05:09.250+01:00".
    static std::string IsoTime(std::chrono::system_clock::time_point t);

private:
    void Fail(const safefile::Failure& why);
    void Fail(int err);

    struct Syncer;
    int fd_ = -1;
    std::string path_;
    std::string error_;
    safefile::Failure failure_;
    long lines_ = 0;
    std::shared_ptr<Syncer> syncer_;
};

}  // namespace cardbuf
