#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/jsonListing.h"

namespace colvane {
namespace {

struct EscapeCase {
    std::string text;
    std::string json;
};

// Whatever the bytes, the result is a JSON string of strict UTF-8.
TEST(JsonString, EscapesAndRepairs) {
    const std::vector<EscapeCase> cases = {
        {"", "\"\""},
        {"plain; text", "\"plain; text\""},
        {"\"\\/", "\"\\\"\\\\/\""},
        {std::string("\x00\x01\x1F\x7F", 4), "\"\\u0000\\u0001\\u001f\x7F\""},
        {"\r\n\t", "\"\\u000d\\u000a\\u0009\""},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {"\xE2\x80\xA8", "\"\xE2\x80\xA8\""},
        // A stray continuation byte, a cut sequence, an overlong slash, an encoded surrogate
        // and a lead byte at the very end.
        {"a\x80z", "\"a\xEF\xBF\xBDz\""},
        {"\xE2\x82z", "\"\xEF\xBF\xBD\xEF\xBF\xBDz\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"x\xF0", "\"x\xEF\xBF\xBD\""},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.json);
        std::string out = "[";
        appendJsonString(out, c.text);
        EXPECT_EQ(out, "[" + c.json);
    }
}

}  // namespace
}  // namespace colvane
