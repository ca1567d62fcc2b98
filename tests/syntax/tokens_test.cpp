/*
 * Runs the functions that search, measure and step through raw PDF text over tables of small
 * inputs with fixed results. Most inputs go in with an explicit end, and several rows cut that end
 * short, so code that looks for a closing NUL or beyond its bound shows up as a wrong result.
 * "Nothing found" looks different from function to function: -1 for the searches, 0 or a null
 * pointer for the lookups and the reference functions. The tests at the end use a temporary file,
 * owned by a fixture, to check that one whole object is read from a given offset.
 */
#include "syntax/tokens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "syntax/objectReader.h"

namespace colvane {
namespace {

struct FindCase {
    const char* pattern;
    std::string buffer;
    // Kept apart from buffer.size() so that a row can hide the end of its buffer: "xxendobj" with
    // length 7 leaves "endob" after the two x, and the match at 2 is gone.
    size_t length;
    int64_t expected;
};

TEST(FindBytes, FindsFirstOccurrenceWithinLength) {
    const FindCase cases[] = {
        {"endobj", "endob", 5, -1},           // shorter than the pattern
        {"endobj", "xxendobj", 8, 2},         // match ending exactly at the length
        {"endobj", "xxendobj", 7, -1},        // cut by one byte
        {"obj", "obj obj", 7, 0},             // first one wins
        {"Obj", "obj", 3, -1},                // case-sensitive
        {"R", std::string("a\0R", 3), 3, 2},  // NUL bytes in the buffer
        {"ab", "", 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findBytes(c.pattern, c.buffer.data(), c.length), c.expected)
            << c.pattern << " in " << c.buffer << " / " << c.length;
    }
}

// The result is an offset from the start of the object's text. In the /Group row the nested /Type
// at 21 is passed over and the object's own, at 37, is returned. The /Typex and stream rows show
// the fallback when the dictionary has no such key.
TEST(FindTypeKey, TheObjectsOwnKeyBeforeEndobj) {
    struct Case {
        std::string text;
        int64_t expected;
    };
    const Case cases[] = {
        {"1 0 obj << /Type /Page >> endobj", 11},
        {"1 0 obj << /A 1 >> endobj /Type", -1},  // nothing after endobj
        {"1 0 obj << /A (/Type) >> endobj", -1},  // nor inside a string
        {"1 0 obj << /Group << /Type /Group >> /Type /Page >> endobj", 37},
        {"1 0 obj << /Typex 1 >> endobj", 11},  // outside its dictionary, any "/Type" counts
        {"1 0 obj << /Length 6 >> stream\n/Type\nendstream endobj", 31},
        {"1 0 obj [/Type] endobj", 9},
    };
    for (const auto& c : cases) {
        S_objectText object;
        object.bytes = c.text;
        // Has to run before findTypeKey, which takes the object with its parts already located.
        // The object is new for each row, so no positions carry over from the row before.
        ASSERT_TRUE(locateObjectParts(object)) << c.text;
        EXPECT_EQ(findTypeKey(object), c.expected) << c.text;
    }
}

TEST(LookupKeyId, MatchesWholeTokenInTable) {
    struct Case {
        std::string text;
        // The same text can match in one table and not in another: "/Length 5" gives keyLength in
        // streamKeys and 0 in pageKeys. Zero stands for "not in this table", so no key may use 0
        // as its id.
        const S_keyDef* table;
        int32_t expected;
    };
    const Case cases[] = {
        {"/Type/Page", pageKeys, keyType},
        {"/Typex", pageKeys, 0},
        {"/Typf", pageKeys, 0},
        {"/Type", pageKeys, keyType},  // token ends at the end of the text
        {"/Typ", pageKeys, 0},         // a truncated text is no match
        {"/B true", pageKeys, keyB},
        {"/Length 5", streamKeys, keyLength},
        {"/Length 5", pageKeys, 0},
        {"/FlateDecode[", filterNames, keyFlateDecode},
        {"/DecodeParms<<", trailerKeys, keyDecodeParms},
        {"/DecodeParms<<", streamKeys, keyDecodeParms},
        {"/XRefStm 123", trailerKeys, keyXRefStm},
        {"/Root(", trailerKeys, keyRoot},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lookupKeyId(c.text.data(), c.text.data() + c.text.size(), c.table), c.expected)
            << c.text;
    }
    // The bound applies: "/Type" cut to "/Ty" is not /Type.
    const char* t = "/Type";
    EXPECT_EQ(lookupKeyId(t, t + 3, pageKeys), 0);
}

// An id the table lacks gives a null name and a length of 0. The length counts the slash:
// "/MediaBox" is 1 + 8 = 9.
TEST(KeyTables, NamesByIdAndRowCounts) {
    EXPECT_STREQ(keyNameById(keyStructParents, pageKeys), "/StructParents");
    EXPECT_EQ(keyNameById(keyLength, pageKeys), nullptr);
    EXPECT_EQ(keyNameLength(keyMediaBox, pageKeys), 9u);
    EXPECT_EQ(keyNameLength(keyLength, pageKeys), 0u);
    // Counts up to the row with a null name, which ends a table and is not counted itself. A table
    // without that row would be read past its end.
    auto rows = [](const S_keyDef* t) {
        size_t n = 0;
        while (t[n].name != nullptr) ++n;
        return n;
    };
    // These counts are fixed numbers, so adding or removing a key means changing the matching line
    // here as well.
    EXPECT_EQ(rows(pageKeys), 27u);
    EXPECT_EQ(rows(trailerKeys), 14u);
    EXPECT_EQ(rows(filterNames), 10u);
    EXPECT_EQ(rows(streamKeys), 5u);
}

TEST(DictionaryEnd, FindsMatchingCloseOrReportsMissing) {
    struct Case {
        std::string text;  // the text after the opening "<<"
        // Offset of the last ">" of the closing pair, not of the byte after it: in "/A 1>>" the
        // pair is at 4 and 5, and the result is 5. -1 means the dictionary never closes.
        int64_t expected;
    };
    const Case cases[] = {
        {"/A 1>>", 5},       {"/A<</B 2>>>> trailing", 11},
        {"/A (>>) >>", 9},  // a string's ">>" does not close the dictionary
        {"/A (x >>", 7},    // a string that never closes is damage: its bytes count
        {"/A (>>", 5},       {"/A 1 >", -1},
        {"/A <</B 1>>", -1}, {"", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dictionaryEnd(c.text.data(), c.text.data() + c.text.size()), c.expected)
            << c.text;
    }
}

TEST(ValueLength, MeasuresEachKindOfValue) {
    struct Case {
        std::string text;
        // Counted from the start of the text, so white space before the value is included: " 12 0
        // R>>" gives 7, one blank and the six bytes of the reference. Strings, arrays and
        // dictionaries run to their matching close, so the "]" inside "(x])" does not end the
        // array.
        size_t expected;
    };
    const Case cases[] = {
        {" 12 0 R>>", 7},       {" 12 0\r\nR", 8},
        {" /Page>>\r\n", 8},    {" (a(b)c) ", 8},
        {" [(x]) /A]", 10},     {" <<a<<b>>c>>/K", 12},
        {" true /X 1\r\n", 10}, {" <41 42> /X", 8},
        {" -1.5 0 R", 9},  // the first number is not checked further
        {" 12 R", 3},           {" 7/Next", 2},
        {" null>>", 5},         {"\x90/A", 3},  // high bytes count as low
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valueLength(c.text.data(), c.text.data() + c.text.size()), c.expected) << c.text;
    }
}

