// -k: each page's resources keep only what the page draws with. The outputs are judged
// by qpdf and by poppler's renderings against the default output, page by page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "support/corpus.h"
#include "support/run.h"

namespace colvane::test {
namespace {

// What qpdf reads at a /Key/Key... path from page `page` of a file, as JSON.
std::string pageValue(const std::string& pdf, int page, const std::string& path) {
    const std::string helper = std::string(COLVANE_SOURCE_DIR) + "/tests/e2e/pageValue.py";
    std::string out = runShell("python3 " + shellQuote(helper) + " " + shellQuote(pdf) + " " +
                               std::to_string(page) + " " + shellQuote(path))
                          .out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool names(const std::string& json, const std::string& key) {
    return json.find("\"/" + key + "\"") != std::string::npos;
}

// The parts of a page-by-page split, in order.
std::vector<std::string> parts(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix + "_", 0) == 0) files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

uintmax_t totalSize(const std::vector<std::string>& files) {
    uintmax_t total = 0;
    for (const std::string& f : files) total += std::filesystem::file_size(f);
    return total;
}

std::string stream(const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

const char* const helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
const char* const courier = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
const char* const times = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>";

// Two pages under one /Pages node that holds the resources of both.
std::string sharedResourcesDocument() {
    return buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2,
                      "<< /Type /Pages /Kids [5 0 R 7 0 R] /Count 2 /MediaBox [0 0 200 100] "
                      "/Resources << /ProcSet [/PDF /Text] /Font << /F1 3 0 R /F2 4 0 R >> >> >>"},
                     {3, helvetica},
                     {4, courier},
                     {5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"},
                     {6, stream("", "BT /F1 24 Tf 10 40 Td (one) Tj ET")},
                     {7, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>"},
                     {8, stream("", "BT /F2 24 Tf 10 40 Td (two) Tj ET")}},
                    "/Root 1 0 R");
}

// Two pages that name one resource dictionary object as their own, or each a
// dictionary of its own that also holds a font it does not use.
std::string ownResourcesDocument(bool shared) {
    const std::string first = shared ? "9 0 R" : "<< /Font << /F1 3 0 R /F2 4 0 R >> >>";
    const std::string second = shared ? "9 0 R" : "<< /Font << /F2 4 0 R /F1 3 0 R >> >>";
    return buildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [5 0 R 7 0 R] /Count 2 /MediaBox [0 0 200 100] >>"},
         {3, helvetica},
         {4, courier},
         {5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources " + first + " >>"},
         {6, stream("", "BT /F1 24 Tf 10 40 Td (one) Tj ET")},
         {7, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources " + second + " >>"},
         {8, stream("", "BT /F2 24 Tf 10 40 Td (two) Tj ET")},
         {9, "<< /ProcSet [/PDF /Text] /Font << /F1 3 0 R /F2 4 0 R >> >>"}},
        "/Root 1 0 R");
}

// The page draws a form without resources of its own, whose text is in the page's /F2.
std::string formDocument() {
    return buildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2,
          "<< /Type /Pages /Kids [6 0 R] /Count 1 /MediaBox [0 0 200 100] /Resources "
          "<< /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R >> /XObject << /Fm1 8 0 R >> >> >>"},
         {3, helvetica},
         {4, courier},
         {5, times},
         {6, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>"},
         {7, stream("", "q 1 0 0 1 10 30 cm /Fm1 Do Q")},
         {8, stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100]",
                    "BT /F2 24 Tf 0 0 Td (form) Tj ET")}},
        "/Root 1 0 R");
}

// The page's text is in /F1, its annotation's appearance in /F2 of the page.
std::string annotationDocument() {
    return buildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2,
          "<< /Type /Pages /Kids [6 0 R] /Count 1 /MediaBox [0 0 200 100] /Resources "
          "<< /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R >> >> >>"},
         {3, helvetica},
         {4, courier},
         {5, times},
         {6, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Annots [8 0 R] >>"},
         {7, stream("", "BT /F1 18 Tf 10 70 Td (page) Tj ET")},
         {8, "<< /Type /Annot /Subtype /Square /Rect [10 10 190 50] /F 4 /AP << /N 9 0 R >> >>"},
         {9, stream("/Type /XObject /Subtype /Form /BBox [0 0 180 40]",
                    "BT /F2 18 Tf 5 10 Td (note) Tj ET")}},
        "/Root 1 0 R");
}

