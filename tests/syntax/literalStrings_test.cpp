// Literal strings seen the same way by every scanner of the syntax layer: a backslash
// escapes the byte after it, nested parentheses are counted, and nothing inside a string
// is taken for a key, a keyword, a dictionary end or a reference.
#include <gtest/gtest.h>

#include <string>

#include "support/pdfFixture.h"
#include "support/run.h"
#include "syntax/pdfObject.h"
#include "syntax/tokens.h"
#include "syntax/xrefTable.h"

namespace colvane {
namespace {

TEST(LiteralStrings, ValueLengthHonoursEscapes) {
    struct Case {
        std::string text;
        size_t expected;
    };
    const Case cases[] = {
        {" (x\\) /A [4 0 R]) /B", 17},  // the escaped ")" does not close
        {" (a\\(b) /B", 7},             // nor does an escaped "(" open
        {" (a\\\\) /B", 6},             // an escaped backslash escapes nothing
        {" (a(b\\)c)d) /B", 11},        // nesting and an escape together
        {" [(x\\]) /A] /B", 11},        // a string in an array
        {" [(x\\)]) 1] /B", 11},
        {" <</A (>>) /B 1>> /C", 17},  // a ">>" in a string does not close the dictionary
        {" <</A (x\\) >>) >> /C", 17},
        {" true (a>>b) /C\r\n", 15},  // nor does it end a keyword
        {" /Name(x) /C", 6},          // a string ends a name
        {" (x\\", 4},                 // an escape at the very end stays inside the bounds
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valueLength(c.text.data(), c.text.data() + c.text.size()), c.expected) << c.text;
    }
}

TEST(LiteralStrings, LiteralStringEnd) {
    struct Case {
        std::string text;
        size_t end;
        bool closed;
    };
    const Case cases[] = {
        {"(abc) tail", 5, true},   {"(a(b)c) tail", 7, true}, {"(a\\)b) tail", 6, true},
        {"(a\\\\) tail", 5, true}, {"(abc", 4, false},        {"(a\\", 3, false},
        {"(a(b)", 5, false},
    };
    for (const auto& c : cases) {
        bool closed = !c.closed;
        const char* end = literalStringEnd(c.text.data(), c.text.data() + c.text.size(), closed);
        EXPECT_EQ(static_cast<size_t>(end - c.text.data()), c.end) << c.text;
        EXPECT_EQ(closed, c.closed) << c.text;
    }
}

TEST(LiteralStrings, FindOutsideStrings) {
    struct Case {
        const char* pattern;
        std::string text;
        int64_t expected;
    };
    const Case cases[] = {
        {"/Root", "/Root 1 0 R", 0},
        {"/Root", "/ID [(/Root 9 0 R)] /Root 1 0 R", 20},
        {"/Root", "/ID [(\\)/Root 9 0 R)] /Root 1 0 R", 22},
        {"/Root", "/ID [(a(b)/Root 9)] /Root 1 0 R", 20},
        {"/Root", "/ID [(/Root 9)]", -1},
        // From a string that never closes on, the bytes are searched as they are.
        {"/Root", "/Title (abc /Root 1 0 R", 12},
        {"stream", "<< /T (upstream) >>\nstream\n", 20},
        {"", "(abc)", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findOutsideStrings(c.pattern, c.text.data(), c.text.size()), c.expected)
            << c.text;
        // Without a "(" it is findBytes.
        if (c.text.find('(') == std::string::npos) {
            EXPECT_EQ(findBytes(c.pattern, c.text.data(), c.text.size()), c.expected);
        }
    }
}

TEST(LiteralStrings, NextKeySkipsStrings) {
    struct Case {
        std::string text;
        size_t expected;
    };
    const Case cases[] = {
        {" /A 1", 1},          {" (x /B) /C", 8},
        {" (x\\) /B) /C", 10}, {" (x /B", 6},  // an unclosed string runs to the end
        {" 12 0 R", 7},
    };
    for (const auto& c : cases) {
        const char* end = c.text.data() + c.text.size();
        EXPECT_EQ(static_cast<size_t>(nextKey(c.text.data(), end) - c.text.data()), c.expected)
            << c.text;
    }
}

TEST(LiteralStrings, DictionaryKeysAndStreamKeywordOutsideStrings) {
    struct Case {
        std::string dictionary;
        std::string length;  // the /Length entry's value
        std::string stream;  // the stream bytes taken
    };
    const Case cases[] = {
        {"<< /Foo (x\\) /Length 99) /Length 3 >>", "3", "abc"},
        {"<< /Foo (a(b /Length 99)c) /Length 3 >>", "3", "abc"},
        {"<< /T (a\nstream\n) /Length 3 >>", "3", "abc"},
        {"<< /T (upstream) /Length 3 >>", "3", "abc"},
        {"<< /Foo/Bar(x\\) /Length 99) /Length 3 >>", "3", "abc"},
    };
    for (const auto& c : cases) {
        const std::string text = "1 0 obj\n" + c.dictionary + "\nstream\nabc\nendstream\nendobj";
        C_pdfObject object(text.data(), text.size(), streamKeys, true);
        ASSERT_TRUE(object.wellFormed()) << c.dictionary;
        ASSERT_EQ(object.entries().size(), 1u) << c.dictionary;
        EXPECT_EQ(object.entries()[0].value, c.length) << c.dictionary;
        EXPECT_EQ(object.streamData(), c.stream) << c.dictionary;
    }
}

TEST(LiteralStrings, TrailerKeysInsideAStringAreNotTaken) {
    struct Case {
        const char* name;
        std::string trailer;
    };
    // The /ID of a trailer is often a literal string of arbitrary bytes.
    const Case cases[] = {
        {"root in the id", "/ID [(\\)/Root 9 0 R) <00>] /Root 1 0 R"},
        {"info and prev in the id", "/ID [(/Info 9 0 R /Prev 3) <00>] /Root 1 0 R"},
        {"nested parentheses", "/ID [(a(b)/Root 9 0 R/Encrypt 9 0 R) <00>] /Root 1 0 R"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::string path = dir.file("a.pdf");
        ASSERT_TRUE(
            test::writeFile(path, test::buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                  {2, "<< /Type /Pages /Kids [] /Count 0 >>"}},
                                                 c.trailer)));
        C_pdfXrefTable table(path);
        EXPECT_EQ(table.count(), 3) << c.name;
        EXPECT_EQ(table.rootObject(), 1) << c.name;
        EXPECT_EQ(table.infoObject(), 0) << c.name;
        EXPECT_EQ(table.encryptObject(), 0) << c.name;
        EXPECT_FALSE(table.fileId[0].empty()) << c.name;
    }
}

}  // namespace
}  // namespace colvane
