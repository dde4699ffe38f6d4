/*
 * Converts by arithmetic where both numberings run in step (letters, digits, F1 to F24, keypad
 * digits) and otherwise scans one constant table from the top, in either direction and for names.
 * Several key values can share a virtual key, so a trip there and back may end elsewhere: 0xFF8D
 * gives 0x0D, which comes back as 0xFF0D. No state is kept between calls.
 */
#include "app/virtual_keys.h"

#include <array>
#include <cstdio>

namespace quorvia {
namespace {

// Row order matters only among rows with the same virtual key; no key value occurs twice, so a
// search by key value finds the same row in any order.
struct KeyRow {
    uint32_t keyValue;
    int virtualKey;
    const char* name;  // nullptr: the name comes from an earlier row of the same key
};

// Keys that are not letters, digits or function keys. The first row of a virtual key is
// the one keyValueFromVirtualKey gives and the one that names it.
constexpr std::array kKeys{
    KeyRow{0xFF08, 0x08, "Backspace"},
    KeyRow{0xFF09, 0x09, "Tab"},
    KeyRow{0xFF0D, 0x0D, "Return"},
    KeyRow{0xFF8D, 0x0D, nullptr},  // keypad Enter
    KeyRow{0xFFE1, 0x10, "Shift"},
    KeyRow{0xFFE2, 0x10, nullptr},
    KeyRow{0xFFE3, 0x11, "Control"},
    KeyRow{0xFFE4, 0x11, nullptr},
    KeyRow{0xFFE9, 0x12, "Alt"},
    KeyRow{0xFFEA, 0x12, nullptr},
    KeyRow{0xFE03, 0x12, nullptr},  // AltGr
    KeyRow{0xFF13, 0x13, "Pause"},
    KeyRow{0xFFE5, 0x14, "Caps Lock"},
    KeyRow{0xFF1B, 0x1B, "Escape"},
    KeyRow{0x0020, 0x20, "Space"},
    KeyRow{0xFF55, 0x21, "Page Up"},
    KeyRow{0xFF9A, 0x21, nullptr},
    KeyRow{0xFF56, 0x22, "Page Down"},
    KeyRow{0xFF9B, 0x22, nullptr},
    KeyRow{0xFF57, 0x23, "End"},
    KeyRow{0xFF9C, 0x23, nullptr},
    KeyRow{0xFF50, 0x24, "Home"},
    KeyRow{0xFF95, 0x24, nullptr},
    KeyRow{0xFF51, 0x25, "Left"},
    KeyRow{0xFF96, 0x25, nullptr},
    KeyRow{0xFF52, 0x26, "Up"},
    KeyRow{0xFF97, 0x26, nullptr},
    KeyRow{0xFF53, 0x27, "Right"},
    KeyRow{0xFF98, 0x27, nullptr},
    KeyRow{0xFF54, 0x28, "Down"},
    KeyRow{0xFF99, 0x28, nullptr},
    KeyRow{0xFF61, 0x2C, "Print"},
    KeyRow{0xFF63, 0x2D, "Insert"},
    KeyRow{0xFF9E, 0x2D, nullptr},
    KeyRow{0xFFFF, 0x2E, "Delete"},
    KeyRow{0xFF9F, 0x2E, nullptr},
    KeyRow{0xFFEB, 0x5B, "Super"},
    KeyRow{0xFFEC, 0x5C, "Right Super"},
    KeyRow{0xFF67, 0x5D, "Menu"},
    KeyRow{0xFFAA, 0x6A, "Num *"},
    KeyRow{0xFFAB, 0x6B, "Num +"},
    KeyRow{0xFFAD, 0x6D, "Num -"},
    KeyRow{0xFFAE, 0x6E, "Num ."},
    KeyRow{0xFFAF, 0x6F, "Num /"},
    KeyRow{0xFF7F, 0x90, "Num Lock"},
    KeyRow{0xFF14, 0x91, "Scroll Lock"},
    KeyRow{0x1008FF26, 0xA6, "Browser Back"},
    KeyRow{0x1008FF27, 0xA7, "Browser Forward"},
    KeyRow{0x1008FF12, 0xAD, "Volume Mute"},
    KeyRow{0x1008FF11, 0xAE, "Volume Down"},
    KeyRow{0x1008FF13, 0xAF, "Volume Up"},
    KeyRow{0x1008FF17, 0xB0, "Media Next"},
    KeyRow{0x1008FF16, 0xB1, "Media Previous"},
    KeyRow{0x1008FF15, 0xB2, "Media Stop"},
    KeyRow{0x1008FF14, 0xB3, "Media Play"},
    KeyRow{0x1008FF31, 0xB3, nullptr},  // AudioPause
    KeyRow{0x003B, 0xBA, ";"},
    KeyRow{0x003D, 0xBB, "="},
    KeyRow{0x002B, 0xBB, nullptr},  // "+" where it has a key of its own
    KeyRow{0x002C, 0xBC, ","},
    KeyRow{0x002D, 0xBD, "-"},
    KeyRow{0x002E, 0xBE, "."},
    KeyRow{0x002F, 0xBF, "/"},
    KeyRow{0x0060, 0xC0, "`"},
    KeyRow{0x005B, 0xDB, "["},
    KeyRow{0x005C, 0xDC, "\\"},
    KeyRow{0x005D, 0xDD, "]"},
    KeyRow{0x0027, 0xDE, "'"},
};

// Key values of the runs that map one to one onto runs of virtual keys.
constexpr uint32_t kKeyValueA = 0x41, kKeyValueLowerA = 0x61, kKeyValue0 = 0x30;
// Both runs are consecutive on either side: 0xFFBE..0xFFD5 pair with 0x70..0x87, and
// 0xFFB0..0xFFB9 with 0x60..0x69.
constexpr uint32_t kKeyValueF1 = 0xFFBE, kKeyValueKeypad0 = 0xFFB0;
// The runs of virtual keys neither overlap nor contain a number from the table, so the order of
// the range tests below does not change a result.
constexpr int kVirtualA = 0x41, kVirtual0 = 0x30, kVirtualF1 = 0x70, kVirtualNumpad0 = 0x60;
constexpr int kLetters = 26, kDigits = 10, kFunctionKeys = 24;

// The range is half open: 0xFFD5 (F24) is inside the function keys, 0xFFD6 is not. Comparing the
// difference avoids a sum `first + count` that could overflow.
bool within(uint32_t value, uint32_t first, int count) { return value >= first && value - first < uint32_t(count); }
// The signed form is for virtual keys; a negative number such as kNoVirtualKey fails the first
// comparison.
bool within(int value, int first, int count) { return value >= first && value - first < count; }

}  // namespace

// Both letter runs land on one virtual run: 'q' is 0x71 - 0x61 + 0x41 = 0x51, the same as 'Q'.
int virtualKeyFromKeyValue(uint32_t keyValue) {
    if (within(keyValue, kKeyValueA, kLetters)) return kVirtualA + int(keyValue - kKeyValueA);
    if (within(keyValue, kKeyValueLowerA, kLetters)) return kVirtualA + int(keyValue - kKeyValueLowerA);
    if (within(keyValue, kKeyValue0, kDigits)) return kVirtual0 + int(keyValue - kKeyValue0);
    if (within(keyValue, kKeyValueF1, kFunctionKeys)) return kVirtualF1 + int(keyValue - kKeyValueF1);
    if (within(keyValue, kKeyValueKeypad0, kDigits)) return kVirtualNumpad0 + int(keyValue - kKeyValueKeypad0);
    for (const KeyRow& row : kKeys)
        if (row.keyValue == keyValue) return row.virtualKey;
    // Key values in no run and no row end here, for example "!" (0x21).
    return kNoVirtualKey;
}

// 0 can stand for "none" because no run or row uses it as a key value.
uint32_t keyValueFromVirtualKey(int virtualKey) {
    if (within(virtualKey, kVirtualA, kLetters)) return kKeyValueLowerA + uint32_t(virtualKey - kVirtualA);
    if (within(virtualKey, kVirtual0, kDigits)) return kKeyValue0 + uint32_t(virtualKey - kVirtual0);
    if (within(virtualKey, kVirtualF1, kFunctionKeys)) return kKeyValueF1 + uint32_t(virtualKey - kVirtualF1);
    if (within(virtualKey, kVirtualNumpad0, kDigits)) return kKeyValueKeypad0 + uint32_t(virtualKey - kVirtualNumpad0);
    // Where rows share a virtual key the upper one wins: 0xBB gives "=" (0x3D), not "+" (0x2B).
    for (const KeyRow& row : kKeys)
        if (row.virtualKey == virtualKey) return row.keyValue;
    return 0;
}

std::string virtualKeyName(int virtualKey) {
    if (virtualKey == kNoVirtualKey) return {};
    if (within(virtualKey, kVirtualA, kLetters)) return std::string(1, char('A' + (virtualKey - kVirtualA)));
    if (within(virtualKey, kVirtual0, kDigits)) return std::string(1, char('0' + (virtualKey - kVirtual0)));
    // Function keys count from 1: 0x74 - 0x70 + 1 makes "F5".
    if (within(virtualKey, kVirtualF1, kFunctionKeys)) return "F" + std::to_string(virtualKey - kVirtualF1 + 1);
    if (within(virtualKey, kVirtualNumpad0, kDigits)) return "Num " + std::to_string(virtualKey - kVirtualNumpad0);
    // Rows without a name are passed over, since a std::string must not be built from nullptr.
    for (const KeyRow& row : kKeys)
        if (row.virtualKey == virtualKey && row.name != nullptr) return row.name;
    char text[16];
    // The mask keeps at most four hex digits, so the longest text, "Key 0xFFFF", fits the buffer;
    // numbers that differ only above the low 16 bits get the same label.
    std::snprintf(text, sizeof text, "Key 0x%02X", unsigned(virtualKey) & 0xFFFFu);
    return text;
}

}  // namespace quorvia
