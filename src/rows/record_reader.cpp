/*
 * Turns raw bytes into lines, and lines into checked rows. readRecordFile feeds blocks of up to 64
 * KiB to take(), which joins lines split between blocks and passes each to line() for parsing and
 * on to the callback. The view and references in a callback's Line hold only for that call, so
 * what is to be kept must be copied, as readRecord does with its rows.
 */
#include "rows/record_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "rows/file_flags.h"

namespace ondalis {

namespace {

// Exactly two hex digits: "4F" gives 79, while "4" and "4G" are refused.
bool hexByte(std::string_view text, std::uint8_t& out) {
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (ec != std::errc() || end != text.data() + text.size() || text.size() != 2) return false;
    out = static_cast<std::uint8_t>(v);
    return true;
}

bool saneTime(std::string_view text, double& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Written so that nan fails it too.
    return ec == std::errc() && end == text.data() + text.size() && out >= 0 && out <= kMaxRowTime;
}

// A value that is a whole number in from_chars' eyes must be a finite one; anything else it
// does not read whole (a letter, empty, "12 V") is text, not a number.
bool usableValue(std::string_view text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // "12 V" stops after the 2 and passes as text; "1e999" is read to its end but out of range, so
    // the next line refuses it. Empty text also stops at its own end, hence the separate test.
    if (end != text.data() + text.size() || text.empty()) return true;
    return ec == std::errc() && std::isfinite(v);
}

}  // namespace

// The row is filled as the checks go, so after false it may mix old and new fields: use it only
// after true.
bool parseRow(std::string_view line, RecordRow& row) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view fields[6];
    // Only the first five commas split: "1.000,rx,41,stray,,a,b" has an empty value and "a,b" as
    // its shown text.
    for (int i = 0; i < 5; ++i) {
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos) return false;
        fields[i] = line.substr(0, comma);
        line.remove_prefix(comma + 1);
    }
    fields[5] = line;  // the shown text is last and may hold anything but a newline

    if (!saneTime(fields[0], row.time) || !usableValue(fields[4])) return false;
    if (fields[1] == "rx")
        row.received = true;
    else if (fields[1] == "tx")
        row.received = false;
    else
        return false;
    row.bytes.clear();
    for (std::string_view hex = fields[2]; !hex.empty();) {
        std::uint8_t b = 0;
        if (!hexByte(hex.substr(0, 2), b)) return false;
        row.bytes.push_back(b);
        // The last pair has no separator after it, hence the min: "41 0A" shrinks from 5
        // characters to 2, then to 0.
        hex.remove_prefix(std::min<std::size_t>(hex.size(), 3));
    }
    if (row.bytes.empty()) return false;
    row.kind = fields[3];
    row.value = fields[4];
    row.shown = fields[5];
    return true;
}

void LineReader::take(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t nl = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, nl);
        // Never more than one byte past the limit: enough to know the line is too long.
        if (!overlong_) partial_.append(piece.substr(0, kMaxLine + 1 - partial_.size()));
        if (partial_.size() > kMaxLine) {
            overlong_ = true;
            // Moved out of partial_, so the callback's view has an owner that the callback cannot
            // change through the reader.
            const std::string cut = std::exchange(partial_, {});
            ++skipped_;
            each_({LineKind::Other, cut, RecordRow{}, FeedEvent{}});
        }
        if (nl == std::string_view::npos) return;
        bytes.remove_prefix(nl + 1);
        // The '\n' of an overlong line only ends the passing over, since the line was handed on
        // and counted when it crossed the limit.
        if (overlong_)
            overlong_ = false;
        else
            line(std::exchange(partial_, {}));
    }
}

void LineReader::finish() {
    if (!overlong_ && !partial_.empty()) line(std::exchange(partial_, {}));
    reset();
}

void LineReader::reset() {
    partial_.clear();
    overlong_ = false;
}

void LineReader::line(std::string_view text) {
    if (text.empty() || text == "\r") return;
    RecordRow row;
    FeedEvent event;
    const LineKind kind = parseFeedLine(text, row, event);
    if (kind == LineKind::Other) ++skipped_;
    each_({kind, text, row, event});
}

bool readRecordFile(const std::string& path, LineReader& reader, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | kFileFlags);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        reader.take(std::string_view(buf, std::size_t(n)));
    }
    ::close(fd);
    // Reached only at the end of the file. After a read error the unfinished last line is not
    // handed on, though the callback has already had the lines before it.
    reader.finish();
    return true;
}

bool readRecord(const std::string& path, std::vector<RecordRow>& rows, std::string& error) {
    LineReader reader([&rows](const LineReader::Line& line) {
        if (line.kind == LineKind::Row) rows.push_back(line.row);
    });
    return readRecordFile(path, reader, error);
}

}  // namespace ondalis
