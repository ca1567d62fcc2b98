// Page labels through the built program: each output page is called what its source
// page was called, as qpdf's library (through pikepdf) computes labels from the number
// trees, for whole files, selections, reversed selections, script lines and splits.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "support/corpus.h"

namespace colvane::test {
namespace {

// Holds what the Python helper reports about one PDF. The flag is kept apart from the labels
// because pages without labels are still reported under plain numbers, so the list alone cannot
// show whether a tree exists.
struct S_labels {
    bool tree = false;  // the catalog has a /PageLabels tree
    std::vector<std::string> pages;
};

// Runs the helper script on one file and parses its output: the first line describes the tree,
// each later line is the label of one page, in page order. A failing script is recorded with
// EXPECT, so the caller goes on with whatever was printed, possibly nothing.
S_labels labelsOf(const std::string& pdf, const std::string& password = "") {
    RunResult r =
        runShell("/usr/bin/python3 " +
                 shellQuote(std::string(COLVANE_SOURCE_DIR) + "/tests/e2e/pageLabels.py") + " " +
                 shellQuote(pdf) + " " + shellQuote(password));
    EXPECT_EQ(r.exitCode, 0) << pdf << "\n" << r.err;
    S_labels labels;
    std::stringstream in(r.out);
    std::string line;
    // The first line is consumed whatever it says, so it never ends up among the page labels.
    if (std::getline(in, line)) labels.tree = line == "tree";
    while (std::getline(in, line)) labels.pages.push_back(line);
    return labels;
}

// Both ends are included: numbered(74, 77) gives four labels, "74" to "77".
std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
    return out;
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<std::string> reversed(std::vector<std::string> v) { return {v.rbegin(), v.rend()}; }

// Takes zero-based positions from `from` up to but not including `to`. Both are clamped to the
// size, so a list that is too short gives a shorter slice; `from` must not exceed `to`.
std::vector<std::string> slice(const std::vector<std::string>& v, size_t from, size_t to) {
    return {v.begin() + std::min(from, v.size()), v.begin() + std::min(to, v.size())};
}

// Page numbers count from 1 and may come in any order. at() throws on a page that is not there
// instead of reading past the end.
std::vector<std::string> picked(const std::vector<std::string>& v, std::vector<size_t> pages) {
    std::vector<std::string> out;
    for (size_t page : pages) out.push_back(v.at(page - 1));
    return out;
}

// A fixture of `pages` pages whose catalog also holds `catalogExtra`, with more objects
// numbered from 4 + 2 * pages on.
std::string fixtureWith(int pages, const std::string& catalogExtra,
                        const std::vector<std::string>& extraBodies = {}) {
    std::vector<FixtureObject> objects = labelledObjects(pages);
    // Relies on the catalog being the first object, numbered 1 as /Root says, with the page tree
    // as object 2.
    objects[0].body = "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>";
    int number = 4 + 2 * pages;
    for (const std::string& body : extraBodies) objects.push_back({number++, body});
    return buildPdf(objects, "/Root 1 0 R");
}

TEST(PageLabels, EveryLayoutOfTheTreeIsRead) {
    // Four pages each; the extra objects are numbered from 12.
    struct {
        const char* name;
        std::string catalog;
        // Numbers follow list order. In the second case 12 is the root, 13 and 14 its kids, 15 a
        // label dictionary, 16 a /Nums array and 17 a prefix.
        std::vector<std::string> objects;
        // Keys in /Nums are zero-based page indexes: key 2 with /P (A-) and /St 5 starts at the
        // third page and gives A-5, then A-6.
        std::vector<std::string> labels;
        // Reversed, when it differs: a page without a label is called by its number.
        std::vector<std::string> reversedLabels = {};
    } cases[] = {
        {"ranges in place, a prefix and a start",
         "/PageLabels << /Nums [0 << /S /r >> 2 << /S /D /P (A-) /St 5 >>] >>",
         {},
         {"i", "ii", "A-5", "A-6"}},
        {"kids, a /Nums array, a label dictionary and a prefix by reference, a UTF-16 prefix",
         "/PageLabels 12 0 R",
         {"<< /Kids [13 0 R 14 0 R] >>", "<< /Limits [0 1] /Nums [0 15 0 R] >>",
          "<< /Limits [2 3] /Nums 16 0 R >>", "<< /S /A /P 17 0 R >>",
          "[2 << /P <FEFF0078> /S /a /St 3 >>]", "(p-)"},
         {"p-A", "p-B", "xc", "xd"}},
        {"no range for the first pages",
         "/PageLabels << /Nums [2 << /S /R >>] >>",
         {},
         {"1", "2", "I", "II"},
         {"II", "I", "3", "4"}},
        {"a kid that leads back to the root",
         "/PageLabels 12 0 R",
         {"<< /Kids [13 0 R 12 0 R] >>",
          "<< /Limits [0 3] /Nums [0 << /P (p) >> 1 << /S /D >>] >>"},
         {"p", "1", "2", "3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("in.pdf"), fixtureWith(4, c.catalog, c.objects));
        // The independent reader must agree on the fixture first, so that a mistake in it is not
        // taken for a wrong result of the program.
        ASSERT_EQ(labelsOf(dir.file("in.pdf")).pages, c.labels);
        for (const char* selection : {"", " -p4-1"}) {
            SCOPED_TRACE(selection);
            RunResult r = runColvane(std::string("-Min.pdf -dout.pdf") + selection, dir.path());
            // The exit code of a successful run is the number of pages written.
            ASSERT_EQ(r.exitCode, 4) << r.out;
            std::string report;
            EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf"), &report)) << report;
            S_labels out = labelsOf(dir.file("out.pdf"));
            EXPECT_TRUE(out.tree);
            // Pages without a label take their output position, not their source number: in the
            // third case source pages 2 and 1 come out third and fourth, hence "3" and "4".
            const std::vector<std::string> backwards =
                c.reversedLabels.empty() ? reversed(c.labels) : c.reversedLabels;
            EXPECT_EQ(out.pages, *selection ? backwards : c.labels);
        }
    }
}

TEST(PageLabels, OutputPagesKeepTheirSourceLabels) {
    TempDir dir;
    const std::vector<std::string> names = {"fop-43-pages-links.pdf", "hybrid-xref-30-pages.pdf",
                                            "pdftex-4-pages.pdf", "rc4-40-empty-user.pdf"};
    for (const std::string& name : names) copyInto(corpusDir() + "/" + name, dir.file(name));
    // Expected labels are read from the sources with the same reader that later reads the outputs.
    const std::vector<std::string> fop = labelsOf(dir.file(names[0])).pages;
    const std::vector<std::string> hybrid = labelsOf(dir.file(names[1])).pages;
    const std::vector<std::string> rc4 = labelsOf(dir.file(names[3])).pages;
    // The page positions used below depend on these sizes, and slice() would hide a short list by
    // clamping.
    ASSERT_EQ(fop.size(), 43u);
    ASSERT_EQ(hybrid.size(), 30u);
    ASSERT_EQ(rc4.size(), 30u);
    // Pages of an input without labels are called by their page numbers in the output.
    writeFile(dir.file("mixed.txt"),
              "pdftex-4-pages.pdf *\r\nhybrid-xref-30-pages.pdf 3-1\r\n"
              "rc4-40-empty-user.pdf 2 L\r\npdftex-4-pages.pdf 1\r\n");
    struct {
        const char* name;
        std::string arguments;
        // Numbers for unlabelled pages follow from the pages before them: 43 + 30 = 73, so the
        // four pdftex pages are 74 to 77. In the script case 4 + 3 + 2 pages precede the last one,
        // which becomes "10".
        std::vector<std::vector<std::string>> parts;  // the labels of each output file
        std::string password = "";                    // the output's user password
    } cases[] = {
        {"two labelled inputs and one without, whole",
         "'-m^(fop|hybrid|pdftex)' -dout.pdf",
         {joined({fop, hybrid, numbered(74, 77)})}},
        {"a reversed selection", "-Mhybrid-xref-30-pages.pdf -dout.pdf '-p-*'", {reversed(hybrid)}},
        {"an encrypted output, prefixes encrypted with it",
         "-Mfop-43-pages-links.pdf -dout.pdf -cUsecret -cOowner",
         {fop},
         "secret"},
        {"an encrypted input, a selection",
         "-Mrc4-40-empty-user.pdf -dout.pdf '-p5-7 1'",
         {picked(rc4, {5, 6, 7, 1})}},
        {"script lines, the unlabelled input first and last",
         "-smixed.txt -dout.pdf",
         {joined({numbered(1, 4), picked(hybrid, {3, 2, 1}), picked(rc4, {2, 30}), {"10"}})}},
        {"a split, labels per part",
         "-Mhybrid-xref-30-pages.pdf -dpart.pdf -lP12",
         {slice(hybrid, 0, 12), slice(hybrid, 12, 24), slice(hybrid, 24, 30)}},
        {"a split of a reversed selection",
         "-Mfop-43-pages-links.pdf -dpart.pdf -lP40 '-p-*'",
         {slice(reversed(fop), 0, 40), slice(reversed(fop), 40, 43)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so leftovers go first; otherwise a case that wrote nothing
        // could pass on an earlier case's output.
        runShell("rm -f out.pdf part_*.pdf", dir.path());
        RunResult r = runColvane(c.arguments, dir.path());
        ASSERT_GT(r.exitCode, 0) << r.out;
        for (size_t part = 0; part < c.parts.size(); ++part) {
            char partName[32];
            std::snprintf(partName, sizeof partName, "part_%03zu.pdf", part + 1);
            // Parts are numbered from 001; a single output keeps the name given with -d.
            const std::string file = dir.file(c.parts.size() > 1 ? partName : "out.pdf");
            SCOPED_TRACE(file);
            EXPECT_EQ(qpdfPageCount(file, c.password), static_cast<int>(c.parts[part].size()));
            // The checker is called without a password, so the encrypted output is judged by its
            // page count and labels alone.
            if (c.password.empty()) {
                std::string report;
                EXPECT_TRUE(qpdfCheckClean(file, &report)) << report;
            }
            EXPECT_EQ(labelsOf(file, c.password).pages, c.parts[part]);
        }
    }
}

// A range can only count upwards, while the reversed labels run n150, n149 and so on down, so no
// two neighbouring pages can share one.
TEST(PageLabels, ManyRangesAreWrittenAsABalancedTree) {
    // Reversed, every page is a range of its own: more than one leaf holds.
    TempDir dir;
    writeFile(dir.file("in.pdf"),
              fixtureWith(150, "/PageLabels << /Nums [0 << /S /D /P (n) >>] >>"));
    RunResult r = runColvane("-Min.pdf -dout.pdf '-p-*'", dir.path());
    // An exit status holds eight bits on POSIX systems, so the page count must stay below 256 for
    // this comparison.
    ASSERT_EQ(r.exitCode, 150) << r.out;
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf"), &report)) << report;
    std::vector<std::string> expected;
    for (int i = 150; i >= 1; --i) expected.push_back("n" + std::to_string(i));
    EXPECT_EQ(labelsOf(dir.file("out.pdf")).pages, expected);
}

TEST(PageLabels, OutputsOfInputsWithoutLabelsHaveNoTree) {
    TempDir dir;
    copyInto(corpusDir() + "/pdftex-4-pages.pdf", dir.file("a.pdf"));
    copyInto(corpusDir() + "/reportlab-4-pages.pdf", dir.file("b.pdf"));
    // The quotes keep the shell from expanding the pattern, leaving that to the program.
    for (const char* arguments : {"'-M*.pdf' -dout.pdf", "'-M*.pdf' -dout.pdf '-p-*'"}) {
        SCOPED_TRACE(arguments);
        RunResult r = runColvane(arguments, dir.path());
        // Two inputs of four pages each. The second run must also give 8, although the first run's
        // out.pdf now lies in the folder and matches the pattern.
        ASSERT_EQ(r.exitCode, 8) << r.out;
        EXPECT_FALSE(labelsOf(dir.file("out.pdf")).tree);
    }
}

}  // namespace
}  // namespace colvane::test
