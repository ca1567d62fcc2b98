// Page trees that writers get wrong, each the only input of an assembly: the pages come
// out as qpdf recovers them (its copy of the input is the judge: the same number of
// pages, each rendering alike), and the listing counts what the assembly inserts. Then a
// file cut before its page tree: the page objects that survive come back in file order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/faultSupport.h"
#include "support/render.h"

namespace colvane::test {
namespace {

// A content stream that draws `label` in a box, so that pages tell apart when rendered.
FixtureObject labelContent(int number, const std::string& label, int shade) {
    const std::string content = "0 0 " + std::to_string(shade) + " rg 10 10 " +
                                std::to_string(20 + 30 * shade) +
                                " 40 re f BT /F1 36 Tf 20 80 Td (" + label + ") Tj ET";
    return {number, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                        "\nendstream"};
}

const FixtureObject catalog{1, "<< /Type /Catalog /Pages 2 0 R >>"};
const FixtureObject font{9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
const std::string rootAttributes =
    " /MediaBox [0 0 300 200] /Resources << /Font << /F1 9 0 R >> >>";

// A root 2 over `kids` with the shared attributes and `extra`; pages and contents follow.
std::vector<FixtureObject> tree(const std::string& kids, const std::string& extra,
                                std::vector<FixtureObject> more) {
    std::vector<FixtureObject> objects = {
        catalog,
        {2, "<< /Type /Pages /Kids [" + kids + "]" + extra + rootAttributes + " >>"},
        font};
    for (FixtureObject& o : more) objects.push_back(std::move(o));
    return objects;
}

std::string page(int parent, int contents, const std::string& extra = "") {
    return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /Contents " +
           std::to_string(contents) + " 0 R" + extra + " >>";
}

std::vector<FixtureObject> deepTree(int depth) {
    std::vector<FixtureObject> objects = tree("20 0 R 4 0 R", " /Count 2",
                                              {{3, page(20 + depth - 1, 5, " /Rotate 90")},
                                               {4, page(2, 6)},
                                               labelContent(5, "P1", 1),
                                               labelContent(6, "P2", 2)});
    for (int i = 0; i < depth; ++i) {
        const int n = 20 + i;
        const std::string kid = i + 1 < depth ? std::to_string(n + 1) : "3";
        objects.push_back({n, "<< /Type /Pages /Parent " + std::to_string(i == 0 ? 2 : n - 1) +
                                  " 0 R /Kids [" + kid + " 0 R] /Count 1 >>"});
    }
    return objects;
}

struct S_treeCase {
    const char* what;
    std::vector<FixtureObject> objects;
    int pages;
};

// One input through the assembly and the listing, judged against qpdf's copy of it.
void expectAsQpdfRecovers(const S_treeCase& c) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("in.pdf"), buildPdf(c.objects, "/Root 1 0 R")));
    const RunResult run = runColvane("-Min.pdf -dout.pdf", dir.path());
    EXPECT_EQ(run.exitCode, c.pages) << run.out << run.err;
    expectSoundOutput(dir.file("out.pdf"), c.pages, c.what);

    const RunResult listing = runColvane("-Min.pdf -gFN", dir.path());
    EXPECT_NE(listing.out.find("./in.pdf;" + std::to_string(c.pages) + ";"), std::string::npos)
        << listing.out;

    // qpdf's copy of the pages builds a new tree, which poppler reads without trusting a
    // missing /Count; where that copy finds a loop and gives up, qpdf's copy of the whole
    // file stands, whose loops poppler passes over.
    const std::string q = shellQuote(dir.file("q.pdf"));
    runShell("qpdf --empty --pages " + shellQuote(dir.file("in.pdf")) + " 1-z -- " + q);
    if (qpdfListedPageCount(dir.file("q.pdf")) < 0)
        runShell("qpdf " + shellQuote(dir.file("in.pdf")) + " " + q);
    const std::vector<std::string> expected = renderPages(dir.file("q.pdf"), dir.path());
    EXPECT_EQ(expected.size(), static_cast<size_t>(c.pages));
    const std::vector<std::string> got = renderPages(dir.file("out.pdf"), dir.path());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i] == expected[i]) << "page " << i + 1 << " renders otherwise";
}

