#include "rows/record_reader.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace ondalis {

namespace {

bool hexByte(std::string_view text, std::uint8_t& out) {
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (ec != std::errc() || end != text.data() + text.size() || text.size() != 2) return false;
    out = static_cast<std::uint8_t>(v);
    return true;
}

}  // namespace

bool parseRow(std::string_view line, RecordRow& row) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view fields[6];
    for (int i = 0; i < 5; ++i) {
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos) return false;
        fields[i] = line.substr(0, comma);
        line.remove_prefix(comma + 1);
    }
    fields[5] = line;  // the shown text is last and may hold anything but a newline

    const auto [end, ec] =
        std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), row.time);
    if (ec != std::errc() || end != fields[0].data() + fields[0].size()) return false;
    if (fields[1] == "rx")
        row.received = true;
    else if (fields[1] == "tx")
        row.received = false;
    else
        return false;
    row.bytes.clear();
    for (std::string_view hex = fields[2]; !hex.empty();) {
        std::uint8_t b = 0;
        if (!hexByte(hex.substr(0, 2), b)) return false;
        row.bytes.push_back(b);
        hex.remove_prefix(std::min<std::size_t>(hex.size(), 3));
    }
    if (row.bytes.empty()) return false;
    row.kind = fields[3];
    row.value = fields[4];
    row.shown = fields[5];
    return true;
}

bool readRecord(const std::string& path, std::vector<RecordRow>& rows, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    std::string text;
    char buf[1 << 16];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    const bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) {
        error = "read error";
        return false;
    }
    RecordRow row;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        // A last line with no newline was being written when the panel stopped.
        if (nl == std::string_view::npos) break;
        if (parseRow(rest.substr(0, nl), row)) rows.push_back(row);
        rest.remove_prefix(nl + 1);
    }
    return true;
}

}  // namespace ondalis
