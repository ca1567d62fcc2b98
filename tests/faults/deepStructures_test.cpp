// Structures a hundred thousand levels deep: a page tree, a chain of objects that each
// reference the next, an outline, a name tree, a form field hierarchy, a structure tree,
// nested arrays and dictionaries. The program runs with a 1 MiB stack, so that any walk that
// recurses once per level shows as a crash instead of depending on the machine's stack size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/faultSupport.h"

namespace colvane::test {
namespace {

constexpr int depth = 100000;
const std::string smallStack = "ulimit -s 1024;";

// Catalog 1, page tree root 2, one page 3 with a content stream 4; `catalogExtra` and
// `pageExtra` go into the catalog and the page, `more` are further objects.
std::string onePageDocument(const std::string& catalogExtra, const std::string& pageExtra,
                            std::vector<FixtureObject> more, const std::string& kids = "3 0 R",
                            int parentOfPage = 2) {
    const std::string content = "BT /F1 36 Tf 20 80 Td (P1) Tj ET";
    std::vector<FixtureObject> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>"},
        {2, "<< /Type /Pages /Kids [" + kids +
                "] /Count 1 /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >> >>"},
        {3, "<< /Type /Page /Parent " + std::to_string(parentOfPage) + " 0 R /Contents 4 0 R " +
                pageExtra + " >>"},
        {4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                "\nendstream"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    };
    for (auto& o : more) objects.push_back(std::move(o));
    return buildPdf(objects, "/Root 1 0 R");
}

void expectOnePageSurvives(const std::string& name, const std::string& pdf) {
    for (const char* mode : {"'-M*.pdf' -dout.pdf -oO", "'-M*.pdf' -dout.pdf -p*"}) {
        const std::string what = name + " " + mode;
        TempDir dir;
        ASSERT_TRUE(writeFile(dir.file("deep.pdf"), pdf));
        GuardedRun run = runGuarded(mode, dir.path(), 300, smallStack);
        expectCalmEnd(run, what);
        EXPECT_EQ(inputVerdict(run.result.out, "deep.pdf"), 'i') << what << "\n" << run.result.out;
        expectSoundOutput(dir.file("out.pdf"), 1, what);
        expectEndsWithPages(dir.file("out.pdf"), {"P1"}, what);
    }
}

TEST(DeepStructures, ChainOfReferences) {
    std::vector<FixtureObject> chain;
    for (int i = 0; i < depth; ++i) {
        const int n = 100 + i;
        const std::string next = i + 1 < depth ? " /Next " + std::to_string(n + 1) + " 0 R" : "";
        chain.push_back({n, "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1]" + next + " >>"});
    }
    expectOnePageSurvives("chain", onePageDocument("", "/Annots [100 0 R]", std::move(chain)));
}

TEST(DeepStructures, LongOutline) {
    std::vector<FixtureObject> items = {{10, "<< /Type /Outlines /First 11 0 R /Last " +
                                                 std::to_string(10 + depth) + " 0 R /Count " +
                                                 std::to_string(depth) + " >>"}};
    for (int i = 0; i < depth; ++i) {
        const int n = 11 + i;
        std::string links;
        if (i > 0) links += " /Prev " + std::to_string(n - 1) + " 0 R";
        if (i + 1 < depth) links += " /Next " + std::to_string(n + 1) + " 0 R";
        items.push_back({n, "<< /Title (T" + std::to_string(i) + ") /Parent 10 0 R" + links +
                                " /Dest [3 0 R /Fit] >>"});
    }
    expectOnePageSurvives("outline", onePageDocument("/Outlines 10 0 R", "", std::move(items)));
}

TEST(DeepStructures, DeepNameTreeAndFieldHierarchy) {
    std::vector<FixtureObject> more;
    for (int i = 0; i < depth; ++i) {
        const int n = 10 + i;
        more.push_back({n, i + 1 < depth ? "<< /Kids [" + std::to_string(n + 1) + " 0 R] >>"
                                         : "<< /Names [(a) [3 0 R /Fit]] >>"});
        const int f = 200000 + i;
        more.push_back({f, i + 1 < depth ? "<< /T (f) /Kids [" + std::to_string(f + 1) + " 0 R] >>"
                                         : "<< /T (leaf) /FT /Tx /P 3 0 R /Rect [0 0 1 1] >>"});
    }
    expectOnePageSurvives("names and fields",
                          onePageDocument("/Names << /Dests 10 0 R >> /AcroForm << /Fields "
                                          "[200000 0 R] >>",
                                          "", std::move(more)));
}

TEST(DeepStructures, NestedArraysAndDictionaries) {
    const std::string arrays = std::string(2 * depth, '[') + std::string(2 * depth, ']');
    std::string dicts;
    for (int i = 0; i < depth; ++i) dicts += "<</A ";
    for (int i = 0; i < depth; ++i) dicts += ">>";
    expectOnePageSurvives(
        "nesting",
        onePageDocument("/X " + dicts + " /Y " + arrays, "/Annots " + arrays + " /Z " + dicts,
                        {{6, "<< /Deep " + dicts + " /Kids " + arrays + " >>"}}));
}

TEST(DeepStructures, DeepPageTree) {
    std::vector<FixtureObject> nodes;
    for (int i = 0; i < depth; ++i) {
        const int n = 10 + i;
        const std::string kid = i + 1 < depth ? std::to_string(n + 1) : "3";
        const std::string parent = i == 0 ? "2" : std::to_string(n - 1);
        nodes.push_back(
            {n, "<< /Type /Pages /Parent " + parent + " 0 R /Kids [" + kid + " 0 R] /Count 1 >>"});
    }
    expectOnePageSurvives("page tree",
                          onePageDocument("", "", std::move(nodes), "10 0 R", 10 + depth - 1));
}

TEST(DeepStructures, DeepStructureTreeAndWideParentTree) {
    // Each element holds the next; the last one holds the page's content. The parent
    // tree gives the page that element and a hundred thousand keys nothing uses.
    std::vector<FixtureObject> more;
    const int first = 10;
    const int last = first + depth - 1;
    for (int i = 0; i < depth; ++i) {
        const int n = first + i;
        const std::string parent = i == 0 ? "9" : std::to_string(n - 1);
        const std::string kids = n < last ? std::to_string(n + 1) + " 0 R" : "0";
        more.push_back({n, "<< /S /Div /P " + parent + " 0 R /Pg 3 0 R /K " + kids + " >>"});
    }
    std::string nums = "0 [" + std::to_string(last) + " 0 R]";
    for (int i = 1; i <= depth; ++i)
        nums += " " + std::to_string(i) + " " + std::to_string(first) + " 0 R";
    more.push_back(
        {9, "<< /Type /StructTreeRoot /K " + std::to_string(first) + " 0 R /ParentTree 8 0 R >>"});
    more.push_back({8, "<< /Nums [" + nums + "] >>"});
    expectOnePageSurvives("structure tree",
                          onePageDocument("/StructTreeRoot 9 0 R /MarkInfo << /Marked true >>",
                                          "/StructParents 0", std::move(more)));
}

TEST(DeepStructures, ElementNamedByEveryKeyWithManyEmptyFollowers) {
    // One paragraph holds the page's content and is named a hundred thousand times by
    // the parent tree; a hundred thousand empty elements after it go with it.
    std::vector<FixtureObject> more;
    const int paragraph = 10;
    std::string kids = std::to_string(paragraph) + " 0 R";
    for (int i = 0; i < depth; ++i) {
        const int n = paragraph + 1 + i;
        kids += " " + std::to_string(n) + " 0 R";
        more.push_back({n, "<< /S /Span /P 9 0 R >>"});
    }
    more.push_back({paragraph, "<< /S /P /P 9 0 R /Pg 3 0 R /K 0 >>"});
    std::string named;
    for (int i = 0; i < depth; ++i) named += std::to_string(paragraph) + " 0 R ";
    more.push_back({9, "<< /Type /StructTreeRoot /K [" + kids + "] /ParentTree 8 0 R >>"});
    more.push_back({8, "<< /Nums [0 [" + named + "]] >>"});
    expectOnePageSurvives("named element",
                          onePageDocument("/StructTreeRoot 9 0 R /MarkInfo << /Marked true >>",
                                          "/StructParents 0", std::move(more)));
}

}  // namespace
}  // namespace colvane::test
