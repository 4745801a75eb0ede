#pragma once

#include <QColor>

namespace ondalis {

// The named colours the layout speaks in.
namespace colors {
inline const QColor kBlack{0x00, 0x00, 0x00};
inline const QColor kWhite{0xFF, 0xFF, 0xFF};
inline const QColor kNavy{0x00, 0x00, 0x80};
inline const QColor kGray{0x80, 0x80, 0x80};
inline const QColor kRed{0xFF, 0x00, 0x00};
inline const QColor kYellow{0xFF, 0xFF, 0x00};
inline const QColor kLime{0x00, 0xFF, 0x00};
inline const QColor kAqua{0x00, 0xFF, 0xFF};
inline const QColor kBtnFace{0xF0, 0xF0, 0xF0};
inline const QColor kBtnHighlight{0xFF, 0xFF, 0xFF};
inline const QColor kBtnShadow{0xA0, 0xA0, 0xA0};
inline const QColor kWindowText{0x00, 0x00, 0x00};
}  // namespace colors

// Darkens a colour by ANDing each component with the mask's (0x60 gives a dim version).
inline QColor maskedColor(const QColor& c, int mask = 0x60) {
    return QColor(c.red() & mask, c.green() & mask, c.blue() & mask);
}

}  // namespace ondalis
