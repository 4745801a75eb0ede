#pragma once

#include <QColor>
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

// A readout in r: its frame and background, which never change, and its `cells` cells over
// them, unlit segments showing faintly as on a real display.
void paintReadoutFrame(QPainter& p, const QRectF& r, const ReadoutColors& colors);
void paintReadoutCells(QPainter& p, const QRectF& r, std::string_view text, int cells,
                       const ReadoutColors& colors);

}  // namespace ondalis
