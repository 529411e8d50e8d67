// The files the programs write at the operator's word: the --line-log file,
// the trend's recording, the Line window's Save… and the event export. One
// place for what makes writing them safe, with no window and no Qt (the
// recording lives in a library without either).
//
// In a folder every user may write to and that has the sticky bit (/tmp,
// /var/tmp, /dev/shm), another user can plant a link or a file under the
// name the operator types. The kernel refuses to follow such a link or to
// open such a file (its protected_symlinks and protected_regular switches),
// but those switches may be off, and a program run as root would then
// append to or replace whatever file the planted link names. So the same
// rule is applied here, whatever the switches say: in such a folder no link
// is followed and no existing file is opened that belongs to someone other
// than us or the folder's owner.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Marks a text for the translation tools without needing Qt here; the
// windows pass it through QCoreApplication::translate("SafeFile", ...).
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace safefile {

// Why a call failed: the system's error, or a rule of our own.
struct Failure {
    int Errno = 0;                  // the system's error number, 0 when none
    const char* Reason = nullptr;   // our own reason (English, marked for translation), or none
    std::string System;             // the system's own text where no error number says it (Windows)
    std::string Detail;             // where a file renamed while in use went, where known
    // The step of a whole-file save (AtomicFile) that failed: making the new
    // file, writing it out, or putting it in the earlier one's place.
    enum class Stage { None, Create, Write, Replace };
    Stage Step = Stage::None;

    bool Failed() const { return Errno != 0 || Reason != nullptr || !System.empty(); }
    // The reason in English, as a log file or standard error shows it.
    std::string Text() const;
};

// Opens path for adding to its end, creating it when missing, without ever
// holding the caller: a pipe that nobody reads is refused, and a pipe or
// socket stays non-blocking, so that a reader that falls behind fails a
// write (EAGAIN) and one that goes away fails it too (EPIPE; SIGPIPE is
// ignored from then on) instead of holding or ending the program. Read
// access as well where the file allows it, for LineEnd. -1 on failure.
int OpenAppend(const std::string& path, Failure* why);

// What must go before the first line added to the file open at fd: nothing
// when it is empty, not a regular file, or ends a line; "\n" when it was cut
// between CR and LF; otherwise eol, which ends the torn last line (a crash or
// a full disk in mid-write) so that the next line starts on its own.
std::string LineEnd(int fd, std::string_view eol);

// Writes all of text: in one write() call where the system takes it whole,
// so lines from two programs on one file do not tear each other; a short
// write is continued, a failing one returns false with the error in why.
bool WriteAll(int fd, std::string_view text, Failure* why);

// Whether the file open at fd is still the one named path: false, with the
// reason in why, when it was deleted, renamed, or another file took its
// name meanwhile (what is written then is lost to the reader of path).
// Always true for what is not a regular file.
bool StillThere(int fd, const std::string& path, Failure* why);

void Close(int fd);

// What a save does where the name is a link or not a regular file. Follow
// (an editor's save) replaces the regular file a link leads to and refuses
// anything else. Replace puts the new file in the name's own place, as a
// rename does: a link or a pipe there is replaced, and what it led to is
// left as it was; a link to a regular file still lends the new file its
// mode and owner, and a file we may not write is still refused. On Windows,
// where an ordinary user makes no links, the name is replaced either way.
enum class AtLink { Follow, Replace };

// A whole file written beside its target and renamed over it: a failure at
// any step (a full disk, a short write, a failed sync) removes the new
// file and leaves the earlier one as it was. The earlier file's mode is
// kept, and its owner and group where we may set them (root saving over
// another user's file gives it back to them). A file we may not write is
// refused, as writing it in place would be.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool Open(const std::string& path, Failure* why, AtLink atLink = AtLink::Follow);
    // Every count checked; after one failure the rest fail too.
    bool Write(std::string_view data);
    bool Commit(Failure* why);
    void Cancel();

private:
    struct State;
    State* s_ = nullptr;
};

}  // namespace safefile
