// Outlines and name trees end to end: corpus files merged whole with -oO, judged by qpdf's
// reading of the sources and of the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "driver/pdfFile.h"
#include "e2e/assemblyHelpers.h"
#include "e2e/qpdfOracle.h"
#include "outlines/nameTrees.h"
#include "security/securitySupport.h"
#include "support/corpus.h"

namespace colvane::test {
namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

std::string helper(const std::string& script) {
    return "python3 " + shellQuote(std::string(COLVANE_SOURCE_DIR) + "/tests/e2e/" + script) + " ";
}

// depth, open, page, title per item, as qpdf reads the file.
std::vector<std::string> outlineOf(const std::string& pdf) {
    return lines(runShell(helper("outlineTree.py") + shellQuote(pdf)).out);
}

// The outline lines of a source as they should stand in the output: pages moved by
// `offset`; none when the program takes no page of it.
std::vector<std::string> shifted(const std::vector<std::string>& source, int offset,
                                 bool pagesKept) {
    std::vector<std::string> out;
    for (const std::string& line : source) {
        std::vector<std::string> f = split(line);
        if (f.size() < 4) continue;
        int page = std::atoi(f[2].c_str());
        page = pagesKept && page > 0 ? page + offset : 0;
        out.push_back(f[0] + "\t" + f[1] + "\t" + std::to_string(page) + "\t" + f[3]);
    }
    return out;
}

// title, action (references resolved; "-" for none and for GoTo) per item, by pikepdf.
std::vector<std::string> actionsOf(const std::string& pdf) {
    return lines(runShell("/usr/bin/" + helper("outlineActions.py") + shellQuote(pdf)).out);
}

// Direct actions whose values are references: a URI string, a file reference, an
// action chained by /Next.
std::string directActionsDocument() {
    return buildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>"},
         {3, "<< /Type /Page /Parent 2 0 R >>"},
         {20, "<< /Type /Outlines /First 21 0 R /Last 23 0 R /Count 3 >>"},
         {21, "<< /Title (web) /Parent 20 0 R /Next 22 0 R /A << /S /URI /URI 30 0 R >> >>"},
         {22,
          "<< /Title (launch) /Parent 20 0 R /Prev 21 0 R /Next 23 0 R "
          "/A << /S /Launch /F 31 0 R >> >>"},
         {23,
          "<< /Title (chain) /Parent 20 0 R /Prev 22 0 R "
          "/A << /S /URI /URI (http://example.org/first) /Next 32 0 R >> >>"},
         {30, "(http://example.org/web)"},
         {31, "<< /Type /Filespec /F (other.pdf) >>"},
         {32, "<< /S /URI /URI (http://example.org/next) >>"}},
        "/Root 1 0 R");
}

TEST(Outlines, CorpusMergesKeepEveryItemInOrder) {
    // Files made here rather than taken from the corpus.
    const std::map<std::string, std::string> madeHere = {
        {"direct-actions.pdf", directActionsDocument()}};
    const std::vector<std::vector<std::string>> pairs = {
        {"pdftex-outlines-named-dests.pdf", "pdftex-outlines-named-dests.pdf"},
        {"outlines-catalog-dests.pdf", "itext-pdftk-outlines-updated.pdf"},
        {"itext-pdftk-outlines-updated.pdf", "damaged-cyclic-outlines.pdf"},
        {"skia-google-docs-catalog-dests.pdf", "pdftex-outlines-named-dests.pdf"},
        {"hybrid-xref-30-pages.pdf", "outlines-catalog-dests.pdf"},
        {"direct-actions.pdf", "direct-actions.pdf"},
        {"pdftex-4-pages.pdf", "direct-actions.pdf"},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair[0] + " + " + pair[1]);
        TempDir dir;
        for (int i = 0; i < 2; ++i) {
            const std::string in = dir.file("in" + std::to_string(i + 1) + ".pdf");
            auto made = madeHere.find(pair[i]);
            if (made != madeHere.end())
                writeFile(in, made->second);
            else
                copyInto(corpusDir() + "/" + pair[i], in);
        }
        RunResult r = runColvane("'-Min*.pdf' -dout.pdf -oO", dir.path());
        std::string out = dir.file("out.pdf");
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
        int first = qpdfListedPageCount(dir.file("in1.pdf"));
        int second = qpdfListedPageCount(dir.file("in2.pdf"));
        EXPECT_EQ(r.exitCode, std::max(first, 0) + std::max(second, 0)) << r.out;
        std::vector<std::string> expected = shifted(outlineOf(dir.file("in1.pdf")), 0, first > 0);
        std::vector<std::string> more = shifted(outlineOf(dir.file("in2.pdf")), first, second > 0);
        expected.insert(expected.end(), more.begin(), more.end());
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(outlineOf(out), expected);
        // Actions carried in place lead where they led, their references renumbered.
        std::vector<std::string> actions = actionsOf(dir.file("in1.pdf"));
        std::vector<std::string> moreActions = actionsOf(dir.file("in2.pdf"));
        actions.insert(actions.end(), moreActions.begin(), moreActions.end());
        EXPECT_EQ(actionsOf(out), actions);
        // Every page is the source's.
        EXPECT_EQ(renderPages(out, dir.path()).size(), static_cast<size_t>(r.exitCode));
    }
}

TEST(Outlines, WithoutTheOptionTheOutputHasNone) {
    TempDir dir;
    copyInto(corpusDir() + "/itext-pdftk-outlines-updated.pdf", dir.file("in.pdf"));
    runColvane("-Min.pdf -dout.pdf", dir.path());
    EXPECT_TRUE(outlineOf(dir.file("out.pdf")).empty());
}

// The outline lines of a source as an output made of its pages `taken` (input page per
// output page, 1-based) should show them: an item leads to the first output page that
// holds its page; one whose page is not there stays, without destination, while an item
// below it is kept; the rest are gone. An item left without children shows as open.
std::vector<std::string> selected(const std::vector<std::string>& source,
                                  const std::vector<int>& taken) {
    struct S_line {
        int depth;
        std::string open;
        int page;
        std::string title;
    };
    std::vector<S_line> items;
    for (const std::string& line : source) {
        std::vector<std::string> f = split(line);
        if (f.size() < 4) continue;
        int page = 0;
        auto first = std::find(taken.begin(), taken.end(), std::atoi(f[2].c_str()));
        if (first != taken.end()) page = static_cast<int>(first - taken.begin()) + 1;
        items.push_back({std::atoi(f[0].c_str()), f[1], page, f[3]});
    }
    std::vector<bool> kept(items.size(), false);
    std::vector<bool> keptChild(items.size(), false);
    for (size_t i = items.size(); i-- > 0;) {
        kept[i] = kept[i] || items[i].page > 0;
        if (!kept[i]) continue;
        // Up through the parents: each is the nearest item before at one level less.
        int level = items[i].depth - 1;
        for (size_t up = i; level >= 0 && up-- > 0;) {
            if (items[up].depth != level) continue;
            kept[up] = true;
            if (level == items[i].depth - 1) keptChild[up] = true;
            --level;
        }
    }
    std::vector<std::string> out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!kept[i]) continue;
        out.push_back(std::to_string(items[i].depth) + "\t" + (keptChild[i] ? items[i].open : "1") +
                      "\t" + std::to_string(items[i].page) + "\t" + items[i].title);
    }
    return out;
}