// A page entry is copied as far as its value goes: a reference cut after its first
// number left the page with a bare number in place of its contents.
TEST(ValueLength, TakesAReferenceWhateverSeparatesItsParts) {
    struct Case {
        std::string text;
        size_t expected;
    };
    // A number is taken alone unless a second number and an R follow it, with white space or
    // comments between them. The NUL row is written as two literals because "\00" would be read as
    // a single escape. Its explicit size of 8 keeps the bytes after the NUL and also takes in the
    // literal's own closing NUL, which is why 7 is expected.
    const Case cases[] = {
        {" 4\n0\nR/Type", 6},
        {" 12\r\n0 R>>", 8},
        {" 12\t0\tR]", 7},
        {" 12   0    R ", 12},
        {" 12 0 % a note\nR>>", 16},
        {" 12 %a\r%b\n0\rR", 13},
        {std::string(" 12\0"
                     "0\fR",
                     8),
         7},
        {" 12 0\n/R", 3},           // a name R is no part of a reference
        {" 90\n/Contents", 3},      // a number, then the next key
        {" 12 % 0 R", 3},           // the rest of the line is a comment
        {" % note\n12 0 R>>", 14},  // a comment before the value belongs to it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valueLength(c.text.data(), c.text.data() + c.text.size()), c.expected) << c.text;
    }
}

