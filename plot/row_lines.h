#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "rows/feed_lines.h"

class QIODevice;

namespace ondalis {

// The rows a plot holds, as the record wrote them, so the rows of a time range can be written
// out again (Ctrl+E) exactly. Kept in blocks of some 64 kB of text, each compressed once full
// (zlib, about a seventh of the text): an hour of a live plot at 768 rows a second is 160 MB of
// text and 24 MB so. A block knows its first and last row's time; its rows' own times are what
// their lines say, but for the few whose line does not give the time back to the bit (a time
// moved onto an earlier panel's axis), kept beside it. The newest block is plain text.
class RowLines {
public:
    // `pack` false: never compressed (what the packed blocks are compared with).
    explicit RowLines(bool pack = true) : pack_(pack) {}

    void append(double time, const std::string& line);  // `line` with its '\n'
    // A `#` line among the rows: a trip's and a test sequence's are written again with the row
    // after them (a trip's off frame's), just before it, so rows saved again still carry them.
    // Others are the source's.
    void event(const FeedEvent& e);
    void dropBefore(double time);
    // The line that says when the rows' time zero was (a feed's greeting), written first.
    void setGreeting(std::string line) { greeting_ = std::move(line); }
    // The greeting if any, the record's header and the rows from `from` to `to` with the lines
    // before each (and after the last row, when `to` reaches it); false when the device failed.
    bool write(QIODevice& out, double from, double to) const;
    std::size_t size() const { return rows_; }
    // What the rows take: the blocks, packed and plain.
    std::size_t bytes() const;

    static constexpr std::size_t kBlockText = std::size_t(1) << 16;

private:
    // Rows as text, each with its time and where it starts (its `#` lines before it included).
    struct Plain {
        std::string text;
        std::vector<double> times;
        std::vector<std::size_t> starts;
    };
    struct Block {
        double first = 0, last = 0;  // its first and last row's times
        std::size_t rows = 0;
        QByteArray packed;                                // the text, compressed
        std::vector<std::pair<std::size_t, double>> odd;  // row → time its line does not give
    };
    void seal();
    Plain unpack(const Block& block) const;

    std::deque<Block> blocks_;
    Plain open_;
    std::size_t rows_ = 0;                                    // held
    std::size_t frontDropped_ = 0;                            // rows of the first block forgotten
    double from_ = -std::numeric_limits<double>::infinity();  // rows before it forgotten
    std::string greeting_;
    std::string beforeNext_;  // trip lines that go out with the next row
    bool pack_;
};

}  // namespace ondalis
