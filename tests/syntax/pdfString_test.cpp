/*
 * Checks how pdfString turns delimited text into bytes and back. Parsing removes the delimiters
 * and escapes and records whether the text was literal or hexadecimal; exporting uses that kind to
 * choose between backslash escapes and hexadecimal digits. exportTo writes into a caller's buffer
 * and reports the size it needs when that is too small, while exported returns a string of any
 * length. The remaining tests cover ordering and copying. Every test makes its own strings.
 */
#include "syntax/pdfString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace colvane {
namespace {

// The parse result is ignored: after a rejected text the caller sees a string that is still empty.
pdfString parsed(const std::string& text) {
    pdfString s;
    s.parse(text.data(), text.data() + text.size());
    return s;
}

TEST(PdfStringParse, DecodesLiteralAndHexadecimalBodies) {
    struct Case {
        std::string text;
        std::string bytes;
        pdfString::Kind kind;
    };
    // Balanced inner parentheses belong to the string, so parsing stops at the matching close and
    // leaves " tail" alone. An octal escape takes at most three digits: \0053 is byte 5 followed
    // by "3". An unknown escape such as \q disappears together with its letter. An odd last
    // hexadecimal digit is filled up with 0, so 414 gives 41 40.
    const Case cases[] = {
        {"(a\\(b\\)c)", "a(b)c", pdfString::literal},
        {"(x(y)z) tail", "x(y)z", pdfString::literal},
        {"(\\q)", "", pdfString::literal},
        {"(\\0053)", "\0053", pdfString::literal},
        {"(\\101)", "A", pdfString::literal},
        {"(\\8)", "\x08", pdfString::literal},
        {"(\\n\\r\\t\\b\\f\\\\)", "\n\r\t\b\f\\", pdfString::literal},
        {"(a\\\r\nb)", "a\nb", pdfString::literal},  // only the CR of the break is dropped
        {"(raw\r\nbreak)", "raw\r\nbreak", pdfString::literal},
        {"(\\777)", "\xFF", pdfString::literal},  // low 8 bits of 511
        {"(a\\)", "", pdfString::none},           // escaped close: the string never ends
        {"<48 65 6C>", "Hel", pdfString::hexadecimal},
        {"<48656C >", "Hel", pdfString::hexadecimal},
        {"<414>", "A\x40", pdfString::hexadecimal},
        {"<4a4B>", "JK", pdfString::hexadecimal},
        {"<>", "", pdfString::hexadecimal},
    };
    for (const auto& c : cases) {
        pdfString s = parsed(c.text);
        EXPECT_EQ(s.bytes(), c.bytes) << c.text;
        // For a rejected text just the empty content is checked.
        if (c.kind != pdfString::none) {
            EXPECT_EQ(s.kind(), c.kind) << c.text;
        }
    }
}

// A rejected parse returns 0 and leaves the earlier content, so a caller can try a text without
// losing what it holds.
TEST(PdfStringParse, RejectsWithoutChangingContent) {
    pdfString s;
    s.setBytes("keep", 4, pdfString::literal);
    const std::string texts[] = {"abc", "(never closed", "<4142", ""};
    for (const auto& t : texts) {
        EXPECT_EQ(s.parse(t.data(), t.data() + t.size()), 0u) << t;
        EXPECT_EQ(s.bytes(), "keep") << t;
    }
    EXPECT_EQ(s.parse(nullptr, nullptr), 0u);
    // The closing delimiter beyond the given end is not seen.
    std::string t = "(abc)";
    // Four bytes cover "(abc"; the close is the fifth, present in memory but outside the range.
    EXPECT_EQ(s.parse(t.data(), t.data() + 4), 0u);
    EXPECT_EQ(s.bytes(), "keep");
}

// A longer body is refused as a whole, not cut to the limit. For plain characters the result
// equals the body length, without the parentheses.
TEST(PdfStringParse, BodyLimitIs9999Bytes) {
    struct Case {
        size_t body;
        size_t expected;
    };
    const Case cases[] = {{9999, 9999}, {10000, 0}, {20000, 0}};
    for (const auto& c : cases) {
        std::string text = "(" + std::string(c.body, 'x') + ")";
        pdfString s;
        EXPECT_EQ(s.parse(text.data(), text.data() + text.size()), c.expected) << c.body;
    }
}

TEST(PdfStringExport, EscapesAndSizes) {
    struct Case {
        pdfString::Kind kind;
        std::string bytes;
        bool escape;
        size_t size;
        // The bytes written without the NUL, or the size needed when the buffer is too small. A
        // result above the buffer size therefore means failure.
        size_t expectedResult;
        std::string expectedText;  // text before the NUL (or the copied bytes)
    };
    // A literal needs room for every byte escaped plus a NUL: 5 bytes need 2*5+1 = 11, even with
    // escaping off. Hexadecimal digits need the same, 7 for 3 bytes, but the raw copy of a
    // hexadecimal string needs just its 3 bytes and gets no NUL.
    const Case cases[] = {
        {pdfString::literal, "a(b)c", true, 64, 7, "a\\(b\\)c"},
        {pdfString::literal, "a(b)c", false, 64, 5, "a(b)c"},
        {pdfString::literal, "a(b)c", true, 10, 11, ""},  // needs 2n+1 even unescaped
        {pdfString::literal, "a(b)c", false, 10, 11, ""},
        {pdfString::literal, "\n\\", true, 5, 4, "\\n\\\\"},
        {pdfString::hexadecimal, "\x01\xAB\xff", true, 6, 7, ""},
        {pdfString::hexadecimal, "\x01\xAB\xff", true, 7, 6, "01abff"},
        {pdfString::hexadecimal, "abc", false, 3, 3, "abc"},
        {pdfString::hexadecimal, "abc", false, 2, 3, ""},
        {pdfString::none, "", true, 8, 0, ""},
    };
    for (const auto& c : cases) {
        pdfString s;
        s.setBytes(c.bytes.data(), c.bytes.size(), c.kind);
        // No NUL is in the buffer beforehand, so an empty text read from it proves that exportTo
        // terminated it, also when it failed.
        std::vector<char> buffer(c.size, '#');
        size_t r = s.exportTo(buffer.data(), buffer.size(), c.escape);
        EXPECT_EQ(r, c.expectedResult) << c.bytes << " size " << c.size;
        // This copy has no terminator, so it must be read by its length.
        bool copiedWithoutNul = c.kind == pdfString::hexadecimal && !c.escape && r <= c.size;
        std::string text =
            copiedWithoutNul ? std::string(buffer.data(), r) : std::string(buffer.data());
        EXPECT_EQ(text, c.expectedText) << c.bytes << " size " << c.size;
        // Rows with too small a buffer are left out, since exported has no such limit and would
        // return the full text.
        if (!c.expectedText.empty() || copiedWithoutNul) {
            EXPECT_EQ(s.exported(c.escape), c.expectedText);
        }
    }
    pdfString s;
    s.setBytes("x", 1, pdfString::literal);
    EXPECT_EQ(s.exportTo(nullptr, 10, true), 0u);
    char one[1] = {'#'};
    EXPECT_EQ(s.exportTo(one, 0, true), 0u);
    // With size 0 not even the terminator may be written.
    EXPECT_EQ(one[0], '#');
}

// A string that is a prefix of another sorts before it. Bytes compare as signed values, so 0xE9
// counts as -23 and sorts before "a", which is 97; a change to unsigned comparison would reverse
// that row.
TEST(PdfStringCompare, OrdersSignedBytesAndLengths) {
    auto make = [](const std::string& b) {
        pdfString s;
        s.setBytes(b.data(), b.size(), pdfString::literal);
        return s;
    };
    struct Case {
        std::string a, b;
        int expected;
    };
    const Case cases[] = {
        {"", "", 0},    {"", "a", -1},     {"a", "", 1},    {"a", "ab", -1},
        {"ab", "a", 1}, {"\xE9", "a", -1}, {"ab", "ab", 0}, {"abd", "abc", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(pdfString::compare(make(c.a), make(c.b)), c.expected);
}

TEST(PdfStringBytes, CopyAndSet) {
    pdfString s;
    EXPECT_EQ(s.kind(), pdfString::none);
    EXPECT_EQ(s.setBytes("abcdef", 6, pdfString::hexadecimal), 6u);
    pdfString t;
    EXPECT_EQ(t.copyFrom(s), 6u);
    EXPECT_EQ(t.bytes(), "abcdef");
    EXPECT_EQ(t.kind(), pdfString::hexadecimal);
    // All NULs, so a length found by searching for a terminator would come out as 0. It also
    // replaces content that is already there.
    std::string big(5000, '\0');
    EXPECT_EQ(t.setBytes(big.data(), big.size(), pdfString::literal), 5000u);
    EXPECT_EQ(t.bytes(), big);
}

TEST(PdfStringExport, EscapedTextInFull) {
    struct Case {
        std::string bytes;
        std::string written;
    };
    // Parentheses are escaped singly, whether balanced or not. A NUL is copied as it is and does
    // not end the text.
    const Case cases[] = {
        {"T(1)", "T\\(1\\)"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {std::string(3000, 'z'), std::string(3000, 'z')},
        {"", ""},
        {"((x", "\\(\\(x"},
        {"x\\", "x\\\\"},
        {"a\r\n\tb)", "a\\r\\n\\tb\\)"},
        // Bytes at and around the escaped ones that are written as they are.
        {"\x01\x1f\x7f*'&[]", "\x01\x1f\x7f*'&[]"},
        {"\x08\x0c]\\", "\\b\\f]\\\\"},
    };
    for (const auto& c : cases) {
        pdfString s;
        s.setBytes(c.bytes.data(), c.bytes.size(), pdfString::literal);
        EXPECT_EQ(s.exported(true), c.written);
    }
}

}  // namespace
}  // namespace colvane
