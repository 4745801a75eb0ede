/*
 * Keeps a plot's rows as text and cuts time ranges back out of it. Rows go into a plain block,
 * which is compressed and queued once large enough, unless packing is off; `#` lines wait in
 * `beforeNext_` and join the text of the row after them. Saving walks the queue and then the plain
 * block, unpacking one block at a time and copying one slice of each. The searches are binary, so
 * rows have to be appended with times that never go down.
 */
#include "row_lines.h"

#include <QIODevice>
#include <algorithm>
#include <bit>
#include <charconv>

#include "rows/recorder.h"

namespace ondalis {

namespace {

// The time a row's line begins with, as a reader of the record reads it.
double lineTime(const std::string& text, std::size_t at) {
    const std::size_t comma = text.find(',', at);
    double t = 0;
    // Text with no number leaves `t` at 0; `seal` compares that with the row's time like any other
    // and keeps the real one where they differ.
    std::from_chars(text.data() + at,
                    text.data() + (comma == std::string::npos ? text.size() : comma), t);
    return t;
}

// Bits, not ==: 0.0 and -0.0 count as different and a NaN matches its own bits, so `unpack` gives
// back the very value appended.
bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Where the row that starts at `at` (after its `#` lines) has its own line.
std::size_t rowLineAt(const std::string& text, std::size_t at) {
    while (at < text.size() && text[at] == '#') at = text.find('\n', at) + 1;
    return at;
}

}  // namespace

void RowLines::append(double time, const std::string& line) {
    open_.times.push_back(time);
    // The start is taken before the waiting `#` lines go in, so a row's slice begins with them and
    // they are written or dropped together with it.
    open_.starts.push_back(open_.text.size());
    open_.text += beforeNext_;
    beforeNext_.clear();
    open_.text += line;
    ++rows_;
    if (pack_ && open_.text.size() >= kBlockText) seal();
}

void RowLines::event(const FeedEvent& e) {
    if (e.kind == FeedEvent::Kind::Sequence) {
        beforeNext_ += sequenceLine({e.what, e.line, e.detail}, e.time);
        return;
    }
    if (e.kind != FeedEvent::Kind::Trip) return;
    beforeNext_ += "# trip " + e.key + " " + e.value;
    if (!e.rule.empty()) beforeNext_ += " " + e.rule;
    beforeNext_ += '\n';
}

void RowLines::seal() {
    Block block;
    block.first = open_.times.front();
    block.last = open_.times.back();
    block.rows = open_.times.size();
    for (std::size_t i = 0; i < block.rows; ++i)
        if (!same(lineTime(open_.text, rowLineAt(open_.text, open_.starts[i])), open_.times[i]))
            block.odd.emplace_back(i, open_.times[i]);
    block.packed =
        qCompress(reinterpret_cast<const uchar*>(open_.text.data()), qsizetype(open_.text.size()));
    block.packed.squeeze();  // made as large as the text might have needed
    blocks_.push_back(std::move(block));
    open_.text.clear();
    open_.times.clear();
    open_.starts.clear();
}

RowLines::Plain RowLines::unpack(const Block& block) const {
    const QByteArray text = qUncompress(block.packed);
    Plain plain;
    plain.text.assign(text.constData(), std::size_t(text.size()));
    plain.times.reserve(block.rows);
    plain.starts.reserve(block.rows);
    // Rows are counted anew here and `odd` is in rising row order, so one pass with one iterator
    // meets each exception. That holds only while each appended `line` is exactly one line ending
    // in '\n'.
    auto odd = block.odd.begin();
    for (std::size_t start = 0; start < plain.text.size();) {
        const std::size_t line = rowLineAt(plain.text, start);
        if (line >= plain.text.size()) break;
        const std::size_t i = plain.times.size();
        plain.starts.push_back(start);
        if (odd != block.odd.end() && odd->first == i)
            plain.times.push_back((odd++)->second);
        else
            plain.times.push_back(lineTime(plain.text, line));
        const std::size_t next = plain.text.find('\n', line);
        if (next == std::string::npos) break;
        start = next + 1;
    }
    return plain;
}

void RowLines::dropBefore(double time) {
    // Also turns away a NaN and a time no later than an earlier call's, so `from_` only grows.
    if (!(time > from_)) return;
    from_ = time;
    // Whole blocks go; in the first kept one, its rows before `time` are left out when written.
    while (!blocks_.empty() && blocks_.front().last < time) {
        // `frontDropped_` rows were taken off the count before: with 900 in the block and 200
        // forgotten, 700 go now.
        rows_ -= blocks_.front().rows - frontDropped_;
        frontDropped_ = 0;
        blocks_.pop_front();
    }
    if (!blocks_.empty()) {
        if (blocks_.front().first < time) {
            const Plain front = unpack(blocks_.front());
            const std::size_t n =
                std::size_t(std::lower_bound(front.times.begin(), front.times.end(), time) -
                            front.times.begin());
            // `n` counts from the block's first row, so only the newly forgotten come off: 350 now
            // after 200 before takes away 150.
            rows_ -= n - frontDropped_;
            frontDropped_ = n;
        }
        return;  // the plain block's rows are no older than the first block's last
    }
    const std::size_t n = std::size_t(
        std::lower_bound(open_.times.begin(), open_.times.end(), time) - open_.times.begin());
    if (n == 0) return;
    const std::size_t cut = n < open_.starts.size() ? open_.starts[n] : open_.text.size();
    open_.text.erase(0, cut);
    open_.times.erase(open_.times.begin(), open_.times.begin() + std::ptrdiff_t(n));
    open_.starts.erase(open_.starts.begin(), open_.starts.begin() + std::ptrdiff_t(n));
    // With starts 0, 40, 80 and one row dropped, the cut is 40 and the rest become 0 and 40.
    for (std::size_t& s : open_.starts) s -= cut;
    rows_ -= n;
}

bool RowLines::write(QIODevice& out, double from, double to) const {
    const auto put = [&out](const char* data, std::size_t size) {
        return out.write(data, qint64(size)) == qint64(size);
    };
    if (!put(greeting_.data(), greeting_.size()) || !put(kRecordHeader, sizeof kRecordHeader - 1))
        return false;
    // A packed front block still holds its forgotten rows; raising `from` keeps them out of what
    // is written.
    from = std::max(from, from_);
    // The rows of one block in the range; true when a row past `to` was met.
    bool past = false;
    const auto rowsOf = [&](const Plain& p) {
        // Both ends count: for times 1, 2, 3, 4 and a range of 2 to 3, the slice runs from the
        // start of the row at 2 to the start of the row at 4, whose `#` lines stay out.
        const auto first = std::lower_bound(p.times.begin(), p.times.end(), from);
        const auto end = std::upper_bound(p.times.begin(), p.times.end(), to);
        const std::size_t a =
            first == p.times.end() ? p.text.size() : p.starts[std::size_t(first - p.times.begin())];
        const std::size_t b =
            end == p.times.end() ? p.text.size() : p.starts[std::size_t(end - p.times.begin())];
        past = end != p.times.end();
        return b <= a || put(p.text.data() + a, b - a);
    };
    for (const Block& block : blocks_) {
        if (block.last < from) continue;
        // Blocks are in time order, so neither this one nor those after it need unpacking.
        if (block.first > to) {
            past = true;
            break;
        }
        if (!rowsOf(unpack(block))) return false;
        if (past) break;
    }
    if (!past && !rowsOf(open_)) return false;
    // Up to the last row: the lines after it (a sequence's end, a trip whose off frame's row
    // never came) go too.
    return past || put(beforeNext_.data(), beforeNext_.size());
}

std::size_t RowLines::bytes() const {
    std::size_t n = open_.text.capacity() + open_.times.capacity() * sizeof(double) +
                    open_.starts.capacity() * sizeof(std::size_t);
    for (const Block& b : blocks_)
        n += sizeof b + std::size_t(b.packed.capacity()) + b.odd.capacity() * sizeof b.odd[0];
    return n;
}

}  // namespace ondalis