// Only the warning qpdf gives for a page object listed twice, which is how a page taken
// twice is written.
bool qpdfCheckCleanButTwiceListed(const std::string& pdf, std::string* report) {
    RunResult r = qpdfCheck(pdf, report);
    std::stringstream in(r.out + r.err);
    std::string line;
    while (std::getline(in, line))
        if (line.find("WARNING") != std::string::npos &&
            line.find("appears more than once in the pages tree") == std::string::npos)
            return false;
    return r.exitCode == 0 || r.exitCode == 3;
}

std::vector<int> pageRange(int first, int last) {
    std::vector<int> pages;
    for (int p = first; first <= last ? p <= last : p >= last; p += first <= last ? 1 : -1)
        pages.push_back(p);
    return pages;
}

TEST(Outlines, SelectionsKeepTheItemsOfTheirPages) {
    struct S_case {
        const char* file;
        const char* selection;
        std::vector<int> taken;
        bool script;  // a script line rather than -p
    };
    std::vector<int> twice = pageRange(20, 11);
    twice.insert(twice.end(), {13, 1, 2});
    const std::vector<S_case> cases = {
        // A reversed range and a page taken twice; nesting four deep, a closed item.
        {"outlines-catalog-dests.pdf", "20-11,13,1-2", twice, false},
        {"outlines-catalog-dests.pdf", "20-11,13,1-2", twice, true},
        // Items whose own pages are gone, above items that stay.
        {"outlines-catalog-dests.pdf", "19,23", {19, 23}, false},
        {"govdocs-pdfmaker-hybrid-linearized.pdf", "L-1", pageRange(18, 1), false},
        {"govdocs-pdfmaker-hybrid-linearized.pdf", "9,5", {9, 5}, true},
        // Named destinations, each page leading to several items.
        {"pdftex-outlines-named-dests.pdf", "4,2-1,2", {4, 2, 1, 2}, false},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.selection + (c.script ? " (script)" : ""));
        TempDir dir;
        copyInto(corpusDir() + "/" + c.file, dir.file("in.pdf"));
        std::string arguments = std::string("-Min.pdf -dout.pdf -oO '-p") + c.selection + "'";
        if (c.script) {
            writeFile(dir.file("job.txt"), std::string("in.pdf ") + c.selection + "\n");
            arguments = "-sjob.txt -dout.pdf -oO";
        }
        RunResult r = runColvane(arguments, dir.path());
        const std::string out = dir.file("out.pdf");
        std::string report;
        std::vector<int> sorted = c.taken;
        std::sort(sorted.begin(), sorted.end());
        const bool repeated = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
        // A page taken twice is one page object listed twice, which qpdf warns about;
        // any other selection must check clean.
        if (repeated) {
            EXPECT_TRUE(qpdfCheckCleanButTwiceListed(out, &report)) << report;
        } else {
            EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
        }
        EXPECT_EQ(r.exitCode, static_cast<int>(c.taken.size())) << r.out;
        std::vector<std::string> expected = selected(outlineOf(dir.file("in.pdf")), c.taken);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(outlineOf(out), expected);
    }
}

TEST(Outlines, EveryPartOfASplitKeepsTheItemsOfItsPages) {
    struct S_case {
        const char* file;
        int partSize;
        std::vector<int> taken;
        const char* selection;  // null: every page
    };
    const std::vector<S_case> cases = {
        {"outlines-catalog-dests.pdf", 7, pageRange(1, 30), nullptr},
        {"outlines-catalog-dests.pdf", 8, pageRange(30, 1), "30-1"},
        {"govdocs-pdfmaker-hybrid-linearized.pdf", 4, pageRange(1, 18), nullptr},
        {"pdftex-outlines-named-dests.pdf", 3, pageRange(1, 4), nullptr},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " -lP" + std::to_string(c.partSize));
        TempDir dir;
        copyInto(corpusDir() + "/" + c.file, dir.file("in.pdf"));
        std::string arguments = "-Min.pdf -dpart.pdf -oO -lP" + std::to_string(c.partSize);
        if (c.selection != nullptr) arguments += std::string(" '-p") + c.selection + "'";
        RunResult r = runColvane(arguments, dir.path());
        EXPECT_EQ(r.exitCode, static_cast<int>(c.taken.size())) << r.out;
        const std::vector<std::string> source = outlineOf(dir.file("in.pdf"));
        size_t sourceLeading = 0;
        for (const std::string& line : source)
            if (split(line).size() >= 4 && split(line)[2] != "0") ++sourceLeading;
        size_t leading = 0;
        const size_t size = static_cast<size_t>(c.partSize);
        for (size_t first = 0, part = 1; first < c.taken.size(); first += size, ++part) {
            char name[32];
            std::snprintf(name, sizeof name, "part_%03zu.pdf", part);
            SCOPED_TRACE(name);
            const std::string out = dir.file(name);
            std::string report;
            EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
            std::vector<int> taken(c.taken.begin() + static_cast<std::ptrdiff_t>(first),
                                   c.taken.begin() + static_cast<std::ptrdiff_t>(
                                                         std::min(first + size, c.taken.size())));
            std::vector<std::string> expected = selected(source, taken);
            std::vector<std::string> got = outlineOf(out);
            EXPECT_EQ(got, expected);
            for (const std::string& line : got)
                if (split(line).size() >= 4 && split(line)[2] != "0") ++leading;
        }
        // Each page is in one part: each item that leads somewhere leads there from one part.
        EXPECT_EQ(leading, sourceLeading);
    }
}

TEST(Outlines, ItemsWithoutAPageGoWithTheFirstPagesTaken) {
    TempDir dir;
    writeFile(dir.file("in.pdf"), directActionsDocument());
    RunResult r = runColvane("-Min.pdf -dpart.pdf -oO -lP1 -p1,1", dir.path());
    EXPECT_EQ(r.exitCode, 2) << r.out;
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(dir.file("part_001.pdf"), &report)) << report;
    EXPECT_TRUE(qpdfCheckClean(dir.file("part_002.pdf"), &report)) << report;
    EXPECT_EQ(actionsOf(dir.file("part_001.pdf")), actionsOf(dir.file("in.pdf")));
    EXPECT_TRUE(outlineOf(dir.file("part_002.pdf")).empty());
}

