/*
 * Turns the limits' text, from the settings file and the command line, into a Limits, and builds
 * the keys a rule may name. limitsAsAsked first tries each option on a throwaway Limits, then
 * applies the file's keys that no option replaces, then the options themselves. Each entry goes
 * through apply, which picks parseDuration or parseRule by key; those return nothing and fill
 * `error` on bad text, and limitsAsAsked puts the option or the file and line in front. The key
 * tables are built on first use and shared by reference from then on.
 */
#include "limits/limit_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "settings/settings_file.h"
#include "telemetry/scales.h"
#include "util/words.h"

namespace ondalis {

namespace {

// The words of `text` with one space between.
std::string tidy(std::string_view text) {
    return joined(words(text), " ");
}

// One key's rule into `limits`; false with what is wrong.
bool apply(const std::string& key, const std::string& text, Limits& limits, std::string& error) {
    // silence and on_close are not readings, so both are taken before the key is looked up among
    // the reading keys.
    if (key == "silence") {
        const auto d = parseDuration(text, error);
        if (!d) return false;
        limits.silence = d;
        // The text is kept beside the parsed value because a silence trip reports it as written:
        // "0.5  s" is kept as "0.5 s" while the duration is 500 ms.
        limits.silenceText = tidy(text);
        return true;
    }
    if (key == "on_close") {
        if (text != "off") {
            error = "on_close takes off (the switch raised before the panel lets go of the line)";
            return false;
        }
        limits.offOnClose = true;
        return true;
    }
    const auto& keys = readingKeys();
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
        error = "unknown key; the known ones are " + joined(keys, ", ") + ", silence and on_close";
        return false;
    }
    // Parsed into a local first, so a bad rule leaves `limits.rules` as it was.
    const auto rule = parseRule(text, error);
    if (!rule) return false;
    limits.rules[key] = *rule;
    return true;
}

}  // namespace

// The shaft speed's key must stay at the front: eachReading takes front() for the speed it derives
// from a commutation period.
const std::vector<std::string>& readingKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out{quantityKey(kShaftSpeed.label, kShaftSpeed.unit)};
        for (const Kind& k : allKinds())
            if (k.direction == Direction::Received) out.push_back(quantityKey(k.label, k.unit));
        return out;
    }();
    return keys;
}

// Looked up by address, so `kind` must be an element of allKinds() itself; for a copy of one, at()
// throws.
const std::string& readingKey(const Kind& kind) {
    static const std::map<const Kind*, std::string> keys = [] {
        std::map<const Kind*, std::string> out;
        for (const Kind& k : allKinds()) out[&k] = quantityKey(k.label, k.unit);
        return out;
    }();
    return keys.at(&kind);
}

std::optional<std::chrono::milliseconds> parseDuration(std::string_view text, std::string& error) {
    std::string t;
    for (const char c : text)
        if (c != ' ' && c != '\t') t += c;
    const bool ms = t.ends_with("ms");
    // "200ms" ends in s too, so ms is tested first; taken as seconds it would leave "200m", which
    // is no number.
    const bool s = !ms && t.ends_with("s");
    const auto value = finiteNumber(std::string_view(t).substr(0, t.size() - (ms ? 2 : s ? 1 : 0)));
    if (!(ms || s) || !value) {
        error =
            "a duration is a number and ms or s, e.g. 200ms or 0.5s: '" + std::string(text) + "'";
        return std::nullopt;
    }
    const double millis = *value * (ms ? 1.0 : 1000.0);
    // The range is checked before rounding: 0.6ms is refused although it would round to 1, and
    // 1.5ms becomes 2. "0.5 s" arrives here as 0.5 * 1000 = 500.
    if (!(millis >= 1 && millis <= 3600 * 1000.0)) {
        error = "a duration from 1ms to 3600s: '" + std::string(text) + "'";
        return std::nullopt;
    }
    return std::chrono::milliseconds(std::llround(millis));
}

