/*
 * Holds the text side of a numeric field, apart from any widget: reading an entry, formatting a
 * value, and editing in overwrite mode. Gaining focus loads the committed value into the entry,
 * keys change the entry, and Enter or leaving the field parses it back into the value. Both
 * commits keep the value within its limits, one by clamping and the other by refusing. The entry
 * stays exactly length_ characters long and the cursor between 1 and length_, which the indexing
 * in key relies on.
 */
#include "widgets/num_entry.h"

#include "util/rounding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace ondalis {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isWritten(char c) {
    return isDigit(c) || c == '.' || c == '-' || c == 'E' || c == 'e';
}

// Checks the whole text against -?(d+.?d*|.d+)([eE][-+]?d+)? and says where the exponent
// starts, so an overflow can be told from an underflow.
bool wellFormed(std::string_view s, std::size_t& exponentSign) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    std::size_t mantissaDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++mantissaDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return false;
    exponentSign = s.size();
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        exponentSign = i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

}  // namespace

std::optional<double> parseEntry(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    const auto last = text.find_last_not_of(' ');
    const std::string_view s = text.substr(first, last - first + 1);

    std::size_t exponentSign = 0;
    // This check must come first: from_chars alone would also accept "inf" and "nan".
    if (!wellFormed(s, exponentSign)) return std::nullopt;

    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars leaves v untouched here, so the result is built from the signs: "1E999" gives
    // infinity, "-1E999" minus infinity, and "1E-999" zero.
    if (ec == std::errc::result_out_of_range) {
        const bool negative = s.front() == '-';
        const bool tiny = exponentSign < s.size() && s[exponentSign] == '-';
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return negative ? -magnitude : magnitude;
    }
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string formatFixed(double value, int digits, int precision) {
    char buf[400];
    // The scientific form has one digit before the point, hence precision - 1. With precision 3
    // and one decimal, 1234.567 is written as "1.23e+03", read back as 1230 and shown as "1230.0".
    if (value != 0 && std::isfinite(value) && precision > 0) {
        // Round to the significant digits first, then lay out the decimals.
        auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                               precision - 1);
        std::from_chars(buf, r.ptr, value);
    }
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
    std::string text(buf, r.ptr);
    if (!text.empty() && text.front() == '-' &&
        text.find_first_not_of("0.", 1) == std::string::npos) {
        text.erase(0, 1);  // "-0.0" would read as a negative value
    }
    return text;
}

// The limits must satisfy valueMin <= valueMax, or std::clamp is undefined. Adding 0.0 turns a
// negative zero into a plain one. The default settings give 1 + 7 + 1 = 9 positions.
NumEntry::NumEntry(const Settings& settings)
    : settings_(settings),
      length_(settings.digits + settings.precision + 1),
      value_(std::clamp(settings.value, settings.valueMin, settings.valueMax) + 0.0),
      entry_(static_cast<std::size_t>(length_), ' ') {}

std::string NumEntry::valueText() const {
    return formatFixed(value_, settings_.digits, settings_.precision);
}

std::string NumEntry::shown() const {
    return editing_ ? entry_ : paddedValueText();
}

std::string NumEntry::paddedValueText() const {
    const std::string text = valueText();
    if (static_cast<int>(text.size()) >= length_) return text;
    return std::string(static_cast<std::size_t>(length_) - text.size(), ' ') + text;
}

void NumEntry::reload() {
    entry_ = paddedValueText();
    // paddedValueText returns a longer text uncut, so this restores the fixed length.
    entry_.resize(static_cast<std::size_t>(length_), ' ');
    editing_ = true;
    cursor_ = 1;
    firstKey_ = true;
    changed_ = false;
}

bool NumEntry::isBlank() const {
    return entry_.find_first_not_of(' ') == std::string::npos;
}

void NumEntry::focusIn() {
    if (!editing_) {
        reload();
        return;
    }
    // changed_ is left alone, so an entry that was refused is checked again at the next attempt to
    // leave.
    cursor_ = 1;
    firstKey_ = true;
}

bool NumEntry::key(char c) {
    if (!editing_) return false;
    const bool first = firstKey_;
    // Any key uses up the first-key state, even one that writes nothing. After a space or
    // Backspace, the next written character replaces a single position and the rest of the loaded
    // text stays.
    firstKey_ = false;
    if (isWritten(c)) {
        if (first) entry_.assign(static_cast<std::size_t>(length_), ' ');
        entry_[static_cast<std::size_t>(cursor_ - 1)] = c;
        changed_ = true;
        // At the last position the cursor stays put, so further characters overwrite that one.
        cursor_ = std::min(cursor_ + 1, length_);
        return false;
    }
    if (c == ' ') {
        cursor_ = std::min(cursor_ + 1, length_);
        return false;
    }
    return true;
}

bool NumEntry::key(Key k) {
    if (!editing_) return false;
    firstKey_ = false;
    if (k == Key::Backspace) {
        // Backspace only moves the cursor and erases nothing.
        cursor_ = std::max(cursor_ - 1, 1);
        return false;
    }
    return true;
}

bool NumEntry::commitOnEnter() {
    if (!editing_) return false;
    const auto v = parseEntry(entry_);
    // An overflowing entry is clamped too: with a maximum of 100, "1E999" commits 100, whereas
    // commitOnLeave refuses it.
    if (v) value_ = std::clamp(*v, settings_.valueMin, settings_.valueMax) + 0.0;
    // This also runs after a failed read, so the typed text gives way to the committed value.
    reload();
    return !v;
}

bool NumEntry::commitOnLeave() {
    if (!editing_) return true;
    // An untouched entry is not parsed, so leaving the field never replaces an exact value with
    // its rounded display.
    if (changed_ && !isBlank()) {
        const auto v = parseEntry(entry_);
        // editing_ stays true on a refusal, which is how focusIn knows to keep the typed text.
        if (!v || *v < settings_.valueMin || *v > settings_.valueMax) return false;
        value_ = *v + 0.0;
    }
    editing_ = false;
    return true;
}

void NumEntry::clickAt(int position) {
    if (editing_) cursor_ = std::clamp(position, 1, length_);
}

std::int32_t NumEntry::valueInt() const {
    constexpr long double lo = std::numeric_limits<std::int32_t>::min();
    constexpr long double hi = std::numeric_limits<std::int32_t>::max();
    // The clamp must come before the cast, since converting an out-of-range value to an integer is
    // undefined. A value of 3e9 gives 2147483647.
    return static_cast<std::int32_t>(std::clamp(roundHalfEven(value_), lo, hi));
}

}  // namespace ondalis
