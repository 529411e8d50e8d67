#include "tick_record.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace cardbuf {

namespace {

// The few file calls of the recording that safe_file.h does not make, for
// each platform.
#ifdef _WIN32
bool SizeOf(int fd, long long& size, bool& regular)
{
    struct _stat64 st{};
    if (::_fstat64(fd, &st) != 0)
        return false;
    size = st.st_size;
    regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    return true;
}
long ReadAt(int fd, char* into, size_t n, long long at)
{
    // Writes still go to the end: the file is open for appending.
    if (::_lseeki64(fd, at, SEEK_SET) < 0)
        return -1;
    return ::_read(fd, into, unsigned(n));
}
int SyncData(int fd)
{
    return ::_commit(fd);
}
int Duplicate(int fd)
{
    return ::_dup(fd);
}
void CloseFile(int fd)
{
    ::_close(fd);
}
void LocalTime(time_t t, std::tm& local, long& offset)
{
    localtime_s(&local, &t);
    std::tm copy = local;
    offset = long(::_mkgmtime(&copy) - t);
}
#else
bool SizeOf(int fd, long long& size, bool& regular)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return false;
    size = st.st_size;
    regular = S_ISREG(st.st_mode);
    return true;
}
long ReadAt(int fd, char* into, size_t n, long long at)
{
    return long(::pread(fd, into, n, off_t(at)));
}
int SyncData(int fd)
{
    return ::fdatasync(fd);
}
int Duplicate(int fd)
{
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}
void CloseFile(int fd)
{
    ::close(fd);
}
void LocalTime(time_t t, std::tm& local, long& offset)
{
    localtime_r(&t, &local);
    offset = local.tm_gmtoff;
}
#endif

// The header at the start of a file written by an earlier recording, when
// it differs from ours: its lines would not match the columns we write.
// Files of anything else, or that cannot be read, are the operator's choice.
bool OtherHeader(int fd, const std::string& ours)
{
    std::string head(ours.size(), '\0');
    const long n = ReadAt(fd, head.data(), head.size(), 0);
    if (n <= 0)
        return false;
    head.resize(size_t(n));
    return head.rfind("time,card,bytes,", 0) == 0 && head != ours;
}

}  // namespace

// Puts what was written on the disk, away from the window's thread: the
// disk may take tens of milliseconds, the tick must not. It owns a duplicate
// of the file's descriptor, so the recording can close its own at once.
struct TickRecorder::Syncer {
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Dirty = false;
    bool Done = false;
    int Error = 0;  // errno of a failed sync, taken up at the next line

    static void Run(std::shared_ptr<Syncer> self, int fd)
    {
        std::unique_lock<std::mutex> lock(self->Mutex);
        for (;;) {
            self->Wake.wait(lock, [&] { return self->Dirty || self->Done; });
            if (!self->Dirty)
                break;
            self->Dirty = false;
            lock.unlock();
            const int r = SyncData(fd);
            const int err = r < 0 ? errno : 0;
            lock.lock();
            // Pipes, terminals and the like hold nothing to sync.
            if (err != 0 && err != EINVAL && err != EROFS && err != EINTR && self->Error == 0)
                self->Error = err;
        }
        lock.unlock();
        CloseFile(fd);
    }
};

TickRecorder::TickRecorder() = default;

TickRecorder::~TickRecorder()
{
    Stop();
}

const char* const TickRecorder::OtherColumns = QT_TRANSLATE_NOOP(
    "SafeFile", "the file holds a recording with other columns; choose another file");

std::string TickRecorder::Header()
{
    std::string h = "time,card,bytes,crc";
    for (int k = 1; k <= CellsPerRow; ++k)
        h += ",word" + std::to_string(k);
    for (int k = 1; k <= CellsPerRow; ++k)
        h += ",value" + std::to_string(k);
    return h + "\r\n";
}

