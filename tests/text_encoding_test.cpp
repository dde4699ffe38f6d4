#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/display/glyph_text.h"
#include "module/format_detect.h"
#include "module/module.h"
#include "module/text_encoding.h"
#include "mod_fixture.h"

namespace quorvia {
namespace {

TEST(TextEncoding, NamesDecodeFromTheirCodePage) {
    struct Case {
        std::string bytes;  // the field as stored
        size_t length;      // the field's size
        TextEncoding encoding;
        std::string text;   // UTF-8
    };
    const Case cases[] = {
        // "Müller Ärger ß £5" as a DOS tracker stores it, and as an Amiga one does.
        {"M\x81ller \x8E" "rger \xE1 \x9C" "5", 32, TextEncoding::Cp437, "M\u00FCller \u00C4rger \u00DF \u00A35"},
        {"M\xFCller \xC4rger \xDF \xA3" "5", 32, TextEncoding::Latin1, "M\u00FCller \u00C4rger \u00DF \u00A35"},
        // Box drawing, Greek and the last byte (no-break space) of code page 437.
        {"\xC9\xCD\xBB \xE0\xE3 \xFF!", 32, TextEncoding::Cp437, "\u2554\u2550\u2557 \u03B1\u03C0 \u00A0!"},
        // Control bytes become spaces, in both code pages; Latin-1's 128..159 are controls.
        {"a\x01" "b\x1F" "c\x7F" "d", 32, TextEncoding::Cp437, "a b c d"},
        {"a\x85" "b\x9F" "c\xA0" "d", 32, TextEncoding::Latin1, "a b c\u00A0d"},
        // The first NUL ends the name; trailing spaces and controls are dropped.
        {std::string("name\0hidden", 11), 32, TextEncoding::Cp437, "name"},
        {"  padded   \x01\x02", 32, TextEncoding::Cp437, "  padded"},
        {"\x01\x02 ", 32, TextEncoding::Cp437, ""},
        // A field filled to its end without a NUL stops at its length.
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 32, TextEncoding::Cp437, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
        {"\x81\x81\x81", 2, TextEncoding::Cp437, "\u00FC\u00FC"},
    };
    for (const Case& c : cases) {
        std::string field = c.bytes;
        field.resize(std::max(field.size(), c.length), '\0');
        EXPECT_EQ(decodeName(field.data(), c.length, c.encoding), c.text) << c.text;
    }
}

TEST(TextEncoding, MessagesKeepTheirLinesAndLoseTheirControls) {
    EXPECT_EQ(decodeMessage("Gr\x81\xE1" "e  \n\nfrom \x01\x02 DOS\n", TextEncoding::Cp437),
              "Gr\u00FC\u00DF" "e\n\nfrom    DOS\n");
    EXPECT_EQ(decodeMessage(std::string("a\0b", 3), TextEncoding::Latin1), "a b");
    EXPECT_EQ(decodeMessage("", TextEncoding::Cp437), "");
}

TEST(TextEncoding, EveryByteDecodesToShowableUtf8) {
    for (TextEncoding e : {TextEncoding::Cp437, TextEncoding::Latin1}) {
        for (int b = 0; b < 256; ++b) {
            const char byte[2] = {static_cast<char>(b), 'x'};
            const std::string text = decodeName(byte, 2, e);
            EXPECT_EQ(displayableUtf8(text), text) << b;  // well-formed, no control character
            size_t pos = 0;
            const char32_t c = text.empty() ? 0 : nextUtf8(text, pos);
            // What decodes to a character of code page 437 gets its glyph back.
            if (e == TextEncoding::Cp437 && c != 0 && c != U'x' && c != U' ') {
                EXPECT_EQ(cp437ByteFor(c), b) << b;
            }
        }
    }
}

TEST(TextEncoding, UnknownBytesAreMadeShowable) {
    EXPECT_EQ(displayableUtf8("Kl\xC3\xA4nge"), "Kl\u00E4nge");
    EXPECT_EQ(displayableUtf8("a\xFF" "b\xC3"), "a\uFFFD" "b\uFFFD");                 // stray and cut-off bytes
    EXPECT_EQ(displayableUtf8("\xC0\xAF\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");  // over-long, surrogate
    EXPECT_EQ(displayableUtf8("tab\there\x1B[0m"), "tab here [0m");
}

TEST(TextEncoding, TheFontDrawsWhatItHasAndAStandInForTheRest) {
    EXPECT_EQ(glyphText("M\u00FCller \u2554\u00A3"), "M\x81ller \xC9\x9C");
    const std::string none(1, static_cast<char>(kMissingGlyph));
    EXPECT_EQ(glyphText("\u20AC \u00C0"), none + " " + none);
    EXPECT_EQ(glyphText("a\x01\xFF"), "a " + none);
}

// The text encoding comes from the format's row, MOD's from its tag and bytes.
TEST(TextEncoding, LoadingChoosesTheCodePage) {
    struct Case {
        const char* tag;
        std::string title;
        TextEncoding encoding;
        std::string text;
    };
    const Case cases[] = {
        {"M.K.", "Caf\xE9", TextEncoding::Latin1, "Caf\u00E9"},        // an Amiga song
        {"M.K.", "Caf\x82", TextEncoding::Cp437, "Caf\u00E9"},         // 128..159: written on a PC
        {"8CHN", "Caf\xE9", TextEncoding::Cp437, "Caf\u0398"},         // a PC tracker's tag
        {"16CH", "plain", TextEncoding::Cp437, "plain"},
    };
    for (const Case& c : cases) {
        test::ModFixture desc;
        desc.tag = c.tag;
        desc.channels = std::string(c.tag) == "8CHN" ? 8 : std::string(c.tag) == "16CH" ? 16 : 4;
        desc.title = c.title;
        desc.samples = {{"inst", 4, 0, 64, 0, 0, {}}};
        const std::vector<uint8_t> bytes = test::buildMod(desc);
        Module m;
        ASSERT_EQ(loadModule(m, bytes), kOk) << c.tag;
        EXPECT_EQ(m.textEncoding, c.encoding) << c.tag << " " << c.text;
        EXPECT_EQ(m.titleText(), c.text);
        EXPECT_STREQ(m.format->name, "MOD");
    }
}

}  // namespace
}  // namespace quorvia
