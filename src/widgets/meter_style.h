#pragma once

#include <QFont>

namespace ondalis {

// The meters' fonts are Arial at a pixel height (the nearest sans serif stands in).
inline QFont arialFont(int pixelSize, bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

}  // namespace ondalis
