#pragma once

#include <QColor>
#include <QImage>
#include <QPolygonF>
#include <vector>

class QPainter;

namespace ondalis {

// Fills polygons, antialiased by the share of each pixel they cover, to the same pixels as the
// raster paint engine's polygon fill (even-odd rule, an opaque colour, over what is drawn) for a
// fraction of its work on tall shapes such as a dial's pointers: the engine walks every edge of a
// shape again for each band of about twenty rows it cuts the shape into, this walks each edge
// once. Each share is found the engine's way (corners to 1/64 of a pixel, crossings with the
// pixel grid on a 1/256 grid, rounded down), so the pixels are the same; a test holds both to
// that.
class CoverageFill {
public:
    // Fills `polygon` (in the painter's coordinates) with an opaque colour, over what is
    // already drawn, as QPainter::drawPolygon does with that brush and no pen. The painter may
    // have any world transform, but no window or viewport of its own.
    void fill(QPainter& p, const QPolygonF& polygon, const QColor& color);

private:
    class Walk;

    // Per cell of the polygon's box, row by row: what the edges crossing it leave (see Walk).
    // Kept between fills, with the corners and the picture, to spare the allocations.
    std::vector<long> area_;
    std::vector<int> cover_;
    std::vector<int> first_, last_;  // per row: the first and last cell an edge touched
    std::vector<QPoint> corners_;
    int width_ = 0;
    QImage picture_;
};

}  // namespace ondalis
