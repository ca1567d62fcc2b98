#include "filelist/strMatcher.h"

#include <gtest/gtest.h>

#include <string>

#include "syntax/dictionaryScan.h"

namespace colvane {
namespace {

struct MatchCase {
    const char* expression;
    bool single;
    int flags;
    const char* text;
    int expected;
};

class MatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTable, Matches) {
    const MatchCase& c = GetParam();
    strMatcher m(c.expression, c.single, c.flags);
    EXPECT_EQ(m.matches(c.text), c.expected) << c.expression << " on " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchTable,
    ::testing::Values(
        // Case is ignored only with the flag.
        MatchCase{"^.*\\.pdf$", false, 1, "REPORT.PDF", 1},
        MatchCase{"^.*\\.pdf$", false, 0, "REPORT.PDF", 0},
        MatchCase{"^.*\\.PDF$", false, 1, "report.pdf", 1},
        // Unanchored: found anywhere.
        MatchCase{"out.pdf", false, 1, "layout.pdf", 1},
        MatchCase{"out.pdf", false, 1, "without.pdf", 1},
        MatchCase{"out.pdf", false, 1, "a.pdf", 0},
        // Alternatives, in order; a trailing separator adds none.
        MatchCase{"^a$;^b$", false, 1, "b", 1}, MatchCase{"^a$,^b$", false, 1, "a", 1},
        MatchCase{"^a$;^b$", false, 1, "ab", 0}, MatchCase{"^a$;", false, 1, "a", 1},
        // Single: the separator belongs to the pattern.
        MatchCase{"a;b", true, 0, "a;b", 1}, MatchCase{"a;b", true, 0, "a", 0},
        // A counted repetition split at its comma: both halves fail and are dropped.
        MatchCase{"^x{1,3}$", false, 0, "xx", 0}, MatchCase{"^x{1,3}$", true, 0, "xx", 1},
        // A failing alternative is dropped, the next one still works.
        MatchCase{"(;^ok$", false, 0, "ok", 1},
        // Empty expression and empty alternatives match nothing by themselves.
        MatchCase{"", false, 0, "", 0}, MatchCase{"", false, 0, "anything", 0},
        MatchCase{";;", false, 0, "anything", 0}, MatchCase{";^z$", false, 0, "anything", 0},
        MatchCase{";^z$", false, 0, "z", 1},
        // Many groups still count as a match.
        MatchCase{"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", true, 0, "abcdefghijkl", 1}));

TEST(StrMatcher, DropsAlternativesThatDoNotCompile) {
    strMatcher m("(;[;^ok$", false, 0);
    EXPECT_EQ(m.patternCount(), 1);
    EXPECT_EQ(m.matches("ok"), 1);
    strMatcher none("(;[", false, 0);
    EXPECT_EQ(none.patternCount(), 0);
    EXPECT_EQ(none.matches("("), 0);
}

TEST(StrMatcher, CompileOptionsFollowFlags) {
    EXPECT_EQ(strMatcher("a", false, 1).getCompileOptions(), PCRE2_CASELESS);
    EXPECT_EQ(strMatcher("a", false, 0).getCompileOptions(), 0u);
}

TEST(StrMatcher, BoundedMatchLooksOnlyAtTheGivenBytes) {
    const strMatcher pattern("^[0-9]* [0-9]* R", true, 0);
    const char text[] = "12 0 R";
    EXPECT_EQ(pattern.matches(text, 6), 1);
    EXPECT_EQ(pattern.matches(text, 5), 0);
    // Not terminated at all.
    const char raw[4] = {' ', ' ', 'R', 'x'};
    EXPECT_EQ(pattern.matches(raw, 3), 1);
    EXPECT_EQ(pattern.matches(raw, 0), 0);
    EXPECT_EQ(pattern.matches(std::string("5 0 R /Next")), 1);
}

// The loose reference test of the document code once was this expression; every text
// over the bytes that matter to it, up to seven long, gets the same answer from both.
TEST(StrMatcher, LooseReferenceTestAgreesWithItsExpression) {
    const strMatcher pattern("^[0-9]* [0-9]* R", true, 0);
    const char alphabet[] = {'0', '7', ' ', 'R', 'r', '\t', '\0'};
    constexpr size_t letters = sizeof alphabet;
    std::string text;
    for (size_t length = 0; length <= 7; ++length) {
        size_t total = 1;
        for (size_t k = 0; k < length; ++k) total *= letters;
        text.assign(length, ' ');
        for (size_t code = 0; code < total; ++code) {
            size_t rest = code;
            for (size_t k = 0; k < length; ++k, rest /= letters) text[k] = alphabet[rest % letters];
            ASSERT_EQ(startsLikeReference(text.data(), text.size()),
                      pattern.matches(text.data(), text.size()) == 1)
                << '"' << text << '"';
        }
    }
}

TEST(ConvertMask, Translations) {
    struct {
        const char* mask;
        const char* expected;
    } cases[] = {
        {"*.pdf", "^.*\\.pdf$"},
        {"a*.pdf;b?.pdf", "^a.*\\.pdf$;^b.\\.pdf$"},
        {"a,b", "^a$;^b$"},
        {"", "^$"},
        {"file(1).pdf", "^file(1)\\.pdf$"},
    };
    for (const auto& c : cases) EXPECT_EQ(convertMask(c.mask), c.expected) << c.mask;
}

TEST(ConvertMask, MaskSemantics) {
    struct {
        const char* mask;
        const char* name;
        int expected;
    } cases[] = {
        {"a;b", "a", 1},
        {"a;b", "B", 1},
        {"a;b", "ab", 0},
        {"*.PDF", "x.pdf", 1},
        {"*.pdf", "x.pdfx", 0},
        {"?.pdf", "ab.pdf", 0},
        {"*.pdf", "xpdf", 0},
        {"file(1).pdf", "file1.pdf", 1},
        {"file(1).pdf", "file(1).pdf", 0},
        {"", "", 1},
        {"", "x", 0},
    };
    for (const auto& c : cases) {
        std::string expression = convertMask(c.mask);
        strMatcher m(expression.c_str(), false, 1);
        EXPECT_EQ(m.matches(c.name), c.expected) << c.mask << " on " << c.name;
    }
}

TEST(ConvertMask, StaysWithinItsBuffer) {
    // Plain characters: translation stops after 4998 characters, then "$".
    std::string longMask(6000, 'a');
    std::string e = convertMask(longMask.c_str());
    EXPECT_EQ(e.size(), 4999u);
    EXPECT_EQ(e.back(), '$');
    // Three-character translations near the end never push "$" out of the buffer.
    for (size_t prefix = 4990; prefix < 5000; ++prefix) {
        std::string mask = std::string(prefix, 'a') + ";;;;;;;;;;";
        std::string r = convertMask(mask.c_str());
        EXPECT_LE(r.size() + 1, maskBufferSize) << prefix;
        EXPECT_EQ(r.back(), '$');
    }
    std::string stars(4000, '*');
    std::string s = convertMask(stars.c_str());
    EXPECT_LE(s.size() + 1, maskBufferSize);
    EXPECT_EQ(s.substr(s.size() - 3), ".*$");
}

}  // namespace
}  // namespace colvane
