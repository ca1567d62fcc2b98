#include "syntax/dictionaryScan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/objectReader.h"
#include "syntax/tokens.h"

namespace colvane {
namespace {

S_objectText objectOf(const std::string& body) {
    S_objectText object;
    object.bytes = "1 0 obj\r\n" + body + "\r\nendobj";
    EXPECT_TRUE(locateObjectParts(object));
    return object;
}

TEST(DictionaryScan, NumbersAfterKeysStayWithinTheirEnd) {
    struct Case {
        std::string text;
        size_t from;
        size_t end;
        int32_t expected;
    };
    const Case cases[] = {
        {"/Pages 12 0 R", 6, 13, 12},    {"/Pages 12 0 R", 6, 8, 1},  // cut inside the number
        {"/Pages 12 0 R", 6, 6, 0},                                   // nothing after the key
        {"/Pages -3 0 R", 6, 13, 0},                                  // no object number
        {"/Count 9999999999", 6, 17, 0},                              // beyond INT32_MAX
        {"/Count\r\n 7", 6, 10, 7},  // white space before the number
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberAt(c.text.data(), c.from, c.end), c.expected) << c.text;
}

TEST(DictionaryScan, KeysInsideStringsAreNotFound) {
    std::string text = "<< /T (x\\) /Pages 9 0 R) /Pages 4 0 R >>";
    int64_t at = findKeyOutsideStrings(text.data(), 0, text.size(), "/Pages");
    ASSERT_GE(at, 0);
    EXPECT_EQ(text.substr(static_cast<size_t>(at), 13), "/Pages 4 0 R ");
    EXPECT_EQ(findKeyOutsideStrings(text.data(), 5, 5, "/Pages"), -1);
    // A string cut by the end never closes: damage, searched as it is.
    EXPECT_EQ(findKeyOutsideStrings(text.data(), 0, 20, "/Pages"), 11);
}

TEST(DictionaryScan, NameTreeRoots) {
    struct Case {
        std::string text;
        int32_t expected;
    };
    const Case cases[] = {
        {"Dests 5 0 R", 5}, {"Dests    17 0 R", 17}, {"Dests", 0},  // the text ends after the name
        {"Dests 0 0 R", 0},                                         // no object number
        {"Dests <<>>", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameTreeRootAt(c.text.data(), 0, c.text.size()), c.expected) << c.text;
}

TEST(DictionaryScan, PageTreeKinds) {
    struct Case {
        const char* body;
        pageTreeKind kind;
        bool page;
    };
    const Case cases[] = {
        {"<< /Type /Page /Parent 2 0 R >>", pageTreeKind::page, true},
        {"<< /Type /Pages /Kids [] /Count 0 >>", pageTreeKind::pages, false},
        {"<< /Type/Page >>", pageTreeKind::page, true},
        {"<< /Type /Catalog >>", pageTreeKind::none, false},
        {"<< /Kids [] >>", pageTreeKind::none, false},
        // The tree's reading looks for the next name; the insertion wants it right after the key.
        {"<< /Type 3 /Page >>", pageTreeKind::page, false},
    };
    for (const Case& c : cases) {
        S_objectText object = objectOf(c.body);
        EXPECT_EQ(pageTreeKindOf(object), c.kind) << c.body;
        EXPECT_EQ(isPageDictionary(object), c.page) << c.body;
    }
}

TEST(DictionaryScan, PageKeysInTheirOrderStringsPassedOver) {
    std::string text =
        "/Resources << /Font 5 0 R >> /T (a /Rotate 90) /MediaBox [0 0 1 1] /Rotate 90";
    std::vector<S_keyValue> found;
    scanPageKeys(
        text.data(), text.data() + text.size(),
        [](int32_t id) { return id == keyRotate || id == keyResources; }, found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].keyId, keyResources);
    EXPECT_EQ(found[0].value, " << /Font 5 0 R >>");
    EXPECT_EQ(found[1].keyId, keyRotate);
    EXPECT_EQ(found[1].value, " 90");
}

TEST(DictionaryScan, LooseReferencesAtTheStart) {
    struct Case {
        std::string text;
        bool expected;
    };
    const Case cases[] = {
        {"12 0 R", true},      {"12 0 R]", true},   {"  R", true},     {"1 0 r", false},
        {"[1 0 R]", false},    {"12 0 obj", false}, {"/Name", false},  {"12  R", true},
        {"", false},           {"1 2 3 R", false},  {"1\t0 R", false}, {"1  0 R", false},
        {"5 0 R /Next", true}, {"12 0 ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startsLikeReference(c.text.data(), c.text.size()), c.expected) << c.text;
    // Only the given bytes count, and they need no terminator.
    const char raw[4] = {' ', ' ', 'R', 'x'};
    EXPECT_TRUE(startsLikeReference(raw, 3));
    EXPECT_FALSE(startsLikeReference(raw, 2));
    EXPECT_FALSE(startsLikeReference(nullptr, 0));
}

TEST(DictionaryScan, ReferencesOutsideStrings) {
    std::string text = " [1 0 R (2 0 R) 33 0 R] (4 0 R";
    size_t from = 0;
    size_t start = 0;
    size_t end = 0;
    int32_t number = 0;
    bool plain = false;
    std::vector<int32_t> numbers;
    while (nextReference(text.data(), 0, from, text.size(), start, end, number, false, plain))
        numbers.push_back(number);
    // The string that never closes is searched as it is.
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 33, 4}));
    EXPECT_TRUE(plain);
    EXPECT_EQ(from, text.size());
}

// The renumbering scan: every reference whatever separates its parts, each from its
// first digit to its R, and nothing that merely looks like one.
TEST(DictionaryScan, ReferencesWhateverSeparatesTheirParts) {
    struct Case {
        std::string text;
        std::vector<std::string> references;
        std::vector<int32_t> numbers;
    };
    const Case cases[] = {
        {"<</Contents 4\n0\nR/Resources 12\r\n0 R>>", {"4\n0\nR", "12\r\n0 R"}, {4, 12}},
        {"<</A 5\t0\tR /B 6   0    R>>", {"5\t0\tR", "6   0    R"}, {5, 6}},
        {"<</A 5 % five\n0 %zero\r\nR>>", {"5 % five\n0 %zero\r\nR"}, {5}},
        {"<</A 5%x\n0%y\nR>>", {"5%x\n0%y\nR"}, {5}},
        {"<</A 5 0 R % 6 0 R\n/B 7 0 R>>", {"5 0 R", "7 0 R"}, {5, 7}},
        {"<</A (50%) /B 7\n0 R>>", {"7\n0 R"}, {7}},  // a "%" in a string starts no comment
        {"<</A +1 0 R /B 1.0 0 R /C x2 0 R /D /3 0 R>>", {}, {}},
        {"[4 0 R\n5 0 R]", {"4 0 R", "5 0 R"}, {4, 5}},
    };
    for (const auto& c : cases) {
        size_t from = 0;
        size_t start = 0;
        size_t end = 0;
        int32_t number = 0;
        bool plain = false;
        std::vector<std::string> references;
        std::vector<int32_t> numbers;
        while (nextReference(c.text.data(), 0, from, c.text.size(), start, end, number, false,
                             plain)) {
            references.push_back(c.text.substr(start, end - start));
            numbers.push_back(number);
        }
        EXPECT_EQ(references, c.references) << c.text;
        EXPECT_EQ(numbers, c.numbers) << c.text;
    }
}

}  // namespace
}  // namespace colvane

