#pragma once

#include <QFont>
#include <QString>

namespace ondalis {

// The layout gives fonts in pixels, not points, so they look the same on any screen. Where
// the family (Arial, MS Sans Serif) is missing, the nearest sans-serif face stands in.
inline QFont layoutFont(const QString& family, int pixelSize, bool bold = false) {
    QFont f(family);
    // Arial's metric twin is the closest stand-in for both families the layout names.
    f.setFamilies({family, QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

}  // namespace ondalis
