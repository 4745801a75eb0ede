#pragma once

#include <QFont>
#include <QString>

namespace ondalis {

// The layout gives fonts in pixels, not points, so they look the same on any screen.
inline QFont layoutFont(const QString& family, int pixelSize, bool bold = false) {
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

}  // namespace ondalis