namespace colvane {
namespace {

// What is left of a dictionary text when the earlier entries of repeated keys go.
std::string withoutRepeats(const std::string& text) {
    std::vector<S_textSpan> spans;
    findRepeatedKeys(text.data(), 0, text.size(), spans);
    std::string kept;
    size_t pos = 0;
    for (const S_textSpan& s : spans) {
        kept.append(text, pos, s.start - pos);
        pos = s.end;
    }
    return kept + text.substr(pos);
}

TEST(DictionaryScan, RepeatedKeysKeepTheirLastEntry) {
    struct Case {
        const char* text;
        const char* kept;
    } cases[] = {
        {"<< /A 1 /B 2 >>", "<< /A 1 /B 2 >>"},
        {"<< /A 1 /A 2 >>", "<< /A 2 >>"},
        {"<< /A 1 /B 2 /A 3 /A 4 >>", "<< /B 2 /A 4 >>"},
        // A reference is one value, whatever white space parts it.
        {"<< /A 5\n0\nR /A 6 0 R >>", "<< /A 6 0 R >>"},
        // Values that are names, strings with slashes, arrays and nested dictionaries.
        {"<< /A /A /B (/A) /A [/A /A] >>", "<< /B (/A) /A [/A /A] >>"},
        {"<< /A << /A 1 /A 2 >> /A << /B 1 /B 2 >> >>", "<< /A << /B 2 >> >>"},
        {"<< /A << /A 1 /A 2 >> >>", "<< /A << /A 2 >> >>"},
        {"<< /A<</B 1/B 2>>/C 3/C 4>>", "<< /A<</B 2>>/C 4>>"},
        // The same key in different dictionaries is no repeat.
        {"<< /A << /A 1 >> /B [<< /A 2 >> << /A 3 >>] >>",
         "<< /A << /A 1 >> /B [<< /A 2 >> << /A 3 >>] >>"},
        {"<< /A 1 % /A 2\n/B <41> /B <42> >>", "<< /A 1 % /A 2\n/B <42> >>"},
        {"<< /Ab 1 /A 2 /A#62 3 >>", "<< /Ab 1 /A 2 /A#62 3 >>"},
        // A string that never closes ends the search; what came before it counts.
        {"<< /A 1 /A 2 /B (open", "<< /A 2 /B (open"},
        // Names alike in length and in their first and last bytes are told apart by
        // the rest; long and empty names repeat like short ones.
        {"<< /AxB 1 /AyB 2 >>", "<< /AxB 1 /AyB 2 >>"},
        {"<< /AxB 1 /AyB 2 /AxB 3 >>", "<< /AyB 2 /AxB 3 >>"},
        {"<< /FontDescriptorKey 1 /FontDescriptorKez 2 >>",
         "<< /FontDescriptorKey 1 /FontDescriptorKez 2 >>"},
        {"<< /FontDescriptorKey 1 /FontDescriptorKey 2 >>", "<< /FontDescriptorKey 2 >>"},
        {"<< / 1 /B 2 / 3 >>", "<< /B 2 / 3 >>"},
        {"<</A/B/A/C>>", "<</A/C>>"},
    };
    for (const Case& c : cases) EXPECT_EQ(withoutRepeats(c.text), c.kept) << c.text;
    // Many entries are compared by sorting: the result is the same.
    std::string many = "<<";
    std::string expected = "<<";
    for (int i = 0; i < 40; ++i) many += " /K" + std::to_string(i) + " " + std::to_string(i);
    many += " /K7 (again) >>";
    for (int i = 0; i < 40; ++i)
        if (i != 7) expected += " /K" + std::to_string(i) + " " + std::to_string(i);
    expected += " /K7 (again) >>";
    EXPECT_EQ(withoutRepeats(many), expected);
    // Many names without a repeat, and a repeat among the first of many names.
    std::string distinct = "<<";
    for (int i = 0; i < 40; ++i) distinct += " /K" + std::to_string(i) + " /V" + std::to_string(i);
    distinct += " >>";
    EXPECT_EQ(withoutRepeats(distinct), distinct);
    EXPECT_EQ(withoutRepeats("<< /R 0 /R 1" + distinct.substr(2)), "<< /R 1" + distinct.substr(2));
}

TEST(DictionaryScan, PageKeysKeepTheLastOfEachKey) {
    std::vector<S_keyValue> found = {{keyMediaBox, "a"},
                                     {keyContents, "b"},
                                     {keyMediaBox, "c"},
                                     {keyRotate, "d"},
                                     {keyContents, "e"}};
    keepLastOfEachKey(found);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].value, "c");
    EXPECT_EQ(found[1].value, "d");
    EXPECT_EQ(found[2].value, "e");
}

}  // namespace
}  // namespace colvane
