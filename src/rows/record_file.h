#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace ondalis {

// A record's file on disk. Each line goes to the kernel as it is written, so a panel that
// crashes or is killed loses nothing it wrote; once a second a helper thread also asks the
// disk to keep it, so a power cut loses at most that second.
class RecordFile {
public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // What becomes of a file that is already there.
    enum class Existing {
        TakeEmpty,  // taken only when empty: a record is what a run leaves behind
        Replace,    // emptied
        Refuse,     // never taken, even empty: the name is someone else's
    };

    // Creates the file. False with the reason in `error` ("… is not empty (1234 bytes)",
    // "File exists") when it cannot be.
    bool open(const std::string& path, std::string& error, Existing existing = Existing::TakeEmpty);
    void write(const std::string& text);
    const std::string& path() const { return path_; }

private:
    void syncLoop();

    int fd_ = -1;
    std::string path_;
    bool failed_ = false;
    std::atomic<bool> dirty_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread sync_;
};

}  // namespace ondalis
