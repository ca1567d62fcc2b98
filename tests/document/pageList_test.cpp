// The page list of an input: order, inherited attributes and hostile trees.
#include <gtest/gtest.h>

#include "document/documentFixtures.h"

namespace colvane {
namespace {

using test::buildPdf;
using test::FixtureObject;
using test::TempDir;
using test::writeFixture;

const FixtureObject catalog{1, "<< /Type /Catalog /Pages 2 0 R >>"};

// The page has neither contents nor a media box, so it is its /Type alone that makes it a page.
// The parent must be given to match the node that lists it.
FixtureObject page(int number, int parent) {
    return {number, "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R >>"};
}

// Walks the list by its own cursor: firstPage starts it over, nextPage moves it on, and 0 ends the
// walk, which works as an end mark because object 0 is never a page. Duplicates are kept, in the
// order of the list.
std::vector<int32_t> listed(C_pdfFile& in) {
    std::vector<int32_t> pages;
    for (int32_t n = in.firstPage(); n != 0; n = in.nextPage()) pages.push_back(n);
    return pages;
}

TEST(PageList, EmptyDocument) {
    TempDir dir;
    C_pdfFile in(writeFixture(dir, "a.pdf",
                              buildPdf({catalog, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}},
                                       "/Root 1 0 R")),
                 openMode::readInput);
    ASSERT_TRUE(in.isOpen());
    EXPECT_EQ(in.firstPage(), 0);
    // Moving on after an empty start stays at 0.
    EXPECT_EQ(in.nextPage(), 0);
    EXPECT_EQ(in.pageCount(), 0);
}

TEST(PageList, BalancedTreeInKidsOrderWithInheritedCounts) {
    TempDir dir;
    std::vector<FixtureObject> objects = {
        catalog,
        {2,
         "<< /Type /Pages /Kids [3 0 R 4 0 R 13 0 R] /Count 7 /MediaBox [0 0 10 10]"
         " /Resources << /Font << /Rotate 5 >> >> >>"},
        {3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R 7 0 R] /Count 3 /Rotate 90 >>"},
        {4, "<< /Type /Pages /Parent 2 0 R /Kids 20 0 R /Count 3 >>"},
        page(5, 3),
        page(6, 3),
        page(7, 3),
        page(8, 4),
        page(9, 4),
        page(10, 4),
        page(13, 2),
        {20, "[10 0 R 9 0 R 8 0 R]"},
    };
    C_pdfFile in(writeFixture(dir, "a.pdf", buildPdf(objects, "/Root 1 0 R")), openMode::readInput);
    // The order follows the /Kids arrays and not the object numbers: node 3 gives 5, 6, 7, then
    // node 4 gives 10, 9, 8 through the array in object 20, and page 13 hangs directly from the
    // root.
    EXPECT_EQ(listed(in), (std::vector<int32_t>{5, 6, 7, 10, 9, 8, 13}));
    EXPECT_EQ(in.pageCount(), 7);
    // Page indexes start at 1. Object 10 comes after the three pages of node 3, so its index is 4,
    // which leaves 0 free to mean "not a page".
    EXPECT_EQ(in.pageIndexOf(10), 4);
    EXPECT_EQ(in.pageObjectNumber(0), 0);
    // The list has seven pages, so 0 and 8 are the first indexes outside it on either side.
    EXPECT_EQ(in.pageObjectNumber(8), 0);
    EXPECT_EQ(in.pageRecord(8), nullptr);
    // The range covers the catalog, the tree nodes, the array in object 20 and numbers that name
    // nothing, so both questions must agree on those as well as on pages.
    for (int32_t n = 0; n < 25; ++n) EXPECT_EQ(in.isPageObject(n), in.pageIndexOf(n) != 0) << n;
    // The /Rotate inside the root's resources is skipped with its value.
    EXPECT_EQ(in.pageRecord(1)->inheritedCount, 3);
    // The first page inherits /MediaBox and /Resources from the root and /Rotate from node 3,
    // three in all. Page 4 is object 10 under node 4, which adds nothing, and page 7 is object 13
    // under the root, so both have the root's two.
    EXPECT_EQ(in.pageRecord(4)->inheritedCount, 2);
    EXPECT_EQ(in.pageRecord(7)->inheritedCount, 2);
    ASSERT_NE(in.pageRecord(1)->parent, nullptr);
    EXPECT_EQ(in.pageRecord(1)->parent->objectNumber, 3);
    // A node keeps just the attributes written in itself: node 3 has its /Rotate, and what the
    // root gives is reached through the parent.
    EXPECT_EQ(in.pageRecord(1)->parent->attributes.size(), 1u);
    // The value is the raw text after the key, with its leading space.
    EXPECT_EQ(in.pageRecord(1)->parent->attributes[0].value, " 90");
}

TEST(PageList, NodeTypes) {
    struct Case {
        // The body of object 2, the tree root; kid is the body of object 3. Object 4, named by
        // some /Contents, is not in the file, so a page is recognised without its contents being
        // read.
        std::string root;
        std::string kid;
        int pages;
    };
    std::vector<Case> cases = {
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page >>", 1},
        {"<< /Type/Pages/Kids[3 0 R]/Count 1>>", "<</Type/Page>>", 1},
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Pa >>", 0},
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Catalog >>", 0},
        // A leaf whose /Type is missing, misspelt or another one is a page by what it holds;
        // without contents or a media box it is none.
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /MediaBox [0 0 1 1] >>", 1},
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Paeg /Contents 4 0 R >>", 1},
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Template /Contents [] >>", 1},
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Rotate 90 >>", 0},
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Resources << /Contents 1 >> /Group << /MediaBox 1 >> >>", 0},
        // A node without /Type is one by its /Kids, however it names its leaves.
        {"<< /Kids [3 0 R] >>", "<< /Type /Page >>", 1},
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Kids [2 0 R] /Contents 4 0 R >>", 0},
        // A nested /Type before the page's own does not hide it.
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Group << /Type /Group /S /Transparency >> /Type /Page >>", 1},
        // The walk counts, not the /Count: none, or one that disagrees.
        {"<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page >>", 1},
        {"<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 0 >>", "<< /Type /Page >>", 2},
        {"<< /Type /Pages /Kids [3 0 R] /Count 7 >>", "<< /Type /Page >>", 1},
        {"<< /Type /Pages /Count 1 >>", "<< /Type /Page >>", 0},
        // /Kids naming an object that has no offset.
        {"<< /Type /Pages /Kids 9 0 R /Count 1 >>", "<< /Type /Page >>", 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        C_pdfFile in(
            writeFixture(dir, "a.pdf", buildPdf({catalog, {2, c.root}, {3, c.kid}}, "/Root 1 0 R")),
            openMode::readInput);
        // The capture keeps messages about the odd trees out of the test output, and the text is
        // dropped. GoogleTest allows one capture of stderr at a time, so each must be ended before
        // the next round; a check that returned early in between would break that.
        testing::internal::CaptureStderr();
        EXPECT_EQ(in.pageCount(), c.pages) << c.root << " " << c.kid;
        testing::internal::GetCapturedStderr();
    }
}

TEST(PageList, HostileTreesEndAndListWhatTheyHold) {
    struct Case {
        const char* what;
        std::vector<FixtureObject> objects;
        // The object numbers in listing order, with a page repeated as often as the walk reaches
        // it.
        std::vector<int32_t> pages;
    };
    std::vector<Case> cases = {
        {"a node that is its own kid",
         {catalog, {2, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 1 >>"}, page(3, 2)},
         {3}},
        {"a node that is its own grandchild",
         {catalog,
          {2, "<< /Type /Pages /Kids [4 0 R 3 0 R] /Count 1 >>"},
          {4, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"},
          page(3, 2)},
         {3}},
        {"more kids than /Count",
         {catalog,
          {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 1 >>"},
          page(3, 2),
          page(4, 2),
          page(5, 2)},
         {3, 4, 5}},
        {"an unreadable kid",
         {catalog,
          {2, "<< /Type /Pages /Kids [3 0 R 40 0 R 4 0 R] /Count 3 >>"},
          page(3, 2),
          page(4, 2)},
         {3, 4}},
        // Not a loop: the second listing of a node gives its pages again, as a page listed
        // twice is listed twice.
        {"a node listed by two parents",
         {catalog,
          {2, "<< /Type /Pages /Kids [5 0 R 6 0 R 5 0 R] /Count 3 >>"},
          {5, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
          {6, "<< /Type /Pages /Kids [5 0 R] /Count 2 >>"},
          page(3, 5),
          page(4, 5)},
         {3, 4, 3, 4, 3, 4}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        C_pdfFile in(writeFixture(dir, "a.pdf", buildPdf(c.objects, "/Root 1 0 R")),
                     openMode::readInput);
        testing::internal::CaptureStderr();
        // In the last case the root lists nodes 5, 6 and 5, and node 6 lists 5 again. Node 5 is
        // thus walked three times and gives 3, 4 each time: six entries from two page objects.
        EXPECT_EQ(listed(in), c.pages) << c.what;
        testing::internal::GetCapturedStderr();
        // The count includes the repeats and ignores /Count, which is smaller than the list in
        // several of these cases.
        EXPECT_EQ(in.pageCount(), static_cast<int32_t>(c.pages.size())) << c.what;
    }
}

TEST(PageList, DeepTreesDoNotExhaustTheStack) {
    const int depth = 20000;
    std::vector<FixtureObject> objects = {catalog};
    // Builds a chain of nodes 2 to 20001, each with the next number as its one kid. The last names
    // 20002, the page added after the loop. A walk that called itself once per level would nest
    // 20000 calls deep here.
    for (int i = 0; i < depth; ++i)
        objects.push_back(
            {2 + i, "<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R] /Count 1 >>"});
    objects.push_back(page(2 + depth, 1 + depth));
    TempDir dir;
    C_pdfFile in(writeFixture(dir, "a.pdf", buildPdf(objects, "/Root 1 0 R")), openMode::readInput);
    EXPECT_EQ(listed(in), (std::vector<int32_t>{2 + depth}));
}

// Each level names the next one 64 times: listed in full, four levels would make 16
// million pages of a file of a few kilobytes. The repeats stop within a bound of the
// file's objects.
TEST(PageList, NodesListedOverAndOverStayBounded) {
    auto many = [](int kid) {
        std::string kids;
        for (int i = 0; i < 64; ++i) kids += std::to_string(kid) + " 0 R ";
        return "<< /Type /Pages /Kids [" + kids + "] >>";
    };
    // The chain runs 2, 4, 5, 6 and then page 3, so the full product would be 64 * 64 * 64 * 64 =
    // 16777216. No node is its own ancestor, so the check for loops alone would not stop it.
    std::vector<FixtureObject> objects = {catalog,      {2, many(4)}, {4, many(5)},
                                          {5, many(6)}, {6, many(3)}, page(3, 6)};
    TempDir dir;
    C_pdfFile in(writeFixture(dir, "a.pdf", buildPdf(objects, "/Root 1 0 R")), openMode::readInput);
    const int32_t pages = in.pageCount();
    // At least one full pass over the 64 kids of the deepest node must survive the bound. The
    // upper limit of 2048 is 32 such passes.
    EXPECT_GE(pages, 64);
    EXPECT_LE(pages, 2048);
    // Whatever is cut off, every entry that remains must still be the one real page.
    for (int32_t n = 1; n <= pages; ++n) ASSERT_EQ(in.pageObjectNumber(n), 3) << n;
}

TEST(PageList, OutputsHaveNoPageList) {
    TempDir dir;
    C_pdfFile out(dir.file("out.pdf"), openMode::createOutput);
    EXPECT_EQ(out.firstPage(), 0);
    EXPECT_EQ(out.nextPage(), 0);
    EXPECT_EQ(out.pageObjectNumber(1), 0);
    EXPECT_EQ(out.pageRecord(1), nullptr);
    EXPECT_EQ(out.pageIndexOf(1), 0);
    // Number 1 is the page tree root that a new output reserves, so it is in use there and still
    // is no page.
    EXPECT_FALSE(out.isPageObject(1));
}

}  // namespace
}  // namespace colvane
