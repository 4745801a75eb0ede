#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rows/feed_lines.h"
#include "rows/recorder.h"

namespace ondalis {

// The one reader of a record's lines, for every program that reads rows: the plot (a whole
// file, or through RowSource a feed or a growing file), the bridge (through RowSource) and the
// simulator's replay. Bytes go in as they come; each line, once its '\n' has come, is parsed
// with parseFeedLine and handed on:
//
//   - a row, the header or a `#` event, as parseFeedLine says;
//   - a blank line is passed over, as an editor may leave one;
//   - anything else (garbage, a line cut short, a row parseRow refuses) is skipped: handed on
//     as Other and counted;
//   - a line longer than kMaxLine is not one of ours: skipped once, as soon as it is that
//     long (with its first kMaxLine + 1 bytes), and passed over up to its '\n'. No more than
//     that is ever held, however long the line.
class LineReader {
public:
    // The panel's longest line (a zero period's row) is under 100 bytes.
    static constexpr std::size_t kMaxLine = 4 * 1024;

    // One line: `row` or `event` is what `kind` says; `text` the line without its '\n'.
    struct Line {
        LineKind kind;
        std::string_view text;
        const RecordRow& row;
        const FeedEvent& event;
    };
    using Each = std::function<void(const Line&)>;

    explicit LineReader(Each each) : each_(std::move(each)) {}

    void take(std::string_view bytes);
    // Nothing more will come (the whole file is read): a last line without its '\n' counts
    // as a line.
    void finish();
    // What comes next starts a line (a new connection, a file written anew): the start of a
    // line taken so far is forgotten.
    void reset();

    // Lines skipped since the reader was made; reset() does not clear it.
    std::uint64_t skipped() const { return skipped_; }

private:
    void line(std::string_view text);

    Each each_;
    std::string partial_;    // the start of a line whose '\n' has not come yet
    bool overlong_ = false;  // passing over the rest of a line longer than kMaxLine
    std::uint64_t skipped_ = 0;
};

// Reads the record file at `path` whole through `reader`, then finish(). False with the
// system's reason in `error` ("No such file or directory") when it cannot be read.
bool readRecordFile(const std::string& path, LineReader& reader, std::string& error);

// The rows of a record file, in order; the rest is passed over. False as readRecordFile.
bool readRecord(const std::string& path, std::vector<RecordRow>& rows, std::string& error);

// The latest time_s a row may have: ten years. Any later (1e17, say) is no record's, and would
// leave no room between one second and the next in a double, nor fit a clock's nanoseconds.
inline constexpr double kMaxRowTime = 10 * 365.25 * 24 * 3600;

// One line without its newline; false when it is not a row. A row is refused, so that no
// reader of rows ever meets a number it cannot use, when
//   - its time_s is not a number from 0 to kMaxRowTime (negative, nan, inf, beyond);
//   - its value reads as a number but not a finite one (from_chars takes "nan", "inf",
//     "-infinity"; 1e999 is beyond a double). A value that is no number at all (the mode
//     letter) or empty stays the text it is.
bool parseRow(std::string_view line, RecordRow& row);

}  // namespace ondalis