std::optional<Rule> parseRule(std::string_view text, std::string& error) {
    const std::vector<std::string> w = words(text);
    Rule rule;
    std::size_t i = 0;
    // Takes word and number in pairs, in either order. For "min 18 max 30 for 200 ms" it stops at
    // i = 4, on "for". A last "max" with no number after it also ends the loop and is refused
    // further down.
    for (; i + 1 < w.size() && (w[i] == "min" || w[i] == "max"); i += 2) {
        // The optional itself marks a bound as seen, which is how a second min or max is caught.
        std::optional<double>& bound = w[i] == "min" ? rule.min : rule.max;
        if (bound) {
            error = w[i] + " given twice";
            return std::nullopt;
        }
        bound = finiteNumber(w[i + 1]);
        if (!bound) {
            error = w[i] + " wants a number: '" + w[i + 1] + "'";
            return std::nullopt;
        }
        (w[i] == "min" ? rule.minText : rule.maxText) = w[i + 1];
    }
    if (!rule.min && !rule.max) {
        error = "a rule is min X, max X or both, then for D if held: '" + std::string(text) + "'";
        return std::nullopt;
    }
    if (i < w.size()) {
        if (w[i] != "for" || i + 1 >= w.size()) {
            error = "after the bounds only for D (a hold time): '" + std::string(text) + "'";
            return std::nullopt;
        }
        std::string d;
        // The remaining words are run together, so "200 ms" and "200ms" both give the hold text
        // "200ms".
        for (std::size_t j = i + 1; j < w.size(); ++j) d += w[j];
        const auto hold = parseDuration(d, error);
        if (!hold) return std::nullopt;
        rule.hold = *hold;
        rule.holdText = d;
    }
    // Equal bounds are refused as well: "min 30 max 30" would leave a single value inside.
    if (rule.min && rule.max && !(*rule.min < *rule.max)) {
        error = "min " + rule.minText + " is not below max " + rule.maxText;
        return std::nullopt;
    }
    return rule;
}

bool limitsAsAsked(const SettingsFile& settings, const std::vector<std::string>& options, bool none,
                   Limits& limits, std::string& error) {
    // Cleared before anything else, so with `none` the result is empty and neither the options nor
    // the file is looked at.
    limits = {};
    if (none) return true;
    std::map<std::string, std::string> fromOptions;
    for (const std::string& o : options) {
        // Only the first '=' splits. Without one, eq is npos and the key is the whole option; the
        // test below returns before eq + 1 is used.
        const std::size_t eq = o.find('=');
        const std::string key = tidy(o.substr(0, eq));
        if (eq == std::string::npos || key.empty() || key.find(' ') != std::string::npos) {
            error = "--limit '" + o + "': KEY=RULE, e.g. battery_current_a=max 30 for 200ms";
            return false;
        }
        std::string why;
        // Tried on a throwaway, so a bad option is reported before the file's rules are read and
        // leaves `limits` empty. Of two options with one key the later wins, but both must be well
        // formed.
        Limits probe;
        if (!apply(key, tidy(o.substr(eq + 1)), probe, why)) {
            error = "--limit '" + o + "': " + key + ": " + why;
            return false;
        }
        fromOptions[key] = tidy(o.substr(eq + 1));
    }
    // A malformed file may hold limits: the panel does not guess that it holds none.
    if (const Setting any = settings.value("limits", "silence"); any.unknown()) {
        error = "cannot tell which limits to keep: " + any.malformed().toStdString() +
                "; mend it, or give --no-limits";
        return false;
    }
    for (const QString& k : settings.keys("limits")) {
        const std::string key = k.toStdString();
        // Skipped before it is parsed: a bad rule in the file does no harm while an option
        // replaces that key.
        if (fromOptions.contains(key)) continue;
        const Setting s = settings.value("limits", k);
        if (!s.isSet()) continue;
        std::string why;
        if (!apply(key, s.value.toStdString(), limits, why)) {
            error = s.file.toStdString() + ":" + std::to_string(s.line) + ": [limits] " + key +
                    ": " + why;
            return false;
        }
    }
    // These texts already passed apply on the probe, so its result is not looked at again.
    for (const auto& [key, rule] : fromOptions) {
        std::string why;
        apply(key, rule, limits, why);
    }
    return true;
}

}  // namespace ondalis