// category, key, page per entry, as qpdf reads the file.
std::vector<std::vector<std::string>> namesOf(const std::string& pdf, bool catalogDests = false) {
    std::vector<std::vector<std::string>> out;
    for (const std::string& line :
         lines(runShell(helper("nameTree.py") + (catalogDests ? "--catalog-dests " : "") +
                        shellQuote(pdf))
                   .out))
        out.push_back(split(line));
    return out;
}

// A named destination whose key an earlier input of the output gave keeps its page under
// the key with "_<its input's place>" appended until it is new; a key given again by the
// same input leads nowhere there and is left out. Other trees keep equal keys side by side.
TEST(Outlines, WholeMergesKeepEveryNameInKeyOrder) {
    const std::vector<std::vector<std::string>> sets = {
        {"pdftex-outlines-named-dests.pdf", "pdftex-acroform.pdf", "pdftex-4-pages.pdf"},
        {"acrobat9-linearized-updated-form.pdf", "optimized-linearized-117-pages.pdf"},
        {"pdftex-outlines-named-dests.pdf", "acrobat10-hybrid-updated-attachment.pdf"},
    };
    for (const auto& set : sets) {
        SCOPED_TRACE(set[0]);
        TempDir dir;
        std::set<std::string> destKeys;
        std::vector<std::vector<std::string>> expected;
        int offset = 0;
        for (size_t i = 0; i < set.size(); ++i) {
            std::string name = dir.file("in" + std::to_string(i + 1) + ".pdf");
            copyInto(corpusDir() + "/" + set[i], name);
            std::set<std::string> own;
            // The catalog's /Dests joins the tree when the file has one.
            for (auto entry : namesOf(name, true)) {
                if (entry.size() == 3 && entry[2] != "0")
                    entry[2] = std::to_string(std::atoi(entry[2].c_str()) + offset);
                if (entry[0] == "Dests") {
                    if (!own.insert(entry[1]).second) continue;
                    while (destKeys.count(entry[1]) != 0) entry[1] += "_" + std::to_string(i + 1);
                    destKeys.insert(entry[1]);
                }
                expected.push_back(entry);
            }
            offset += qpdfPageCount(name);
        }
        RunResult r = runColvane("'-Min*.pdf' -dout.pdf", dir.path());
        EXPECT_EQ(r.exitCode, offset);
        std::string out = dir.file("out.pdf");
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
        std::vector<std::vector<std::string>> got = namesOf(out);
        auto sorted = [](std::vector<std::vector<std::string>> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        EXPECT_EQ(sorted(got), sorted(expected));
        // In byte order, as the program reads the trees back.
        C_pdfFile back(out, openMode::readInput);
        for (const auto& list : back.names().lists)
            for (size_t i = 1; i < list.size(); ++i)
                EXPECT_LE(compareNameKeys(list[i - 1].name, list[i].name), 0) << i;
    }
}

TEST(Outlines, BookmarkFileOverMergedOutlines) {
    TempDir dir;
    copyInto(corpusDir() + "/itext-pdftk-outlines-updated.pdf", dir.file("in.pdf"));
    writeFile(dir.file("marks.txt"),
              "/FitV\n1 0 1 2 Imported \xC3\xA9t\xC3\xA9\n2 1 1 1 Child (one)\n");
    RunResult r = runColvane("-Min.pdf -dout.pdf -oO -omarks.txt", dir.path());
    EXPECT_NE(r.out.find("signets integres\r\n"), std::string::npos) << r.out;
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf"), &report)) << report;
    std::vector<std::string> expected = outlineOf(dir.file("in.pdf"));
    expected.push_back("0\t0\t2\tImported \xC3\xA9t\xC3\xA9");
    expected.push_back("1\t1\t1\tChild (one)");
    EXPECT_EQ(outlineOf(dir.file("out.pdf")), expected);
}

TEST(Outlines, MissingBookmarkFileIsReported) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 1));
    RunResult r = runColvane("-Ma.pdf -dout.pdf -onone.txt", dir.path());
    EXPECT_NE(r.out.find("impossible de charger none.txt\r\n"), std::string::npos) << r.out;
    EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf")));
}

