#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace ondalis {

// The faces that stand in for a family the layout names, best first, chosen by metrics: the
// layout's boxes were drawn for these widths. "MS Sans Serif" sets narrower than Arial, so an
// Arial-metric face overflows its labels and memos; Arial Narrow's metrics (Liberation Sans
// Narrow, from fonts-liberation) keep every caption in its box. Where no narrow face is
// installed the texts fall back to Arial's metrics, wider but still readable.
inline QStringList layoutFamilies(const QString& family) {
    QStringList families{family};
    if (family == QStringLiteral("MS Sans Serif")) {
        families << QStringLiteral("Liberation Sans Narrow") << QStringLiteral("Arial Narrow");
    }
    families << QStringLiteral("Arial") << QStringLiteral("Liberation Sans");
    return families;
}

// The layout gives fonts in pixels, not points, so they look the same on any screen. Where
// none of the family's stand-ins is installed, any sans-serif face serves.
inline QFont layoutFont(const QString& family, int pixelSize, bool bold = false) {
    QFont f(family);
    f.setFamilies(layoutFamilies(family));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

}  // namespace ondalis
