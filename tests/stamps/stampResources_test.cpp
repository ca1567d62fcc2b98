// The resources of a stamped page: entries of a dictionary text and the merge of the
// stamp's resources into the page's.
#include "stamps/stampResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/pdfFile.h"
#include "stamps/stamps.h"
#include "support/run.h"
#include "syntax/pdfObject.h"

namespace colvane {
namespace {

using test::TempDir;

// Exercises the merge of a stamp's resources into a page's, both given as dictionary text.
// parseEntries splits such a text into keys and values; mergeResources is then compared whole,
// first with a null document, where references stay as written, and later with an open output,
// where they are followed. This constant is the stamp's side of the merges, and stampResourcesText
// must produce exactly the same text from the settings. The last test covers readContainerObject,
// which fetches a dictionary or array by object number.
const std::string stamp = "<</ProcSet [/Text] /Font <</F255 9 0 R /F256 7 0 R>>>>";

// The slices are offsets into the parsed text, so they must be applied to that same string.
std::vector<std::string> keysOf(const std::string& text) {
    std::vector<std::string> keys;
    for (const S_entrySlice& e : parseEntries(text))
        keys.push_back(text.substr(e.keyStart, e.keyLength));
    return keys;
}

TEST(StampResources, EntriesOfADictionaryText) {
    using K = std::vector<std::string>;
    // Keys of the outer level alone are listed: /x in the array, /D in the nested dictionary and
    // the slash inside (x/y) are not keys, and in /F/G the second name is the value. The outer
    // brackets may be absent, and a key cut off before its value still counts.
    const struct {
        std::string text;
        K keys;
    } cases[] = {
        {"<</A 1 /B [1 /x] /C <</D 3>> /E (x/y) /F/G /H 12 0 R>>",
         K{"/A", "/B", "/C", "/E", "/F", "/H"}},
        {"/Font\r\n<</F1 5 0 R>>\r\n/ProcSet[/PDF]", K{"/Font", "/ProcSet"}},
        {"<<>>", K{}},
        {"", K{}},
        {"<</A", K{"/A"}},
    };
    for (const auto& c : cases) EXPECT_EQ(keysOf(c.text), c.keys) << c.text;
    // A value slice starts right after its key, its blanks included.
    const std::string text = "<</Font  <</F1 5 0 R>>/X 1>>";
    std::vector<S_entrySlice> entries = parseEntries(text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(text.substr(entries[0].valueStart, entries[0].valueLength), "  <</F1 5 0 R>>");
}

TEST(StampResources, MergeWithoutADocument) {
    // The page's entries come first, in their own order, followed by the stamp's entries that the
    // page lacks. Where both have /Font, the stamp's fonts go in before the closing brackets.
    // Where both have /ProcSet, missing names are added and present ones are not repeated: [/PDF
    // /ImageB] gains /Text, while [/PDF /Text] gains nothing but a blank.
    const struct {
        const char* page;
        const char* merged;
    } cases[] = {
        {"<</Font <</F1 5 0 R>> /ProcSet [/PDF /ImageB]>>",
         "<<\r\n/Font <</F1 5 0 R /F255 9 0 R /F256 7 0 R>>\r\n/ProcSet [/PDF /ImageB /Text "
         "]\r\n>>"},
        // The page's value keeps its own blanks; the stamp's entries follow with one.
        {"<</XObject <</Im1 4 0 R>>>>",
         "<<\r\n/XObject  <</Im1 4 0 R>>\r\n/ProcSet [/Text]\r\n/Font <</F255 9 0 R /F256 7 0 "
         "R>>\r\n>>"},
        {"<</ProcSet [/PDF /Text]>>",
         "<<\r\n/ProcSet [/PDF /Text ]\r\n/Font <</F255 9 0 R /F256 7 0 R>>\r\n>>"},
        // A reference cannot be followed without the document: it stays.
        {"<</Font 12 0 R>>", "<<\r\n/Font 12 0 R\r\n/ProcSet [/Text]\r\n>>"},
        // A value of no use gives way to the stamp's.
        {"<</Font null>>", "<<\r\n/Font <</F255 9 0 R /F256 7 0 R>>\r\n/ProcSet [/Text]\r\n>>"},
        {"", "<<\r\n/ProcSet [/Text]\r\n/Font <</F255 9 0 R /F256 7 0 R>>\r\n>>"},
        {"<</Font\r\n<</F1 5 0 R>>>>",
         "<<\r\n/Font <</F1 5 0 R /F255 9 0 R /F256 7 0 R>>\r\n/ProcSet [/Text]\r\n>>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mergeResources(nullptr, c.page, stamp), c.merged) << c.page;
}

TEST(StampResources, LargeDictionariesAreMergedWhole) {
    std::string page = "<<";
    std::string expected = "<<\r\n";
    for (int i = 0; i < 30; ++i) {
        std::string key = "/Key" + std::to_string(i);
        // The value starts with a blank of its own, which the merge keeps after the one it writes,
        // so the expected text has two.
        std::string value = " (" + std::string(300, static_cast<char>('a' + i % 26)) + ")";
        page += key + value;
        expected += key + " " + value + "\r\n";
    }
    // The font dictionary comes last, so a merge that lost the end of a long text would show here
    // as well as in the size.
    page += " /Font <</F1 5 0 R>>>>";
    expected += "/Font <</F1 5 0 R /F255 9 0 R /F256 7 0 R>>\r\n/ProcSet [/Text]\r\n>>";
    // Thirty entries of 311 or 312 bytes make over 9300, well past this bound.
    EXPECT_GT(expected.size(), 5000u);
    EXPECT_EQ(mergeResources(nullptr, page, stamp), expected);
}

TEST(StampResources, StampResourcesListTheFontsInUse) {
    S_stampSettings stamps;
    stamps.numberFontObject = 9;
    stamps.numberFontRef = "/F255 9 0 R";
    stamps.textFontObject = 7;
    stamps.textFontRef = "/F256 7 0 R";
    EXPECT_EQ(stampResourcesText(stamps), stamp);
    // numberFontRef still holds its text, so the object number alone decides whether a font is
    // listed.
    stamps.numberFontObject = 0;
    // No reference to object 0 for the font that is not in use.
    EXPECT_EQ(stampResourcesText(stamps), "<</ProcSet [/Text] /Font <</F256 7 0 R>>>>");
    stamps.numberFontObject = 9;
    stamps.textFontObject = 0;
    EXPECT_EQ(stampResourcesText(stamps), "<</ProcSet [/Text] /Font <</F255 9 0 R>>>>");
}

int32_t writeDictionary(C_pdfFile& out,
                        const std::vector<std::pair<const char*, std::string>>& entries) {
    C_pdfObject object;
    for (const auto& [key, value] : entries) object.addEntry(key, value.data(), value.size(), 0);
    return writeObject(out, object);
}

TEST(StampResources, ReferencesAreFollowedInTheOutput) {
    TempDir dir;
    C_pdfFile out(dir.file("out.pdf"), openMode::createOutput);
    ASSERT_TRUE(out.isOpen());
    // The objects are written before any merge, since mergeResources reads them back from the
    // output while it is still open. The font dictionary goes first because the resources need its
    // number.
    int32_t fonts = writeDictionary(out, {{"/F1", "5 0 R"}});
    int32_t procSet = writeObject(out, C_pdfObject());  // an empty dictionary, not an array
    int32_t resources = writeDictionary(out, {{"/Font", std::to_string(fonts) + " 0 R"}});
    ASSERT_GT(fonts, 0);
    const std::string fontsRef = std::to_string(fonts) + " 0 R";
    // The stored dictionary is copied with its line breaks, and the stamp's fonts follow its last
    // entry, which is why a blank comes after the line end.
    const std::string mergedFonts = "<<\r\n/F1 5 0 R\r\n /F255 9 0 R /F256 7 0 R>>";

    EXPECT_EQ(mergeResources(out.outputDocument(), "<</Font " + fontsRef + ">>", stamp),
              "<<\r\n/Font " + mergedFonts + "\r\n/ProcSet [/Text]\r\n>>");
    // Two references are followed here, the resources and then their /Font. The result is written
    // inline and equals that of the direct dictionary above.
    EXPECT_EQ(mergeResources(out.outputDocument(), std::to_string(resources) + " 0 R", stamp),
              "<<\r\n/Font " + mergedFonts + "\r\n/ProcSet [/Text]\r\n>>");
    // A procedure set that names no array, and a reference to an object never written,
    // give way to the stamp's values; the latter without a diagnostic.
    testing::internal::CaptureStderr();
    EXPECT_EQ(
        mergeResources(out.outputDocument(),
                       "<</ProcSet " + std::to_string(procSet) + " 0 R /Font 99 0 R>>", stamp),
        "<<\r\n/ProcSet [/Text]\r\n/Font <</F255 9 0 R /F256 7 0 R>>\r\n>>");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A font dictionary written with the stamp fonts already stays a reference.
    out.stamps().stampedFontDictionaries.insert(fonts);
    // The arguments are those of the first merge in this test; membership in the set is what keeps
    // the reference from being expanded.
    EXPECT_EQ(mergeResources(out.outputDocument(), "<</Font " + fontsRef + ">>", stamp),
              "<<\r\n/Font " + fontsRef + "\r\n/ProcSet [/Text]\r\n>>");
    ASSERT_TRUE(out.finish());
}

TEST(StampResources, ContainerObjectsWhateverTheirFirstLine) {
    TempDir dir;
    const std::string pdf = test::buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                            {2, "<< /Type /Pages /Kids [6 0 R] /Count 1 >>"},
                                            {6, "<< /Type /Page /Parent 2 0 R >>"},
                                            {3, "[1 0 R 2 0 R]"},
                                            {4, "<< /Length 2 >>\nstream\nxx\nendstream"},
                                            {5, "42"}},
                                           "/Root 1 0 R");
    std::string oneLine = pdf;
    // Both strings are 10 bytes long, so nothing after them moves and the offsets in the
    // cross-reference table still hold. Object 1 now has its dictionary on the line of its header,
    // and the same results are expected for both layouts.
    oneLine.replace(oneLine.find("1 0 obj\n<<"), 10, "1 0 obj <<");
    for (const std::string& bytes : {pdf, oneLine}) {
        test::writeFile(dir.file("in.pdf"), bytes);
        C_pdfFile in(dir.file("in.pdf"), openMode::readInput);
        ASSERT_TRUE(in.isOpen());
        std::string value;
        // The value comes back without the header and endobj lines, just as the fixture gave it.
        EXPECT_TRUE(readContainerObject(*in.inputDocument(), 1, value));
        EXPECT_EQ(value, "<< /Type /Catalog /Pages 2 0 R >>");
        EXPECT_TRUE(readContainerObject(*in.inputDocument(), 3, value));
        EXPECT_EQ(value, "[1 0 R 2 0 R]");
        EXPECT_FALSE(readContainerObject(*in.inputDocument(), 4, value));  // a stream
        // Object 5 exists but is a number, neither dictionary nor array; object 7 below is not in
        // the fixture at all. Both end in a plain false.
        EXPECT_FALSE(readContainerObject(*in.inputDocument(), 5, value));
        EXPECT_FALSE(readContainerObject(*in.inputDocument(), 7, value));
    }
}

}  // namespace
}  // namespace colvane
