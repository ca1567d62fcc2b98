// Merging outlines into the output, the bookmark file, writing and listing, judged by
// reading the written file back.
#include <gtest/gtest.h>

#include "outlines/outlineFixtures.h"
#include "outlines/titleText.h"

namespace colvane::test {
namespace {

// Objects 20 to 23 form an outline root, an item 21 with one child 22, and a second top item 23.
// Destinations name the page objects directly: in a two-page fixture 4 0 R is page 1 and 6 0 R is
// page 2. The prefix goes into every title, so merged outlines can be told apart in a listing.
std::vector<FixtureObject> twoLevelOutline(const std::string& prefix) {
    return {{20, "<< /Type /Outlines /First 21 0 R /Last 23 0 R /Count 3 >>"},
            {21, "<< /Title (" + prefix +
                     "1) /Parent 20 0 R /Next 23 0 R /First 22 0 R /Last 22 0 R "
                     "/Count 1 /Dest [4 0 R /Fit] >>"},
            {22, "<< /Title (" + prefix + "1.1) /Parent 21 0 R /Dest [6 0 R /Fit] >>"},
            {23, "<< /Title (" + prefix + "2) /Parent 20 0 R /Prev 21 0 R /Dest [6 0 R /Fit] >>"}};
}

// The outline of a written file as the program reads it back.
std::string listingOf(const std::string& path) {
    // Reads from disk, so the output must be finished before the call. The tests create it in an
    // inner block, which ends the output object before this opens the same path.
    C_pdfFile back(path, openMode::readInput);
    return listing(back);
}

// A listing line holds id, parent id, place among its siblings, page and title. Ids, places and
// pages of the second input continue those of the first.
TEST(MergeOutlines, SecondInputFollowsTheFirst) {
    TempDir dir;
    std::string a = writeFixture(dir, "a.pdf",
                                 outlineDocument(2, "/Outlines 20 0 R", twoLevelOutline("a"), "A"));
    std::string b = writeFixture(dir, "b.pdf",
                                 outlineDocument(2, "/Outlines 20 0 R", twoLevelOutline("b"), "B"));
    std::string out = dir.file("out.pdf");
    {
        C_pdfFile output(out, openMode::createOutput);
        // Set before the first append, because appendDocument is what takes the outlines over.
        output.setKeepOutlines(true);
        EXPECT_EQ(appendDocument(output, a), 2);
        EXPECT_EQ(appendDocument(output, b), 2);
        ASSERT_TRUE(output.finish());
    }
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
    // The second input's b1.1 was item 2 under parent 1 on page 2. Three items and two pages
    // precede it, so it lists as item 5 under parent 4 on page 4. Its place stays 1, while b1 and
    // b2 move to places 3 and 4 among the top items.
    EXPECT_EQ(listingOf(out),
              "1 0 1 1 a1\r\n2 1 1 2 a1.1\r\n3 0 2 2 a2\r\n"
              "4 0 3 3 b1\r\n5 4 1 4 b1.1\r\n6 0 4 4 b2\r\n");
    std::string bytes = readFile(out);
    EXPECT_NE(bytes.find("/PageMode /UseOutlines"), std::string::npos);
}

TEST(MergeOutlines, WithoutTheOptionNothingIsWritten) {
    TempDir dir;
    std::string a =
        writeFixture(dir, "a.pdf", outlineDocument(2, "/Outlines 20 0 R", twoLevelOutline("a")));
    std::string out = dir.file("out.pdf");
    {
        C_pdfFile output(out, openMode::createOutput);
        EXPECT_EQ(appendDocument(output, a), 2);
        ASSERT_TRUE(output.finish());
    }
    // The search runs over raw bytes and relies on the writer leaving dictionaries as plain text,
    // as the searches in the other tests do.
    EXPECT_EQ(readFile(out).find("/Outlines"), std::string::npos);
}

TEST(MergeOutlines, PagesNotInTheOutputGiveNoDestination) {
    TempDir dir;
    std::string a =
        writeFixture(dir, "a.pdf", outlineDocument(2, "/Outlines 20 0 R", twoLevelOutline("a")));
    std::string out = dir.file("out.pdf");
    {
        // The page insertion and the outline merge are called one by one here, since
        // appendDocument would bring in both pages.
        C_pdfFile output(out, openMode::createOutput);
        output.setKeepOutlines(true);
        C_pdfFile input(a, openMode::readInput);
        // Only page 1 goes in before the merge: a test of the merge alone.
        ASSERT_EQ(insertPage(output, input, 1, output.pagesRoot()), insertDone);
        EXPECT_TRUE(mergeOutlines(*output.outputDocument(), *input.inputDocument()));
        ASSERT_TRUE(output.finish());
    }
    // Page 2 was not inserted, so a1.1 and a2 have nothing to lead to and list as page 0. They
    // keep their places in the tree: a missing page costs an item its destination, not its entry.
    EXPECT_EQ(listingOf(out), "1 0 1 1 a1\r\n2 1 1 0 a1.1\r\n3 0 2 0 a2\r\n");
}

// A document of `pages` pages with the bookmark file imported; the listing read back.
std::string imported(const std::string& marks, int pages = 5, std::string* file = nullptr) {
    TempDir dir;
    std::string in = writeFixture(dir, "in.pdf", labelledDocument("P", pages));
    writeFile(dir.file("marks.txt"), marks);
    std::string out = dir.file("out.pdf");
    {
        C_pdfFile output(out, openMode::createOutput);
        // The pages go in before the import because page numbers in the marks mean pages of the
        // output.
        EXPECT_EQ(appendDocument(output, in), pages);
        EXPECT_TRUE(importBookmarks(*output.outputDocument(), dir.file("marks.txt")));
        (void)writeOutlines(*output.outputDocument());
        // ASSERT_TRUE works in functions returning void, so a failed finish comes back as a text
        // that differs from every expected listing.
        if (!output.finish()) return "finish failed";
    }
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
    // The directory is local to this function, so a caller that wants to look at the written
    // syntax gets a copy of the bytes.
    if (file) *file = readFile(out);
    return listingOf(out);
}

TEST(ImportBookmarks, TheExampleFile) {
    std::string bytes;
    EXPECT_EQ(
        imported("/FitH\n1 0 1 1 Chapter one\n2 1 1 2 First section\n3 1 2 5 Second section\n", 5,
                 &bytes),
        "1 0 1 1 Chapter one\r\n2 1 1 2 First section\r\n3 1 2 5 Second section\r\n");
    // The root counts the visible items. Chapter one is closed, which its own count of -2 says:
    // two children, hidden. That leaves 1 for the root.
    EXPECT_NE(bytes.find("/Type /Outlines\r\n/Count 1\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("/Count -2\r\n"), std::string::npos);
    // The closing bracket is part of the search, since /Fit is also the beginning of /FitH. The
    // two checks together show that the first line of the marks applied to all three items.
    EXPECT_NE(bytes.find(" 0 R /FitH]"), std::string::npos);
    EXPECT_EQ(bytes.find(" 0 R /Fit]"), std::string::npos);
}

TEST(ImportBookmarks, EdgeCases) {
    struct S_case {
        const char* what;
        std::string marks;
        std::string listed;
    };
    // A title from the bookmark file is kept up to 99 bytes. The case below adds more characters
    // after these, and the line after it must still be read as a line of its own.
    const std::string cut(99, 'x');
    // Listings end lines with CR LF whatever break the marks used. In the case of the repeated id,
    // accepting "1 2 1 1 loop" would make item 1 a child of its own child 2; the first line of an
    // id stands, so no cycle arises. An item whose parent is missing is dropped and not moved to
    // the top level, while a page outside the output only turns into 0.
    const std::vector<S_case> cases = {
        {"a last short line without a line break", "1 0 1 1 Chapter\r\n2 0 2 1 a",
         "1 0 1 1 Chapter\r\n"},
        {"a short line with its break is read", "1 0 1 1 abcdef\n2 0 2 1 a\n",
         "1 0 1 1 abcdef\r\n2 0 2 1 a\r\n"},
        {"pages outside the output", "1 0 1 0 none\n2 0 2 6 beyond\n3 0 3 -1 negative\n",
         "1 0 1 0 none\r\n2 0 2 0 beyond\r\n3 0 3 0 negative\r\n"},
        {"a long title is cut", "1 0 1 1 " + cut + "yyyyyyyyyyyyyyyyyyyy\n2 0 2 2 next\n",
         "1 0 1 1 " + cut + "\r\n2 0 2 2 next\r\n"},
        {"escapes are titles' own bytes", "1 0 1 1 a(b)c\\d\n", "1 0 1 1 a(b)c\\d\r\n"},
        {"negative and too large ids are left out",
         "1 0 1 1 kept\n-3 0 2 1 negative id\n2 -1 1 1 negative parent\n3 9 1 1 parent beyond\n",
         "1 0 1 1 kept\r\n"},
        {"a second line of an id is left out", "1 0 1 1 a\n2 1 1 1 b\n1 2 1 1 loop\n",
         "1 0 1 1 a\r\n2 1 1 1 b\r\n"},
        {"a parent that no line has", "1 0 1 1 a\n4 3 1 1 orphan\n2 0 2 2 b\n",
         "1 0 1 1 a\r\n2 0 2 2 b\r\n"},
        {"comments are ignored", "/ a comment line\n1 0 1 3 a\n", "1 0 1 3 a\r\n"},
    };
    for (const S_case& c : cases) {
        // The trace also covers the checks made inside imported(), which would otherwise not tell
        // which case they belong to.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(imported(c.marks), c.listed);
    }
}

TEST(ImportBookmarks, FitLinesApplyToTheLinesAfterThem) {
    std::string bytes;
    // The listing is ignored here because its lines give the page but not the fit.
    imported("1 0 1 1 first\n/FitV\n2 0 2 2 second\n/Fit\n3 0 3 3 third\n", 5, &bytes);
    // Serves as a start offset for the next search, which works because an item's title is written
    // ahead of its destination.
    size_t second = bytes.find("(second)");
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(bytes.find("/FitV]", second), std::string::npos);
    // The first /FitV] in the whole file is the one found after the second title, so the first
    // item, read before the /FitV line, did not get it.
    EXPECT_EQ(bytes.find("/FitV]"), bytes.find("/FitV]", second));
    EXPECT_EQ(bytes.find("/FitH]"), std::string::npos);
}

TEST(ImportBookmarks, AfterMergedOutlines) {
    TempDir dir;
    std::string a =
        writeFixture(dir, "a.pdf", outlineDocument(2, "/Outlines 20 0 R", twoLevelOutline("a")));
    writeFile(dir.file("marks.txt"), "1 0 1 1 imported one\n2 0 2 2 imported two\n");
    std::string out = dir.file("out.pdf");
    {
        C_pdfFile output(out, openMode::createOutput);
        output.setKeepOutlines(true);
        EXPECT_EQ(appendDocument(output, a), 2);
        EXPECT_TRUE(importBookmarks(*output.outputDocument(), dir.file("marks.txt")));
        // Counts outlines and not items: one merged and one imported, with five items between
        // them.
        EXPECT_EQ(output.outlines().outlineCount, 2);
        // The explicit call is followed by finish, and the listing below must still show each item
        // once.
        EXPECT_TRUE(writeOutlines(*output.outputDocument()));
        ASSERT_TRUE(output.finish());
    }
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
    // The marks number their items 1 and 2 for themselves. After the three merged items these
    // become 4 and 5, at places 3 and 4 of the top level; their pages are output pages and stay as
    // given.
    EXPECT_EQ(listingOf(out),
              "1 0 1 1 a1\r\n2 1 1 2 a1.1\r\n3 0 2 2 a2\r\n4 0 3 1 imported one\r\n5 0 4 2 "
              "imported two\r\n");
}

TEST(ImportBookmarks, RefusedWithoutAFile) {
    TempDir dir;
    // This output is not finished: the test looks at return values alone.
    C_pdfFile output(dir.file("out.pdf"), openMode::createOutput);
    EXPECT_FALSE(importBookmarks(*output.outputDocument(), dir.file("missing.txt")));
    EXPECT_FALSE(importBookmarks(*output.outputDocument(), ""));
    EXPECT_FALSE(writeOutlines(*output.outputDocument()));  // nothing to write
}

TEST(ImportBookmarks, Utf8TitlesBecomeUtf16AndListBack) {
    std::string bytes;
    // The bytes C3 BC are u with diaeresis and E2 82 AC the euro sign. The literal is split after
    // \xBC because a hex escape takes in all hex digits that follow it, and the b and e of "ber"
    // are such digits.
    const std::string title =
        "Kapitel \xC3\xBC"
        "ber \xE2\x82\xAC";
    EXPECT_EQ(imported("1 0 1 1 " + title + "\n", 2, &bytes), "1 0 1 1 " + title + "\r\n");
    // FE FF, then "K" ...
    EXPECT_NE(bytes.find("/Title <feff004b"), std::string::npos);
}

// Listing and bookmark file share one format, so a listing can serve as marks. A change to either
// side has to keep this round trip.
TEST(ImportBookmarks, AListingImportsBackToTheSameOutline) {
    TempDir dir;
    C_pdfFile source(corpusFile("outlines-catalog-dests.pdf"), openMode::readInput);
    std::string listed = listing(source);
    // Without this guard an empty listing would import nothing, list as empty again and pass.
    ASSERT_FALSE(listed.empty());
    writeFile(dir.file("marks.txt"), listed);
    std::string out = dir.file("out.pdf");
    {
        C_pdfFile output(out, openMode::createOutput);
        // The outlines option is not set, so the outline read back comes from the marks and not
        // from the merge. Nor is writeOutlines called: finish writes what is pending.
        EXPECT_EQ(appendDocument(output, corpusFile("outlines-catalog-dests.pdf")), 30);
        EXPECT_TRUE(importBookmarks(*output.outputDocument(), dir.file("marks.txt")));
        ASSERT_TRUE(output.finish());
    }
    EXPECT_EQ(listingOf(out), listed);
}

TEST(WriteOutlines, TitlesKeepTheirKindAndAreWrittenWhole) {
    TempDir dir;
    // Far beyond the 99 bytes allowed in a bookmark file; titles taken from a document have no
    // such cut.
    const std::string longTitle(1200, 'y');
    std::string a = writeFixture(
        dir, "a.pdf",
        outlineDocument(1, "/Outlines 20 0 R",
                        {{20, "<< /First 21 0 R /Last 23 0 R >>"},
                         {21, "<< /Title <FEFF00E9> /Parent 20 0 R /Next 22 0 R >>"},
                         {22, "<< /Title (" + longTitle + ") /Parent 20 0 R /Next 23 0 R >>"},
                         {23, "<< /Title (a\\(b\\)\\\\) /Parent 20 0 R >>"}}));
    std::string out = dir.file("out.pdf");
    {
        C_pdfFile output(out, openMode::createOutput);
        output.setKeepOutlines(true);
        EXPECT_EQ(appendDocument(output, a), 1);
        ASSERT_TRUE(output.finish());
    }
    std::string bytes = readFile(out);
    // Hexadecimal strings stay hexadecimal, in lower case, and literal ones stay literal. The line
    // break in each search shows that the title ends there.
    EXPECT_NE(bytes.find("/Title <feff00e9>\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("/Title (" + longTitle + ")\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("/Title (a\\(b\\)\\\\)\r\n"), std::string::npos);
    C_pdfFile back(out, openMode::readInput);
    EXPECT_EQ(titles(back),
              (std::vector<std::string>{std::string("\xFE\xFF\0\xE9", 4), longTitle, "a(b)\\"}));
}

// Plain ASCII stays a literal string. Anything else goes from UTF-8 to big-endian UTF-16 behind
// the mark FE FF: C3 A9 becomes 00 E9.
TEST(TitleText, BookmarkTitlesAndListedTitles) {
    EXPECT_EQ(bookmarkTitle("plain").kind(), pdfString::literal);
    pdfString utf = bookmarkTitle("\xC3\xA9");
    EXPECT_EQ(utf.kind(), pdfString::hexadecimal);
    EXPECT_EQ(utf.bytes(), std::string("\xFE\xFF\0\xE9", 4));
    // Cut inside a sequence: the cut sequence goes.
    EXPECT_EQ(bookmarkTitle("a\xC3\xA9\xE2\x82").bytes(), std::string("\xFE\xFF\0a\0\xE9", 6));
    pdfString surrogates;
    // D83D DE00 is a surrogate pair for U+1F600, in UTF-8 F0 9F 98 80. The D800 after it has no
    // partner and becomes the replacement character EF BF BD. The length is given because the data
    // holds zero bytes.
    surrogates.setBytes("\xFE\xFF\xD8\x3D\xDE\x00\xD8\x00", 8, pdfString::hexadecimal);
    EXPECT_EQ(bookmarkLineTitle(surrogates), "\xF0\x9F\x98\x80\xEF\xBF\xBD");
    pdfString broken;
    broken.setBytes("a\nb\rc", 5, pdfString::literal);
    // Each line break becomes a space, since a title with a break in it would spread over two
    // lines of the listing.
    EXPECT_EQ(bookmarkLineTitle(broken), "a b c");
}

}  // namespace
}  // namespace colvane::test
