/*
 * Checks how scanContentNames gathers the names used in a content stream and files them under the
 * resource category that their operator looks in. Each test passes raw bytes and an empty
 * S_contentNames, then reads names, indexed by category, or trailing, which holds the names still
 * waiting for an operator at the end. The table cases centre on what counts as an operand, with
 * strings, comments, arrays and inline images as the hard parts. The last test covers content for
 * which the scan must return false instead of giving a partial answer.
 */
#include "syntax/contentNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace colvane {
namespace {

using Names = std::vector<std::string>;

// A case checks one category only; names filed under others go unnoticed. The expected list must
// be sorted and free of duplicates, since it is compared as a whole.
struct NameCase {
    const char* why;
    std::string content;
    size_t category;
    Names expected;
};

TEST(ContentNames, NamesGoToTheCategoryTheirOperatorLooksIn) {
    // Tags and dictionary keys are not told apart from resource names, so they are expected too:
    // "/OC /MC0 BDC" gives both MC0 and OC. An EI ends an inline image only if it stands alone and
    // text follows: in "\x01 EI \x02\x03 EI\n/F1 1 Tf" the first EI is still data and the second
    // is the end.
    const NameCase cases[] = {
        {"font", "BT /F1 12 Tf (x) Tj ET", categoryFont, {"F1"}},
        {"each font once, sorted", "/F2 9 Tf /F1 9 Tf /F2 10 Tf", categoryFont, {"F1", "F2"}},
        {"escapes decoded", "/F#31 12 Tf", categoryFont, {"F1"}},
        {"form or image", "q /Im0 Do Q", categoryXObject, {"Im0"}},
        {"graphics state", "/GS1 gs", categoryExtGState, {"GS1"}},
        {"fill and stroke spaces", "/CS0 cs /CS1 CS", categoryColorSpace, {"CS0", "CS1"}},
        {"pattern after components", "0.2 0.4 /P1 scn /P2 SCN", categoryPattern, {"P1", "P2"}},
        {"shading", "/Sh0 sh", categoryShading, {"Sh0"}},
        {"property list, tag counted too",
         "/OC /MC0 BDC EMC /Tag /P0 DP",
         categoryProperties,
         {"MC0", "OC", "P0", "Tag"}},
        {"a name in a string names nothing", "(/F2 1 Tf) Tj /F1 1 Tf", categoryFont, {"F1"}},
        {"nor one in a comment", "% /F2 1 Tf\n/F1 1 Tf", categoryFont, {"F1"}},
        {"an operator takes only its own operands", "/F1 1 Tf /X0 Do", categoryFont, {"F1"}},
        {"names of other operators are no fonts", "/Perceptual ri /F1 1 Tf", categoryFont, {"F1"}},
        {"marked content dictionary",
         "/Span << /ActualText (x) >> BDC EMC /F1 1 Tf",
         categoryFont,
         {"F1"}},
        {"a keyword in an array is an operand", "/F1 [1 x 2] 1 Tf", categoryFont, {"F1"}},
        {"inline image colour space",
         "BI /W 1 /H 1 /CS /CS9 /BPC 8 ID x EI /F1 1 Tf",
         categoryColorSpace,
         {"BPC", "CS", "CS9", "H", "W"}},
        {"content after an inline image",
         "BI /W 1 /H 1 /CS /G /BPC 8 ID x EI /F1 1 Tf",
         categoryFont,
         {"F1"}},
        {"binary data that hold EI",
         "BI /W 4 /H 1 ID \x01 EI \x02\x03 EI\n/F1 1 Tf",
         categoryFont,
         {"F1"}},
        {"EI glued to data is no end", "BI /W 3 /H 1 ID aEI EI /F1 1 Tf", categoryFont, {"F1"}},
        {"escaped and plain spellings are one name", "/F#31 9 Tf /F1 9 Tf", categoryFont, {"F1"}},
        {"a comment that runs to the end", "/F1 1 Tf % /F2 1 Tf", categoryFont, {"F1"}},
        {"a comment ends a name", "/F1%c\n 1 Tf", categoryFont, {"F1"}},
        {"a name in a hexadecimal string names nothing",
         "<2F46> Tj /F1 1 Tf",
         categoryFont,
         {"F1"}},
        {"an operator inside an array takes nothing", "/F1 [(a) Tf] 1 Tf", categoryFont, {"F1"}},
        {"BI inside an array starts no image", "[BI] /F1 1 Tf", categoryFont, {"F1"}},
        {"a dictionary closed before the operator",
         "/P0 << /MCID 0 >> BDC /F1 1 Tf",
         categoryProperties,
         {"MCID", "P0"}},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.why);
        S_contentNames names;
        // ASSERT leaves the test at the first refused case, because the names of a failed scan are
        // not worth comparing.
        ASSERT_TRUE(scanContentNames(c.content.data(), c.content.size(), names));
        EXPECT_EQ(names.names[c.category], c.expected);
    }
}

