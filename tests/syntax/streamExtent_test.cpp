#include "syntax/streamExtent.h"

#include <gtest/gtest.h>

#include <string>

namespace colvane {
namespace {

// Each case under both end-of-line rules: they differ only where the data are measured
// and a line end stands before "endstream".
TEST(StreamExtent, DeclaredLengthOrFirstEndstream) {
    const struct {
        const char* what;
        std::string text;  // the data start after "stream\n" or "stream\r\n"
        int64_t declared;
        int64_t kept;
        int64_t dropped;
    } cases[] = {
        {"declared right", "stream\nabc\nendstream", 3, 3, 3},
        {"declared right, no line end", "stream\nabcendstream", 3, 3, 3},
        {"too short", "stream\nabcdef\nendstream", 2, 7, 6},
        {"too long", "stream\nabcdef\r\nendstream", 99, 8, 6},
        {"unresolved", "stream\r\nabcd\r\nendstream", -1, 6, 4},
        {"a lone carriage return", "stream\nabcd\rendstream", -1, 5, 4},
        {"one line end only is dropped", "stream\nab\n\nendstream", -1, 4, 3},
        {"data hold the keyword", "stream\nendstream ab\nendstream", 12, 12, 12},
        {"first keyword wins", "stream\nab\nendstream\nendobj\nendstream", -1, 3, 2},
        {"no keyword", "stream\nabcdef", 4, 4, 4},
        {"no keyword, unresolved", "stream\nabcdef", -1, -1, -1},
        {"no keyword, beyond the text", "stream\nabcdef", 40, 40, 40},
        // Blanks in front of "endstream" never count against the /Length, however many:
        // the repair once measured the data when more than four stood there, and then
        // wrote them, and a /Length grown by them, into the output.
        {"many blanks after the data", "stream\nabc\n\n\n    \nendstream", 3, 3, 3},
        {"blanks then other bytes", "stream\nabc \n x\nendstream", 3, 8, 7},
    };
    for (const auto& c : cases) {
        const size_t data = c.text.find('\n') + 1;
        EXPECT_EQ(measureStreamData(c.text.data(), c.text.size(), data, c.declared,
                                    endOfLine::keptAsData),
                  c.kept)
            << c.what;
        EXPECT_EQ(
            measureStreamData(c.text.data(), c.text.size(), data, c.declared, endOfLine::dropped),
            c.dropped)
            << c.what;
    }
}

// Cipher text in whole blocks may end in 0x0D or 0x0A, and a writer may then put no line
// end of its own before "endstream": under a wrong /Length, the line-end bytes that make
// whole blocks are the data's.
TEST(StreamExtent, DataInWholeBlocksKeepTheLineEndBytesThatCompleteThem) {
    const std::string block(7, 'x');
    const struct {
        const char* what;
        std::string data;  // what stands between "stream\n" and "endstream"
        int64_t measured;
    } cases[] = {
        {"a block and a line feed", block + "x\n", 8},
        {"a block ending in a return, then a line feed", block + "\r\n", 8},
        {"a block ending in a return, no line end", block + "\r", 8},
        {"a block ending in a line feed, no line end", block + "\n", 8},
        {"a block ending in a return, then both", block + "\r\r\n", 8},
        {"a block short by two stays short", "xxxxx\r\n", 5},
        {"a block and a carriage return and line feed", block + "x\r\n", 8},
    };
    for (const auto& c : cases) {
        const std::string text = "stream\n" + c.data + "endstream";
        EXPECT_EQ(measureStreamData(text.data(), text.size(), 7, 3, endOfLine::dropped, 8),
                  c.measured)
            << c.what;
    }
    // Without blocks the line end is dropped as ever.
    const std::string text = "stream\n" + block + "\r\nendstream";
    EXPECT_EQ(measureStreamData(text.data(), text.size(), 7, 3, endOfLine::dropped), 7);
}

TEST(StreamExtent, EndstreamFollowsWithinTheBytesGiven) {
    const struct {
        std::string text;
        size_t at;
        bool follows;
    } cases[] = {
        {"endstream", 0, true},      {" \r\n\tendstream", 0, true},
        {"endstrea", 0, false},      {"x endstream", 0, false},
        {"abc", 3, false},           {"abc", 4, false},
        {"ab\nendstreamx", 2, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(endstreamFollows(c.text.data(), c.text.size(), c.at), c.follows) << c.text;
    // Bounded: a keyword cut by the length is not found.
    const std::string cut = "\nendstream";
    EXPECT_FALSE(endstreamFollows(cut.data(), cut.size() - 1, 0));
}

}  // namespace
}  // namespace colvane
