/*
 * Turns a text into a row of seven-segment digits and paints them. The text is split into cells,
 * the area is divided evenly among them, and each cell is either copied from a cached image or
 * drawn directly as polygons when the painter is rotated or sheared. The cache goes through the
 * same polygon drawing to make an image it does not hold yet. The frame has to be painted before
 * the cells, since its background fill would cover them.
 */
#include "widgets/seven_segment.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>

namespace ondalis {

// Case matters: 'E' has a shape, while 'e' falls through to blank.
std::uint8_t sevenSegmentBits(char c) {
    switch (c) {
        case '0':
            return kSegA | kSegB | kSegC | kSegD | kSegE | kSegF;
        case '1':
            return kSegB | kSegC;
        case '2':
            return kSegA | kSegB | kSegG | kSegE | kSegD;
        case '3':
            return kSegA | kSegB | kSegG | kSegC | kSegD;
        case '4':
            return kSegF | kSegG | kSegB | kSegC;
        case '5':
            return kSegA | kSegF | kSegG | kSegC | kSegD;
        case '6':
            return kSegA | kSegF | kSegG | kSegE | kSegC | kSegD;
        case '7':
            return kSegA | kSegB | kSegC;
        case '8':
            return kSegA | kSegB | kSegC | kSegD | kSegE | kSegF | kSegG;
        case '9':
            return kSegA | kSegB | kSegC | kSegD | kSegF | kSegG;
        case '-':
            return kSegG;
        case 'E':
            return kSegA | kSegF | kSegG | kSegE | kSegD;
        default:
            return 0;
    }
}

// Points take no cell of their own when they follow a character: "12.5" in 4 cells gives blank,
// '1', '2' with its point, '5'. The count must not be negative.
std::vector<ReadoutCell> readoutCells(std::string_view text, int cells) {
    std::vector<ReadoutCell> parsed;
    for (char c : text) {
        if (c == '.' && !parsed.empty() && !parsed.back().point) {
            parsed.back().point = true;
        } else if (c == '.') {
            // A leading point, or a second one in a row, has no free cell to ride in and gets a
            // blank one: ".5" takes two cells.
            parsed.push_back({' ', true});
        } else {
            parsed.push_back({c, false});
        }
    }
    // Text that is too long loses its right end: "12345" in 4 cells shows 1234. Cutting first also
    // keeps the unsigned subtraction below from wrapping round.
    if (static_cast<int>(parsed.size()) > cells) parsed.resize(cells);
    std::vector<ReadoutCell> out(cells - parsed.size());
    out.insert(out.end(), parsed.begin(), parsed.end());
    return out;
}

namespace {

// One cell in a 10 × 18 box, slanted a little like a real display.
void paintCell(QPainter& p, const QRectF& box, ReadoutCell cell, const QColor& on,
               const QColor& off) {
    const double sx = box.width() / 10.0, sy = box.height() / 18.0;
    const double slant = 0.8;  // x shift per full height, in box units
    auto pt = [&](double x, double y) {
        return QPointF(box.left() + (x + slant * (1 - y / 18.0)) * sx, box.top() + y * sy);
    };
    // Hexagonal bars with pointed ends; the right column of the box is left to the point.
    constexpr double l = 1.4, r = 7.0, top = 1.6, mid = 9.0, bot = 16.4;
    const double t = 0.95;  // half thickness
    const double g = 0.3;   // gap at the joints
    auto hbar = [&](double y) {
        const double x0 = l + g, x1 = r - g;
        return QPolygonF({pt(x0, y), pt(x0 + t, y - t), pt(x1 - t, y - t), pt(x1, y),
                          pt(x1 - t, y + t), pt(x0 + t, y + t)});
    };
    // The gap shortens the bar at both ends: the upper right one runs from 1.9 to 8.7 and the
    // lower right one from 9.3 to 16.1, so their tips stay apart at the middle.
    auto vbar = [&](double x, double y0, double y1) {
        y0 += g;
        y1 -= g;
        return QPolygonF({pt(x, y0), pt(x + t, y0 + t), pt(x + t, y1 - t), pt(x, y1),
                          pt(x - t, y1 - t), pt(x - t, y0 + t)});
    };
    // The order must follow the Segment bits, a first and g last, because the loop below tests bit
    // i for polygon i.
    const QPolygonF segs[7] = {
        hbar(top),         vbar(r, top, mid), vbar(r, mid, bot), hbar(bot),
        vbar(l, mid, bot), vbar(l, top, mid), hbar(mid),
    };
    const std::uint8_t bits = sevenSegmentBits(cell.ch);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 7; ++i) {
        p.setBrush((bits >> i) & 1 ? on : off);
        p.drawPolygon(segs[i]);
    }
    p.setBrush(cell.point ? on : off);
    // The smaller of the two scales keeps the point round, and inside the box, however the box is
    // stretched.
    const double dotRadius = 1.0 * std::min(sx, sy);
    p.drawEllipse(pt(8.9, bot), dotRadius, dotRadius);
}

}  // namespace

