#include "widgets/coverage_fill.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

namespace ondalis {

namespace {

// Positions are counted in 1/256 of a device pixel, as the paint engine counts them once it has
// taken each corner to the nearest 1/64.
constexpr int kBits = 8;
constexpr long kOne = 1L << kBits;

// Quotient rounded down and a remainder that is never negative.
inline void divMod(long dividend, long divisor, long& quotient, long& remainder) {
    quotient = dividend / divisor;
    remainder = dividend % divisor;
    if (remainder < 0) {
        --quotient;
        remainder += divisor;
    }
}

// x · a / 255, rounded, as the engine blends a colour by a coverage.
inline quint32 byteMul(quint32 x, quint32 a) {
    const quint32 t = x * a;
    return (t + (t >> 8) + 0x80) >> 8;
}

}  // namespace

// Walks the edges of one polygon over a grid of pixel cells. Each cell gathers the height of
// the edges crossing it (cover) and twice the area between them and the cell's left side
// (area); the crossings with the grid's lines are taken on the 1/256 grid, rounded down along
// the edge's own direction, which is what makes the shares come out as the engine's.
class CoverageFill::Walk {
public:
    Walk(CoverageFill& f, long left, long top) : f_(f), left_(left), top_(top) {}

    void moveTo(long x, long y) {
        x_ = x;
        y_ = y;
        setCell(x >> kBits, y >> kBits);
    }

    void lineTo(long tx, long ty) {
        long ey1 = y_ >> kBits;
        const long ey2 = ty >> kBits;
        const long fy1 = y_ & (kOne - 1), fy2 = ty & (kOne - 1);
        if (ey1 == ey2) {
            row(ey1, x_, fy1, tx, fy2);
        } else {
            const long dx = tx - x_;
            long dy = ty - y_, p, first, incr;
            if (dy > 0) {
                p = (kOne - fy1) * dx;
                first = kOne;
                incr = 1;
            } else {
                p = fy1 * dx;
                first = 0;
                incr = -1;
                dy = -dy;
            }
            long delta, mod;
            divMod(p, dy, delta, mod);
            long x = x_ + delta;
            row(ey1, x_, fy1, x, first);
            ey1 += incr;
            setCell(x >> kBits, ey1);
            if (ey1 != ey2) {
                long lift, rem;
                divMod(kOne * dx, dy, lift, rem);
                do {
                    delta = lift;
                    mod += rem;
                    if (mod >= dy) {
                        mod -= dy;
                        ++delta;
                    }
                    const long x2 = x + delta;
                    row(ey1, x, kOne - first, x2, first);
                    x = x2;
                    ey1 += incr;
                    setCell(x >> kBits, ey1);
                } while (ey1 != ey2);
            }
            row(ey1, x, kOne - first, tx, fy2);
        }
        x_ = tx;
        y_ = ty;
    }

private:
    // The piece of an edge within one row of cells, from (x1, y1) to (x2, y2), the heights
    // within the row.
    void row(long ey, long x1, long y1, long x2, long y2) {
        long ex1 = x1 >> kBits;
        const long ex2 = x2 >> kBits;
        if (y1 == y2) {
            setCell(ex2, ey);
            return;
        }
        long fx1 = x1 & (kOne - 1);
        const long fx2 = x2 & (kOne - 1);
        if (ex1 != ex2) {
            long dx = x2 - x1;
            const long dy = y2 - y1;
            long p, first, incr;
            if (dx > 0) {
                p = (kOne - fx1) * dy;
                first = kOne;
                incr = 1;
            } else {
                p = fx1 * dy;
                first = 0;
                incr = -1;
                dx = -dx;
            }
            long delta, mod;
            divMod(p, dx, delta, mod);
            add((fx1 + first) * delta, delta);
            y1 += delta;
            ex1 += incr;
            setCell(ex1, ey);
            if (ex1 != ex2) {
                long lift, rem;
                divMod(kOne * dy, dx, lift, rem);
                do {
                    delta = lift;
                    mod += rem;
                    if (mod >= dx) {
                        mod -= dx;
                        ++delta;
                    }
                    add(kOne * delta, delta);
                    y1 += delta;
                    ex1 += incr;
                    setCell(ex1, ey);
                } while (ex1 != ex2);
            }
            fx1 = kOne - first;
        }
        add((fx1 + fx2) * (y2 - y1), y2 - y1);
    }

    void setCell(long ex, long ey) {
        col_ = static_cast<int>(ex - left_);
        row_ = static_cast<int>(ey - top_);
        cell_ = static_cast<std::size_t>(row_) * f_.width_ + col_;
    }
    void add(long area, long cover) {
        f_.area_[cell_] += area;
        f_.cover_[cell_] += static_cast<int>(cover);
        f_.first_[row_] = std::min(f_.first_[row_], col_);
        f_.last_[row_] = std::max(f_.last_[row_], col_);
    }

