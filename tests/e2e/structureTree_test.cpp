// Structure trees of tagged inputs through the program, judged by pikepdf's reading of
// the outputs (structureFacts.py) and by poppler's structure text (pdfinfo -struct-text):
// every page's and annotation's key resolves in the parent tree, no element names a page
// the output does not hold, and the inputs' structure text comes out in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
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

std::string factsHelper() {
    return "/usr/bin/python3 " +
           shellQuote(std::string(COLVANE_SOURCE_DIR) + "/tests/e2e/structureFacts.py") + " ";
}

std::map<std::string, int> factsOf(const std::string& pdf) {
    std::map<std::string, int> facts;
    for (const std::string& line : lines(runShell(factsHelper() + shellQuote(pdf)).out)) {
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            facts[line.substr(0, space)] = std::atoi(line.c_str() + space + 1);
    }
    return facts;
}

std::vector<std::string> elementsOf(const std::string& pdf) {
    return lines(runShell(factsHelper() + "elements " + shellQuote(pdf)).out);
}

// What a reader of a tagged file finds in it: facts that hold for every sound output.
void expectSoundTree(const std::string& pdf) {
    std::map<std::string, int> facts = factsOf(pdf);
    EXPECT_EQ(facts["tagged"], 1) << pdf;
    EXPECT_EQ(facts["unresolved"], 0) << pdf;
    EXPECT_EQ(facts["strays"], 0) << pdf;
    EXPECT_EQ(facts["cycles"], 0) << pdf;
    EXPECT_EQ(facts.size(), 4u) << pdf;
}

// The structure text poppler prints, without the object numbers of object references,
// which the output renumbers.
std::vector<std::string> structureText(const std::string& pdf) {
    std::vector<std::string> out;
    for (const std::string& line :
         lines(runShell("pdfinfo -struct-text " + shellQuote(pdf) + " 2>/dev/null").out)) {
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, 7, "Object ") == 0) continue;
        out.push_back(line);
    }
    return out;
}

// Its text lines only: the content each element holds.
std::vector<std::string> structureContent(const std::string& pdf) {
    std::vector<std::string> out;
    for (const std::string& line : structureText(pdf)) {
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line[first] == '"') out.push_back(line.substr(first));
    }
    return out;
}

bool isSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    size_t k = 0;
    for (const std::string& line : whole)
        if (k < part.size() && part[k] == line) ++k;
    return k == part.size();
}

// What qpdf --check says of a corpus file: clean, warnings or errors.
std::string inputCheck(const std::string& name) {
    for (const CorpusFile& file : corpusFiles())
        if (file.name == name) return file.check;
    return std::string();
}

// The tagged files of the corpus: the Distiller and PDFMaker ones in classic tables,
// hybrid files and object streams, AES-encrypted ones, a damaged one.
const char* const distiller = "govdocs-distiller-incremental-8-pages.pdf";
const char* const hybrid = "govdocs-hybrid-updated-rotated-53-pages.pdf";
const char* const pdfmaker = "govdocs-pdfmaker-hybrid-linearized.pdf";
const char* const word = "govdocs-word2000-mixed-sizes.pdf";
const char* const encrypted = "acrobat9-aes128-nocopy.pdf";
const char* const form = "livecycle-aes128-form.pdf";
const char* const linearizedForm = "acrobat9-linearized-updated-form.pdf";
const char* const header18 = "acrobat11-header-1.8.pdf";
const char* const untagged = "pdftex-4-pages.pdf";

TEST(StructureTree, WholeMergesHoldEachInputsStructureInOrder) {
    const std::vector<std::vector<std::string>> sets = {
        {distiller, untagged, hybrid},
        {encrypted, form, header18},
        {pdfmaker, word, linearizedForm},
        // The same input twice: its keys, IDs, roles and classes meet themselves.
        {distiller, distiller},
        {"acrobat10-hybrid-updated-attachment.pdf", "damaged-offsets-one-byte-missing.pdf",
         "pdfmaker22-word-linearized.pdf"},
    };
    for (const auto& set : sets) {
        SCOPED_TRACE(set[0] + " " + set[1]);
        TempDir dir;
        std::vector<std::string> expected;
        std::string mask;
        bool clean = true;
        bool damaged = false;
        for (size_t i = 0; i < set.size(); ++i) {
            const std::string name = "in" + std::to_string(i + 1) + ".pdf";
            copyInto(corpusDir() + "/" + set[i], dir.file(name));
            for (const std::string& line : structureText(dir.file(name))) expected.push_back(line);
            clean = clean && inputCheck(set[i]) == "clean";
            damaged = damaged || inputCheck(set[i]) == "errors";
        }
        RunResult r = runColvane("'-Min*.pdf' -dout.pdf", dir.path());
        const std::string out = dir.file("out.pdf");
        ASSERT_TRUE(exists(out)) << r.out;
        expectSoundTree(out);
        EXPECT_EQ(structureText(out), expected);
        std::string report;
        // The errors of a damaged input's content show through.
        if (clean) {
            EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
        } else if (!damaged) {
            EXPECT_TRUE(qpdfCheckReadable(out, &report)) << report;
        }
    }
}