// The text is in a Type 3 font without resources of its own: its glyph draws the
// page's form /Fm0.
std::string type3Document() {
    return buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2,
                      "<< /Type /Pages /Kids [6 0 R] /Count 1 /MediaBox [0 0 200 100] /Resources "
                      "<< /Font << /T3 3 0 R >> /XObject << /Fm0 4 0 R /Fm1 5 0 R >> >> >>"},
                     {3,
                      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
                      "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /square 8 0 R >> "
                      "/Encoding << /Type /Encoding /Differences [97 /square] >> /FirstChar 97 "
                      "/LastChar 97 /Widths [1000] >>"},
                     {4, stream("/Type /XObject /Subtype /Form /BBox [0 0 1000 1000]",
                                "0 0 1 rg 0 0 1000 1000 re f")},
                     {5, stream("/Type /XObject /Subtype /Form /BBox [0 0 1000 1000]",
                                "1 0 0 rg 0 0 1000 1000 re f")},
                     {6, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>"},
                     {7, stream("", "BT /T3 60 Tf 20 20 Td (a) Tj ET")},
                     {8, stream("", "1000 0 d0 /Fm0 Do")}},
                    "/Root 1 0 R");
}

// A graphics state's soft mask is a group without resources of its own, whose text
// is in the page's /F2.
std::string softMaskDocument() {
    return buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2,
                      "<< /Type /Pages /Kids [6 0 R] /Count 1 /MediaBox [0 0 200 100] /Resources "
                      "<< /Font << /F1 3 0 R /F2 4 0 R >> /ExtGState << /GS0 5 0 R >> >> >>"},
                     {3, helvetica},
                     {4, courier},
                     {5, "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 8 0 R >> >>"},
                     {6, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>"},
                     {7, stream("", "/GS0 gs 0 0 1 rg 0 0 200 100 re f")},
                     {8, stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] "
                                "/Group << /S /Transparency /CS /DeviceGray >>",
                                "1 g BT /F2 48 Tf 10 30 Td (mask) Tj ET")}},
                    "/Root 1 0 R");
}

// A damaged page that gives /Contents twice: readers, and the output, take the last.
std::string repeatedContentsDocument() {
    return buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2,
                      "<< /Type /Pages /Kids [5 0 R] /Count 1 /MediaBox [0 0 200 100] "
                      "/Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> >>"},
                     {3, helvetica},
                     {4, courier},
                     {5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Contents 7 0 R >>"},
                     {6, stream("", "BT /F1 24 Tf 10 40 Td (one) Tj ET")},
                     {7, stream("", "BT /F2 24 Tf 10 40 Td (two) Tj ET")}},
                    "/Root 1 0 R");
}

// Content whose filter the program does not know: which fonts it uses cannot be told.
std::string unknownFilterDocument() {
    return buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2,
                      "<< /Type /Pages /Kids [5 0 R] /Count 1 /MediaBox [0 0 200 100] "
                      "/Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> >>"},
                     {3, helvetica},
                     {4, courier},
                     {5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"},
                     {6, stream("/Filter /X-Private", "BT /F1 24 Tf 10 40 Td (one) Tj ET")}},
                    "/Root 1 0 R");
}

struct FontCase {
    const char* why;
    std::string document;
    int page;
    std::string category;  // the resource dictionary looked at
    std::vector<std::string> kept;
    std::vector<std::string> dropped;
    bool decodable = true;  // qpdf finds fault with content it cannot decode
};

