/*
 * Checks the two directions of PDF text conversion. Text typed on the command line becomes
 * UTF-16BE with a byte-order mark when it is valid UTF-8 beyond ASCII, and otherwise the call
 * returns false with an empty result. Stored PDF strings become UTF-8, with U+FFFD for what cannot
 * be decoded. Both tests are tables of byte strings and build their UTF-16 with utf16().
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pdfText.h"

namespace colvane {
namespace {

struct TextCase {
    const char* what;
    std::string typed;
    std::string expected;  // "" when the text stays as typed
};

// The UTF-16BE bytes after the byte-order mark.
std::string utf16(std::initializer_list<unsigned> units) {
    std::string out = "\xFE\xFF";
    for (unsigned u : units) {
        // High byte first: 0x20AC gives 20, then AC. A unit holds 16 bits, so a code point above
        // U+FFFF has to be passed as its two surrogates.
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    }
    return out;
}

TEST(CommandLineText, ConvertsValidUtf8AndKeepsEverythingElse) {
    // The cases sit on both sides of each limit of UTF-8. For the surrogate pair, F0 9F 98 80 is
    // U+1F600; less 0x10000 that leaves 0xF600, whose upper ten bits 0x3D give D83D and lower ten
    // bits 0x200 give DE00. One bad byte rejects the whole text, even after a valid sequence.
    const TextCase cases[] = {
        {"empty", "", ""},
        {"ASCII", "Annual report (2024) \\ 100%", ""},
        {"two-byte", "Caf\xC3\xA9", utf16({'C', 'a', 'f', 0xE9})},
        {"smallest two-byte", "\xC2\x80", utf16({0x80})},
        {"largest two-byte", "\xDF\xBF", utf16({0x7FF})},
        {"three-byte", "\xE2\x82\xAC 5", utf16({0x20AC, ' ', '5'})},
        {"smallest three-byte", "\xE0\xA0\x80", utf16({0x800})},
        {"just below the surrogates", "\xED\x9F\xBF", utf16({0xD7FF})},
        {"just above the surrogates", "\xEE\x80\x80", utf16({0xE000})},
        {"largest three-byte", "\xEF\xBF\xBF", utf16({0xFFFF})},
        {"four-byte: a surrogate pair", "a\xF0\x9F\x98\x80", utf16({'a', 0xD83D, 0xDE00})},
        {"smallest four-byte", "\xF0\x90\x80\x80", utf16({0xD800, 0xDC00})},
        {"largest code point", "\xF4\x8F\xBF\xBF", utf16({0xDBFF, 0xDFFF})},
        {"Windows-1252", "Caf\xE9", ""},
        {"lone continuation byte", "a\x80", ""},
        {"continuation byte after a valid sequence", "\xC3\xA9\xA9", ""},
        {"cut two-byte", "Caf\xC3", ""},
        {"cut three-byte", "\xE2\x82", ""},
        {"cut four-byte", "\xF0\x9F\x98", ""},
        {"lead byte before a blank", "\xC3 x", ""},
        {"overlong two-byte C0", "\xC0\xAF", ""},
        {"overlong two-byte C1", "\xC1\xBF", ""},
        {"overlong three-byte", "\xE0\x9F\xBF", ""},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", ""},
        {"high surrogate", "\xED\xA0\x80", ""},
        {"low surrogate", "\xED\xBF\xBF", ""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", ""},
        {"lead byte F5", "\xF5\x80\x80\x80", ""},
        {"bytes FE FF", "\xFE\xFF", ""},
        {"valid then invalid", "\xC3\xA9\xE9", ""},
    };
    for (const TextCase& c : cases) {
        // Filled beforehand to show that a refused text also clears the result.
        std::string unicode = "left over";
        const bool converted = platform::pdfTextFromCommandLine(c.typed, unicode);
        // An empty expectation stands for a refusal, so plain ASCII and the empty text must return
        // false too.
        EXPECT_EQ(converted, !c.expected.empty()) << c.what;
        EXPECT_EQ(unicode, c.expected) << c.what;
    }
}

// PDF text strings back to UTF-8: UTF-16 after its byte-order mark, PDFDocEncoding otherwise.
TEST(PdfText, Utf16AndPdfDocEncodingBecomeUtf8) {
    // A lone surrogate costs only itself: after D800 the letter a is still read. Its expected text
    // is split in two literals because a hex escape would take the a as one more digit. Without
    // the mark FE FF each byte is looked up singly, so FF FE comes out as two letters.
    const struct {
        const char* what;
        std::string stored;
        std::string utf8;
    } cases[] = {
        {"empty", "", ""},
        {"ASCII", "Plan (v2)", "Plan (v2)"},
        {"Latin-1 range", "Caf\xE9 \xFF\xA1", "Caf\xC3\xA9 \xC3\xBF\xC2\xA1"},
        {"accents at 0x18", "\x18\x1F", "\xCB\x98\xCB\x9C"},
        {"bullet, dagger, ellipsis", "\x80\x81\x83", "\xE2\x80\xA2\xE2\x80\xA0\xE2\x80\xA6"},
        {"ligatures and z caron", "\x93\x94\x9E", "\xEF\xAC\x81\xEF\xAC\x82\xC5\xBE"},
        {"euro at A0", "\xA0", "\xE2\x82\xAC"},
        {"undefined bytes", "\x7F\x9F\xAD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"control bytes stay", std::string("a\0\nb", 4), std::string("a\0\nb", 4)},
        {"a lone byte-order mark", "\xFE\xFF", ""},
        {"UTF-16", utf16({'A', 0xE9, 0x20AC}), "A\xC3\xA9\xE2\x82\xAC"},
        {"a surrogate pair", utf16({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
        {"a lone high surrogate", utf16({0xD800, 'a'}),
         "\xEF\xBF\xBD"
         "a"},
        {"a lone low surrogate", utf16({0xDC00}), "\xEF\xBF\xBD"},
        {"a high surrogate at the end", utf16({'a', 0xDBFF}), "a\xEF\xBF\xBD"},
        {"an odd last byte is dropped", utf16({'a'}) + "b", "a"},
        {"FF FE is no mark", "\xFF\xFE", "\xC3\xBF\xC3\xBE"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::utf8FromPdfText(c.stored), c.utf8) << c.what;
}

}  // namespace
}  // namespace colvane
