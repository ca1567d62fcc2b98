// The content streams and fonts of the stamps.
#include <gtest/gtest.h>

#include <string>

#include "driver/pdfFile.h"
#include "stamps/stamps.h"
#include "support/run.h"

namespace colvane {
namespace {

using test::TempDir;

// Checks the text that stamps put into a PDF: the content stream built from a style and a finished
// operand, the conversion of typed text into such an operand, and the objects that the setters
// write. The setters act on the document of a C_pdfFile and leave object numbers and font
// references in its stamps(), which the tests read back. The file's bytes are examined after
// finish() has succeeded.
TEST(StampContent, TheContentDrawsTheOperandInTheStyle) {
    S_stampStyle style;
    // An angle of 0 gives cosine 1.0 and sine 0.0; the third matrix number is the negated sine,
    // which prints as -0.0.
    EXPECT_EQ(stampContent("/F255", style, "(0)"),
              "BT\r\n  /F255 10 Tf\r\n  0.0 0.0 0.0 rg\r\n  1.0 0.0 -0.0 1.0 10 10 Tm\r\n"
              "  0 Tr\r\n  (0) Tj\r\nET");
    style.size = 24;
    style.x = -5;
    style.y = 700;
    style.color[0] = 1.0f;
    // Colours are written with one decimal: 128 / 255 is about 0.502 and appears as 0.5.
    style.color[1] = static_cast<float>(128 / 255.0);
    // The angle is in radians. For 30 degrees the cosine 0.866 is rounded to 0.9 and the sine is
    // 0.5.
    style.angle = static_cast<float>(30 * 3.1415926535 / 180);
    EXPECT_EQ(stampContent("/F256", style, "(x)"),
              "BT\r\n  /F256 24 Tf\r\n  1.0 0.5 0.0 rg\r\n  0.9 0.5 -0.5 0.9 -5 700 Tm\r\n"
              "  0 Tr\r\n  (x) Tj\r\nET");
}

TEST(StampContent, TextBecomesAStringInTheStandardEncoding) {
    const struct {
        const char* typed;
        const char* operand;
    } cases[] = {
        {"Page", "(Page)"},
        {"a(b)c\\d", "(a\\(b\\)c\\\\d)"},
        {"tab\there", "(tab\\there)"},
        {"Caf\xC3\xA9", "(Caf\xE9)"},                            // é
        {"\xE2\x82\xAC\xE2\x84\xA2\xC5\x92", "(\x80\x99\x8C)"},  // € ™ Œ
        {"\xC2\xA0\xC3\xBF", "(\xA0\xFF)"},                      // no-break space, ÿ
        {"\xE6\xBC\xA2\xE5\xAD\x97", "(\?\?)"},                  // two CJK characters
        {"\xF0\x9F\x98\x80!", "(\?!)"},                          // beyond the basic plane
        {"\xC2\x81", "(\?)"},                                    // a C1 control
        // Not UTF-8: the bytes were typed in the single-byte code page.
        {"\xE9t\xE9", "(\xE9t\xE9)"},
        {"", "()"},
    };
    for (const auto& c : cases) EXPECT_EQ(stampTextOperand(c.typed), c.operand) << c.typed;
}

TEST(StampContent, SettersWriteTheFontsAndTheSharedTextStream) {
    TempDir dir;
    C_pdfFile out(dir.file("out.pdf"), openMode::createOutput);
    setTextFont(*out.outputDocument(), 8);
    const char* text = "Hello";
    // Both sides are pointers, so this compares addresses: on success the caller's own pointer
    // comes back, and nullptr means that no stamp was set.
    EXPECT_EQ(setStampText(*out.outputDocument(), text), text);
    EXPECT_TRUE(out.stamps().stamping());
    EXPECT_NE(out.stamps().textFontObject, 0);
    EXPECT_EQ(out.stamps().textFontRef,
              "/F256 " + std::to_string(out.stamps().textFontObject) + " 0 R");
    EXPECT_NE(out.stamps().textStreamObject, 0);
    setNumberFont(*out.outputDocument(), 12);
    EXPECT_TRUE(enableNumbering(*out.outputDocument(), 1));
    EXPECT_EQ(out.stamps().numberFontRef,
              "/F255 " + std::to_string(out.stamps().numberFontObject) + " 0 R");
    ASSERT_TRUE(out.finish());
    std::string bytes = test::readFile(dir.file("out.pdf"));
    EXPECT_NE(bytes.find("<<\r\n/Type /Font\r\n/BaseFont /Courier\r\n/Subtype /Type1\r\n"
                         "/Encoding /WinAnsiEncoding\r\n>>"),
              std::string::npos);
    EXPECT_NE(bytes.find("/BaseFont /Symbol\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("(Hello) Tj\r\nET\r\nendstream"), std::string::npos);
}

TEST(StampContent, NoTextNoStamp) {
    TempDir dir;
    C_pdfFile out(dir.file("out.pdf"), openMode::createOutput);
    EXPECT_EQ(setStampText(*out.outputDocument(), ""), nullptr);
    EXPECT_EQ(setStampText(*out.outputDocument(), nullptr), nullptr);
    // A start number of 0 leaves numbering off.
    EXPECT_FALSE(enableNumbering(*out.outputDocument(), 0));
    EXPECT_FALSE(out.stamps().stamping());
    EXPECT_EQ(out.stamps().textFontObject, 0);
    // The directory was never created, so the output cannot be opened. The setters must still
    // accept its document, report failure and leave stamping off.
    C_pdfFile closed(dir.file("missing/out.pdf"), openMode::createOutput);
    ASSERT_FALSE(closed.isOpen());
    EXPECT_EQ(setStampText(*closed.outputDocument(), "x"), nullptr);
    EXPECT_FALSE(enableNumbering(*closed.outputDocument(), 1));
    EXPECT_FALSE(closed.stamps().stamping());
}

}  // namespace
}  // namespace colvane
