/*
 * Stores a curve's numbers in runs of 4096, each run either 32-bit integers sharing one count of
 * decimals or plain doubles. A pushed number goes to the last run, which gains decimals or falls
 * back to doubles when the number does not pack. Runs before the last are full, so an index finds
 * its run by division. The searches by time rely on points appended in time order.
 */
#include "curve.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace ondalis {

namespace {

bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

constexpr double kMostPacked = std::numeric_limits<std::int32_t>::max();

}  // namespace

// 0.25 fails with 0 decimals (k = 0) and with 1 (2.5 rounds to 3, which gives 0.3), and packs with
// 2 as k = 25. `k` may be overwritten even when the answer is false.
bool PackedNumbers::packs(double v, int decimals, std::int32_t& k) {
    const double scaled = v * kPowers[decimals];
    if (!(std::abs(scaled) <= kMostPacked)) return false;  // a NaN neither
    k = std::int32_t(std::lround(scaled));
    // k / 10^e is the double nearest the decimal, as reading the decimal gives it: the same
    // bits or none (a -0 is not 0).
    return same(double(k) / kPowers[decimals], v);
}

int PackedNumbers::decimalsOf(double v) {
    std::int32_t k = 0;
    for (int e = 0; e <= kMostDecimals; ++e)
        if (packs(v, e, k)) return e;
    return -1;
}

void PackedNumbers::unpack(Chunk& c) {
    c.raw.reserve(c.packed.capacity());
    for (const std::int32_t k : c.packed) c.raw.push_back(double(k) / kPowers[c.decimals]);
    std::vector<std::int32_t>().swap(c.packed);
    // Set last: the loop above still divides by the run's old power.
    c.decimals = -1;
}

bool PackedNumbers::rescale(Chunk& c, int decimals) {
    const auto factor = std::int64_t(kPowers[decimals - c.decimals]);
    // Every number is checked before one is changed, so a refusal leaves the run whole. With one
    // decimal 12.5 is 125; with two it becomes 1250.
    for (const std::int32_t k : c.packed)
        if (std::abs(std::int64_t(k) * factor) > std::int64_t(kMostPacked)) return false;
    // The same fraction with more decimals: the same double.
    for (std::int32_t& k : c.packed) k = std::int32_t(k * factor);
    c.decimals = decimals;
    return true;
}

void PackedNumbers::push_back(double v) {
    if (chunks_.empty() || chunks_.back().size() == kChunk) {
        chunks_.emplace_back();
        chunks_.back().decimals = pack_ ? decimalsOf(v) : -1;
    }
    Chunk& c = chunks_.back();
    ++size_;
    std::int32_t k = 0;
    if (c.decimals >= 0 && !packs(v, c.decimals, k)) {
        // More decimals than the run has: it takes them while its numbers still fit.
        const int wanted = decimalsOf(v);
        // A large number may want fewer decimals than the run has: 3000000.5 wants 1, but with 3
        // its k would be 3000000500, past 32 bits. The run then turns to doubles.
        if (wanted > c.decimals && rescale(c, wanted))
            packs(v, c.decimals, k);
        else
            unpack(c);
    }
    if (c.decimals < 0)
        c.raw.push_back(v);
    else
        c.packed.push_back(k);
}

void PackedNumbers::dropFront(std::size_t n) {
    n = std::min(n, size_);
    size_ -= n;
    dropped_ += n;
    // Dropping 5000 from full runs frees the first 4096 numbers and leaves 904 as an offset into
    // the next run.
    while (!chunks_.empty() && dropped_ >= chunks_.front().size() && dropped_ > 0) {
        dropped_ -= chunks_.front().size();
        chunks_.pop_front();
    }
}

std::size_t PackedNumbers::bytes() const {
    std::size_t n = 0;
    for (const Chunk& c : chunks_)
        n += sizeof c + c.packed.capacity() * sizeof(std::int32_t) +
             c.raw.capacity() * sizeof(double);
    return n;
}

std::size_t Curve::firstFrom(double time) const {
    std::size_t lo = 0, hi = x_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (x_[mid] < time)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Differs from firstFrom only on equal times: among 1, 2, 2, 3 firstFrom(2) gives 1 and
// firstPast(2) gives 3. Both give size() when no point qualifies.
std::size_t Curve::firstPast(double time) const {
    std::size_t lo = 0, hi = x_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (!(time < x_[mid]))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

QList<QPointF> Curve::toList() const {
    QList<QPointF> points;
    points.reserve(size());
    for (std::size_t i = 0; i < std::size_t(size()); ++i) points.append(at(i));
    return points;
}

// Compares the points as drawn, after conversion, not the values kept.
bool operator==(const Curve& a, const Curve& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < std::size_t(a.size()); ++i)
        if (!same(a.x(i), b.x(i)) || !same(a.y(i), b.y(i))) return false;
    return true;
}

bool operator==(const Curve& a, const QList<QPointF>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < std::size_t(a.size()); ++i)
        if (!same(a.x(i), b[qsizetype(i)].x()) || !same(a.y(i), b[qsizetype(i)].y())) return false;
    return true;
}

}  // namespace ondalis
