#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/decoding.h"
#include "telemetry/scales.h"

namespace ondalis {

class SettingsFile;

// When a reading is out of bounds: below `min` or above `max`, for at least `hold`.
struct Rule {
    std::optional<double> min, max;
    std::chrono::milliseconds hold{0};
    std::string minText, maxText, holdText;  // as written, for the reports: "30", "200ms"
};

// The protective limits: none unless written ([limits] in ondalis.conf, --limit KEY=RULE).
struct Limits {
    std::map<std::string, Rule> rules;                 // by reading key
    std::optional<std::chrono::milliseconds> silence;  // no frame that long with the switch on
    std::string silenceText;
    bool offOnClose = false;  // on_close = off: the switch raised before the panel lets go

    bool any() const { return !rules.empty() || silence || offOnClose; }
};

// The readings a rule may name, as the bridge names them: shaft_speed_rev_s first, then the
// received kinds.
const std::vector<std::string>& readingKeys();
// A received kind's key among them, made once rather than on every reading.
const std::string& readingKey(const Kind& kind);

// The readings a received frame gives, by key: its own, and for a commutation period the
// shaft speed after it. None for a zero period: the error it brings is the window's.
template <typename Each>  // void(const std::string& key, double value, const char* unit)
void eachReading(const Reading& reading, Each each);

// "max 30 for 200ms", "min 18 max 30": none, with what is wrong in `error`, when it is not one.
std::optional<Rule> parseRule(std::string_view text, std::string& error);
// "200ms", "0.5 s", "2s": more than nothing, at most an hour.
std::optional<std::chrono::milliseconds> parseDuration(std::string_view text, std::string& error);

// The limits as asked: [limits] of `settings`, each key replaced by a --limit of that key
// (`options`, "KEY=RULE"), or none with --no-limits. False with the one line to say in
// `error` (the file and line, or the option; the key; what is wrong) when any is bad.
bool limitsAsAsked(const SettingsFile& settings, const std::vector<std::string>& options, bool none,
                   Limits& limits, std::string& error);

template <typename Each>
void eachReading(const Reading& reading, Each each) {
    if (!reading.kind || !reading.value) return;
    const double value = double(*reading.value);
    each(readingKey(*reading.kind), value, reading.kind->unit);
    if (std::string_view(reading.kind->name) == "CommutationPeriod")
        each(readingKeys().front(), kShaftSpeed.fromFrequency(value, 0.0), kShaftSpeed.unit);
}

}  // namespace ondalis