std::string TickRecorder::IsoTime(std::chrono::system_clock::time_point t)
{
    using namespace std::chrono;
    const int64_t ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    int64_t secs = ms / 1000;
    int64_t milli = ms % 1000;
    if (milli < 0) {
        milli += 1000;
        --secs;
    }
    const time_t tt = time_t(secs);
    std::tm local{};
    long offset = 0;
    LocalTime(tt, local, offset);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const long a = offset < 0 ? -offset : offset;
    char rest[40];
    std::snprintf(rest, sizeof rest, ".%03d%c%02ld:%02ld", int(milli), offset < 0 ? '-' : '+', a / 3600,
                  a % 3600 / 60);
    return std::string(date) + rest;
}

std::string TickRecorder::Line(const TickSample& s)
{
    std::string line = IsoTime(s.Wall);
    line += ',' + std::to_string(s.CardNo) + ',' + std::to_string(s.Count) + ',';
    if (s.Crc != ReplyCrc::Unknown)
        line += s.Crc == ReplyCrc::Good ? "good" : "bad";
    // "0x" keeps a spreadsheet from reading a word such as 1E10 as a number.
    char word[8];
    for (uint16_t w : s.Words) {
        std::snprintf(word, sizeof word, "0x%04X", unsigned(w));
        line += ',';
        line += word;
    }
    // A card without a row in the grid showed no values.
    for (const std::string& text : s.Texts) {
        line += ',';
        if (s.HasRow)
            line += ShownText(text);
    }
    return line + "\r\n";
}

void TickRecorder::Fail(const safefile::Failure& why)
{
    failure_ = why;
    error_ = why.Text();
    Stop();
}

void TickRecorder::Fail(int err)
{
    safefile::Failure why;
    why.Errno = err;
    Fail(why);
}

bool TickRecorder::Start(const std::string& path)
{
    Stop();
    path_ = path;
    error_.clear();
    failure_ = {};
    lines_ = 0;
    safefile::Failure why;
    fd_ = safefile::OpenAppend(path, &why);
    if (fd_ < 0) {
        failure_ = why;
        error_ = why.Text();
        return false;
    }
    long long size = 0;
    bool regular = false;
    if (!SizeOf(fd_, size, regular)) {
        Fail(errno);
        return false;
    }
    const std::string header = Header();
    if (regular && size > 0 && OtherHeader(fd_, header)) {
        safefile::Failure other;
        other.Reason = OtherColumns;
        Fail(other);
        return false;
    }
    const std::string first = size == 0 ? header : safefile::LineEnd(fd_, "\r\n");
    if (!first.empty() && !safefile::WriteAll(fd_, first, &why)) {
        Fail(why);
        return false;
    }
    const int dup = Duplicate(fd_);
    if (dup < 0) {
        Fail(errno);
        return false;
    }
    syncer_ = std::make_shared<Syncer>();
    {
        std::lock_guard<std::mutex> lock(syncer_->Mutex);
        syncer_->Dirty = !first.empty();
    }
    std::thread(Syncer::Run, syncer_, dup).detach();
    return true;
}

bool TickRecorder::Append(const TickSample& s)
{
    if (!Recording())
        return false;
    int syncError = 0;
    {
        std::lock_guard<std::mutex> lock(syncer_->Mutex);
        syncError = syncer_->Error;
    }
    if (syncError != 0) {
        Fail(syncError);
        return false;
    }
    // Lines written into a file deleted or renamed meanwhile would reach
    // nobody.
    safefile::Failure why;
    if (!safefile::StillThere(fd_, path_, &why) || !safefile::WriteAll(fd_, Line(s), &why)) {
        Fail(why);
        return false;
    }
    ++lines_;
    {
        std::lock_guard<std::mutex> lock(syncer_->Mutex);
        syncer_->Dirty = true;
    }
    syncer_->Wake.notify_one();
    return true;
}

void TickRecorder::Stop()
{
    if (syncer_) {
        {
            std::lock_guard<std::mutex> lock(syncer_->Mutex);
            syncer_->Done = true;
        }
        syncer_->Wake.notify_one();
        syncer_.reset();
    }
    if (fd_ >= 0) {
        CloseFile(fd_);
        fd_ = -1;
    }
}

}  // namespace cardbuf
