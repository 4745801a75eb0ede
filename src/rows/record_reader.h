#pragma once

#include <string>
#include <vector>

#include "rows/recorder.h"

namespace ondalis {

// Reads a record back. Lines that are not rows (the header, a line cut short by a crash)
// are skipped. False with the reason in `error` when the file cannot be read.
bool readRecord(const std::string& path, std::vector<RecordRow>& rows, std::string& error);

// One line without its newline; false when it is not a row.
bool parseRow(std::string_view line, RecordRow& row);

}  // namespace ondalis
