#pragma once

#include <QList>
#include <QPointF>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace ondalis {

// Numbers held in little room, given back bit for bit as they were put in. A live plot holds an
// hour of rows at 768 a second; as plain doubles its curves alone took 44 MB. A record's numbers
// are short decimals (its times milliseconds, its values a few digits): one that is k / 10^e for
// a k that fits 32 bits is kept as k, 4 bytes, in runs of kChunk numbers sharing one e; a run
// holding a number that is not is kept as doubles. Runs are forgotten from the front whole.
class PackedNumbers {
public:
    static constexpr std::size_t kChunk = 4096;
    static constexpr int kMostDecimals = 9;

    // `pack` false: every number kept as a double (what the packing is compared with).
    explicit PackedNumbers(bool pack = true) : pack_(pack) {}

    void push_back(double v);
    double operator[](std::size_t i) const {
        const std::size_t j = i + dropped_;
        const Chunk& c = chunks_[j / kChunk];
        const std::size_t k = j % kChunk;
        return c.decimals < 0 ? c.raw[k] : double(c.packed[k]) / kPowers[c.decimals];
    }
    std::size_t size() const { return size_; }
    // Forgets the first `n`.
    void dropFront(std::size_t n);
    // What the numbers take, their runs' storage.
    std::size_t bytes() const;

private:
    static constexpr double kPowers[kMostDecimals + 1] = {1e0, 1e1, 1e2, 1e3, 1e4,
                                                          1e5, 1e6, 1e7, 1e8, 1e9};
    struct Chunk {
        int decimals = 0;  // e of every number in it; -1: kept as doubles
        std::vector<std::int32_t> packed;
        std::vector<double> raw;
        std::size_t size() const { return decimals < 0 ? raw.size() : packed.size(); }
    };
    // Whether `v` is k / 10^decimals for a 32-bit k, and that k.
    static bool packs(double v, int decimals, std::int32_t& k);
    // The fewest decimals that pack `v`; -1 when none do.
    static int decimalsOf(double v);
    static void unpack(Chunk& c);
    // The run's numbers with `decimals` decimals, more than it has: false (and the run as it
    // was) when one of them would not fit.
    static bool rescale(Chunk& c, int decimals);

    std::deque<Chunk> chunks_;
    std::size_t dropped_ = 0;  // forgotten from the first run
    std::size_t size_ = 0;
    bool pack_;
};

// A curve's points in time order, held as PackedNumbers. The values kept may be the record's
// (a commutation's electrical frequency, a short decimal) and what is drawn a function of them
// (the shaft speed): worked out as each point is read, exactly as it was when points were kept
// as they were drawn.
class Curve {
public:
    using Convert = double (*)(double);
    explicit Curve(Convert convert = nullptr, bool pack = true)
        : convert_(convert), x_(pack), v_(pack) {}
    // A point at `time` whose kept value is `value` (converted when drawn).
    void append(double time, double value) {
        x_.push_back(time);
        v_.push_back(value);
    }
    double x(std::size_t i) const { return x_[i]; }
    double y(std::size_t i) const { return convert_ ? convert_(v_[i]) : v_[i]; }
    // The value as kept, before any conversion.
    double kept(std::size_t i) const { return v_[i]; }
    QPointF at(std::size_t i) const { return {x(i), y(i)}; }
    QPointF front() const { return at(0); }
    QPointF back() const { return at(size() - 1); }
    qsizetype size() const { return qsizetype(x_.size()); }
    bool isEmpty() const { return x_.size() == 0; }
    Convert convert() const { return convert_; }

    // The first point at or after `time`, and the first after it.
    std::size_t firstFrom(double time) const;
    std::size_t firstPast(double time) const;
    // Forgets the first `n` points.
    void dropFront(std::size_t n) {
        x_.dropFront(n);
        v_.dropFront(n);
    }
    // Forgets the points before `time`.
    void dropBefore(double time) { dropFront(firstFrom(time)); }
    std::size_t bytes() const { return x_.bytes() + v_.bytes(); }

    QList<QPointF> toList() const;

private:
    Convert convert_;
    PackedNumbers x_, v_;
};

// The same points, bit for bit (a NaN equal to the same NaN).
bool operator==(const Curve& a, const Curve& b);
bool operator==(const Curve& a, const QList<QPointF>& b);

// The columns of a curve read it through these, whether a Curve or a plain list of points.
inline std::size_t pointCount(const Curve& c) {
    return std::size_t(c.size());
}
inline double xOf(const Curve& c, std::size_t i) {
    return c.x(i);
}
inline double yOf(const Curve& c, std::size_t i) {
    return c.y(i);
}
inline std::size_t pointCount(const QList<QPointF>& c) {
    return std::size_t(c.size());
}
inline double xOf(const QList<QPointF>& c, std::size_t i) {
    return c[qsizetype(i)].x();
}
inline double yOf(const QList<QPointF>& c, std::size_t i) {
    return c[qsizetype(i)].y();
}

}  // namespace ondalis