TEST(PageResources, EachPageKeepsTheFontsItsContentFormsAndAppearancesName) {
    const FontCase cases[] = {
        {"first page of a shared dictionary", sharedResourcesDocument(), 1, "Font", {"F1"}, {"F2"}},
        {"second page of a shared dictionary",
         sharedResourcesDocument(),
         2,
         "Font",
         {"F2"},
         {"F1"}},
        {"a dictionary two pages name as their own",
         ownResourcesDocument(true),
         2,
         "Font",
         {"F2"},
         {"F1"}},
        {"a page's own dictionary stays as its producer wrote it",
         ownResourcesDocument(false),
         1,
         "Font",
         {"F1", "F2"},
         {}},
        {"a form drawn with its page's fonts", formDocument(), 1, "Font", {"F2"}, {"F1", "F3"}},
        {"an annotation's appearance", annotationDocument(), 1, "Font", {"F1", "F2"}, {"F3"}},
        {"a Type 3 glyph drawn with its page's form",
         type3Document(),
         1,
         "XObject",
         {"Fm0"},
         {"Fm1"}},
        {"a soft mask drawn with its page's fonts", softMaskDocument(), 1, "Font", {"F2"}, {"F1"}},
        {"the last of two /Contents", repeatedContentsDocument(), 1, "Font", {"F2"}, {"F1"}},
        {"content that cannot be decoded keeps all",
         unknownFilterDocument(),
         1,
         "Font",
         {"F1", "F2"},
         {},
         false},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.why);
        TempDir dir;
        writeFile(dir.file("in.pdf"), c.document);
        const std::string pick = " -p" + std::to_string(c.page);
        ASSERT_EQ(runColvane("-Min.pdf -dplain.pdf" + pick, dir.path()).exitCode, 1);
        ASSERT_EQ(runColvane("-Min.pdf -dsmall.pdf -k" + pick, dir.path()).exitCode, 1);
        std::string report;
        if (c.decodable) {
            EXPECT_TRUE(qpdfCheckClean(dir.file("small.pdf"), &report)) << report;
        }
        const std::string fonts = pageValue(dir.file("small.pdf"), 1, "/Resources/" + c.category);
        for (const std::string& f : c.kept) EXPECT_TRUE(names(fonts, f)) << f << " in " << fonts;
        for (const std::string& f : c.dropped)
            EXPECT_FALSE(names(fonts, f)) << f << " in " << fonts;
        EXPECT_EQ(renderPages(dir.file("small.pdf"), dir.path()),
                  renderPages(dir.file("plain.pdf"), dir.path()));
        // What no page names is not written at all.
        if (!c.dropped.empty()) {
            EXPECT_LT(std::filesystem::file_size(dir.file("small.pdf")),
                      std::filesystem::file_size(dir.file("plain.pdf")));
        }
    }
}

TEST(PageResources, WhatAnEarlierPageBroughtStaysInTheLaterOnes) {
    // Leaving out a font that the output holds already would save nothing: the second
    // page keeps its dictionary whole, and the one object it names is written once.
    TempDir dir;
    writeFile(dir.file("in.pdf"), ownResourcesDocument(true));
    ASSERT_EQ(runColvane("-Min.pdf -dout.pdf -k", dir.path()).exitCode, 2);
    const std::string first = pageValue(dir.file("out.pdf"), 1, "/Resources/Font");
    const std::string second = pageValue(dir.file("out.pdf"), 2, "/Resources/Font");
    EXPECT_TRUE(names(first, "F1") && !names(first, "F2")) << first;
    EXPECT_TRUE(names(second, "F1") && names(second, "F2")) << second;
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf"), &report)) << report;
}

TEST(PageResources, WithoutTheOptionEveryResourceStays) {
    TempDir dir;
    writeFile(dir.file("in.pdf"), sharedResourcesDocument());
    ASSERT_EQ(runColvane("-Min.pdf -dout.pdf -p1", dir.path()).exitCode, 1);
    const std::string fonts = pageValue(dir.file("out.pdf"), 1, "/Resources/Font");
    EXPECT_TRUE(names(fonts, "F1") && names(fonts, "F2")) << fonts;
}

