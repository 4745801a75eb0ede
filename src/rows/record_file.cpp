/*
 * Writes text to a descriptor on the caller's thread while a second thread flushes it to the disk.
 * The two share the descriptor and an atomic flag; the mutex guards only the stop request, so a
 * write never waits for a sync to release it. A successful open() must come first: without it
 * write() does nothing.
 */
#include "rows/record_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "rows/file_flags.h"

namespace ondalis {

bool RecordFile::open(const std::string& path, std::string& error, Existing existing) {
    const bool replace = existing == Existing::Replace;
    const int flags = replace ? O_TRUNC : existing == Existing::Refuse ? O_EXCL : 0;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | kFileFlags | flags, 0644);
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Looked at on the open file, so nothing can slip in between the look and the writing.
    struct stat st {};
    if (!replace && ::fstat(fd_, &st) == 0 && st.st_size > 0) {
        error = "it is not empty (" + std::to_string(st.st_size) + " bytes)";
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    path_ = path;
    // Started last, so that fd_ >= 0 in the destructor also means there is a thread to join.
    sync_ = std::thread([this] { syncLoop(); });
    return true;
}

RecordFile::~RecordFile() {
    if (fd_ < 0) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    // Joined before the close, so the helper cannot sync a closed descriptor; the sync that
    // follows takes whatever came after its last round.
    sync_.join();
    syncData(fd_);
    ::close(fd_);
}

void RecordFile::write(const std::string& text) {
    if (fd_ < 0 || failed_) return;
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Said once: a full disk must not flood the terminal, nor stop the panel.
            std::fprintf(stderr, "ondalis: recording to %s stopped: %s\n", path_.c_str(),
                         std::strerror(errno));
            failed_ = true;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    dirty_ = true;
}

void RecordFile::syncLoop() {
    std::unique_lock lock(mutex_);
    // The flag is cleared before the sync, so a write that lands during it sets the flag again for
    // the next round.
    while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; }))
        if (dirty_.exchange(false)) syncData(fd_);
}

}  // namespace ondalis