// A value whose close is missing reaches to the end of the text, and so does text that is all
// white space. The result must not go beyond the size.
TEST(ValueLength, StopsAtTheEndOfTruncatedText) {
    const char* texts[] = {" (abc", " [1 2", " <<a<<b>>", " <41", " /Name", "   ", " true"};
    for (const char* t : texts) {
        std::string s(t);
        EXPECT_EQ(valueLength(s.data(), s.data() + s.size()), s.size()) << t;
    }
    // Two numbers with no R are no reference, so the value is the first number with its blank: 3
    // bytes, not 5.
    std::string pair = " 12 0";
    EXPECT_EQ(valueLength(pair.data(), pair.data() + pair.size()), 3u);
    // The bound counts, not the NUL or what lies after it.
    std::string s = " (abc) tail";
    // With a bound of 4 the function sees " (ab", a string without its close, and takes all 4
    // bytes although the ")" is there in memory.
    EXPECT_EQ(valueLength(s.data(), s.data() + 4), 4u);
}

TEST(ReferenceStart, StepsBackOverTwoNumbers) {
    struct Case {
        std::string text;
        // Offset of the byte the search goes back from: the white space before the R, or in one
        // row the last digit of the second number.
        size_t position;
        // A distance back from position, not an offset in the text. In "/P 12 0 R" the first
        // number starts at 3 and position is 7, so 4 is expected; "12 0 R" gives 4 as well, from 4
        // back to 0. Zero means no reference ends here.
        size_t expected;
    };
    const Case cases[] = {
        {"/P 12 0 R", 7, 4},
        {"/P x0 R", 6, 0},
        {"12 0 R", 4, 4},  // first number at the start of the text
        {"0 R", 1, 0},     // a single number
        {"/P 12  0  R", 9, 6},
        {"/P 12 0 R", 6, 3},  // from the last digit
        {"/P 1a 0 R", 7, 0},
        {"/P 12\n0\nR", 7, 4},
        {"/P 12\r\n0\r\nR", 8, 5},
        {"/P\t12\t0\tR", 7, 4},
        {"/P +1 0 R", 6, 0},
        {"/P 1.0 0 R", 7, 0},  // no plain object numbers
        {"/P x12 0 R", 7, 0},
        {"/12 0 R", 4, 0},  // digits of a token or name
        {"[12 0 R", 5, 4},
        {"/P 1 +0 R", 6, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(referenceStart(c.text.data(), c.text.data() + c.position), c.expected) << c.text;
    }
}

TEST(ReferenceStart, StepsBackOverTheCommentsItIsGiven) {
    const std::string text = "/P 12 %a\n%b\n0 %c\nR";
    const char* t = text.data();
    // Each span runs from the "%" up to, but not including, the line end, which is white space of
    // its own. The spans point into text, so text must stay unchanged while they are in use.
    const std::vector<S_commentSpan> comments = {{t + 6, t + 8}, {t + 9, t + 11}, {t + 14, t + 16}};
    // The line end just before the R, at 16 in this text of 18 bytes. The first number starts at
    // 3, so the expected distance is 13.
    const size_t blank = text.size() - 2;
    EXPECT_EQ(referenceStart(t, t + blank, comments), blank - 3);
    // Without them the comments' bytes are no white space.
    EXPECT_EQ(referenceStart(t, t + blank), 0u);
}

// The result is the offset just after the R. Zero can mean "no reference" because even the
// shortest one, such as "1 0 R", ends at 5. In "1 2 3 R" the third token is not an R, so the
// function does not go on to try "2 3 R".
TEST(ReferenceEnd, PlainNumbersAndAnRThatEndsItsToken) {
    struct Case {
        std::string text;
        size_t expected;
    };
    const Case cases[] = {
        {"12 0 R", 6},       {"12 0 R>>", 6},  {"12 0 R/Next", 6}, {"4\n0\nR", 5},
        {"12\r\n0\r\nR", 8}, {"1 0 %x\nR", 8}, {"1%x\n0%y\nR", 9}, {"12 0 Rx", 0},
        {"12 0 obj", 0},     {"+1 0 R", 0},    {"1.0 0 R", 0},     {"1 -0 R", 0},
        {"1 0.0 R", 0},      {"12 R", 0},      {"12 0", 0},        {"12 0 ", 0},
        {"a1 0 R", 0},       {"1 0 % R", 0},   {"1 2 3 R", 0},     {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(referenceEnd(c.text.data(), 0, c.text.size()), c.expected) << c.text;
}

TEST(ReadReferenceNumbers, TakesReferencesAndNothingElse) {
    struct Case {
        std::string array;
        std::vector<int32_t> expected;
    };
    // Only the object numbers are collected, in array order; generations are dropped. 4294967297
    // is 2^32 + 1, which cut down to 32 bits would become object 1. It is given as 0 instead, and
    // the reference after it is still read.
    const Case cases[] = {
        {"[4 0 R 6 0 R]", {4, 6}},
        {"[4\n0\nR\r\n6\r\n0\r\nR]", {4, 6}},
        {"[4 0 %first\nR 6\t0\tR]", {4, 6}},
        {"[%5 0 R\n4 0 R]", {4}},            // a commented reference is none
        {"[(5 0 R) 4 0 R]", {4}},            // nor is a string's text
        {"[<</P 5 0 R>> 4 0 R]", {4}},       // nor one inside a direct dictionary
        {"[1.0 0 R +2 0 R 3 0 R]", {3}},     // nor numbers that are no object numbers
        {"[4 0 R] 6 0 R", {4}},              // the array ends at its close
        {"[4294967297 0 R 6 0 R]", {0, 6}},  // beyond any object number
        {"[4 0 R 6 0", {4}},                 // cut short
    };
    for (const auto& c : cases) {
        // A new vector for each row, so the comparison does not depend on whether earlier contents
        // are cleared.
        std::vector<int32_t> numbers;
        readReferenceNumbers(c.array.data(), c.array.size(), numbers);
        EXPECT_EQ(numbers, c.expected) << c.array;
    }
}

TEST(ReadNumber, ReadsLikeAtolWithinBound) {
    struct Case {
        std::string text;
        size_t bound;
        int64_t expected;
    };
    // Reading skips leading white space, takes an optional sign and stops at the first byte that
    // is no digit, or at the bound: "123" with bound 2 is 12. Without digits the result is 0, the
    // same as for a real zero. 8589934592 is 2^33 and needs more than 32 bits; a number too large
    // for 64 bits stops at INT64_MAX.
    const Case cases[] = {
        {"  12 0 obj", 10, 12},
        {"\r\n-7x", 5, -7},
        {"+5", 2, 5},
        {"123", 2, 12},
        {"abc", 3, 0},
        {"", 0, 0},
        {"8589934592", 10, 8589934592LL},
        {"99999999999999999999999", 23, INT64_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readNumber(c.text.data(), c.text.data() + c.bound), c.expected) << c.text;
}

// Each text stepped through token by token: the kinds and bytes met, "!" after a string
// whose close is missing. The end given is the text's length, or `bound` when smaller.
TEST(TokenStepper, StepsOverOneTokenNeverPastTheEnd) {
    auto kindName = [](tokenKind k) {
        // There is no default label, so a compiler can warn here when a kind is added to tokenKind
        // and not named.
        switch (k) {
            case tokenKind::end:
                return "end";
            case tokenKind::white:
                return "white";
            case tokenKind::comment:
                return "comment";
            case tokenKind::name:
                return "name";
            case tokenKind::regular:
                return "regular";
            case tokenKind::literalString:
                return "literal";
            case tokenKind::hexString:
                return "hex";
            case tokenKind::dictionaryOpen:
                return "<<";
            case tokenKind::dictionaryClose:
                return ">>";
            case tokenKind::arrayOpen:
                return "[";
            case tokenKind::arrayClose:
                return "]";
            case tokenKind::delimiter:
                return "delimiter";
        }
        return "?";
    };
    const struct {
        std::string text;
        // 99 is longer than any of the texts and so means "the whole text"; a smaller value cuts
        // it. "<<>>" with bound 1 shows a lone "<", which counts as a hex string without its
        // close, not as a dictionary.
        size_t bound;
        const char* steps;
    } cases[] = {
        {"<</A 1 0 R>>", 99, "<< name:/A white regular:1 white regular:0 white regular:R >>"},
        {"/N#20x/M", 99, "name:/N#20x name:/M"},
        {"/", 99, "name:/"},
        {"(a(b)c\\)) ) >", 99, "literal:(a(b)c\\)) white delimiter:) white delimiter:>"},
        {"(a\\)", 99, "literal:(a\\)!"},
        {"<0a1>[]{}", 99, "hex:<0a1> [ ] delimiter:{ delimiter:}"},
        {"<0a", 99, "hex:<0a!"},
        {"<", 99, "hex:<!"},
        {"%c\r\n1", 99, "comment:%c white regular:1"},
        {"%only", 99, "comment:%only"},
        {"abc<<", 4, "regular:abc hex:<!"},
        {"(abc)", 3, "literal:(ab!"},
        {"<<>>", 1, "hex:<!"},
        {"1.5e+2 true", 99, "regular:1.5e+2 white regular:true"},
        {std::string("\0\x80x", 3), 99, "white regular:\x80x"},
    };
    for (const auto& c : cases) {
        const size_t end = std::min(c.bound, c.text.size());
        std::string steps;
        for (size_t i = 0; i < end;) {
            const S_token t = tokenAt(c.text.data(), i, end);
            // A token that did not move forward would keep this loop running for ever, so the test
            // is left at once. The next check guards the other side: the substr below and the next
            // start both rely on t.end staying within the end.
            ASSERT_GT(t.end, i) << c.text;
            ASSERT_LE(t.end, end) << c.text;
            if (!steps.empty()) steps += ' ';
            steps += kindName(t.kind);
            // Bytes are added just for the kinds whose text varies. Brackets are already spelled
            // out by their kind name, and white space is left as a bare "white" whatever its
            // length.
            if (t.kind == tokenKind::name || t.kind == tokenKind::regular ||
                t.kind == tokenKind::literalString || t.kind == tokenKind::hexString ||
                t.kind == tokenKind::comment || t.kind == tokenKind::delimiter)
                steps += ":" + c.text.substr(t.begin, t.end - t.begin);
            if (!t.closed) steps += "!";
            i = t.end;
        }
        EXPECT_EQ(steps, c.steps) << c.text;
        // Asking at the end itself gives the end kind, also in the rows where the text has more
        // bytes after the bound.
        EXPECT_EQ(tokenAt(c.text.data(), end, end).kind, tokenKind::end) << c.text;
    }
    // nextToken passes white space and comments first, and finds nothing after them.
    const std::string text = "  % one\r\n%two\n /Key";
    S_token t = nextToken(text.data(), 0, text.size());
    EXPECT_EQ(t.kind, tokenKind::name);
    EXPECT_EQ(text.substr(t.begin, t.end - t.begin), "/Key");
    // The bound now lies on the "/", leaving only white space and comments. The end token begins
    // at the bound, not where the search started.
    t = nextToken(text.data(), 0, text.find('/'));
    EXPECT_EQ(t.kind, tokenKind::end);
    EXPECT_EQ(t.begin, text.find('/'));
}

TEST(HexAndEscapeHelpers, Tables) {
    // A byte that is no hex digit gives 0, just like '0', so a caller that must tell them apart
    // has to ask isHexDigit.
    EXPECT_EQ(hexValue('G'), 0);
    EXPECT_EQ(hexValue('f'), 15);
    EXPECT_EQ(hexValue('A'), 10);
    EXPECT_EQ(hexDigit(11), 'b');
    EXPECT_EQ(hexDigit(3), '3');
    EXPECT_TRUE(isHexDigit('F'));
    EXPECT_FALSE(isHexDigit('g'));
    // Three kinds of answer: the byte an escape stands for, 0 for a digit, even 9, which is not
    // octal, and -1 for a byte that forms no such escape. Zero and -1 must stay distinct.
    const std::pair<unsigned char, int> decodes[] = {{'b', 8}, {'f', 12},  {'n', 10},  {'r', 13},
                                                     {'t', 9}, {'(', '('}, {')', ')'}, {'\\', '\\'},
                                                     {'0', 0}, {'9', 0},   {'q', -1},  {'\r', -1}};
    for (auto [c, v] : decodes) EXPECT_EQ(decodeEscape(c), v) << c;
    // The reverse direction, from a byte to the letter after the backslash. Zero means the byte
    // has no short escape, as for 11, which lies between two bytes that do.
    const std::pair<unsigned char, char> encodes[] = {
        {8, 'b'},   {9, 't'},     {10, 'n'}, {12, 'f'}, {13, 'r'}, {'(', '('},
        {')', ')'}, {'\\', '\\'}, {'a', 0},  {0, 0},    {11, 0}};
    for (auto [c, v] : encodes) EXPECT_EQ(encodeEscape(c), v) << int(c);
}

// GoogleTest builds a new fixture for each test, so no test sees another's bytes. The stream
// belongs to the fixture, and closing it also deletes the temporary file.
class ReadObjectAtTest : public ::testing::Test {
  protected:
    FILE* file = nullptr;
    void SetUp() override { file = std::tmpfile(); }
    void TearDown() override {
        if (file) std::fclose(file);
    }
    void write(const std::string& s) {
        std::fwrite(s.data(), 1, s.size(), file);
        // C requires a flush or a repositioning between writing and reading on one stream. The
        // position is left at the end of what was written, so a reader has to seek first.
        std::fflush(file);
    }
};

TEST_F(ReadObjectAtTest, ReadsThroughEndobj) {
    std::string prefix = "%PDF-1.4\n";
    std::string object = "3 0 obj\n<< /A 1 >>\nendobj\n";
    write(prefix + object + "4 0 obj\nnull\nendobj\n");
    std::string buffer;
    ASSERT_TRUE(readObjectAt(file, static_cast<int64_t>(prefix.size()), buffer));
    // The result ends with the "j" of "endobj": the line feed after it is left out, hence the - 1,
    // and so is object 4.
    EXPECT_EQ(buffer, object.substr(0, object.size() - 1));
}

TEST_F(ReadObjectAtTest, GrowsForLargeObjectsAndFindsSplitKeyword) {
    // "endobj" straddles each possible read boundary around 2048 and 4096.
    for (size_t pad : {2040u, 2043u, 2045u, 4090u, 5000u}) {
        // Starts each size with an empty file. Without this the next object would be written after
        // the previous one, and offset 0 would still give the old object. TearDown closes the last
        // file.
        std::fclose(file);
        file = std::tmpfile();
        std::string object = "1 0 obj\n(" + std::string(pad, 'x') + ")\nendobj";
        write(object + "\n");
        std::string buffer;
        ASSERT_TRUE(readObjectAt(file, 0, buffer)) << pad;
        EXPECT_EQ(buffer.size(), object.size()) << pad;
    }
}

TEST_F(ReadObjectAtTest, FailsAtEndOfFileOrBadOffset) {
    write("1 0 obj\n<< /A 1 >>\nendob");
    // Filled beforehand to show that a failed read empties the buffer and does not leave old or
    // partial bytes in it.
    std::string buffer = "stale";
    EXPECT_FALSE(readObjectAt(file, 0, buffer));
    EXPECT_TRUE(buffer.empty());
    EXPECT_FALSE(readObjectAt(file, 1 << 20, buffer));
    EXPECT_FALSE(readObjectAt(file, -1, buffer));
    EXPECT_FALSE(readObjectAt(nullptr, 0, buffer));
}

TEST_F(ReadObjectAtTest, LargeObjectReadsInLinearTime) {
    // The stream holds 32 MiB while its dictionary says /Length 0, so the read has to go on to
    // "endobj" whatever the dictionary claims. No time is asserted: a search that began again at
    // the start after each read would show as a very long run.
    std::string object =
        "1 0 obj\n<< /Length 0 >>\nstream\n" + std::string(32 << 20, 'a') + "\nendstream\nendobj\n";
    write(object);
    std::string buffer;
    ASSERT_TRUE(readObjectAt(file, 0, buffer));
    EXPECT_EQ(buffer.size(), object.size() - 1);
}

}  // namespace
}  // namespace colvane