TEST(PageTrees, PagesComeOutAsQpdfRecoversThem) {
    const std::vector<S_treeCase> cases = {
        {"root without /Count",
         tree("3 0 R 4 0 R", "",
              {{3, page(2, 5)},
               {4, page(2, 6)},
               labelContent(5, "P1", 1),
               labelContent(6, "P2", 2)}),
         2},
        {"leaves whose /Type is missing, misspelt or /Template",
         tree("3 0 R 4 0 R 7 0 R 8 0 R", " /Count 4",
              {{3, "<< /Parent 2 0 R /Contents 5 0 R >>"},
               {4, "<< /Type /Paeg /Parent 2 0 R /Contents 6 0 R >>"},
               labelContent(5, "P1", 1),
               labelContent(6, "P2", 2),
               {7, "<< /Type /Template /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 10 0 R >>"},
               {8, page(2, 11)},
               labelContent(10, "P3", 3),
               labelContent(11, "P4", 4)}),
         4},
        {"a node without /Type",
         tree("3 0 R 7 0 R", " /Count 2",
              {{3, page(2, 5)},
               {7, "<< /Parent 2 0 R /Kids [8 0 R] /Rotate 90 >>"},
               {8, page(7, 6)},
               labelContent(5, "P1", 1),
               labelContent(6, "P2", 2)}),
         2},
        {"kids written inside /Kids",
         tree("3 0 R << /Type /Page /Parent 2 0 R /Contents 6 0 R /Rotate 180 >> "
              "<< /Type /Pages /Kids [4 0 R << /Type /Page /Contents 10 0 R >>] /Count 2 "
              "/MediaBox [0 0 200 300] >>",
              " /Count 4",
              {{3, page(2, 5)},
               {4, page(2, 7)},
               labelContent(5, "P1", 1),
               labelContent(6, "P2", 2),
               labelContent(7, "P3", 3),
               labelContent(10, "P4", 4)}),
         4},
        {"a /Count that disagrees with the walk",
         tree("3 0 R 4 0 R 7 0 R", " /Count 1",
              {{3, page(2, 5)},
               {4, page(2, 6)},
               labelContent(5, "P1", 1),
               labelContent(6, "P2", 2),
               {7, "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R] /Count 0 >>"},
               {8, page(7, 10)},
               labelContent(10, "P3", 3)}),
         3},
        {"kids that lead back to their ancestors",
         tree("3 0 R 7 0 R 4 0 R", " /Count 3",
              {{3, page(2, 5)},
               {4, page(2, 6)},
               labelContent(5, "P1", 1),
               labelContent(6, "P2", 2),
               {7, "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R 2 0 R 7 0 R] /Count 1 >>"},
               {8, page(7, 10)},
               labelContent(10, "P3", 3)}),
         3},
        {"a node and a page listed twice",
         tree("3 0 R 7 0 R 3 0 R 7 0 R", " /Count 4",
              {{3, page(2, 5)},
               labelContent(5, "P1", 1),
               {7, "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R] /Count 1 /Rotate 90 >>"},
               {8, page(7, 10)},
               labelContent(10, "P3", 3)}),
         4},
        {"a tree two thousand levels deep", deepTree(2000), 2},
    };
    for (const S_treeCase& c : cases) expectAsQpdfRecovers(c);
}

