// UTF-8 passwords converted to PDFDocEncoding, as revisions 2 to 4 take them.
#include "security/pdfDocEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace colvane::test {
namespace {

TEST(PdfDocEncoding, FromUtf8) {
    struct S_case {
        std::string utf8;
        bool converts;
        std::string bytes;
    };
    const S_case cases[] = {
        {"", true, ""},
        {"plain ASCII ~", true, "plain ASCII ~"},
        {"\xc3\xa9t\xc3\xa9", true, "\xe9t\xe9"},        // Latin-1 letters stay
        {"\xc2\xa1\xc3\xbf", true, "\xa1\xff"},          // both ends of that range
        {"\xe2\x80\xa2\xe2\x82\xac", true, "\x80\xa0"},  // bullet, euro
        {"\xef\xac\x81\xc5\xbe", true, "\x93\x9e"},      // fi, zcaron
        {"\xcb\x98\xcb\x9c", true, "\x18\x1f"},          // breve, small tilde
        {"\xc2\xad", false, ""},                         // soft hyphen: undefined
        {"\xc2\x80", false, ""},                         // U+0080 has no byte
        {"\x7f", false, ""},                             // nor DEL
        {"\xe2\x84\xa2", true, "\x92"},                  // trade mark
        {"\xe6\x97\xa5", false, ""},                     // CJK
        {"\xe9t\xe9", false, ""},                        // not UTF-8
        {"ab\xc3", false, ""},                           // cut sequence
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string out = "stale";
        EXPECT_EQ(pdfDocFromUtf8(c.utf8, out), c.converts);
        EXPECT_EQ(out, c.bytes);
    }
}

}  // namespace
}  // namespace colvane::test
