#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <cstdint>
#include <string_view>
#include <vector>

class QPainter;

namespace ondalis {

// Segment bits of a seven-segment cell: a top, b upper right, c lower right, d bottom,
// e lower left, f upper left, g middle.
enum Segment : std::uint8_t {
    kSegA = 0x01,
    kSegB = 0x02,
    kSegC = 0x04,
    kSegD = 0x08,
    kSegE = 0x10,
    kSegF = 0x20,
    kSegG = 0x40,
};

// The lit segments for a character; characters a cell cannot show are blank.
std::uint8_t sevenSegmentBits(char c);

struct ReadoutCell {
    char ch = ' ';
    bool point = false;
};

// Splits a text into cells (a point rides in the cell of the character before it) and
// right-aligns them in `cells` cells, blank on the left.
std::vector<ReadoutCell> readoutCells(std::string_view text, int cells);

struct ReadoutColors {
    QColor back;    // ColDBack
    QColor frame;   // ColDRand
    QColor digits;  // ColDisplay
};

// A readout that follows a moving meter is redrawn many times a second, and its eight
// antialiased shapes per cell are costly: each look of a cell is drawn once, at its size on
// the device, and copied from then on. Each readout keeps its own looks (a few dozen small
// images) and drops them when its control is resized.
class ReadoutCellCache {
public:
    // The look of a cell `size` device pixels large (before the pixel ratio), drawn on first use:
    // over `back` when that is opaque (the cell then covers what is under it, which must be that
    // colour), otherwise on nothing.
    const QImage& image(ReadoutCell cell, QSize size, qreal dpr, const QColor& on,
                        const QColor& off, const QColor& back);
    void clear();
    std::size_t size() const { return images_.size(); }

private:
    // A readout asks for its looks many times a second, always in the same colours and
    // ratio: those are kept once and the rest packed into one number, so that finding a look
    // reads a few neighbouring keys rather than a tree spread over the heap.
    qreal dpr_ = 0;
    QRgb on_ = 0, off_ = 0, back_ = 0;
    std::vector<std::uint64_t> keys_;  // sorted
    std::vector<QImage> images_;       // in the order of keys_
};

// A readout in r: its frame and background, which never change, and its `cells` cells over
// them, unlit segments showing faintly as on a real display. With an opaque background the
// cells are copied whole over their boxes: draw them before anything that may lie over them.
void paintReadoutFrame(QPainter& p, const QRectF& r, const ReadoutColors& colors);
void paintReadoutCells(QPainter& p, const QRectF& r, std::string_view text, int cells,
                       const ReadoutColors& colors, ReadoutCellCache& cache);

}  // namespace ondalis