// The returned reference lasts only until the next call that adds an image or clears the cache, as
// either can move or destroy the stored images.
const QImage& ReadoutCellCache::image(ReadoutCell cell, QSize size, qreal dpr, const QColor& on,
                                      const QColor& off, const QColor& back) {
    // Colours and ratio are not part of the key, so images made with other ones must go before the
    // search.
    if (dpr != dpr_ || on.rgba() != on_ || off.rgba() != off_ || back.rgba() != back_) {
        clear();
        dpr_ = dpr;
        on_ = on.rgba();
        off_ = off.rgba();
        back_ = back.rgba();
    }
    // Height fills the low 24 bits, width the next 24, then one bit for the point and the
    // character above it. Width and height must each stay below 2^24 or they would spill into
    // their neighbour. The cast to unsigned char stops a negative char from setting all the upper
    // bits.
    const std::uint64_t key =
        static_cast<std::uint64_t>(static_cast<unsigned char>(cell.ch)) << 49 |
        static_cast<std::uint64_t>(cell.point) << 48 |
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(size.width())) << 24 |
        static_cast<std::uint32_t>(size.height());
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
    const auto index = at - keys_.begin();
    if (at == keys_.end() || *at != key) {
        QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter q(&image);
        q.setRenderHint(QPainter::Antialiasing);
        paintCell(q, QRectF(QPointF(0, 0), size), cell, on, off);
        q.end();
        if (back.alpha() == 255) {
            // Blended once over the readout's own background, as each copy would blend it, the
            // look is opaque and each copy a plain one.
            QImage opaque(image.size(), QImage::Format_RGB32);
            opaque.setDevicePixelRatio(dpr);
            opaque.fill(back);
            QPainter o(&opaque);
            o.drawImage(QPointF(0, 0), image);
            o.end();
            image = std::move(opaque);
        }
        // Both vectors take the new entry at the same position, which keeps them parallel. The
        // index was computed earlier because this insert invalidates the iterator.
        keys_.insert(at, key);
        images_.insert(images_.begin() + index, std::move(image));
    }
    return images_[static_cast<std::size_t>(index)];
}

void ReadoutCellCache::clear() {
    keys_.clear();
    images_.clear();
}

void paintReadoutFrame(QPainter& p, const QRectF& r, const ReadoutColors& colors) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors.frame, 1.0));
    p.setBrush(colors.back);
    p.drawRect(r);
    p.restore();
}

void paintReadoutCells(QPainter& p, const QRectF& r, std::string_view text, int cells,
                       const ReadoutColors& colors, ReadoutCellCache& cache) {
    QColor off = colors.digits;
    // Unlit segments use the digit colour at 30 of 255, about 12% opacity.
    off.setAlpha(30);
    const QRectF area = r.adjusted(2, 2, -2, -2);
    const double w = area.width() / cells;
    const std::vector<ReadoutCell> cs = readoutCells(text, cells);
    // Upright, each cell is a copy of its look at its place on the device; rotated or sheared,
    // a look would not fit, and the cell is drawn as it is.
    const QTransform world = p.worldTransform();
    const bool copied = world.type() <= QTransform::TxScale;
    const qreal dpr = p.device()->devicePixelRatioF();
    if (copied) p.setWorldTransform(QTransform());
    for (int i = 0; i < cells; ++i) {
        const QRectF box(area.left() + i * w, area.top(), w, area.height());
        const QRectF inner =
            box.adjusted(w * 0.06, area.height() * 0.06, -w * 0.06, -area.height() * 0.06);
        if (copied) {
            const QRectF device = world.mapRect(inner);
            // Width and height are rounded on their own, not from rounded edges, so the size does
            // not depend on where a cell falls and equal cells share one image: 9.15 wide gives 9
            // in every column.
            const QRect at(qRound(device.left()), qRound(device.top()), qRound(device.width()),
                           qRound(device.height()));
            if (at.isEmpty()) continue;
            p.drawImage(at.topLeft(),
                        cache.image(cs[i], at.size(), dpr, colors.digits, off, colors.back));
        } else {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            paintCell(p, inner, cs[i], colors.digits, off);
            p.restore();
        }
    }
    if (copied) p.setWorldTransform(world);
}

}  // namespace ondalis
