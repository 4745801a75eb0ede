#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondalis {

// Reads an entry the way the numeric fields accept it: surrounding blanks ignored, then an
// optional '-', digits with at most one '.', and an optional exponent ('E' or 'e', optional
// sign, digits). '.' is the decimal separator whatever the locale. Anything else (blank
// included) is not a number. A magnitude beyond double reads as +-infinity, so it still
// counts as a number that lies out of range.
std::optional<double> parseEntry(std::string_view text);

// Fixed-point text with `digits` decimals after rounding to at most `precision` significant
// digits; '.' separator, no sign on a value that shows as zero.
std::string formatFixed(double value, int digits, int precision);

// The editing model of a numeric field: the committed value and, while the field has the
// focus, an overwrite entry of N = Digits + Precision + 1 positions with a cursor 1..N.
// Every operation that can refuse returns whether it beeped; the widget does the beeping.
class NumEntry {
public:
    struct Settings {
        double valueMin = 0;
        double valueMax = 100;
        double value = 0;  // initial committed value, clamped into range
        int digits = 1;
        int precision = 7;
    };

    // Keys that are not characters.
    enum class Key { Backspace, Other };

    explicit NumEntry(const Settings& settings);

    const Settings& settings() const { return settings_; }
    int length() const { return length_; }  // N
    int cursor() const { return cursor_; }  // 1..N
    bool editing() const { return editing_; }
    const std::string& entry() const { return entry_; }

    double valueFloat() const { return value_; }
    // Rounded to nearest, ties to even, saturated to the 32-bit range.
    std::int32_t valueInt() const;
    std::string valueText() const;
    // What the field shows: the entry while editing, else valueText right-aligned in N positions.
    std::string shown() const;

    // Every focus gain puts the cursor on position 1 and arms the blanking of the entry by the
    // next written key. A fresh gain loads the committed value; when editing already (the field
    // took the focus back after a refused leave) the entry stays as typed.
    void focusIn();
    // A written character (digit, '.', '-', 'E', 'e') overwrites at the cursor; ' ' moves right;
    // any other character beeps. The first key after focus-in blanks the entry if it writes.
    // There is no cancel key: Escape is one of the others.
    bool key(char c);
    bool key(Key k);
    // Commits the number read from the entry, clamped into range, even when nothing was typed
    // (the shown, rounded value then replaces a more exact one); a non-number beeps. The entry
    // then shows the committed value again and editing starts afresh (cursor 1, next written
    // key blanks).
    bool commitOnEnter();
    // Returns whether the focus may leave. Unchanged or blank: the committed value stays.
    // Not a number or out of range: refused (the caller beeps), the entry stays as typed.
    bool commitOnLeave();
    bool rightClick() { return commitOnEnter(); }
    void clickAt(int position);

private:
    void reload();
    std::string paddedValueText() const;
    bool isBlank() const;

    Settings settings_;
    int length_;
    double value_;
    std::string entry_;
    int cursor_ = 1;
    bool editing_ = false;
    bool firstKey_ = false;  // no key pressed yet since the entry was loaded
    bool changed_ = false;   // a character was written since the entry was loaded
};

}  // namespace ondalis
