// Reading the outline of an input at opening: where items are stored, how their titles
// and destinations are written, and damaged chains.
#include <gtest/gtest.h>

#include "outlines/outlineFixtures.h"

namespace colvane::test {
namespace {

// The expected values are facts of the corpus file. To reach them the reader has to unpack object
// streams, follow indirect title strings and look up named destinations, all for the same item.
TEST(ReadOutlines, ItemsInObjectStreamsWithIndirectHexTitles) {
    // pdfTeX keeps its items, their titles (UTF-16 strings, objects of their own)
    // and their GoTo actions (named destinations) in object streams.
    C_pdfFile input(corpusFile("pdftex-outlines-named-dests.pdf"), openMode::readInput);
    ASSERT_TRUE(input.isOpen());
    const auto& items = input.outlines().items;
    // Stops the test on another count, since the loop below uses the item number as an index into
    // pages, an array of nine.
    ASSERT_EQ(items.size(), 9u);
    // Eight bytes: the byte-order mark FE FF, then F, o and o as two bytes each, high byte first.
    // The explicit length is needed because the literal holds zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(items[0].title.bytes(), std::string("\xFE\xFF\0F\0o\0o", 8));
    // Foo, Bar, Baz on page 2, 3 ... as the sections lie.
    const int pages[9] = {2, 2, 2, 2, 3, 3, 3, 4, 4};
    for (size_t i = 0; i < items.size(); ++i) {
        // destPage is the object number of the page, not its position, so it goes through
        // pageIndexOf before it is compared with a page number.
        EXPECT_EQ(input.pageIndexOf(items[i].destPage), pages[i]) << i;
        EXPECT_EQ(items[i].action, 0) << i;  // the GoTo became a page destination
    }
}

// A has the child A.1, which has the child A.1.1, and B follows A at the top. Taking an item, then
// its First chain, then its Next gives A, A.1, A.1.1, B, so the tree fits in a flat array.
TEST(ReadOutlines, ThreeLevelsDepthFirstWithTheirOpenState) {
    TempDir dir;
    std::string path = writeFixture(
        dir, "three.pdf",
        outlineDocument(3, "/Outlines 20 0 R",
                        {{20, "<< /Type /Outlines /First 21 0 R /Last 24 0 R /Count 3 >>"},
                         {21,
                          "<< /Title (A) /Parent 20 0 R /Next 24 0 R /First 22 0 R /Last 22 "
                          "0 R /Count -2 /Dest [4 0 R /Fit] >>"},
                         {22,
                          "<< /Title (A.1) /Parent 21 0 R /First 23 0 R /Last 23 0 R /Count "
                          "1 /Dest [6 0 R /XYZ 0 0 0] >>"},
                         {23, "<< /Title (A.1.1) /Parent 22 0 R /Dest [8 0 R /Fit] >>"},
                         {24, "<< /Title <42> /Parent 20 0 R /Prev 21 0 R >>"}}));
    C_pdfFile input(path, openMode::readInput);
    EXPECT_EQ(titles(input), (std::vector<std::string>{"A", "A.1", "A.1.1", "B"}));
    const auto& items = input.outlines().items;
    ASSERT_EQ(items.size(), 4u);
    // The count keeps its sign as written, since a negative one marks a closed item: A is closed
    // with -2, A.1 is open with 1. An item without /Count reads as 0.
    EXPECT_EQ(items[0].count, -2);
    EXPECT_EQ(items[1].count, 1);
    EXPECT_EQ(items[2].count, 0);
    // pageObject(1) is 2 + 2 * 1 = 4, the object that A's /Dest names.
    EXPECT_EQ(items[0].destPage, pageObject(1));
    EXPECT_EQ(items[1].destPage, pageObject(2));
    EXPECT_EQ(items[2].destPage, pageObject(3));
    // <42> is the single byte 42 hex, the letter B. bytes() gives it decoded, while kind() still
    // tells that the title was written in hexadecimal.
    EXPECT_EQ(items[3].title.kind(), pdfString::hexadecimal);
    // The columns fit running number, depth from 0, position among siblings, page and title: B is
    // item 4, at depth 0, second at the top, with page 0 because it has no destination.
    EXPECT_EQ(listing(input), "1 0 1 1 A\r\n2 1 1 2 A.1\r\n3 2 1 3 A.1.1\r\n4 0 2 0 B\r\n");
}

// The ways a destination is given, each leading to page 2.
TEST(ReadOutlines, DestinationsByNameAndByActionLeadToTheirPage) {
    struct S_case {
        const char* what;
        // Spliced into the dictionary of object 21, the document's single item; the other objects
        // are the same for every case.
        std::string item;
    };
    // In the two escaped forms, <736563> spells sec in hexadecimal, and #6C in a name stands for
    // the letter l, which makes /o#6Cd the same name as /old.
    const std::vector<S_case> cases = {
        {"string in the Dests tree", "/Dest (sec)"},
        {"hex string in the Dests tree", "/Dest <736563>"},
        {"name in the catalog's Dests", "/Dest /old"},
        {"name escaped in the catalog's Dests", "/Dest /o#6Cd"},
        {"GoTo in place, by string", "/A << /S /GoTo /D (sec) >>"},
        {"GoTo in place, explicit", "/A << /Type /Action /S /GoTo /D [6 0 R /Fit] >>"},
        {"indirect GoTo", "/A 33 0 R"},
        {"indirect destination array", "/Dest 31 0 R"},
        {"destination dictionary", "/Dest 32 0 R"},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Objects 25 to 27 form a name tree whose names sit in a leaf below /Kids, and 28 is a
        // plain dictionary of names. The leaf's (a) leads to page 1, so a lookup that took the
        // first entry instead of (sec) would miss page 2.
        std::string path = writeFixture(
            dir, "named.pdf",
            outlineDocument(
                3, "/Outlines 20 0 R /Names 25 0 R /Dests 28 0 R",
                {{20, "<< /Type /Outlines /First 21 0 R /Last 21 0 R /Count 1 >>"},
                 {21, "<< /Title (T) /Parent 20 0 R " + c.item + " >>"},
                 {25, "<< /Dests 26 0 R >>"},
                 {26, "<< /Kids [27 0 R] >>"},
                 {27, "<< /Limits [(a) (sec)] /Names [(a) [4 0 R /Fit] (sec) 31 0 R] >>"},
                 {28, "<< /old [6 0 R /XYZ 0 0 0] >>"},
                 {31, "[6 0 R /Fit]"},
                 {32, "<< /D [6 0 R /Fit] >>"},
                 {33, "<< /S /GoTo /D /old >>"}}));
        C_pdfFile input(path, openMode::readInput);
        ASSERT_EQ(input.outlines().items.size(), 1u);
        EXPECT_EQ(input.outlines().items[0].destPage, pageObject(2));
        // A GoTo leaves only its page behind: action stays 0 even where the item pointed to the
        // action object 33.
        EXPECT_EQ(input.outlines().items[0].action, 0);
    }
}

// An action other than GoTo has no page to resolve, so it is kept in one of two forms: as its text
// when written inside the item, as its object number when the item refers to it.
TEST(ReadOutlines, OtherActionsAreKept) {
    TempDir dir;
    std::string path = writeFixture(
        dir, "actions.pdf",
        outlineDocument(1, "/Outlines 20 0 R",
                        {{20, "<< /Type /Outlines /First 21 0 R /Last 22 0 R >>"},
                         {21,
                          "<< /Title (web) /Parent 20 0 R /Next 22 0 R /A << /S /URI /URI "
                          "(http://example.org/\\)) >> >>"},
                         {22, "<< /Title (indirect) /Parent 20 0 R /Prev 21 0 R /A 23 0 R >>"},
                         {23, "<< /S /URI /URI (http://example.org/) >>"}}));
    C_pdfFile input(path, openMode::readInput);
    const auto& items = input.outlines().items;
    ASSERT_EQ(items.size(), 2u);
    // The escaped parenthesis belongs to the string, which ends at the next one. The kept text
    // runs to the action's own >> and leaves out the one that closes the item.
    EXPECT_EQ(items[0].actionText, "<< /S /URI /URI (http://example.org/\\)) >>");
    EXPECT_EQ(items[1].action, 23);
    EXPECT_EQ(items[0].destPage, 0);
}

TEST(ReadOutlines, CyclesAndCutItemsEndTheWalk) {
    struct S_case {
        const char* what;
        std::vector<FixtureObject> objects;
        std::vector<std::string> titles;
    };
    // In the third case object 22 points by First to its parent 21 and by Next to the outline
    // dictionary 20. Neither link may add an item, so a and b come out once each.
    const std::vector<S_case> cases = {
        {"Next back to the first",
         {{20, "<< /First 21 0 R >>"},
          {21, "<< /Title (a) /Next 22 0 R >>"},
          {22, "<< /Title (b) /Next 21 0 R >>"}},
         {"a", "b"}},
        {"Next to itself",
         {{20, "<< /First 21 0 R >>"}, {21, "<< /Title (a) /Next 21 0 R >>"}},
         {"a"}},
        {"First back to the parent",
         {{20, "<< /First 21 0 R >>"},
          {21, "<< /Title (a) /First 22 0 R >>"},
          {22, "<< /Title (b) /First 21 0 R /Next 20 0 R >>"}},
         {"a", "b"}},
        {"First to a missing object",
         {{20, "<< /First 21 0 R >>"}, {21, "<< /Title (a) /First 90 0 R >>"}},
         {"a"}},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string path =
            writeFixture(dir, "cycle.pdf", outlineDocument(1, "/Outlines 20 0 R", c.objects));
        C_pdfFile input(path, openMode::readInput);
        EXPECT_EQ(titles(input), c.titles);
    }
}

TEST(ReadOutlines, AnItemWithoutEndobjIsLeftOut) {
    TempDir dir;
    std::string pdf = outlineDocument(1, "/Outlines 20 0 R",
                                      {{20, "<< /First 21 0 R >>"},
                                       {21, "<< /Title (a) /Next 22 0 R >>"},
                                       {22, "<< /Title (b) /Next 23 0 R >>"}});
    // The last item's "endobj" blanked out: offsets stay true.
    size_t at = pdf.find("endobj", pdf.find("22 0 obj"));
    // The inner find lands on the header of object 22, so the outer one finds that object's own
    // endobj. Six blanks replace six letters, which keeps the length of the file.
    pdf.replace(at, 6, "      ");
    std::string path = writeFixture(dir, "cut.pdf", pdf);
    C_pdfFile input(path, openMode::readInput);
    std::vector<std::string> got = titles(input);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], "a");
    // Item a must survive the damage. The bound leaves open whether b is read, but admits nothing
    // after it: its /Next names object 23, which the document does not hold.
    EXPECT_LE(got.size(), 2u);
}

TEST(ReadOutlines, LongTitlesAreReadWhole) {
    TempDir dir;
    // Long enough that a title cut at a small fixed buffer would differ from the expected one.
    std::string title(3000, 'x');
    std::string path = writeFixture(
        dir, "long.pdf",
        outlineDocument(1, "/Outlines 20 0 R",
                        {{20, "<< /First 21 0 R >>"}, {21, "<< /Title (" + title + ") >>"}}));
    C_pdfFile input(path, openMode::readInput);
    EXPECT_EQ(titles(input), std::vector<std::string>{title});
}

}  // namespace
}  // namespace colvane::test