TEST(StructureTree, SelectionsAndSplitsKeepTheElementsOfThePagesWritten) {
    struct S_case {
        const char* file;
        const char* options;
        // For pages taken out of order: the same pages in order, whose output holds the
        // same structure (null: the pages are in order, none twice).
        const char* sameAs;
    };
    const std::vector<S_case> cases = {
        {distiller, "-p2-3", nullptr}, {distiller, "-p5-L", nullptr}, {hybrid, "-p1-2", nullptr},
        {hybrid, "-p30-31", nullptr},  {pdfmaker, "-p4", nullptr},    {form, "-p2-3", nullptr},
        {hybrid, "'-p-*'", "-p1-L"},   {distiller, "-p3-1", "-p1-3"}, {distiller, "-p6,2", "-p2,6"},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.options);
        TempDir dir;
        copyInto(corpusDir() + "/" + c.file, dir.file("in.pdf"));
        const std::vector<std::string> source = structureContent(dir.file("in.pdf"));
        RunResult r = runColvane("-Min.pdf -dout.pdf " + std::string(c.options), dir.path());
        const std::string out = dir.file("out.pdf");
        ASSERT_TRUE(exists(out)) << r.out;
        expectSoundTree(out);
        const std::vector<std::string> kept = structureContent(out);
        EXPECT_FALSE(kept.empty());
        EXPECT_TRUE(isSubsequence(kept, source));
        if (c.sameAs != nullptr) {
            runColvane("-Min.pdf -dordered.pdf " + std::string(c.sameAs), dir.path());
            EXPECT_EQ(kept, structureContent(dir.file("ordered.pdf")));
        } else {
            EXPECT_LT(kept.size(), source.size());
        }
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
    }
}

TEST(StructureTree, SplitPartsShareTheStructureOutBetweenThem) {
    for (const char* file : {distiller, pdfmaker, form, hybrid}) {
        SCOPED_TRACE(file);
        TempDir dir;
        copyInto(corpusDir() + "/" + file, dir.file("in.pdf"));
        std::vector<std::string> source = structureContent(dir.file("in.pdf"));
        RunResult r = runColvane("-Min.pdf -dpart.pdf -lP3", dir.path());
        std::vector<std::string> parts;
        for (int part = 1;; ++part) {
            char name[32];
            std::snprintf(name, sizeof name, "part_%03d.pdf", part);
            if (!exists(dir.file(name))) break;
            expectSoundTree(dir.file(name));
            std::string report;
            EXPECT_TRUE(qpdfCheckClean(dir.file(name), &report)) << report;
            const std::vector<std::string> kept = structureContent(dir.file(name));
            EXPECT_TRUE(isSubsequence(kept, source)) << name;
            parts.insert(parts.end(), kept.begin(), kept.end());
        }
        // Each element's content goes with the part that holds its page, once; an
        // element whose content comes on a later page than the next one's moves with it.
        std::sort(parts.begin(), parts.end());
        std::sort(source.begin(), source.end());
        EXPECT_EQ(parts, source);
    }
}

