#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

#include "rows/recorder.h"

namespace ondalis {

class StripChart;

// Hands each row of a record file to `take`, and counts the lines that were neither a row,
// the header nor an event (`#`): garbage, or a row cut short. False with the reason in
// `error` when the file cannot be read.
bool readRecordLines(const QString& path, const std::function<void(const RecordRow&)>& take,
                     int& skipped, QString& error);

// The file name endings a picture can be written to.
const QStringList& pictureFormats();
bool isPictureFile(const QString& path);
// Writes what `chart` draws at `size` to `path` (PNG or SVG by its ending); false with the
// reason in `error`.
bool writePicture(const StripChart& chart, QSize size, const QString& path, QString& error);

}  // namespace ondalis
