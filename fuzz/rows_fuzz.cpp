// Any bytes, cut into any pieces, through the one reader of a record's rows and the feed's
// lines, as every program beside the panel reads them: no crash, no undefined behaviour, and
//   - how the bytes are cut changes nothing that is read;
//   - no line handed on holds a '\n', or is longer than the limit and one byte (what the reader
//     keeps of a line too long), and only a skipped one is longer than the limit;
//   - a row's time is a number from 0 to kMaxRowTime, its value a finite number if a number,
//     and the row as the record writes it reads back as the same row;
//   - a greeting's time zero, when it reads, is written and read back to itself;
//   - every line skipped is counted, and nothing else is.
//
// The input: the first byte says how the rest is cut, its low seven bits the longest piece
// (1 to 128 bytes; each piece's length follows from the bytes it starts at), its high bit
// whether the stream ends there, as a file read whole, or more may follow, as a feed.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "rows/feed_lines.h"
#include "rows/record_reader.h"

namespace {

using namespace ondalis;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "rows fuzz: %s\n", what);
    std::abort();
}

bool isNumber(const std::string& text, double& v) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// One line as the reader handed it on: enough to tell two readings apart.
struct Seen {
    LineKind kind;
    std::string text;
    std::string row;  // as formatRow writes it back
    FeedEvent::Kind event = FeedEvent::Kind::Unknown;

    bool operator==(const Seen& o) const {
        return kind == o.kind && text == o.text && row == o.row && event == o.event;
    }
};

void checkLine(const LineReader::Line& line) {
    check(line.text.find('\n') == std::string_view::npos, "a line holds a newline");
    check(line.text.size() <= LineReader::kMaxLine + 1, "more than the limit held of a line");
    check(line.kind == LineKind::Other || line.text.size() <= LineReader::kMaxLine,
          "a line too long was not skipped");
    if (line.kind == LineKind::Row) {
        const RecordRow& row = line.row;
        check(std::isfinite(row.time) && row.time >= 0 && row.time <= kMaxRowTime,
              "a row's time out of range");
        check(!row.bytes.empty(), "a row without bytes");
        double v = 0;
        check(!isNumber(row.value, v) || std::isfinite(v), "a row's value not finite");
        // What a companion writes of it (the plot's Ctrl+E) is a row again.
        std::string written = formatRow(row);
        written.pop_back();
        RecordRow back;
        check(parseRow(written, back), "a row as written does not read back");
        check(back.received == row.received && back.bytes == row.bytes && back.kind == row.kind &&
                  back.value == row.value && std::abs(back.time - row.time) <= 0.0005 + 1e-6,
              "a row as written reads back as another");
    }
    if (line.kind == LineKind::Event && line.event.zero) {
        const auto again = parseIsoUtc(isoUtc(*line.event.zero));
        check(again && *again == *line.event.zero, "a time zero does not read back");
    }
}

struct WhatWasRead {
    std::vector<Seen> seen;
    std::uint64_t others = 0;
    std::uint64_t skipped = 0;
};

// `bytes` in pieces of at most `longest` (all at once when 0).
WhatWasRead read(std::string_view bytes, std::size_t longest, bool whole) {
    WhatWasRead out;
    LineReader reader([&](const LineReader::Line& line) {
        checkLine(line);
        Seen s{line.kind, std::string(line.text), {}};
        if (line.kind == LineKind::Row) s.row = formatRow(line.row);
        if (line.kind == LineKind::Event) s.event = line.event.kind;
        if (line.kind == LineKind::Other) ++out.others;
        out.seen.push_back(std::move(s));
    });
    if (longest == 0) {
        reader.take(bytes);
    } else {
        while (!bytes.empty()) {
            const std::size_t n =
                std::min(bytes.size(), 1 + static_cast<unsigned char>(bytes[0]) % longest);
            reader.take(bytes.substr(0, n));
            bytes.remove_prefix(n);
        }
    }
    if (whole) reader.finish();
    out.skipped = reader.skipped();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t longest = (data[0] & 0x7F) + 1;
    const bool whole = data[0] & 0x80;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const WhatWasRead once = read(bytes, 0, whole);
    const WhatWasRead cut = read(bytes, longest, whole);
    check(once.skipped == once.others && cut.skipped == cut.others,
          "skipped lines and the count disagree");
    check(once.seen == cut.seen && once.skipped == cut.skipped,
          "the same bytes read otherwise when cut otherwise");
    return 0;
}
