#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

namespace ondalis {

class StripChart;

// The file name endings a picture can be written to.
const QStringList& pictureFormats();
bool isPictureFile(const QString& path);
// Writes what `chart` draws at `size` to `path` (PNG or SVG by its ending); false with the
// reason in `error`.
bool writePicture(const StripChart& chart, QSize size, const QString& path, QString& error);

}  // namespace ondalis
