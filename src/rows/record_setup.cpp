#include "rows/record_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "rows/record_file.h"
#include "rows/recorder.h"
#include "settings/settings_file.h"

namespace ondalis {

namespace {

// The recorder owns its file through the sink: the file closes when the record ends.
std::unique_ptr<Recorder> recorderOn(std::shared_ptr<RecordFile> file) {
    if (!file) return nullptr;
    return std::make_unique<Recorder>([file](const std::string& text) { file->write(text); });
}

// A record for each time a port is open, in `dir`: begun as the port opens, ended as it
// closes, once the bytes no frame took are in.
class RecordEachOpening : public LineListener {
public:
    using Tell = std::function<void(const std::string&)>;
    RecordEachOpening(QString dir, Tell tell) : dir_(std::move(dir)), tell_(std::move(tell)) {}

    void portOpened(const std::string&, const std::string&) override {
        std::string why;
        record_ = recorderOn(newRecordFileIn(dir_, why));
        // The port is open by now: the panel carries on, only without this record.
        if (!record_) tell_(why);
    }
    void portClosed(const std::string&, CloseReason) override { record_.reset(); }
    void frameReceived(const ReceivedFrame& frame) override {
        if (record_) record_->frameReceived(frame);
    }
    void strayByte(std::uint8_t byte, LineTime readAt) override {
        if (record_) record_->strayByte(byte, readAt);
    }
    void frameSent(const SentFrame& frame) override {
        if (record_) record_->frameSent(frame);
    }
    void tripped(const Trip& trip) override {
        if (record_) record_->tripped(trip);
    }
    void sequenceNoted(const SequenceNote& note) override {
        if (record_) record_->sequenceNoted(note);
    }

private:
    QString dir_;
    Tell tell_;
    std::unique_ptr<Recorder> record_;
};

}  // namespace

std::shared_ptr<RecordFile> newRecordFileIn(const QString& dir, std::string& error) {
    const QString stem =
        QDir(dir).filePath(QDateTime::currentDateTime().toString("'ondalis-'yyyy-MM-dd_HH-mm-ss"));
    // The name is taken by creating the file: a look first, then the creating, would let
    // another panel take the same name in between.
    for (int n = 1;; ++n) {
        const std::string path =
            (n == 1 ? stem : stem + '-' + QString::number(n)).toStdString() + ".csv";
        auto file = std::make_shared<RecordFile>();
        std::string why;
        if (file->open(path, why, RecordFile::Existing::Refuse)) return file;
        struct stat st {};
#ifdef _WIN32
        const int looked = ::stat(path.c_str(), &st);  // no links to tell apart there
#else
        const int looked = ::lstat(path.c_str(), &st);
#endif
        if (looked != 0 || n >= 1000) {
            error = "cannot record to " + path + ": " + why;
            return nullptr;
        }
    }
}

namespace {

// --record FILE opened for the whole run, or null with the reason in `error`.
std::shared_ptr<RecordFile> openRecordFile(const QString& recordFile, bool overwrite,
                                           std::string& error) {
    const std::string path = recordFile.toStdString();
    auto file = std::make_shared<RecordFile>();
    const auto existing =
        overwrite ? RecordFile::Existing::Replace : RecordFile::Existing::TakeEmpty;
    if (file->open(path, error, existing)) return file;
    error = "cannot record to " + path + ": " + error;
    if (!overwrite && QFileInfo(recordFile).isFile() && QFileInfo(recordFile).size() > 0)
        error += "; --overwrite replaces it";
    return nullptr;
}

// The settings' [record] dir=, made if missing and checked writable: false with the reason
// in `error` when it cannot be used; `dir` empty when none is set.
bool recordFolder(QString& dir, std::string& error) {
    const Setting setting = SettingsFile().path("record", "dir");
    if (setting.unknown()) {
        // Recording nothing would be a guess too: the file may ask for a record.
        error =
            "cannot tell whether to record ([record] dir=): " + setting.malformed().toStdString() +
            "; mend it, or give --record FILE";
        return false;
    }
    dir = setting.value;
    if (dir.isEmpty()) return true;
    // Checked now, while whoever asked for the record is still looking at the terminal.
    std::string why;
    std::error_code failed;
    std::filesystem::create_directories(QFile::encodeName(dir).toStdString(), failed);
    if (failed)
        why = "cannot create it: " + failed.message();
    else if (::access(QFile::encodeName(dir).constData(), W_OK | X_OK) != 0)
        why = std::strerror(errno);
    if (why.empty()) return true;
    error = "cannot record to the folder " + dir.toStdString() + " ([record] dir= in " +
            setting.file.toStdString() + "): " + why;
    return false;
}

}  // namespace

std::unique_ptr<LineListener> recordAsAsked(const QString& recordFile, std::string& error,
                                            bool overwrite,
                                            std::function<void(const std::string&)> tell) {
    if (!tell)
        tell = [](const std::string& line) { std::fprintf(stderr, "ondalis: %s\n", line.c_str()); };
    if (!recordFile.isEmpty()) return recorderOn(openRecordFile(recordFile, overwrite, error));
    QString dir;
    if (!recordFolder(dir, error) || dir.isEmpty()) return nullptr;
    return std::make_unique<RecordEachOpening>(dir, std::move(tell));
}

std::unique_ptr<LineListener> recordWholeRun(const QString& recordFile, std::string& path,
                                             std::string& error, bool overwrite) {
    std::shared_ptr<RecordFile> file;
    QString dir;
    if (!recordFile.isEmpty())
        file = openRecordFile(recordFile, overwrite, error);
    else if (recordFolder(dir, error))
        file = newRecordFileIn(dir.isEmpty() ? QString(".") : dir, error);
    if (!file) return nullptr;
    path = file->path();
    return recorderOn(std::move(file));
}

}  // namespace ondalis
