// Real files cut short, each the only input of an assembly: the pages whose objects
// survive the cut come back, as many as qpdf recovers from the same cut, each rendering
// like qpdf's page; where the cut took the page tree or the catalog, the page objects
// that survive it still come back, rendering as qpdf shows them once the lost tree is
// given back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/render.h"
#include "support/run.h"

namespace colvane::test {
namespace {

// How qpdf's count of the cut file compares with ours.
enum class Oracle {
    equal,
    // qpdf counts more: it keeps a page tree's kids whose page objects were cut away; we
    // do not. Our pages are its first ones.
    qpdfMore,
    // As many pages, but qpdf drops the content stream that the cut ends in, where we keep
    // what the file holds of it: that last page renders like the uncut file's.
    qpdfBlankLast,
    // qpdf recovers nothing. Mostly neither do we: the page tree or the catalog is gone.
    // But qpdf finds no object stream member once the stream's table is cut, and takes the
    // newest catalog however cut; our pages then render like the uncut file's.
    qpdfNone,
    // qpdf recovers no page, but the page objects survive the cut: we list them in file
    // order. qpdf is given back what the cut took (a tree over those pages, with the
    // media box readers assume, or a catalog naming the surviving tree) and then shows
    // the same pages.
    recovered,
};

struct S_cut {
    size_t at;
    int pages;  // what the assembly inserts
    Oracle oracle;
    std::vector<int> kids = {};  // recovered: the pages a new tree lists
    int tree = 0;                // recovered: or the surviving tree a new catalog names
};

// What qpdf is given back for a recovered cut: objects 900 and 901 and a trailer.
std::string lostTree(const S_cut& cut) {
    std::string tail;
    int pages = cut.tree;
    if (pages == 0) {
        std::string kids;
        for (int k : cut.kids) kids += std::to_string(k) + " 0 R ";
        tail += "\n900 0 obj\n<< /Type /Pages /Kids [" + kids + "] /Count " +
                std::to_string(cut.kids.size()) + " /MediaBox [0 0 612 792] >>\nendobj";
        pages = 900;
    }
    return tail + "\n901 0 obj\n<< /Type /Catalog /Pages " + std::to_string(pages) +
           " 0 R >>\nendobj\ntrailer\n<< /Root 901 0 R >>\n";
}

struct S_cutFile {
    const char* name;
    int32_t root;  // the catalog's number, for the trailer qpdf is given back
    std::vector<S_cut> cuts;
};

// Eight cuts spread evenly over each file, then four where its structure makes them
// telling: in the page tree, the catalog, the table, the trailer.
const S_cutFile cutFiles[] = {
    // Classic table; pages and catalog at the start, page tree and contents after them.
    {"reportlab-4-pages.pdf",
     7,
     {{324, 0, Oracle::qpdfNone},
      // The pages survive, their tree and contents do not: blank pages.
      {648, 2, Oracle::recovered, {3, 4}},
      {972, 3, Oracle::recovered, {3, 4, 5}},
      {1296, 4, Oracle::recovered, {3, 4, 5, 6}},  // before the page tree
      {1620, 4, Oracle::equal},                    // later contents cut: blank pages on both sides
      {1944, 4, Oracle::equal},
      {2268, 4, Oracle::equal},
      {2592, 4, Oracle::equal},
      // The page tree's "endobj" cut: the object is read to where it visibly ends.
      {1470, 4, Oracle::equal},
      {2360, 4, Oracle::equal},    // inside the table
      {2680, 4, Oracle::equal},    // inside the trailer
      {2900, 4, Oracle::equal}}},  // inside the startxref number
    // Classic table updated by a cross-reference stream and an object stream; the pages
    // one after another at the start, a newer catalog near the end.
    {"hybrid-xref-30-pages.pdf",
     1,
     {{1878, 7, Oracle::qpdfMore},
      {3756, 16, Oracle::qpdfMore},
      {5634, 25, Oracle::qpdfMore},
      {7512, 30, Oracle::equal},
      {9390, 30, Oracle::equal},
      {11268, 30, Oracle::qpdfBlankLast},  // in the last content stream's "endstream"
      {13146, 30, Oracle::equal},
      {15024, 30, Oracle::equal},
      {1300, 4, Oracle::qpdfMore},
      {16150, 30, Oracle::qpdfNone},  // inside the newer catalog: the older one stands
      {16225, 30, Oracle::equal},     // the newer catalog's "endobj" cut
      {16850, 30, Oracle::equal}}},   // inside the last trailer
    // Object streams holding the page tree and the catalog, near the end.
    {"pdftex-4-pages.pdf",
     20,
     {{2734, 0, Oracle::qpdfNone},
      {5468, 0, Oracle::qpdfNone},
      {8202, 0, Oracle::qpdfNone},
      {10936, 0, Oracle::qpdfNone},
      {13670, 0, Oracle::qpdfNone},
      {16404, 0, Oracle::qpdfNone},
      {19138, 0, Oracle::qpdfNone},
      {21872, 0, Oracle::qpdfNone},
      {23500, 0, Oracle::qpdfNone},  // inside the object stream
      {24290, 4, Oracle::qpdfNone},  // the stream's table begun: the pages it holds are found
      {24500, 4, Oracle::qpdfNone},  // inside the stream's table: its members are found
      {24600, 4, Oracle::equal}}},
    // Contents first, then the page, the page tree and the catalog.
    {"libreoffice-writer-simple.pdf",
     12,
     {{1401, 0, Oracle::qpdfNone},
      {2802, 0, Oracle::qpdfNone},
      {4203, 0, Oracle::qpdfNone},
      {5604, 0, Oracle::qpdfNone},
      {7005, 0, Oracle::qpdfNone},
      {8406, 0, Oracle::qpdfNone},
      {9807, 0, Oracle::qpdfNone},
      {11208, 0, Oracle::qpdfNone},
      {11700, 0, Oracle::qpdfNone},          // inside the page
      {11900, 1, Oracle::recovered, {}, 4},  // inside the catalog: the page and its tree survive
      {12200, 1, Oracle::equal},             // inside the table
      {12600, 1, Oracle::equal}}},
};

TEST(TruncatedPages, TheSurvivingPagesComeBackAsQpdfRecoversThem) {
    for (const S_cutFile& file : cutFiles) {
        const std::string sourcePath =
            std::string(COLVANE_SOURCE_DIR) + "/tests/corpus/" + file.name;
        const std::string source = readFile(sourcePath);
        ASSERT_FALSE(source.empty()) << file.name;
        TempDir scratch;
        std::vector<std::string> sourcePages;  // rendered when first needed
        for (const S_cut& cut : file.cuts) {
            const std::string what = std::string(file.name) + " cut at " + std::to_string(cut.at);
            SCOPED_TRACE(what);
            ASSERT_LT(cut.at, source.size());
            TempDir dir;
            ASSERT_TRUE(writeFile(dir.file("cut.pdf"), source.substr(0, cut.at)));
            const RunResult run = runColvane("-Mcut.pdf -dout.pdf", dir.path());
            EXPECT_EQ(run.exitCode, cut.pages) << run.out << run.err;
            // What the cut left of a compressed content stream is copied as it is.
            ASSERT_TRUE(qpdfCheckReadable(dir.file("out.pdf"))) << run.out;
            const int pages = qpdfPageCount(dir.file("out.pdf"));
            EXPECT_EQ(pages, cut.pages);

            // qpdf rebuilds a table only from a trailer, which most cuts lose; given back
            // one naming the catalog it finds the objects as our scan does.
            std::string oracle = dir.file("cut.pdf");
            int oraclePages = qpdfPageCount(oracle);
            if (oraclePages < 0) {
                oracle = dir.file("cut-trailer.pdf");
                ASSERT_TRUE(writeFile(oracle, source.substr(0, cut.at) + "\ntrailer\n<< /Root " +
                                                  std::to_string(file.root) + " 0 R >>\n"));
                oraclePages = qpdfPageCount(oracle);
            }
            if (cut.oracle == Oracle::recovered) {
                EXPECT_NE(run.err.find("damaged cross-reference data repaired: ./cut.pdf"),
                          std::string::npos)
                    << run.err;
                EXPECT_LE(oraclePages, 0);
                oracle = dir.file("cut-tree.pdf");
                ASSERT_TRUE(writeFile(oracle, source.substr(0, cut.at) + lostTree(cut)));
                oraclePages = qpdfPageCount(oracle);
            }
            switch (cut.oracle) {
                case Oracle::recovered:
                case Oracle::equal:
                case Oracle::qpdfBlankLast:
                    EXPECT_EQ(oraclePages, pages);
                    break;
                case Oracle::qpdfMore:
                    EXPECT_GT(oraclePages, pages);
                    break;
                case Oracle::qpdfNone:
                    EXPECT_EQ(oraclePages, -1);
                    break;
            }
            if (pages <= 0) continue;

            std::vector<std::string> expected;
            if (cut.oracle == Oracle::qpdfNone) {
                if (sourcePages.empty()) sourcePages = renderPages(sourcePath, scratch.path());
                expected = sourcePages;
            } else {
                runShell("qpdf " + shellQuote(oracle) + " " + shellQuote(dir.file("repaired.pdf")));
                expected = renderPages(dir.file("repaired.pdf"), dir.path());
            }
            const std::vector<std::string> got = renderPages(dir.file("out.pdf"), dir.path());
            ASSERT_EQ(got.size(), static_cast<size_t>(pages));
            ASSERT_GE(expected.size(), got.size());
            if (cut.oracle == Oracle::qpdfBlankLast) {
                if (sourcePages.empty()) sourcePages = renderPages(sourcePath, scratch.path());
                ASSERT_GE(sourcePages.size(), got.size());
                expected.back() = sourcePages[got.size() - 1];
            }
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_TRUE(got[i] == expected[i]) << "page " << i + 1 << " renders otherwise";
        }
    }
}

}  // namespace
}  // namespace colvane::test