// A tagged document of `pages` pages showing <label><i>, each page's text one element
// /Para (which the role map sends to `role`) of class /Big (whose attributes place it
// `placement`) with the ID (p<i>), under one /Document element. Page i is object 4 + 2i,
// its element 60 + i; the root is 50, the /Document element 51.
std::string taggedDocument(const std::string& label, int pages, const std::string& role,
                           const std::string& placement, const std::string& extraKids = "") {
    std::vector<FixtureObject> objects;
    std::string kids;
    std::string elements;
    std::string nums;
    std::string ids;
    for (int i = 0; i < pages; ++i) {
        kids += std::to_string(4 + 2 * i) + " 0 R ";
        elements += std::to_string(60 + i) + " 0 R ";
        nums += std::to_string(i) + " [" + std::to_string(60 + i) + " 0 R] ";
        ids += "(p" + std::to_string(i + 1) + ") " + std::to_string(60 + i) + " 0 R ";
    }
    objects.push_back({1,
                       "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 50 0 R /MarkInfo << "
                       "/Marked true >> >>"});
    objects.push_back(
        {2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                " /MediaBox [0 0 300 200] /Resources << /Font << /F1 3 0 R >> >> >>"});
    objects.push_back({3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    for (int i = 0; i < pages; ++i) {
        const std::string content = "/Para << /MCID 0 >> BDC BT /F1 36 Tf 20 80 Td (" + label +
                                    std::to_string(i + 1) + ") Tj ET EMC";
        // Page 2 has a link, which its element holds through an object reference.
        const bool link = i == 1;
        objects.push_back({4 + 2 * i, "<< /Type /Page /Parent 2 0 R /StructParents " +
                                          std::to_string(i) + " /Contents " +
                                          std::to_string(5 + 2 * i) + " 0 R" +
                                          (link ? " /Annots [70 0 R]" : "") + " >>"});
        objects.push_back({5 + 2 * i, "<< /Length " + std::to_string(content.size()) +
                                          " >>\nstream\n" + content + "\nendstream"});
        objects.push_back(
            {60 + i, "<< /Type /StructElem /S /Para /C /Big /ID (p" + std::to_string(i + 1) +
                         ") /P 51 0 R /Pg " + std::to_string(4 + 2 * i) + " 0 R /K " +
                         (link ? "[0 << /Type /OBJR /Obj 70 0 R /Pg 6 0 R >>]" : "0") + " >>"});
    }
    if (pages >= 2) {
        objects.push_back(
            {70,
             "<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Border [0 0 0] "
             "/P 6 0 R /StructParent 10 /A << /S /URI /URI (http://example.org/) >> >>"});
        nums += "10 61 0 R ";
    }
    objects.push_back({50,
                       "<< /Type /StructTreeRoot /K [51 0 R] /ParentTree 52 0 R "
                       "/ParentTreeNextKey " +
                           std::to_string(pages) + " /IDTree 53 0 R /RoleMap << /Para /" + role +
                           " >> /ClassMap << /Big << /O /Layout /Placement /" + placement +
                           " >> >> >>"});
    objects.push_back(
        {51, "<< /Type /StructElem /S /Document /P 50 0 R /K [" + elements + extraKids + "] >>"});
    objects.push_back({52, "<< /Nums [" + nums + "] >>"});
    objects.push_back({53, "<< /Names [" + ids + "] >>"});
    return buildPdf(objects, "/Root 1 0 R");
}

TEST(StructureTree, RolesClassesAndIdsOfDifferentInputsStayApart) {
    struct S_case {
        const char* name;
        std::string second;  // the second input; the first is taggedDocument("A", 2, P, Block)
        std::vector<std::string> elements;
    };
    const std::vector<S_case> cases = {
        {"the same role, class and IDs",
         taggedDocument("B", 1, "P", "Block"),
         {"Document - - 0", "P Block 1 1", "P Block 1 2", "Document - - 0", "P Block 1 3"}},
        {"the role mapped elsewhere",
         taggedDocument("B", 1, "H1", "Block"),
         {"Document - - 0", "P Block 1 1", "P Block 1 2", "Document - - 0", "H1 Block 1 3"}},
        {"the class placing otherwise",
         taggedDocument("B", 2, "P", "Inline"),
         {"Document - - 0", "P Block 1 1", "P Block 1 2", "Document - - 0", "P Inline 1 3",
          "P Inline 1 4"}},
        {"both",
         taggedDocument("B", 2, "Quote", "Inline"),
         {"Document - - 0", "P Block 1 1", "P Block 1 2", "Document - - 0", "Quote Inline 1 3",
          "Quote Inline 1 4"}},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("a.pdf"), taggedDocument("A", 2, "P", "Block"));
        writeFile(dir.file("b.pdf"), c.second);
        RunResult r = runColvane("'-M[ab].pdf' -dout.pdf", dir.path());
        const std::string out = dir.file("out.pdf");
        ASSERT_TRUE(exists(out)) << r.out;
        expectSoundTree(out);
        EXPECT_EQ(elementsOf(out), c.elements);
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
    }
}

TEST(StructureTree, ElementsOfPagesNotWrittenBringNothingOfThem) {
    // Page 2's element names its page and an object reference to a link on it; the
    // /Document element also lists itself among its kids and page 1's element twice.
    TempDir dir;
    std::string pdf = taggedDocument("Q", 3, "P", "Block", "51 0 R 60 0 R");
    writeFile(dir.file("in.pdf"), pdf);
    for (const char* selection : {"-p1", "-p3", "-p1,3"}) {
        SCOPED_TRACE(selection);
        RunResult r = runColvane(std::string("-Min.pdf -dout.pdf ") + selection, dir.path());
        const std::string out = dir.file("out.pdf");
        ASSERT_TRUE(exists(out)) << r.out;
        expectSoundTree(out);
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
        // Outputs are written uncompressed: page 2's text would show in its bytes.
        std::ifstream in(out, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find("(Q2)"), std::string::npos);
        for (const std::string& element : elementsOf(out)) EXPECT_NE(element, "P Block 1 0");
    }
}

TEST(StructureTree, KeysTheParentTreeLacksNameNoEntryOfTheOutput) {
    // Page 3's key and the link's have no entry in the input's parent tree: written as
    // they are, they would resolve to what another input's page holds.
    std::string pdf = taggedDocument("K", 3, "P", "Block");
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"/StructParents 2 ", "/StructParents 7 "},
             {"/StructParent 10 ", "/StructParent 11 "}}) {
        const size_t at = pdf.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        pdf.replace(at, from.size(), to);
    }
    TempDir dir;
    writeFile(dir.file("a.pdf"), taggedDocument("A", 3, "P", "Block"));
    writeFile(dir.file("b.pdf"), pdf);
    RunResult r = runColvane("'-M[ab].pdf' -dout.pdf", dir.path());
    const std::string out = dir.file("out.pdf");
    ASSERT_TRUE(exists(out)) << r.out;
    expectSoundTree(out);
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
}

}  // namespace
}  // namespace colvane::test