// Every page draws one form that draws all the others with the page's resources, and
// none uses the font its /Pages node also holds.
std::string formGraphDocument(int pages, int forms) {
    const int font = 3;
    const int xobjects = 4;
    const int firstForm = 5;
    const int firstPage = firstForm + forms;
    std::vector<FixtureObject> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    std::string kids;
    for (int p = 0; p < pages; ++p) kids += std::to_string(firstPage + 2 * p) + " 0 R ";
    objects.push_back({2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                              " /MediaBox [0 0 200 100] /Resources << /Font << /F1 " +
                              std::to_string(font) + " 0 R >> /XObject " +
                              std::to_string(xobjects) + " 0 R >> >>"});
    objects.push_back({font, helvetica});
    std::string names = "<<";
    std::string draws;
    for (int f = 0; f < forms; ++f) {
        names += " /Fm" + std::to_string(f) + " " + std::to_string(firstForm + f) + " 0 R";
        if (f != 0) draws += "/Fm" + std::to_string(f) + " Do ";
    }
    objects.push_back({xobjects, names + " >>"});
    for (int f = 0; f < forms; ++f)
        objects.push_back({firstForm + f, stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]",
                                                 f == 0 ? draws : "0 0 1 rg 0 0 10 10 re f")});
    for (int p = 0; p < pages; ++p) {
        const int page = firstPage + 2 * p;
        objects.push_back({page, "<< /Type /Page /Parent 2 0 R /Contents " +
                                     std::to_string(page + 1) + " 0 R >>"});
        objects.push_back({page + 1, stream("", "/Fm0 Do")});
    }
    return buildPdf(objects, "/Root 1 0 R");
}

TEST(PageResources, PagesThatEachRedrawOneLargeFormGraphStopBeingTrimmedPastABound) {
    // Walked again for every page, the forms would cost pages times forms; past a bound
    // of the file's objects the later pages keep what they inherit, unread.
    const int pages = 1000;
    TempDir dir;
    writeFile(dir.file("in.pdf"), formGraphDocument(pages, 1000));
    ASSERT_EQ(runColvane("-Min.pdf -dout.pdf -k", dir.path()).exitCode, pages % 256);
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf"), &report)) << report;
    EXPECT_EQ(qpdfPageCount(dir.file("out.pdf")), pages);
    const std::string first = pageValue(dir.file("out.pdf"), 1, "/Resources");
    const std::string last = pageValue(dir.file("out.pdf"), pages, "/Resources");
    EXPECT_TRUE(names(first, "XObject") && !names(first, "F1")) << first;
    EXPECT_TRUE(names(last, "XObject") && names(last, "F1")) << last;
}

struct SplitCase {
    const char* file;
    bool damaged;  // its damage shows through in any output
    // The -k parts together at most this many times the default parts; where each page
    // has tight resources of its own, or its dictionary is shared with what stays (a
    // form's appearances), none is saved.
    double bound;
};

TEST(PageResources, SplitsPageByPageRenderAsTheDefaultOnes) {
    const SplitCase cases[] = {
        {"govdocs-ghostscript-inherited-rotate.pdf", true, 1.0},
        {"fop-43-pages-links.pdf", false, 0.93},
        {"acroform-updated-by-acrobat.pdf", false, 0.9},
        {"livecycle-aes128-form.pdf", false, 1.01},  // its sizes vary with the random key
        {"libreoffice-form.pdf", false, 1.0},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        copyInto(corpusDir() + "/" + c.file, dir.file("in.pdf"));
        const int pages = qpdfPageCount(dir.file("in.pdf"));
        ASSERT_GT(pages, 0);
        ASSERT_EQ(runColvane("-Min.pdf -dplain.pdf -lP1", dir.path()).exitCode, pages % 256);
        ASSERT_EQ(runColvane("-Min.pdf -dsmall.pdf -lP1 -k", dir.path()).exitCode, pages % 256);
        const std::vector<std::string> plain = parts(dir.path(), "plain");
        const std::vector<std::string> small = parts(dir.path(), "small");
        ASSERT_EQ(small.size(), static_cast<size_t>(pages));
        ASSERT_EQ(plain.size(), small.size());
        for (size_t i = 0; i < small.size(); ++i) {
            SCOPED_TRACE(small[i]);
            std::string report;
            if (c.damaged) {
                EXPECT_TRUE(qpdfCheckReadable(small[i], &report)) << report;
            } else {
                EXPECT_TRUE(qpdfCheckClean(small[i], &report)) << report;
            }
            EXPECT_EQ(renderPages(small[i], dir.path()), renderPages(plain[i], dir.path()));
        }
        EXPECT_LE(static_cast<double>(totalSize(small)),
                  c.bound * static_cast<double>(totalSize(plain)))
            << totalSize(small) << " bytes for " << totalSize(plain);
    }
}

}  // namespace
}  // namespace colvane::test