// Gaps in positions, parents that no line names and loops of parents: every bookmark that
// hangs from the top level shows, in the order of its position; the others are reported.
TEST(Outlines, BookmarkFilesWithGapsAndMissingParents) {
    struct S_case {
        const char* what;
        std::string marks;
        std::vector<std::string> outline;  // depth, open (a leaf is), page, title, by qpdf
        std::vector<std::string> reported;
    };
    const std::vector<S_case> cases = {
        {"a deleted line between siblings",
         "1 0 1 1 one\n3 0 3 3 three\n4 3 2 2 three.two\n5 3 4 1 three.four\n",
         {"0\t1\t1\tone", "0\t0\t3\tthree", "1\t1\t2\tthree.two", "1\t1\t1\tthree.four"},
         {}},
        {"positions that start at 2, listed out of order",
         "1 0 5 1 last\n2 0 2 2 first\n3 0 3 3 middle\n",
         {"0\t1\t2\tfirst", "0\t1\t3\tmiddle", "0\t1\t1\tlast"},
         {}},
        {"equal positions keep the file's order",
         "1 0 1 1 a\n2 0 1 2 b\n",
         {"0\t1\t1\ta", "0\t1\t2\tb"},
         {}},
        {"a missing parent drops its subtree",
         "1 0 1 1 kept\n2 9 1 2 orphan\n3 2 1 3 under orphan\n4 1 1 2 child\n",
         {"0\t0\t1\tkept", "1\t1\t2\tchild"},
         {"bookmark 2 without parent 9 <--------------"}},
        {"a loop of parents",
         "1 0 1 1 kept\n2 3 1 1 loop a\n3 2 1 1 loop b\n",
         {"0\t1\t1\tkept"},
         {"bookmark 2 without parent 3 <--------------",
          "bookmark 3 without parent 2 <--------------"}},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir.file("in.pdf"), labelledDocument("P", 3));
        writeFile(dir.file("marks.txt"), c.marks);
        RunResult r = runColvane("-Min.pdf -dout.pdf -omarks.txt", dir.path());
        EXPECT_NE(r.out.find("signets integres\r\n"), std::string::npos) << r.out;
        for (const std::string& line : c.reported)
            EXPECT_NE(r.out.find(line + "\r\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("without parent") == std::string::npos, c.reported.empty()) << r.out;
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf"), &report)) << report;
        EXPECT_EQ(outlineOf(dir.file("out.pdf")), c.outline);
    }
}

// A file from which no bookmark shows is reported as not loaded, and the output has none.
TEST(Outlines, BookmarkFileWithNothingToShow) {
    const std::vector<std::string> files = {"", "2 5 1 1 no parent at all\n",
                                            "1 2 1 1 loop a\n2 1 1 1 loop b\n"};
    for (const std::string& marks : files) {
        SCOPED_TRACE(marks);
        TempDir dir;
        writeFile(dir.file("in.pdf"), labelledDocument("P", 2));
        writeFile(dir.file("marks.txt"), marks);
        RunResult r = runColvane("-Min.pdf -dout.pdf -omarks.txt", dir.path());
        EXPECT_NE(r.out.find("impossible de charger marks.txt\r\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("signets integres"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("outlines error"), std::string::npos) << r.out;
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf"), &report)) << report;
        EXPECT_EQ(readFile(dir.file("out.pdf")).find("/Outlines"), std::string::npos);
    }
}

// The listing's outline column imports back to the same outline.
TEST(Outlines, ListingImportsBack) {
    TempDir dir;
    copyInto(corpusDir() + "/outlines-catalog-dests.pdf", dir.file("in.pdf"));
    RunResult listed = runColvane("-Min.pdf -gO", dir.path());
    std::string text = listed.out;
    size_t start = text.find("1 0 1 ");
    ASSERT_NE(start, std::string::npos) << text;
    size_t end = text.rfind(";");
    writeFile(dir.file("marks.txt"), text.substr(start, end - start));
    RunResult r = runColvane("-Min.pdf -dout.pdf -omarks.txt", dir.path());
    EXPECT_NE(r.out.find("signets integres"), std::string::npos);
    std::vector<std::string> source = outlineOf(dir.file("in.pdf"));
    std::vector<std::string> back = outlineOf(dir.file("out.pdf"));
    ASSERT_EQ(back.size(), source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        std::vector<std::string> a = split(source[i]);
        std::vector<std::string> b = split(back[i]);
        EXPECT_EQ(a[0], b[0]);  // depth
        EXPECT_EQ(a[2], b[2]);  // page
        EXPECT_EQ(a[3], b[3]);  // title
    }
}

// Named destinations in each layout a catalog may give them. Page 2 is object 6, page 3
// object 8; the outline's first item leads to page 2 by /Dest, its second to page 3 by
// a GoTo action, both by name; two links on page 1 lead to page 3 by the same name.
struct S_nameLayout {
    const char* what;
    std::string catalog;  // the catalog's keys besides /Pages and /Outlines
    std::vector<FixtureObject> objects;
    std::string dest2 = "(page-02)";
    std::string dest3 = "(page-03)";
    std::string qpdfOptions = {};  // rewritten by qpdf with these (object streams, encryption)
    bool oracleReads = true;       // false: qpdf cannot read the source's names
};

std::string nameLayoutDocument(const S_nameLayout& layout) {
    std::vector<FixtureObject> objects = labelledObjects(3, "N");
    objects[0].body = "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R " + layout.catalog + " >>";
    objects.push_back({20, "<< /Type /Outlines /First 21 0 R /Last 22 0 R /Count 2 >>"});
    objects.push_back(
        {21, "<< /Title (two) /Parent 20 0 R /Next 22 0 R /Dest " + layout.dest2 + " >>"});
    objects.push_back({22, "<< /Title (three) /Parent 20 0 R /Prev 21 0 R /A << /S /GoTo /D " +
                               layout.dest3 + " >> >>"});
    objects[3].body =
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [23 0 R 24 0 R 29 0 R] >>";
    objects.push_back(
        {23, "<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Dest " + layout.dest3 + " >>"});
    objects.push_back({24, "<< /Type /Annot /Subtype /Link /Rect [50 0 100 50] /A << /S /GoTo /D " +
                               layout.dest3 + " >> >>"});
    objects.push_back(
        {29, "<< /Type /Annot /Subtype /Link /Rect [0 50 50 100] /Dest " + layout.dest2 + " >>"});
    objects.insert(objects.end(), layout.objects.begin(), layout.objects.end());
    return buildPdf(objects, "/Root 1 0 R");
}

TEST(Outlines, NamedDestinationsInEveryLayout) {
    const std::string leaf =
        "<< /Names [(page-02) [6 0 R /Fit] (page-03) [8 0 R /Fit]] /Limits [(page-02) (page-03)] "
        ">>";
    const std::string names = "<< /Dests 30 0 R >>";
    const std::vector<S_nameLayout> layouts = {
        {"/Names by reference", "/Names 40 0 R", {{40, names}, {30, leaf}}},
        {"/Names in place, its /Dests a tree of kids",
         "/Names << /Dests << /Kids [30 0 R] >> >>",
         {{30, leaf}}},
        {"/Names in place, its /Dests by reference", "/Names << /Dests 30 0 R >>", {{30, leaf}}},
        {"/Dests in place in the /Names object",
         "/Names 40 0 R",
         {{40, "<< /Dests << /Names [(page-02) [6 0 R /Fit] (page-03) [8 0 R /Fit]] >> >>"}}},
        {"/Kids by reference to an array",
         "/Names 40 0 R",
         {{40, "<< /Dests 41 0 R >>"}, {41, "<< /Kids 42 0 R >>"}, {42, "[30 0 R]"}, {30, leaf}}},
        {"/Names array by reference",
         "/Names 40 0 R",
         {{40, names},
          {30, "<< /Names 43 0 R /Limits [(page-02) (page-03)] >>"},
          {43, "[(page-02) [6 0 R /Fit] (page-03) [8 0 R /Fit]]"}}},
        {"a tree of kids, string keys, array values",
         "/Names 40 0 R",
         {{40, "<< /Dests 41 0 R >>"},
          {41, "<< /Kids [30 0 R 31 0 R] >>"},
          {30, "<< /Names [(page-02) [6 0 R /XYZ 0 200 0]] /Limits [(page-02) (page-02)] >>"},
          {31, "<< /Names [(page-03) [8 0 R /FitH 100]] /Limits [(page-03) (page-03)] >>"}}},
        {"catalog /Dests beside /Names /Dests",
         "/Dests 44 0 R /Names 40 0 R",
         {{40, names},
          {30, "<< /Names [(page-03) [8 0 R /Fit]] /Limits [(page-03) (page-03)] >>"},
          {44, "<< /page-02 [6 0 R /Fit] >>"}},
         "/page-02"},
        {"catalog /Dests and /Names both in place",
         "/Dests << /page-02 [6 0 R /Fit] >> /Names << /Dests << /Names [(page-03) [8 0 R /Fit]] "
         ">> >>",
         {},
         "/page-02"},
        {"name keys",
         "/Names 40 0 R",
         {{40, names}, {30, "<< /Names [/page-02 [6 0 R /Fit] /page-03 [8 0 R /Fit]] >>"}},
         "(page-02)",
         "(page-03)",
         "",
         false},
        {"values that are dictionaries with /D",
         "/Names 40 0 R",
         {{40, names},
          {30, "<< /Names [(page-02) << /D [6 0 R /Fit] >> (page-03) 45 0 R] >>"},
          {45, "<< /D [8 0 R /Fit] >>"}}},
        {"keys as string objects and hexadecimal strings",
         "/Names 40 0 R",
         {{40, names},
          {30, "<< /Names [46 0 R [6 0 R /Fit] <706167652d3033> [8 0 R /Fit]] >>"},
          {46, "(page-02)"}}},
        {"in place, in object streams",
         "/Names << /Dests << /Kids 42 0 R >> >>",
         {{42, "[30 0 R]"}, {30, leaf}},
         "(page-02)",
         "(page-03)",
         "--object-streams=generate"},
        {"in place, encrypted in object streams",
         "/Names << /Dests << /Kids [30 0 R] >> >>",
         {{30, "<< /Names 43 0 R >>"},
          {43, "[(page-02) 45 0 R (page-03) [8 0 R /Fit]]"},
          {45, "<< /D [6 0 R /Fit] >>"}},
         "(page-02)",
         "(page-03)",
         "--object-streams=generate --encrypt '' owner 256 --"},
        {"encrypted with RC4, no object streams",
         "/Names << /Dests 30 0 R >>",
         {{30, leaf}},
         "(page-02)",
         "(page-03)",
         "--allow-weak-crypto --encrypt '' owner 128 --use-aes=n --"},
    };
    for (const S_nameLayout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        TempDir dir;
        const std::string in = dir.file("in.pdf");
        writeFile(in, nameLayoutDocument(layout));
        if (!layout.qpdfOptions.empty()) {
            writeFile(dir.file("plain.pdf"), readFile(in));
            ASSERT_EQ(
                runShell("qpdf " + layout.qpdfOptions + " plain.pdf in.pdf", dir.path()).exitCode,
                0);
        }
        if (layout.oracleReads) {
            ASSERT_EQ(outlineOf(in), (std::vector<std::string>{"0\t1\t2\ttwo", "0\t1\t3\tthree"}))
                << "the fixture itself";
        }

        // The listing's outline: position, parent, open, page, title.
        RunResult listed = runColvane("-Min.pdf -gO", dir.path());
        EXPECT_NE(listed.out.find("1 0 1 2 two\r\n2 0 2 3 three\r\n"), std::string::npos)
            << listed.out;

        RunResult merged = runColvane("-Min.pdf -dout.pdf -oO", dir.path());
        EXPECT_EQ(merged.exitCode, 3) << merged.out;
        const std::string out = dir.file("out.pdf");
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
        EXPECT_EQ(lines(runShell("/usr/bin/" + helper("outlinePages.py") + shellQuote(out)).out),
                  (std::vector<std::string>{"2\ttwo", "3\tthree", "link\t1\t3", "link\t1\t3",
                                            "link\t1\t2"}));
        // The names stay, in the output's Dests tree.
        std::vector<std::vector<std::string>> tree = namesOf(out);
        EXPECT_EQ(tree, (std::vector<std::vector<std::string>>{{"Dests", "u:page-02", "2"},
                                                               {"Dests", "u:page-03", "3"}}));

        // The same file twice: the second copy's names are renamed, and its links follow.
        copyInto(in, dir.file("in2.pdf"));
        RunResult twice = runColvane("'-Min*.pdf' -dtwice.pdf", dir.path());
        EXPECT_EQ(twice.exitCode, 6) << twice.out;
        const std::string both = dir.file("twice.pdf");
        EXPECT_TRUE(qpdfCheckClean(both, &report)) << report;
        EXPECT_EQ(lines(runShell("/usr/bin/" + helper("outlinePages.py") + shellQuote(both)).out),
                  (std::vector<std::string>{"link\t1\t3", "link\t1\t3", "link\t1\t2", "link\t4\t6",
                                            "link\t4\t6", "link\t4\t5"}));
        EXPECT_EQ(namesOf(both),
                  (std::vector<std::vector<std::string>>{{"Dests", "u:page-02", "2"},
                                                         {"Dests", "u:page-02_2", "5"},
                                                         {"Dests", "u:page-03", "3"},
                                                         {"Dests", "u:page-03_2", "6"}}));
    }
}

}  // namespace
}  // namespace colvane::test

namespace colvane::test {
namespace {

// page, place in /Annots, page led to (0: nowhere), per link, as qpdf reads the file.
std::vector<std::vector<int>> linksOf(const std::string& pdf) {
    std::vector<std::vector<int>> out;
    for (const std::string& line :
         lines(runShell(helper("linkTargets.py") + shellQuote(pdf)).out)) {
        std::vector<int> link;
        for (const std::string& field : split(line)) link.push_back(std::atoi(field.c_str()));
        out.push_back(link);
    }
    return out;
}

TEST(Links, MergesLeadWhereTheirInputMeantWhateverTheOthersCallTheirNames) {
    const std::vector<std::vector<std::string>> sets = {
        {"pdftex-outlines-named-dests.pdf", "pdftex-acroform.pdf"},
        {"pdftex-acroform.pdf", "pdftex-outlines-named-dests.pdf"},
        {"pdftex-outlines-named-dests.pdf", "pdftex-outlines-named-dests.pdf",
         "pdftex-outlines-named-dests.pdf"},
        {"optimized-linearized-117-pages.pdf", "fop-43-pages-links.pdf",
         "optimized-linearized-117-pages.pdf"},
    };
    for (const auto& set : sets) {
        SCOPED_TRACE(set[0] + " " + set[1]);
        TempDir dir;
        std::vector<std::vector<int>> expected;
        int offset = 0;
        for (size_t i = 0; i < set.size(); ++i) {
            const std::string name = dir.file("in" + std::to_string(i + 1) + ".pdf");
            copyInto(corpusDir() + "/" + set[i], name);
            for (std::vector<int> link : linksOf(name)) {
                link[0] += offset;
                if (link[2] != 0) link[2] += offset;
                expected.push_back(link);
            }
            offset += qpdfPageCount(name);
        }
        RunResult r = runColvane("'-Min*.pdf' -dout.pdf -oO", dir.path());
        EXPECT_EQ(r.exitCode, offset % 256) << r.out;
        const std::string out = dir.file("out.pdf");
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
        EXPECT_EQ(linksOf(out), expected);
    }
}

// A selection or a split part keeps the links that lead into its own pages, to their first
// copy there; the others lead nowhere.
TEST(Links, SelectionsAndSplitsLeadOnlyIntoTheirOwnPages) {
    struct S_case {
        const char* file;
        std::vector<int> pages;  // taken in this order
        int split;               // pages per part, 0 for none
    };
    const std::vector<S_case> cases = {
        {"optimized-linearized-117-pages.pdf", {1, 2, 3, 4, 5, 40, 2}, 0},
        {"pdftex-outlines-named-dests.pdf", {3, 2, 1}, 0},
        {"optimized-linearized-117-pages.pdf", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 5},
        {"fop-43-pages-links.pdf", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 4},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const std::string in = dir.file("in.pdf");
        copyInto(corpusDir() + "/" + c.file, in);
        std::map<int, std::vector<std::vector<int>>> source;  // by input page
        for (const std::vector<int>& link : linksOf(in)) source[link[0]].push_back(link);
        std::string selection;
        for (int page : c.pages) selection += (selection.empty() ? "" : ",") + std::to_string(page);
        RunResult r = runColvane(
            "-Min.pdf -dout.pdf -p" + selection + (c.split ? " -lP" + std::to_string(c.split) : ""),
            dir.path());
        const size_t size = c.split ? static_cast<size_t>(c.split) : c.pages.size();
        for (size_t first = 0, part = 1; first < c.pages.size(); first += size, ++part) {
            char partName[32];
            std::snprintf(partName, sizeof partName, "out_%03zu.pdf", part);
            const std::string out = dir.file(c.split ? partName : "out.pdf");
            SCOPED_TRACE(out);
            std::vector<int> held(
                c.pages.begin() + static_cast<long>(first),
                c.pages.begin() + static_cast<long>(std::min(c.pages.size(), first + size)));
            std::vector<std::vector<int>> expected;
            for (size_t at = 0; at < held.size(); ++at)
                for (std::vector<int> link : source[held[at]]) {
                    link[0] = static_cast<int>(at) + 1;
                    auto copy = std::find(held.begin(), held.end(), link[2]);
                    link[2] = copy == held.end() ? 0 : static_cast<int>(copy - held.begin()) + 1;
                    expected.push_back(link);
                }
            std::string report;
            std::set<int> distinct(held.begin(), held.end());
            if (distinct.size() == held.size()) {
                EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
            }
            EXPECT_EQ(linksOf(out), expected);
        }
    }
}

}  // namespace
}  // namespace colvane::test

namespace colvane::test {
namespace {

// Links in place in /Annots, through an action object, and to a name the file lacks.
TEST(Links, EveryKindOfUseFollowsItsNameOrLeadsNowhere) {
    std::vector<FixtureObject> objects = labelledObjects(3, "K");
    objects[0].body =
        "<< /Type /Catalog /Pages 2 0 R /Names << /Dests << /Names [(x) [8 0 R /Fit] "
        "(y) [6 0 R /Fit]] >> >> >>";
    objects[3].body =
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [<< /Type /Annot /Subtype /Link "
        "/Rect [0 0 50 50] /Dest (x) >> 30 0 R 31 0 R] >>";
    objects.push_back({30, "<< /Type /Annot /Subtype /Link /Rect [50 0 100 50] /A 32 0 R >>"});
    objects.push_back({31, "<< /Type /Annot /Subtype /Link /Rect [0 50 50 100] /Dest (none) >>"});
    objects.push_back({32, "<< /S /GoTo /D (y) >>"});
    const struct {
        const char* arguments;
        const char* out;
        std::vector<std::vector<int>> links;
    } cases[] = {
        {"'-Min*.pdf' -dout.pdf",
         "out.pdf",
         {{1, 0, 3}, {1, 1, 2}, {1, 2, 0}, {4, 0, 6}, {4, 1, 5}, {4, 2, 0}}},
        {"-Min1.pdf -dout.pdf -p2,1", "out.pdf", {{2, 0, 0}, {2, 1, 1}, {2, 2, 0}}},
        {"-Min1.pdf -dpart.pdf -lP1", "part_001.pdf", {{1, 0, 0}, {1, 1, 0}, {1, 2, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        TempDir dir;
        writeFile(dir.file("in1.pdf"), buildPdf(objects, "/Root 1 0 R"));
        writeFile(dir.file("in2.pdf"), buildPdf(objects, "/Root 1 0 R"));
        RunResult r = runColvane(c.arguments, dir.path());
        const std::string out = dir.file(c.out);
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(out, &report)) << report << r.out;
        EXPECT_EQ(linksOf(out), c.links);
    }
}

// Link dictionaries as writers lay them out: no spaces, line ends and comments between a
// key and its value, keys with escapes and nested parentheses, hexadecimal strings, arrays
// within arrays before the action. The second copy's names are renamed, so a use that is
// misread keeps leading into the first copy's pages.
TEST(Links, EveryLayoutOfALinkFollowsItsName) {
    std::vector<FixtureObject> objects = labelledObjects(3, "L");
    objects[0].body =
        "<< /Type /Catalog /Pages 2 0 R /Dests << /n [6 0 R /Fit] >> /Names << /Dests << "
        "/Names [(a\\(b\\)c) [8 0 R /Fit] (p\\(q) [4 0 R /Fit] (x) [8 0 R /Fit] (y) [6 0 R "
        "/Fit]] >> >> >>";
    objects[3].body =
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [30 0 R 31 0 R 32 0 R 33 0 R 34 0 "
        "R 35 0 R 36 0 R] >>";
    objects[5].body =
        "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Annots [<</Subtype/Link/Rect[0 0 5 "
        "5]/Dest(x)>> << /Subtype /Link /Rect [5 5 9 9] /A << /S /GoTo /D (y) >> >>] >>";
    objects.push_back({30, "<</Type/Annot/Subtype/Link/Rect[0 0 10 10]/A<</S/GoTo/D(x)>>>>"});
    objects.push_back({31,
                       "<< /Type /Annot /Subtype /Link /Border [0 0 1 [3 2]] /Rect [10 0 20 10] "
                       "/A << /D (p\\(q) /S /GoTo >> >>"});
    objects.push_back(
        {32,
         "<< /Type /Annot /Subtype /Link /Rect [20 0 30 10] /A %act\n<< /S %kind\n/GoTo "
         "/D %where\n(a(b)c) >> >>"});
    objects.push_back({33,
                       "<< /Type /Annot /Subtype /Link /Rect [30 0 40 10] /A\r\n<<\r\n/S\r\n/"
                       "GoTo\r\n/D\r\n<79>\r\n>>\r\n>>"});
    objects.push_back({34, "<< /Type /Annot /Subtype /Link /Rect [40 0 50 10] /Dest(y)>>"});
    objects.push_back({35, "<< /Type /Annot /Subtype /Link /Rect [50 0 60 10] /Dest /n >>"});
    objects.push_back(
        {36, "<< /Type /Annot /Subtype /Link /C [1 0 0] /Rect [60 0 70 10] /Dest [8 0 R /Fit] >>"});
    const struct {
        const char* arguments;
        std::vector<std::vector<int>> links;
    } cases[] = {
        {"'-Min*.pdf' -dout.pdf",
         {{1, 0, 3},
          {1, 1, 1},
          {1, 2, 3},
          {1, 3, 2},
          {1, 4, 2},
          {1, 5, 2},
          {1, 6, 3},
          {2, 0, 3},
          {2, 1, 2},
          {4, 0, 6},
          {4, 1, 4},
          {4, 2, 6},
          {4, 3, 5},
          {4, 4, 5},
          {4, 5, 5},
          {4, 6, 6},
          {5, 0, 6},
          {5, 1, 5}}},
        {"-Min2.pdf -dout.pdf -p3,2,1",
         {{2, 0, 1},
          {2, 1, 2},
          {3, 0, 1},
          {3, 1, 3},
          {3, 2, 1},
          {3, 3, 2},
          {3, 4, 2},
          {3, 5, 2},
          {3, 6, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        TempDir dir;
        writeFile(dir.file("in1.pdf"), buildPdf(objects, "/Root 1 0 R"));
        writeFile(dir.file("in2.pdf"), buildPdf(objects, "/Root 1 0 R"));
        RunResult r = runColvane(c.arguments, dir.path());
        const std::string out = dir.file("out.pdf");
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(out, &report)) << report << r.out;
        EXPECT_EQ(linksOf(out), c.links);
    }
}

// -i: an input's own item (open, leading to `page`, titled `title`), then its outline
// lines one level deeper.
std::vector<std::string> underHeading(const std::string& title, int page,
                                      const std::vector<std::string>& source) {
    std::vector<std::string> out{"0\t1\t" + std::to_string(page) + "\t" + title};
    for (const std::string& line : source) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        out.push_back(std::to_string(std::atoi(line.c_str()) + 1) + line.substr(tab));
    }
    return out;
}

// Every /Count of the output's outline is right (pikepdf's reading), and its top-level
// items carry these title bytes.
void expectCountsAndTopTitles(const std::string& pdf, const std::vector<std::string>& titles) {
    std::vector<std::string> top;
    for (const std::string& line :
         lines(runShell("/usr/bin/" + helper("outlineCounts.py") + shellQuote(pdf)).out)) {
        if (line.compare(0, 4, "top\t") == 0)
            top.push_back(line.substr(4));
        else
            ADD_FAILURE() << "wrong count: " << line;
    }
    std::vector<std::string> expected;
    for (const std::string& title : titles) expected.push_back(hexOf(title));
    EXPECT_EQ(top, expected);
}

// The corpus files merged whole with -i: each input's item in input order, titled by its
// /Title or else its file name, leading to its first page, its outline nested under it;
// an input without outline still has its item.
TEST(OutlinePerInput, WholeMergesNestEachInputUnderItsOwnItem) {
    struct S_input {
        const char* file;
        const char* title;  // as the output should show it
    };
    const std::vector<std::vector<S_input>> cases = {
        {{"pdftex-outlines-named-dests.pdf", "a.pdf"},
         {"pdftex-4-pages.pdf", "b.pdf"},
         {"govdocs-hybrid-updated-rotated-53-pages.pdf",
          "A Cancer Example: Using VA Databases for Research"}},
        {{"skia-google-docs-catalog-dests.pdf", "PDF Example Document"},
         {"outlines-catalog-dests.pdf", "b.pdf"},
         {"itext-pdftk-outlines-updated.pdf", "c.pdf"}},
    };
    for (const std::vector<S_input>& inputs : cases) {
        TempDir dir;
        std::vector<std::string> expected;
        std::vector<std::string> titles;
        int pages = 0;
        for (size_t i = 0; i < inputs.size(); ++i) {
            const std::string name = std::string(1, static_cast<char>('a' + i)) + ".pdf";
            SCOPED_TRACE(name + " = " + inputs[i].file);
            copyInto(corpusDir() + "/" + inputs[i].file, dir.file(name));
            const int count = qpdfListedPageCount(dir.file(name));
            ASSERT_GT(count, 0);
            std::vector<std::string> nested = underHeading(
                inputs[i].title, pages + 1, shifted(outlineOf(dir.file(name)), pages, true));
            expected.insert(expected.end(), nested.begin(), nested.end());
            titles.push_back(inputs[i].title);
            pages += count;
        }
        SCOPED_TRACE(inputs[0].file);
        RunResult r = runColvane("'-M?.pdf' -dout.pdf -i", dir.path());
        EXPECT_EQ(r.exitCode, pages) << r.out;
        EXPECT_EQ(r.out.find("outlines error"), std::string::npos) << r.out;
        const std::string out = dir.file("out.pdf");
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
        EXPECT_EQ(outlineOf(out), expected);
        expectCountsAndTopTitles(out, titles);
    }
}

// Selections, by -p and by script lines: each input's item leads to the first page taken
// of it, with the items that lead into its pages nested under it. Two script lines of one
// file are two inputs.
TEST(OutlinePerInput, SelectionsNestTheItemsOfTheirPages) {
    struct S_take {
        const char* name;
        std::vector<int> pages;
    };
    struct S_case {
        const char* what;
        const char* arguments;
        const char* script;  // null: none
        std::vector<S_take> taken;
    };
    const std::vector<S_case> cases = {
        {"-p",
         "'-M?.pdf' -dout.pdf -i -p4,2-1",
         nullptr,
         {{"a.pdf", {4, 2, 1}}, {"b.pdf", {4, 2, 1}}, {"c.pdf", {4, 2, 1}}}},
        {"a script",
         "-sjob.txt -dout.pdf -i",
         "a.pdf 2-3\nb.pdf 20-11,13\nc.pdf 9,5\na.pdf 1\n",
         {{"a.pdf", {2, 3}},
          {"b.pdf", {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 13}},
          {"c.pdf", {9, 5}},
          {"a.pdf", {1}}}},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        copyInto(corpusDir() + "/pdftex-outlines-named-dests.pdf", dir.file("a.pdf"));
        copyInto(corpusDir() + "/outlines-catalog-dests.pdf", dir.file("b.pdf"));
        copyInto(corpusDir() + "/govdocs-hybrid-updated-rotated-53-pages.pdf", dir.file("c.pdf"));
        if (c.script != nullptr) writeFile(dir.file("job.txt"), c.script);
        const std::map<std::string, std::string> titles = {
            {"a.pdf", "a.pdf"},
            {"b.pdf", "b.pdf"},
            {"c.pdf", "A Cancer Example: Using VA Databases for Research"}};
        std::vector<std::string> expected;
        std::vector<std::string> top;
        int pages = 0;
        bool repeated = false;
        for (const S_take& t : c.taken) {
            std::vector<std::string> nested =
                underHeading(titles.at(t.name), pages + 1,
                             shifted(selected(outlineOf(dir.file(t.name)), t.pages), pages, true));
            expected.insert(expected.end(), nested.begin(), nested.end());
            top.push_back(titles.at(t.name));
            std::vector<int> sorted = t.pages;
            std::sort(sorted.begin(), sorted.end());
            repeated = repeated || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
            pages += static_cast<int>(t.pages.size());
        }
        RunResult r = runColvane(c.arguments, dir.path());
        EXPECT_EQ(r.exitCode, pages) << r.out;
        const std::string out = dir.file("out.pdf");
        std::string report;
        if (repeated) {
            EXPECT_TRUE(qpdfCheckCleanButTwiceListed(out, &report)) << report;
        } else {
            EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
        }
        EXPECT_EQ(outlineOf(out), expected);
        expectCountsAndTopTitles(out, top);
    }
}

// A split: each part has an item for every input that gave it pages, leading to that
// input's first page in the part, with the input's items that lead into the part; an
// input that spans parts has its item in each.
TEST(OutlinePerInput, EveryPartHasAnItemPerInputOfItsPages) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"a.pdf", "pdftex-outlines-named-dests.pdf"},
        {"b.pdf", "outlines-catalog-dests.pdf"},
        {"c.pdf", "pdftex-4-pages.pdf"}};
    // Every page in output order: the input's index and its page.
    std::vector<std::pair<size_t, int>> order;
    std::vector<std::vector<std::string>> sources;
    for (size_t i = 0; i < inputs.size(); ++i) {
        copyInto(corpusDir() + "/" + inputs[i].second, dir.file(inputs[i].first));
        sources.push_back(outlineOf(dir.file(inputs[i].first)));
        const int count = qpdfListedPageCount(dir.file(inputs[i].first));
        for (int p = 1; p <= count; ++p) order.emplace_back(i, p);
    }
    constexpr size_t partSize = 10;
    RunResult r = runColvane("'-M?.pdf' -dpart.pdf -i -lP10", dir.path());
    EXPECT_EQ(r.exitCode, static_cast<int>(order.size())) << r.out;
    size_t headings = 0;
    for (size_t first = 0, part = 1; first < order.size(); first += partSize, ++part) {
        char name[32];
        std::snprintf(name, sizeof name, "part_%03zu.pdf", part);
        SCOPED_TRACE(name);
        const size_t end = std::min(first + partSize, order.size());
        std::vector<std::string> expected;
        std::vector<std::string> top;
        for (size_t at = first; at < end;) {
            const size_t input = order[at].first;
            std::vector<int> taken;
            const int offset = static_cast<int>(at - first);
            for (; at < end && order[at].first == input; ++at) taken.push_back(order[at].second);
            std::vector<std::string> nested =
                underHeading(inputs[input].first, offset + 1,
                             shifted(selected(sources[input], taken), offset, true));
            expected.insert(expected.end(), nested.begin(), nested.end());
            top.push_back(inputs[input].first);
        }
        headings += top.size();
        const std::string out = dir.file(name);
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
        EXPECT_EQ(outlineOf(out), expected);
        expectCountsAndTopTitles(out, top);
    }
    // a.pdf and the first pages of b.pdf, b.pdf alone twice, its end with c.pdf.
    EXPECT_EQ(headings, 6u);
}

// The item's title: the input's /Title as its bytes are (hexadecimal UTF-16 kept, a
// literal's escapes decoded and written again), else the file's name without its folder,
// in UTF-16BE when it is not ASCII; a /Title that shows nothing gives the name too.
TEST(OutlinePerInput, TitlesFromTheInformationOrTheFileName) {
    struct S_case {
        std::string file;
        const char* info;   // the /Title value as written; null: no information dictionary
        std::string title;  // the item's title bytes
    };
    const std::string umlauts =
        "\xC3\x9C"
        "berblick \xE2\x80\x93 Gr\xC3\xB6\xC3\x9F"
        "e.pdf";
    const std::vector<S_case> cases = {
        {"utf16.pdf", "<FEFF00DC0062006500720020004B00F6006C006E>",
         utf16Bytes("\xC3\x9C"
                    "ber K\xC3\xB6ln")},
        {"literal.pdf", "(Report \\(draft\\) \\\\ 2)", "Report (draft) \\ 2"},
        {"blank.pdf", "(  )", "blank.pdf"},
        {"bom.pdf", "<FEFF0020>", "bom.pdf"},
        {"none.pdf", nullptr, "none.pdf"},
        {"sub/deeper/named.pdf", nullptr, "named.pdf"},
        {"sub/" + umlauts, nullptr, utf16Bytes(umlauts)},
        // Not UTF-8: the bytes stay, which PDFDocEncoding reads as Latin-1.
        {"caf\xE9.pdf", "()", "caf\xE9.pdf"},
    };
    TempDir dir;
    std::filesystem::create_directories(dir.file("sub/deeper"));
    std::string script;
    std::vector<std::string> titles;
    for (size_t i = 0; i < cases.size(); ++i) {
        const S_case& c = cases[i];
        std::vector<FixtureObject> objects = labelledObjects(1, "T" + std::to_string(i));
        std::string trailer = "/Root 1 0 R";
        if (c.info != nullptr) {
            objects.push_back({50, std::string("<< /Title ") + c.info + " /Author (me) >>"});
            trailer += " /Info 50 0 R";
        }
        writeFile(dir.file(c.file), buildPdf(objects, trailer));
        script += "\"" + c.file + "\" 1\n";
        titles.push_back(c.title);
    }
    writeFile(dir.file("job.txt"), script);
    RunResult r = runColvane("-sjob.txt -dout.pdf -i", dir.path());
    EXPECT_EQ(r.exitCode, static_cast<int>(cases.size())) << r.out;
    const std::string out = dir.file("out.pdf");
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
    expectCountsAndTopTitles(out, titles);
    // Each leads to its own page; qpdf reads the titles as the texts meant.
    std::vector<std::string> expected;
    const std::vector<std::string> shown = {
        "\xC3\x9C"
        "ber K\xC3\xB6ln",
        "Report (draft) \\ 2",
        "blank.pdf",
        "bom.pdf",
        "none.pdf",
        "named.pdf",
        umlauts,
        "caf\xC3\xA9.pdf"};
    for (size_t i = 0; i < shown.size(); ++i)
        expected.push_back("0\t1\t" + std::to_string(i + 1) + "\t" + shown[i]);
    EXPECT_EQ(outlineOf(out), expected);
}

// A bookmark file still appends after the inputs' items, and the root counts both.
TEST(OutlinePerInput, BookmarkFileAppendsAfterTheInputs) {
    TempDir dir;
    copyInto(corpusDir() + "/itext-pdftk-outlines-updated.pdf", dir.file("a.pdf"));
    writeFile(dir.file("b.pdf"), labelledDocument("B", 2));
    writeFile(dir.file("marks.txt"), "1 0 1 2 Imported\n2 1 1 1 Child (one)\n3 0 2 9 Last\n");
    RunResult r = runColvane("'-M?.pdf' -dout.pdf -i -omarks.txt", dir.path());
    EXPECT_NE(r.out.find("signets integres\r\n"), std::string::npos) << r.out;
    const std::string out = dir.file("out.pdf");
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
    const int first = qpdfListedPageCount(dir.file("a.pdf"));
    std::vector<std::string> expected = underHeading("a.pdf", 1, outlineOf(dir.file("a.pdf")));
    expected.push_back("0\t1\t" + std::to_string(first + 1) + "\tb.pdf");
    expected.push_back("0\t0\t2\tImported");
    expected.push_back("1\t1\t1\tChild (one)");
    expected.push_back("0\t1\t0\tLast");
    EXPECT_EQ(outlineOf(out), expected);
    expectCountsAndTopTitles(out, {"a.pdf", "b.pdf", "Imported", "Last"});
}

}  // namespace
}  // namespace colvane::test