// In this content q comes before the names, so no operator takes them. F1, F2, F1 and the escaped
// F1 shrink to two entries in trailing, and the font category stays empty because Tf never came.
TEST(ContentNames, OperandsLeftAtTheEndAreKeptForTheNextStream) {
    // Content may be split over streams between the operands and their operator.
    const std::string content = "q /F1 12 /F2 /F1 /F#31";
    S_contentNames names;
    ASSERT_TRUE(scanContentNames(content.data(), content.size(), names));
    EXPECT_EQ(names.trailing, (Names{"F1", "F2"}));
    EXPECT_TRUE(names.names[categoryFont].empty());
}

TEST(ContentNames, ANameRepeatedBeforeItsOperatorIsKeptOnce) {
    // More repeats than the operands are kept for at once, then other names after them.
    std::string content;
    for (int i = 0; i < 5000; ++i) content += "/F1 ";
    // F2 and F3 come after the long run of F1, so they would be missing if the repeats used up the
    // room for operands. Tf then takes all three names, and the two X0 after it are left over as
    // one.
    content += "/F2 /F1 /F3 9 Tf /X0 /X0";
    S_contentNames names;
    ASSERT_TRUE(scanContentNames(content.data(), content.size(), names));
    EXPECT_EQ(names.names[categoryFont], (Names{"F1", "F2", "F3"}));
    EXPECT_EQ(names.trailing, Names{"X0"});
}

// Only the return value is checked here; what the scan had gathered before it gave up is left
// open.
TEST(ContentNames, ContentTheScanCannotFollowIsRefused) {
    // Several cases put a name behind the trouble spot, such as F2 after the unclosed string,
    // which a scan that guessed its way on could miss or misread. "ID x EI" is refused when binary
    // bytes follow, although the same image followed by "/F1 1 Tf" is accepted above.
    const struct {
        const char* why;
        std::string content;
    } cases[] = {
        {"a string that never closes", "/F1 1 Tf (abc Tj /F2 1 Tf"},
        {"a stray closing parenthesis", "/F1 1 Tf ) /F2 1 Tf"},
        {"a brace", "{ /F1 1 Tf }"},
        {"an inline image without ID", "BI /W 1 /H 1 /F1 1 Tf"},
        {"an inline image without EI", "BI /W 1 /H 1 ID abc"},
        {"an EI followed by binary data only", "BI /W 1 ID x EI \x01\x02 /F2 1 Tf"},
        // The true end is followed by bytes that are not text; another image's EI later
        // must not be taken for it, or the operators between go unseen.
        {"an EI before a binary string and another image",
         std::string("q BI /W 1 ID x EI Q BT /F1 12 Tf (\x01\x24) Tj ET q BI /W 1 ID y EI Q")},
        {"an EI before another image's binary data",
         "BI /W 1 ID \x80 EI Q /Im1 Do q BI /W 1 ID \x81\x82 EI Q /F1 1 Tf"},
        {"a hexadecimal string that never closes", "<41 /F1 1 Tf"},
        {"a lone > at the end", "/F1 1 Tf >"},
        {"a lone < at the end", "/F1 1 Tf <"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        S_contentNames names;
        EXPECT_FALSE(scanContentNames(c.content.data(), c.content.size(), names));
    }
}

}  // namespace
}  // namespace colvane
