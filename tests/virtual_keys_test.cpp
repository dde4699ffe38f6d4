// Key values of the window toolkit to the settings' virtual keys and back, and their names.
#include <gtest/gtest.h>

#include "app/virtual_keys.h"

namespace quorvia {
namespace {

// Each row goes from key value to virtual key, to its name, and back. Several key values can share
// one virtual key, so the way back need not return the starting value.
TEST(VirtualKeys, KeyValuesMapToVirtualKeysAndBack) {
    struct Case {
        uint32_t keyValue;
        int virtualKey;
        const char* name;
        // False where another key value is the one given back: keypad Enter 0xFF8D maps to 0x0D,
        // which returns 0xFF0D.
        bool backToSameValue;
    };
    const Case cases[] = {
        {'a', 0x41, "A", true},
        {'Z', 0x5A, "Z", false},  // upper case: same key, gives back the lower-case value
        {'7', 0x37, "7", true},
        {0xFFBE, 0x70, "F1", true},
        {0xFFD5, 0x87, "F24", true},
        {0xFF0D, 0x0D, "Return", true},
        {0xFF8D, 0x0D, "Return", false},  // keypad Enter
        {0xFFE4, 0x11, "Control", false},
        {0xFFEB, 0x5B, "Super", true},
        {0x20, 0x20, "Space", true},
        {0xFF51, 0x25, "Left", true},
        {0xFFB3, 0x63, "Num 3", true},
        {0x1008FF17, 0xB0, "Media Next", true},
        {0x1008FF31, 0xB3, "Media Play", false},
        {0x1008FF14, 0xB3, "Media Play", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(virtualKeyFromKeyValue(c.keyValue), c.virtualKey);
        EXPECT_EQ(virtualKeyName(c.virtualKey), c.name);
        const uint32_t back = keyValueFromVirtualKey(c.virtualKey);
        // Holds even for the inexact rows: 'Z' gives 0x5A, which returns 'z', and that must give
        // 0x5A again.
        EXPECT_EQ(virtualKeyFromKeyValue(back), c.virtualKey);
        if (c.backToSameValue) {
            EXPECT_EQ(back, c.keyValue);
        }
    }
}

TEST(VirtualKeys, UnknownKeysAndNumbers) {
    EXPECT_EQ(virtualKeyFromKeyValue(0), kNoVirtualKey);
    // F1 is 0xFFBE and F24 is 0xFFBE + 23, so this is the first value beyond the range.
    EXPECT_EQ(virtualKeyFromKeyValue(0xFFBE + 24), kNoVirtualKey);  // past F24
    EXPECT_EQ(virtualKeyFromKeyValue(0xFE50), kNoVirtualKey);       // a dead key
    EXPECT_EQ(keyValueFromVirtualKey(0xFF), 0u);
    EXPECT_EQ(keyValueFromVirtualKey(kNoVirtualKey), 0u);
    // Function keys count up from 0x70 for F1, so 0x70 + 20 is F21.
    EXPECT_EQ(virtualKeyName(0x84), "F21");
    // A code without a name of its own is shown in hexadecimal, while no key at all gives an empty
    // name.
    EXPECT_EQ(virtualKeyName(0xE7), "Key 0xE7");
    EXPECT_EQ(virtualKeyName(kNoVirtualKey), "");
}

}  // namespace
}  // namespace quorvia
