// The limits as written in ondalis.conf and on the command line: read, or refused with the
// place and the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "limits/limit_rules.h"
#include "settings/settings_file.h"
#include "support/config_home.h"

namespace ondalis {
namespace {

using namespace std::chrono_literals;

// The expected error text doubles as the verdict: an empty one means parseRule must return a rule
// and leave the error empty, and any other text means there must be no rule and exactly that
// message. Whole messages are compared, so rewording one in the parser means changing its row
// here.
TEST(LimitRules, ARuleReadsOrSaysWhatIsWrong) {
    struct Case {
        const char* text;
        // A bound that the text leaves out must come back unset, not as 0, because 0 is itself a
        // possible bound.
        std::optional<double> min, max;
        // Stays at 0ms for a rule without a for part, and for refused rows, where it is not
        // compared.
        std::chrono::milliseconds hold;
        std::string error;  // empty: read
    };
    // Bounds may come in either order, and a space before the unit is accepted: "min 1e3 for 0.5
    // s" gives min 1000, no max and a hold of 500ms. A bare "for 200" is refused because the unit
    // is missing, and "for 0ms" because the shortest hold is 1ms.
    const Case cases[] = {
        {"max 30", {}, 30, 0ms, ""},
        {"min 18 max 30", 18, 30, 0ms, ""},
        {"max 30 min -5.5 for 200ms", -5.5, 30, 200ms, ""},
        {"min 1e3 for 0.5 s", 1000, {}, 500ms, ""},
        {"max 30 for 2s", {}, 30, 2000ms, ""},
        {"", {}, {}, 0ms, "a rule is min X, max X or both, then for D if held: ''"},
        {"above 30", {}, {}, 0ms, "a rule is min X, max X or both, then for D if held: 'above 30'"},
        {"max thirty", {}, {}, 0ms, "max wants a number: 'thirty'"},
        {"max nan", {}, {}, 0ms, "max wants a number: 'nan'"},
        {"max inf", {}, {}, 0ms, "max wants a number: 'inf'"},
        {"max 30 max 40", {}, {}, 0ms, "max given twice"},
        {"min 30 max 18", {}, {}, 0ms, "min 30 is not below max 18"},
        {"max 30 for", {}, {}, 0ms, "after the bounds only for D (a hold time): 'max 30 for'"},
        {"max 30 during 2s",
         {},
         {},
         0ms,
         "after the bounds only for D (a hold time): 'max 30 during 2s'"},
        {"max 30 for 200",
         {},
         {},
         0ms,
         "a duration is a number and ms or s, e.g. 200ms or 0.5s: '200'"},
        {"max 30 for 0ms", {}, {}, 0ms, "a duration from 1ms to 3600s: '0ms'"},
        {"max 30 for 2h",
         {},
         {},
         0ms,
         "a duration is a number and ms or s, e.g. 200ms or 0.5s: '2h'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto rule = parseRule(c.text, error);
        EXPECT_EQ(error, c.error);
        // A mismatch ends the whole test here, so the code below never dereferences a missing
        // rule. The continue then passes over rows that were rightly refused.
        ASSERT_EQ(rule.has_value(), c.error.empty());
        if (!rule) continue;
        // Comparing optionals checks presence as well as value. Exact equality works for these
        // doubles because 18, 30, -5.5 and 1000 have exact binary forms.
        EXPECT_EQ(rule->min, c.min);
        EXPECT_EQ(rule->max, c.max);
        EXPECT_EQ(rule->hold, c.hold);
    }
}

// The settings file's [limits], the command line over it key by key, --no-limits over both; a
// bad rule names where it stands, and an unknown key lists the known ones.
TEST(LimitRules, TheFileAndTheCommandLineGiveTheLimitsOrOneLineWhy) {
    test::ConfigHome& config = test::ConfigHome::get();
    // The path is known only at run time, so the expected messages are put together from it.
    const std::string file = config.userFile();
    struct Case {
        const char* what;
        std::string settings;
        std::vector<std::string> options;
        // Passed on as the --no-limits switch; with it set, even a file holding a bad rule must
        // give success and no limits.
        bool none;
        std::string error;  // empty: read, and `keys` are the rules
        std::vector<std::string> keys;
        // Only the presence of a silence time is compared, not its length.
        bool silence, offOnClose;
    };
    // The order counts, since this list is part of a message that is compared as a whole.
    const std::string known =
        "shaft_speed_rev_s, phase_increment_per_tick_deg, phase_offset_deg, "
        "modulation_index_pct, battery_current_a, electrical_frequency_hz, battery_voltage_v, "
        "silence and on_close";
    // Line numbers in messages count comment lines too: the header, "# comment" and the bad rule
    // make it ":3:". The same bad "max thirty" is harmless once an option gives that key, so a
    // file rule that has been replaced must not be reported.
    const Case cases[] = {
        {"none written", "[ports]\nCOM1=/dev/x\n", {}, false, "", {}, false, false},
        {"the file's",
         "[limits]\nbattery_current_a = max 30 for 200ms\nsilence = 0.5 s\non_close = off\n",
         {},
         false,
         "",
         {"battery_current_a"},
         true,
         true},
        {"an option replaces the file's rule for its key",
         "[limits]\nbattery_current_a = max thirty\n",
         {"battery_current_a=max 40", "battery_voltage_v = min 18"},
         false,
         "",
         {"battery_current_a", "battery_voltage_v"},
         false,
         false},
        {"--no-limits reads nothing",
         "[limits]\nbattery_current_a = max thirty\n",
         {},
         true,
         "",
         {},
         false,
         false},
        {"a bad rule in the file",
         "[limits]\n# comment\nbattery_voltage_v = min 30 max 18\n",
         {},
         false,
         file + ":3: [limits] battery_voltage_v: min 30 is not below max 18",
         {},
         false,
         false},
        {"an unknown key in the file",
         "[limits]\nbattery_amps = max 30\n",
         {},
         false,
         file + ":2: [limits] battery_amps: unknown key; the known ones are " + known,
         {},
         false,
         false},
        {"on_close takes off alone",
         "[limits]\non_close = on\n",
         {},
         false,
         file + ":2: [limits] on_close: on_close takes off (the switch raised before the panel "
                "lets go of the line)",
         {},
         false,
         false},
        {"a bad option",
         "",
         {"silence=soon"},
         false,
         "--limit 'silence=soon': silence: a duration is a number and ms or s, e.g. 200ms or "
         "0.5s: 'soon'",
         {},
         false,
         false},
        {"an option without =",
         "",
         {"battery_current_a max 30"},
         false,
         "--limit 'battery_current_a max 30': KEY=RULE, e.g. battery_current_a=max 30 for 200ms",
         {},
         false,
         false},
        {"a malformed file",
         "[limits\n",
         {},
         false,
         "cannot tell which limits to keep: settings file " + file +
             " is malformed (line 1: \"[limits\"); mend it, or give --no-limits",
         {},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Settings left by the row before must not decide this one.
        config.clear();
        config.write(c.settings);
        // Made anew in each row, so rules read earlier cannot show up among the keys.
        Limits limits;
        std::string error;
        // The SettingsFile is built only after the row's text has been written. The result must be
        // true exactly when no error is expected.
        EXPECT_EQ(limitsAsAsked(SettingsFile(), c.options, c.none, limits, error), c.error.empty());
        EXPECT_EQ(error, c.error);
        // What a refused read leaves in limits is not checked.
        if (!c.error.empty()) continue;
        std::vector<std::string> keys;
        // The vectors are compared in order, so the rules must iterate in the order the row lists
        // them.
        for (const auto& [key, rule] : limits.rules) keys.push_back(key);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(limits.silence.has_value(), c.silence);
        EXPECT_EQ(limits.offOnClose, c.offOnClose);
    }
    // Leaves no settings behind for tests that run later in the same process.
    config.clear();
}

}  // namespace
}  // namespace ondalis