    CoverageFill& f_;
    long left_, top_;
    long x_ = 0, y_ = 0;
    int col_ = 0, row_ = 0;
    std::size_t cell_ = 0;
};

void CoverageFill::fill(QPainter& p, const QPolygonF& polygon, const QColor& color) {
    if (polygon.size() < 3) return;
    Q_ASSERT(!p.viewTransformEnabled());
    const QTransform world = p.worldTransform();

    // Corners on the device, to the nearest 1/64 of a pixel, then counted in 1/256.
    const QPolygonF device = p.deviceTransform().map(polygon);
    std::vector<QPoint>& at = corners_;
    at.clear();
    for (const QPointF& c : device) {
        at.emplace_back(qRound(c.x() * 64), qRound(c.y() * 64));
    }
    long minX = at[0].x(), maxX = minX, minY = at[0].y(), maxY = minY;
    for (const QPoint& c : at) {
        minX = std::min<long>(minX, c.x());
        maxX = std::max<long>(maxX, c.x());
        minY = std::min<long>(minY, c.y());
        maxY = std::max<long>(maxY, c.y());
    }
    // Whole cells round the corners: the last column may hold a corner on its left side.
    const long left = minX >> 6, top = minY >> 6;
    width_ = static_cast<int>(((maxX + 63) >> 6) - left + 1);
    const int height = static_cast<int>(((maxY + 63) >> 6) - top);
    if (height <= 0 || width_ <= 0) return;
    // The cells are left empty by each fill (see below); only more of them are made here. One
    // row more than the box: an edge ending on its lower side touches it, with nothing to add.
    const std::size_t cells = static_cast<std::size_t>(width_) * (height + 1);
    if (area_.size() < cells) {
        area_.assign(cells, 0);
        cover_.assign(cells, 0);
    }
    first_.assign(height + 1, width_);
    last_.assign(height + 1, -1);

    Walk walk(*this, left, top);
    walk.moveTo(long(at[0].x()) << 2, long(at[0].y()) << 2);
    for (std::size_t i = 1; i <= at.size(); ++i) {
        const QPoint& c = at[i % at.size()];
        walk.lineTo(long(c.x()) << 2, long(c.y()) << 2);
    }

    // Each row from left to right: the cover gathered so far, less what the pixel's own cell
    // leaves uncovered, as a share of 255 under the even-odd rule; then the colour by that
    // share, premultiplied, as the engine blends a span.
    if (picture_.width() < width_ || picture_.height() < height) {
        picture_ = QImage(std::max(width_, picture_.width()), std::max(height, picture_.height()),
                          QImage::Format_ARGB32_Premultiplied);
    }
    const QRgb rgb = color.rgb() | 0xff000000u;
    const quint32 r = qRed(rgb), g = qGreen(rgb), b = qBlue(rgb);
    uchar* const bits = picture_.bits();
    const qsizetype stride = picture_.bytesPerLine();
    // Left of a row's first cell and right of its last nothing is covered (the edges' covers
    // add up to nothing there), and its cells are emptied for the next fill.
    for (int y = 0; y <= height; ++y) {
        long* area = &area_[static_cast<std::size_t>(y) * width_];
        int* cover = &cover_[static_cast<std::size_t>(y) * width_];
        if (y == height) {
            for (int x = first_[y]; x <= last_[y]; ++x) area[x] = cover[x] = 0;
            break;
        }
        auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
        std::memset(line, 0, sizeof(QRgb) * width_);
        long sum = 0;
        for (int x = first_[y]; x <= last_[y]; ++x) {
            sum += cover[x];
            int v = static_cast<int>((sum * (kOne * 2) - area[x]) >> (kBits * 2 + 1 - 8));
            if (v < 0) v = -v;
            v &= 511;
            if (v > 256) {
                v = 512 - v;
            } else if (v == 256) {
                v = 255;
            }
            if (v == 255) {
                line[x] = rgb;  // wholly covered: the colour itself
            } else if (v != 0) {
                line[x] = qRgba(byteMul(r, v), byteMul(g, v), byteMul(b, v), byteMul(255, v));
            }
            area[x] = cover[x] = 0;
        }
    }

    // Copied over what is drawn, pixel on pixel.
    const qreal dpr = p.device()->devicePixelRatioF();
    picture_.setDevicePixelRatio(dpr);
    p.setWorldTransform(QTransform());
    const QPointF to = p.deviceTransform().inverted().map(QPointF(left, top));
    p.drawImage(QRectF(to, QSizeF(width_, height) / dpr), picture_, QRectF(0, 0, width_, height));
    p.setWorldTransform(world);
}

}  // namespace ondalis
