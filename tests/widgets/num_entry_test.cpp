/*
 * Checks a nine-position numeric entry, from parsing and formatting up to whole editing sessions.
 * A session builds an entry, calls focusIn, feeds it keys through type(), then commits by Enter,
 * right click or leaving. The text being edited and the committed value are separate, and typing
 * alone changes only the text. Enter and right click clamp a number into the range, while leaving
 * refuses one that is out of range and keeps the field in editing.
 */
#include "widgets/num_entry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace ondalis {
namespace {

// Types a script into the entry: '\b' is Backspace, '\n' is Enter, '~' a key that is no
// character (Escape among them), '|' a click elsewhere (a leave that, refused, beeps and
// brings the focus back); everything else is that character. Returns the number of beeps.
int type(NumEntry& e, const std::string& script) {
    int beeps = 0;
    for (const char c : script) {
        if (c == '|') {
            // The results have opposite senses: commitOnLeave() returns true when leaving is
            // allowed, whereas key() and commitOnEnter() return what counts as a beep and are
            // added directly.
            if (!e.commitOnLeave()) {
                ++beeps;
                e.focusIn();
            }
        } else if (c == '\b') {
            beeps += e.key(NumEntry::Key::Backspace);
        } else if (c == '\n') {
            beeps += e.commitOnEnter();
        } else if (c == '~') {
            beeps += e.key(NumEntry::Key::Other);
        } else {
            beeps += e.key(c);
        }
    }
    return beeps;
}

// The settings left out keep their defaults, under which 10 shows as "10.0"; the expected texts of
// the tests below depend on that.
NumEntry diamRoue() {
    return NumEntry({.valueMin = 1, .valueMax = 1000, .value = 10});
}

TEST(ParseEntry, ReadsNumbersWithAPointWhateverTheLocale) {
    struct Row {
        const char* text;
        double value;
    };
    // Blanks around the number are skipped, which matters because the entry pads its text with
    // blanks to nine positions. The point may come first or last.
    const Row rows[] = {
        {"10", 10}, {"  2000   ", 2000}, {"0.5", 0.5},   {".5", 0.5},     {"5.", 5},
        {"-3", -3}, {"1e3", 1000},       {"1E-2", 0.01}, {"-2.5e1", -25}, {"007", 7},
    };
    for (const auto& r : rows) {
        const auto v = parseEntry(r.text);
        ASSERT_TRUE(v.has_value()) << r.text;
        EXPECT_DOUBLE_EQ(*v, r.value) << r.text;
    }
}

TEST(ParseEntry, RefusesWhatIsNotANumber) {
    // The whole text must be one number: "12-3" is not read as 12, nor "1e" as 1. An inner blank
    // counts too, and overwriting can leave one.
    const char* rows[] = {"",   "         ", "-",    ".",     "1-",  "--1",   "1.2.3",
                          "e5", "1e",        "1e-",  "1 5",   "1,5", "1e5.5", "-.",
                          "E",  "12-3",      "1ee2", "1e2e3", "- 1"};
    for (const char* text : rows) EXPECT_FALSE(parseEntry(text).has_value()) << '"' << text << '"';
}

TEST(ParseEntry, HugeAndTinyMagnitudesStillReadAsNumbers) {
    // Out of range of double but well formed: a number far out of any field's range.
    EXPECT_EQ(parseEntry("9e999999"), std::numeric_limits<double>::infinity());
    // Infinities still compare with a range's limits, so a commit can clamp or refuse them like
    // other numbers. "9e999999" takes eight positions, so it can really be typed.
    EXPECT_EQ(parseEntry("-9e999999"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(parseEntry("1e-999999"), 0.0);
}

TEST(FormatFixed, DigitsDecimalsAtMostPrecisionSignificantDigits) {
    struct Row {
        double value;
        int digits, precision;
        const char* text;
    };
    // Significant digits are cut first and the decimals filled afterwards: 3.14159 with precision
    // 2 becomes 3.1 and prints as "3.100" with three decimals. A value that rounds to zero loses
    // its minus sign.
    const Row rows[] = {
        {10, 1, 7, "10.0"},
        {0, 1, 7, "0.0"},
        {1000, 1, 7, "1000.0"},
        {10000, 1, 7, "10000.0"},
        {0.55, 1, 7, "0.6"},
        {1234567.89, 1, 7, "1234568.0"},
        {123456789, 1, 7, "123456800.0"},
        {3.14159, 3, 7, "3.142"},
        {3.14159, 3, 2, "3.100"},
        {12.7, 0, 7, "13"},
        {-2.25, 2, 7, "-2.25"},
        {-0.04, 1, 7, "0.0"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(formatFixed(r.value, r.digits, r.precision), r.text)
            << r.value << " digits " << r.digits << " precision " << r.precision;
    }
}

TEST(NumEntry, IntegerViewRoundsTiesToEvenAndSaturates) {
    struct Row {
        double value;
        std::int32_t rounded;
    };
    // A tie goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. The lowest limit is
    // written as a subtraction because 2147483648 does not fit in an int.
    const Row rows[] = {
        {2.5, 2},    {3.5, 4},     {0.5, 0},           {1.5, 2},
        {-2.5, -2},  {-3.5, -4},   {2.49, 2},          {2.51, 3},
        {-2.51, -3}, {1000, 1000}, {1e12, 2147483647}, {-1e12, -2147483647 - 1},
    };
    for (const auto& r : rows) {
        // The range is wider than int32, so 1e12 reaches valueInt() unclamped and the saturation
        // seen is the conversion's own.
        NumEntry e({-1e13, 1e13, r.value, 1, 7});
        EXPECT_EQ(e.valueInt(), r.rounded) << r.value;
    }
}

TEST(NumEntry, HoldsNinePositionsAndAnInRangeStartValue) {
    NumEntry e = diamRoue();
    EXPECT_EQ(e.length(), 9);
    EXPECT_EQ(e.shown(), "     10.0");
    NumEntry below({.valueMin = 1, .valueMax = 1000, .value = 0});
    EXPECT_EQ(below.valueFloat(), 1);
    NumEntry above({.valueMin = 0, .valueMax = 10, .value = 11});
    EXPECT_EQ(above.valueFloat(), 10);
}

TEST(NumEntry, OverwritesAtACursorThatStaysWithinTheEntry) {
    struct Row {
        const char* script;
        const char* entry;
        int cursor;
        int beeps;
    };
    // The cursor counts from 1 and marks the position the next character overwrites; a space only
    // moves it on. After "12" it stands on 3, two Backspaces take it to 1, and the 3 then replaces
    // the 1, giving "32". A refused key such as x writes nothing but still uses up the first key,
    // so the old text stays.
    const Row rows[] = {
        {"", "     10.0", 1, 0},
        {"\b", "     10.0", 1, 0},  // first key writes nothing: no blanking
        {"  ", "     10.0", 3, 0},
        {"            ", "     10.0", 9, 0},
        {"7", "7        ", 2, 0},
        {" 7", " 7   10.0", 3, 0},  // blanking only on the very first key
        {"~7", "7    10.0", 2, 1},
        {"12\b", "12       ", 2, 0},  // Backspace deletes nothing
        {"12\b\b3", "32       ", 2, 0},
        {"1234567890", "123456780", 9, 0},  // the last position takes every further key
        {"1 5", "1 5      ", 4, 0},
        {"x-E.e", "-E.e 10.0", 5, 1},
        // Back after a refused leave: the cursor on 1, the next written key blanks.
        {"2000|", "2000     ", 1, 1},
        {"2000|5", "5        ", 2, 1},
        {"2000|\b5", "5000     ", 2, 1},
    };
    for (const auto& r : rows) {
        NumEntry e = diamRoue();
        e.focusIn();
        EXPECT_EQ(type(e, r.script), r.beeps) << r.script;
        EXPECT_EQ(e.entry(), r.entry) << r.script;
        EXPECT_EQ(e.cursor(), r.cursor) << r.script;
        EXPECT_EQ(e.valueFloat(), 10) << r.script;
    }
}

TEST(NumEntry, ClickPutsTheCursorWithinTheEntry) {
    NumEntry e = diamRoue();
    e.focusIn();
    e.clickAt(5);
    EXPECT_EQ(e.cursor(), 5);
    e.clickAt(0);
    EXPECT_EQ(e.cursor(), 1);
    e.clickAt(42);
    EXPECT_EQ(e.cursor(), 9);
}

TEST(NumEntry, EnterAndRightClickCommitClampedOrBeep) {
    struct Row {
        const char* script;
        bool rightClick;  // commit with a right click instead of Enter
        double value;
        const char* text;
        int beeps;
    };
    // A number out of range takes the nearer limit without a beep, infinity included; text that is
    // no number beeps and brings back 10. In the "2000|500" row the beep comes from the refused
    // leave, not from the commit.
    const Row rows[] = {
        {"2000", false, 1000, "1000.0", 0},
        {"0.5", false, 1, "1.0", 0},
        {"-7", false, 1, "1.0", 0},
        {"1e2", true, 100, "100.0", 0},
        {"1-2", false, 10, "10.0", 1},
        {"1-2", true, 10, "10.0", 1},
        {"9e999999", false, 1000, "1000.0", 0},
        {"2000|500", false, 500, "500.0", 1},
        {"30~", false, 30, "30.0", 1},  // Escape beeps and cancels nothing
        // Untouched, the entry shows 10.0 for 10.04: that is what gets committed.
        {"10.04\n", false, 10, "10.0", 0},
        {"10.04\n", true, 10, "10.0", 0},
    };
    for (const auto& r : rows) {
        NumEntry e = diamRoue();
        e.focusIn();
        int beeps = type(e, r.script);
        beeps += r.rightClick ? e.rightClick() : e.commitOnEnter();
        EXPECT_EQ(beeps, r.beeps) << r.script;
        EXPECT_EQ(e.valueFloat(), r.value) << r.script;
        EXPECT_EQ(e.valueText(), r.text) << r.script;
        // The entry shows the committed value again and the next written key starts afresh.
        EXPECT_EQ(e.cursor(), 1) << r.script;
        type(e, "5");
        EXPECT_EQ(e.entry(), "5        ") << r.script;
    }
}

TEST(NumEntry, LeavingCommitsOnlyAValidEntry) {
    struct Row {
        const char* script;
        bool allowed;
        double value;
        const char* shown;
    };
    // Leaving does not clamp: 0.5 is refused, though Enter would make it 1. In the last row Enter
    // has already turned 2000 into 1000, so leaving finds nothing to refuse.
    const Row rows[] = {
        {"", true, 10, "     10.0"},          {"  \b", true, 10, "     10.0"},
        {"25", true, 25, "     25.0"},        {"1000", true, 1000, "   1000.0"},
        {"2000", false, 10, "2000     "},     {"0.5", false, 10, "0.5      "},
        {"1-2", false, 10, "1-2      "},      {"-", false, 10, "-        "},
        {"9e999999", false, 10, "9e999999 "}, {"2000\n", true, 1000, "   1000.0"},
    };
    for (const auto& r : rows) {
        NumEntry e = diamRoue();
        e.focusIn();
        type(e, r.script);
        EXPECT_EQ(e.commitOnLeave(), r.allowed) << r.script;
        EXPECT_EQ(e.valueFloat(), r.value) << r.script;
        EXPECT_EQ(e.shown(), r.shown) << r.script;
        EXPECT_EQ(e.editing(), !r.allowed) << r.script;
        if (!r.allowed) {
            // Taking the focus back keeps the entry as typed, cursor on the first position.
            e.focusIn();
            EXPECT_EQ(e.shown(), r.shown) << r.script;
            EXPECT_EQ(e.cursor(), 1) << r.script;
            EXPECT_FALSE(e.commitOnLeave()) << "refused again untouched: " << r.script;
        }
    }
}

TEST(NumEntry, ARefusedEntryCanBeCorrectedInPlace) {
    NumEntry e = diamRoue();
    e.focusIn();
    type(e, "2000");
    ASSERT_FALSE(e.commitOnLeave());
    e.focusIn();
    // The cursor is already on 1, so the Backspaces do not move it, but they use up the first key.
    // 0020 then overwrites 2000 digit by digit and reads as 20.
    type(e, "\b\b\b\b0020");
    EXPECT_TRUE(e.commitOnLeave());
    EXPECT_EQ(e.valueFloat(), 20);
}

TEST(NumEntry, LeavingAnUntouchedEntryKeepsTheExactCommittedValue) {
    // 0.55 shows as "0.6"; leaving without typing must not turn it into 0.6 (Enter would).
    NumEntry e({.valueMin = 0, .valueMax = 10, .value = 0});
    e.focusIn();
    type(e, "0.55\n");
    EXPECT_EQ(e.valueText(), "0.6");
    // Spaces move the cursor without writing, so the entry still counts as untouched and its text
    // is not read back.
    type(e, "  ");
    EXPECT_TRUE(e.commitOnLeave());
    EXPECT_EQ(e.valueFloat(), 0.55);
}

TEST(NumEntry, ValueIntRoundsTiesToEvenAndValueTextKeepsDigits) {
    struct Row {
        const char* typed;
        int valueInt;
        const char* valueText;
    };
    // The integer and the text are rounded separately: 2.49 gives 2 and "2.5". For -0 the text
    // carries no minus sign.
    const Row rows[] = {
        {"2.5", 2, "2.5"},  {"3.5", 4, "3.5"}, {"0.5", 0, "0.5"}, {"9.5", 10, "9.5"},
        {"2.49", 2, "2.5"}, {"7", 7, "7.0"},   {"-0", 0, "0.0"},  {"0.04", 0, "0.0"},
    };
    for (const auto& r : rows) {
        NumEntry e({.valueMin = 0, .valueMax = 10, .value = 0});
        e.focusIn();
        type(e, r.typed);
        e.commitOnEnter();
        EXPECT_EQ(e.valueInt(), r.valueInt) << r.typed;
        EXPECT_EQ(e.valueText(), r.valueText) << r.typed;
    }
}

}  // namespace
}  // namespace ondalis
