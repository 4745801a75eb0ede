#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "telemetry/line_tap.h"

namespace ondalis {

// The record as asked, to listen to the panel's line: to `recordFile` when it is given
// (opened now, for the whole run; a file that is not empty only with `overwrite`), else to a
// new file in the settings' `[record] dir=` each time a port opens, else none (null, `error`
// empty). Null with the reason in `error` when the record cannot be made. `tell` gets the
// line for a record that cannot start at a later open (standard error when not given).
std::unique_ptr<LineListener> recordAsAsked(const QString& recordFile, std::string& error,
                                            bool overwrite = false,
                                            std::function<void(const std::string&)> tell = {});

// One record for the whole run, whatever the ports do (a test sequence's): to `recordFile`
// as recordAsAsked opens it, else to a new file in the settings' `[record] dir=`, else in
// the current folder. Its path in `path`; null with the reason in `error` when it cannot be.
std::unique_ptr<LineListener> recordWholeRun(const QString& recordFile, std::string& path,
                                             std::string& error, bool overwrite = false);

class RecordFile;

// A new file in `dir` named by the local date and time, e.g. ondalis-2026-12-16_10-45-03.csv,
// with -2, -3 … added when that name is taken, created there and then: two panels beginning
// a record in the same second never share a file. Null, with the line to tell in `error`,
// when none can be made.
std::shared_ptr<RecordFile> newRecordFileIn(const QString& dir, std::string& error);

}  // namespace ondalis
