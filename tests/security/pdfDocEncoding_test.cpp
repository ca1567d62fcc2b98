// UTF-8 text converted to PDFDocEncoding, as passwords of revisions 2 to 4 take it.
#include "security/pdfDocEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace colvane {
namespace {

TEST(PdfDocEncoding, ConvertsWhatItHoldsAndRefusesTheRest) {
    const struct {
        const char* what;
        std::string utf8;
        bool converted;
        std::string bytes;
    } cases[] = {
        {"empty", "", true, ""},
        {"ASCII, controls included", std::string("a\x01~\x7f", 4), true,
         std::string("a\x01~\x7f", 4)},
        {"Latin-1 letters", "\xc3\xa9\xc3\xbf\xc2\xa1", true, "\xe9\xff\xa1"},
        {"the euro sign takes 0xA0", "\xe2\x82\xac", true, "\xa0"},
        {"no-break space has no code", "\xc2\xa0", false, ""},
        {"soft hyphen has no code", "\xc2\xad", false, ""},
        {"bullet, em dash, trade mark", "\xe2\x80\xa2\xe2\x80\x94\xe2\x84\xa2", true,
         "\x80\x84\x92"},
        {"ligatures, L with stroke, z with caron", "\xef\xac\x81\xc5\x81\xc5\xbe", true,
         "\x93\x95\x9e"},
        {"breve and small tilde below 0x20", "\xcb\x98\xcb\x9c", true, "\x18\x1f"},
        {"a C1 control has no code", "\xc2\x9f", false, ""},
        {"a character beyond the table", "\xe4\xb8\xad", false, ""},
        {"not UTF-8: a Latin-1 byte", "caf\xe9", false, ""},
        {"not UTF-8: a cut sequence", "\xe2\x82", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = "stale";
        EXPECT_EQ(pdfDocFromUtf8(c.utf8, out), c.converted);
        EXPECT_EQ(out, c.bytes);
    }
}

}  // namespace
}  // namespace colvane