// Pages first, their nodes after them, the root and the catalog last, cut before the
// root: page 3 keeps what its surviving node 10 gives (resources, rotation), pages 4 and
// 7 have lost every parent; the media box is the default one where no survivor gives it.
TEST(PageTrees, AFileCutBeforeItsTreeGivesThePagesThatSurvive) {
    const std::string resources = " /Resources << /Font << /F1 9 0 R >> >>";
    const std::vector<FixtureObject> objects = {
        labelContent(5, "P1", 1),
        labelContent(6, "P2", 2),
        labelContent(8, "P3", 3),
        font,
        {3, page(10, 5)},
        {4, page(11, 6, resources)},
        {7, page(11, 8, resources + " /MediaBox [0 0 200 300]")},
        {12, "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /Contents (no page) >>"},
        {10,
         "<< /Type /Pages /Parent 11 0 R /Kids [3 0 R] /Count 1 /Rotate 90" + resources + " >>"},
        {11, "<< /Type /Pages /Kids [10 0 R 4 0 R 7 0 R] /Count 3 /MediaBox [0 0 300 200] >>"},
        catalog,
    };
    const std::string whole = buildPdf(objects, "/Root 1 0 R");
    const size_t root = whole.find("11 0 obj");
    ASSERT_NE(root, std::string::npos);
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("cut.pdf"), whole.substr(0, root)));
    const RunResult run = runColvane("-Mcut.pdf -dout.pdf", dir.path());
    EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
    EXPECT_NE(run.err.find("damaged cross-reference data repaired: ./cut.pdf"), std::string::npos)
        << run.err;
    expectSoundOutput(dir.file("out.pdf"), 3, "cut");
    const RunResult listing = runColvane("-Mcut.pdf -gFN", dir.path());
    EXPECT_NE(listing.out.find("./cut.pdf;3;"), std::string::npos) << listing.out;
    EXPECT_EQ(qpdfPageCount(dir.file("cut.pdf")), -1);

    // qpdf given back a root that lists the survivors, with the default media box.
    ASSERT_TRUE(writeFile(dir.file("given.pdf"),
                          whole.substr(0, root) +
                              "11 0 obj\n<< /Type /Pages /Kids [10 0 R 4 0 R 7 0 R] /Count 3 "
                              "/MediaBox [0 0 612 792] >>\nendobj\n1 0 obj\n<< /Type /Catalog "
                              "/Pages 11 0 R >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n"));
    runShell("qpdf " + shellQuote(dir.file("given.pdf")) + " " + shellQuote(dir.file("q.pdf")));
    const std::vector<std::string> expected = renderPages(dir.file("q.pdf"), dir.path());
    const std::vector<std::string> got = renderPages(dir.file("out.pdf"), dir.path());
    ASSERT_EQ(expected.size(), 3u);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i] == expected[i]) << "page " << i + 1 << " renders otherwise";
    EXPECT_EQ(pageTexts(dir.file("out.pdf")), (std::vector<std::string>{"P1", "P2", "P3"}));
}

// Parents that name each other, or themselves, end the walk up instead of looping.
TEST(PageTrees, ACutFileWhoseParentsLoopStillGivesItsPages) {
    const std::vector<FixtureObject> objects = {
        labelContent(5, "P1", 1),
        font,
        {3, page(10, 5)},
        {4, page(4, 5, " /MediaBox [0 0 200 300] /Resources << /Font << /F1 9 0 R >> >>")},
        {10,
         "<< /Type /Pages /Parent 11 0 R /Kids [3 0 R] /Resources << /Font << /F1 9 0 R >> >> >>"},
        {11, "<< /Type /Pages /Parent 10 0 R /Kids [10 0 R] >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
        catalog,
    };
    const std::string whole = buildPdf(objects, "/Root 1 0 R");
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("cut.pdf"), whole.substr(0, whole.find("2 0 obj"))));
    GuardedRun run = runGuarded("-Mcut.pdf -dout.pdf", dir.path(), 60);
    expectCalmEnd(run, "loop");
    EXPECT_EQ(run.result.exitCode, 2) << run.result.out;
    expectSoundOutput(dir.file("out.pdf"), 2, "loop");
    EXPECT_EQ(pageTexts(dir.file("out.pdf")), (std::vector<std::string>{"P1", "P1"}));
}

}  // namespace
}  // namespace colvane::test
