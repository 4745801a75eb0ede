// The numeric field's entry parsing and editing model under any typing: no crash, no
// undefined behaviour, the committed value never leaves its range, and a number read from
// an entry is the one the C library reads from the same text.
//
// The input: the first byte picks one of the panel's four fields; every further byte is one
// operation. Below 0x80 it is that key's character; from 0x80 on, its low three bits pick
// focus-in, Backspace, a key that is no character, Enter, leaving, a click elsewhere (a leave
// that, refused, takes the focus back), a right click, or a left click on the position in the
// next byte (signed, so it can miss the field).
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "widgets/num_entry.h"

namespace {

using namespace ondalis;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "numeric field fuzz: %s\n", what);
    std::abort();
}

// Diam_roue, Correcteur_P, Correcteur_I, Correcteur_D.
const NumEntry::Settings kFields[] = {
    {.valueMin = 1, .valueMax = 1000, .value = 10},
    {.valueMin = 0, .valueMax = 10000, .value = 0},
    {.valueMin = 0, .valueMax = 10, .value = 0},
    {.valueMin = 0, .valueMax = 10, .value = 0},
};

// Whatever parseEntry accepts reads the same through strtod in the C locale. Results
// outside double's normal range are left out: there parseEntry saturates on purpose.
void checkParse(std::string_view text) {
    const auto v = parseEntry(text);
    if (!v) return;
    check(!std::isnan(*v), "an entry read as NaN");
    if (*v == 0 || !std::isnormal(*v)) return;
    const std::string s(text);
    check(std::strtod(s.c_str(), nullptr) == *v, "parseEntry and strtod disagree");
}

void checkField(const NumEntry& e) {
    const auto& s = e.settings();
    const double v = e.valueFloat();
    check(v >= s.valueMin && v <= s.valueMax, "committed value out of range");
    check(parseEntry(e.valueText()).has_value(), "the committed text does not read back");
    check(e.shown().size() >= std::size_t(e.length()), "the field shows fewer positions");
    if (e.editing()) {
        check(e.cursor() >= 1 && e.cursor() <= e.length(), "cursor outside the entry");
        check(e.entry().size() == std::size_t(e.length()), "entry length changed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_ALL, "C");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    checkParse(std::string_view(reinterpret_cast<const char*>(data), size));
    NumEntry e(kFields[data[0] % 4]);
    checkField(e);
    for (std::size_t i = 1; i < size; ++i) {
        const std::uint8_t op = data[i];
        if (op < 0x80) {
            e.key(char(op));
            checkField(e);
            continue;
        }
        const double before = e.valueFloat();
        switch (op & 7) {
            case 0:
                e.focusIn();
                break;
            case 1:
                e.key(NumEntry::Key::Backspace);
                break;
            case 2:
                e.key(NumEntry::Key::Other);
                break;
            case 3:
            case 6: {
                checkParse(e.entry());
                const bool beeped = op & 4 ? e.rightClick() : e.commitOnEnter();
                if (beeped) check(e.valueFloat() == before, "a refused entry changed the value");
                break;
            }
            case 4: {
                checkParse(e.entry());
                const std::string typed = e.entry();
                const bool wasEditing = e.editing();
                if (!e.commitOnLeave())
                    check(
                        wasEditing && e.editing() && e.entry() == typed && e.valueFloat() == before,
                        "a refused leave lost the typing or changed the value");
                break;
            }
            case 5: {
                const std::string typed = e.entry();
                if (!e.commitOnLeave()) {
                    e.focusIn();
                    check(e.entry() == typed && e.cursor() == 1 && e.valueFloat() == before,
                          "taking the focus back changed the typing or the value");
                }
                break;
            }
            case 7:
                if (i + 1 < size) e.clickAt(static_cast<std::int8_t>(data[++i]));
                break;
        }
        checkField(e);
    }
    return 0;
}
