// The compact output (-k), judged against the default output of the same command by
// independent tools: qpdf's check and its reading of the trailer, page counts, pages
// rendered by pdftoppm, and pikepdf's walk of every page and of the catalog with their
// references followed (documentGraph.py), which sees annotations, outlines, names and
// forms whatever their numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "e2e/qpdfOracle.h"
#include "support/corpus.h"
#include "support/run.h"

namespace colvane::test {
namespace {

// With `trimmedLike`, the pages' resources are cut to the names that file's pages keep:
// -k also trims what pages do not use, and the renders show that nothing used went.
std::string documentGraph(const std::string& pdf, const std::string& password = "",
                          const std::string& trimmedLike = "") {
    RunResult r =
        runShell("/usr/bin/python3 " +
                 shellQuote(std::string(COLVANE_SOURCE_DIR) + "/tests/e2e/documentGraph.py") + " " +
                 shellQuote(pdf) + " " + shellQuote(password) +
                 (trimmedLike.empty() ? "" : " " + shellQuote(trimmedLike)));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

std::string headerLine(const std::string& pdf) {
    const std::string bytes = readFile(pdf);
    return bytes.substr(0, bytes.find_first_of("\r\n"));
}

// The /Type of the object that qpdf's trailer is: a cross-reference stream's dictionary
// has one, a classic trailer none.
bool hasCrossReferenceStream(const std::string& pdf, const std::string& password = "") {
    RunResult r = runShell("qpdf --show-xref " + passwordOption(password) + shellQuote(pdf));
    // Entries in object streams are listed as "compressed".
    return r.exitCode == 0 && r.out.find("compressed; stream = ") != std::string::npos;
}

long fileSize(const std::string& path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<long>(n);
}

// The default and the compact output of one command line over corpus files.
struct S_pair {
    std::string plain;
    std::string compact;
};

S_pair bothOutputs(const TempDir& dir, const std::vector<std::string>& inputs,
                   const std::string& options, int expectedExit) {
    std::string mask;
    for (size_t k = 0; k < inputs.size(); ++k) {
        const std::string name = "in" + std::to_string(k) + ".pdf";
        copyInto(corpusDir() + "/" + inputs[k], dir.file(name));
    }
    S_pair p{dir.file("plain.pdf"), dir.file("compact.pdf")};
    RunResult a = runColvane("'-Min*.pdf' -dplain.pdf " + options, dir.path());
    RunResult b = runColvane("'-Min*.pdf' -dcompact.pdf -k " + options, dir.path());
    EXPECT_EQ(a.exitCode, expectedExit) << a.out;
    EXPECT_EQ(b.exitCode, expectedExit) << b.out;
    // The console says the same: -k changes the file only.
    EXPECT_EQ(consoleLines(a.out).size(), consoleLines(b.out).size());
    return p;
}

TEST(CompactOutput, MeansWhatTheDefaultOutputMeans) {
    struct {
        std::vector<std::string> inputs;
        const char* options;
        int pages;
        const char* password;  // of the output
    } cases[] = {
        {{"fop-43-pages-links.pdf"}, "", 43, ""},                      // links between pages
        {{"pdftex-outlines-named-dests.pdf"}, "-oO", 4, ""},           // outline and /Dests
        {{"pdftex-acroform.pdf", "libreoffice-form.pdf"}, "", 2, ""},  // two forms merged
        {{"fpdf2-annotations.pdf"}, "", 1, ""},
        {{"skia-google-docs-catalog-dests.pdf"}, "-oO", 0, ""},
        {{"govdocs-xpp-429-pages.pdf"}, "", 429, ""},
        {{"rc4-128-object-streams.pdf"}, "", 2, ""},  // an encrypted input's object streams
        {{"acrobat11-header-1.8.pdf", "pdftex-4-pages.pdf"}, "", 0, ""},
        {{"fop-43-pages-links.pdf", "pdftex-acroform.pdf"}, "-cUuser -cOowner -cL16", 44, "user"},
        {{"livecycle-aes128-form.pdf"}, "-cUuser -cA", 4, "user"},
        {{"pdftex-outlines-named-dests.pdf"}, "-oO -cUuser", 4, "user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputs[0] + std::string(" ") + c.options);
        TempDir dir;
        int pages = c.pages;
        if (pages == 0)
            for (const std::string& f : c.inputs) pages += qpdfPageCount(corpusDir() + "/" + f);
        const S_pair p = bothOutputs(dir, c.inputs, c.options, pages % 256);
        // What qpdf finds wrong in the default output (the damage of an input) it finds in
        // the compact one; a sound default output has a sound compact one.
        RunResult check =
            runShell("qpdf --check " + passwordOption(c.password) + shellQuote(p.compact));
        RunResult plainCheck =
            runShell("qpdf --check " + passwordOption(c.password) + shellQuote(p.plain));
        EXPECT_EQ(check.exitCode, plainCheck.exitCode) << check.out << check.err;
        if (plainCheck.exitCode == 0) {
            EXPECT_EQ((check.out + check.err).find("WARNING"), std::string::npos) << check.out;
        }
        EXPECT_EQ(qpdfPageCount(p.compact, c.password), pages);
        EXPECT_TRUE(hasCrossReferenceStream(p.compact, c.password));
        EXPECT_GE(headerLine(p.compact), "%PDF-1.5");
        EXPECT_LE(fileSize(p.compact), fileSize(p.plain));
        EXPECT_EQ(documentGraph(p.compact, c.password),
                  documentGraph(p.plain, c.password, p.compact));
        EXPECT_EQ(renderPages(p.compact, dir.path(), c.password),
                  renderPages(p.plain, dir.path(), c.password));
    }
}

TEST(CompactOutput, HeaderTakesTheHighestVersionOfTheInputs) {
    TempDir dir;
    const S_pair p = bothOutputs(dir, {"acrobat11-header-1.8.pdf", "pdftex-4-pages.pdf"}, "",
                                 qpdfPageCount(corpusDir() + "/acrobat11-header-1.8.pdf") + 4);
    EXPECT_EQ(headerLine(p.compact), "%PDF-1.8");
    EXPECT_EQ(headerLine(p.plain), "%PDF-1.4");
}

TEST(CompactOutput, FileMergedWithItselfIsWrittenAboutOnce) {
    // Fonts, images and content streams all come twice; only the pages differ.
    TempDir dir;
    copyInto(corpusDir() + "/govdocs-distiller-incremental-8-pages.pdf", dir.file("a.pdf"));
    copyInto(corpusDir() + "/govdocs-distiller-incremental-8-pages.pdf", dir.file("b.pdf"));
    const int pages = qpdfPageCount(dir.file("a.pdf"));
    RunResult one = runColvane("-Ma.pdf -done.pdf -k", dir.path());
    RunResult two = runColvane("'-M?.pdf' -dtwo.pdf -k", dir.path());
    EXPECT_EQ(two.exitCode, 2 * pages) << two.out;
    EXPECT_TRUE(qpdfCheckClean(dir.file("two.pdf")));
    EXPECT_EQ(qpdfPageCount(dir.file("two.pdf")), 2 * pages);
    EXPECT_LT(fileSize(dir.file("two.pdf")), fileSize(dir.file("one.pdf")) * 11 / 10);
    const std::vector<std::string> once = renderPages(dir.file("one.pdf"), dir.path());
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(renderPages(dir.file("two.pdf"), dir.path()), twice);
}

// A page showing image /Im0 drawn from `image`, a font whose descriptor is `descriptor`,
// and an annotation; the first input and the second differ where the case says.
std::string imageDocument(const std::string& pixels, const std::string& fontName,
                          const std::string& annotationText) {
    const std::string content = "q 100 0 0 100 0 0 cm /Im0 Do Q BT /F1 12 Tf 10 150 Td (x) Tj ET";
    return buildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3,
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
          "/Resources << /XObject << /Im0 5 0 R >> /Font << /F1 6 0 R >> >> /Annots [8 0 R] >>"},
         {4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                 "\nendstream"},
         {5,
          "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
          "/BitsPerComponent 8 /Length 4 >>\nstream\n" +
              pixels + "\nendstream"},
         {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 7 0 R >>"},
         {7, "<< /Type /FontDescriptor /FontName /" + fontName + " /Flags 32 >>"},
         {8, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /P 3 0 R /Contents (" +
                 annotationText + ") >>"}},
        "/Root 1 0 R");
}

// Which objects of the compact output's pages pikepdf finds the same object.
std::string sharing(const std::string& pdf) {
    const std::string script =
        "import pikepdf,sys\n"
        "p=pikepdf.open(sys.argv[1])\n"
        "a,b=p.pages[0].obj,p.pages[1].obj\n"
        "f=lambda g:g.Resources.Font.F1\n"
        "print('image', a.Resources.XObject.Im0.objgen==b.Resources.XObject.Im0.objgen)\n"
        "print('font', f(a).objgen==f(b).objgen)\n"
        "print('descriptor', f(a).FontDescriptor.objgen==f(b).FontDescriptor.objgen)\n"
        "print('content', a.Contents.objgen==b.Contents.objgen)\n"
        "print('annotation', a.Annots[0].objgen==b.Annots[0].objgen)\n"
        "print('page', a.objgen==b.objgen)\n";
    return runShell("/usr/bin/python3 -c " + shellQuote(script) + " " + shellQuote(pdf)).out;
}

TEST(CompactOutput, MergesOnlyWhatIsTheSameAfterRenumbering) {
    struct {
        const char* name;
        std::string second;  // the first input is always imageDocument("\x10\x20\x30\x40", ...)
        const char* expected;
    } cases[] = {
        // Everything alike but the page and its annotation, which keep their own numbers.
        {"same", imageDocument("\x10\x20\x30\x40", "Helvetica", "note"),
         "image True\nfont True\ndescriptor True\ncontent True\nannotation False\npage False\n"},
        // One byte of the image's data differs.
        {"pixel", imageDocument("\x10\x20\x30\x41", "Helvetica", "note"),
         "image False\nfont True\ndescriptor True\ncontent True\nannotation False\npage False\n"},
        // The font dictionaries are the same bytes, but what they refer to differs.
        {"descriptor", imageDocument("\x10\x20\x30\x40", "Helvetics", "note"),
         "image True\nfont False\ndescriptor False\ncontent True\nannotation False\npage False\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(
            writeFile(dir.file("a.pdf"), imageDocument("\x10\x20\x30\x40", "Helvetica", "note")));
        ASSERT_TRUE(writeFile(dir.file("b.pdf"), c.second));
        RunResult plain = runColvane("'-M?.pdf' -dplain.pdf", dir.path());
        RunResult compact = runColvane("'-M?.pdf' -dcompact.pdf -k", dir.path());
        EXPECT_EQ(compact.exitCode, 2) << compact.out;
        EXPECT_TRUE(qpdfCheckClean(dir.file("compact.pdf")));
        EXPECT_EQ(sharing(dir.file("compact.pdf")), c.expected);
        EXPECT_EQ(documentGraph(dir.file("compact.pdf")),
                  documentGraph(dir.file("plain.pdf"), "", dir.file("compact.pdf")));
        EXPECT_EQ(renderPages(dir.file("compact.pdf"), dir.path()),
                  renderPages(dir.file("plain.pdf"), dir.path()));
    }
}

TEST(CompactOutput, ObjectsOnACycleAreWrittenWhole) {
    // Two inputs whose pages each carry a pair of objects that refer to each other, the
    // same bytes in both: whether or not the pairs are shared, each page must still find
    // its pair and the output read as the default one does.
    auto document = [](const std::string& label) {
        return buildPdf(
            {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /PieceInfo 4 0 R >>"},
             {4, "<< /Other 5 0 R /Label (" + label + ") >>"},
             {5, "<< /Other 4 0 R >>"}},
            "/Root 1 0 R");
    };
    struct {
        const char* second;
    } cases[] = {{"same"}, {"other"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        TempDir dir;
        ASSERT_TRUE(writeFile(dir.file("a.pdf"), document("same")));
        ASSERT_TRUE(writeFile(dir.file("b.pdf"), document(c.second)));
        RunResult plain = runColvane("'-M?.pdf' -dplain.pdf", dir.path());
        RunResult compact = runColvane("'-M?.pdf' -dcompact.pdf -k", dir.path());
        EXPECT_EQ(compact.exitCode, 2) << compact.out;
        EXPECT_TRUE(qpdfCheckClean(dir.file("compact.pdf")));
        EXPECT_EQ(documentGraph(dir.file("compact.pdf")),
                  documentGraph(dir.file("plain.pdf"), "", dir.file("compact.pdf")));
    }
}

TEST(CompactOutput, EachPartOfASplitIsCompact) {
    TempDir dir;
    copyInto(corpusDir() + "/fop-43-pages-links.pdf", dir.file("in.pdf"));
    RunResult plain = runColvane("-Min.pdf -dplain.pdf -lP10", dir.path());
    RunResult compact = runColvane("-Min.pdf -dcompact.pdf -lP10 -k", dir.path());
    EXPECT_EQ(compact.exitCode, 43) << compact.out;
    for (int part = 1; part <= 5; ++part) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%03d.pdf", part);
        SCOPED_TRACE(suffix);
        const std::string k = dir.file(std::string("compact") + suffix);
        const std::string d = dir.file(std::string("plain") + suffix);
        EXPECT_TRUE(qpdfCheckClean(k));
        EXPECT_TRUE(hasCrossReferenceStream(k));
        EXPECT_EQ(qpdfPageCount(k), part < 5 ? 10 : 3);
        EXPECT_EQ(documentGraph(k), documentGraph(d, "", k));
        EXPECT_EQ(renderPages(k, dir.path()), renderPages(d, dir.path()));
    }
}

TEST(CompactOutput, UpdateRewritesTheFileCompact) {
    struct {
        const char* file;
        const char* header;
    } cases[] = {
        {"fop-43-pages-links.pdf", "%PDF-1.5"},
        {"acrobat11-header-1.8.pdf", "%PDF-1.8"},  // the file's own version stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        std::filesystem::create_directories(dir.file("plain"));
        std::filesystem::create_directories(dir.file("compact"));
        copyInto(corpusDir() + "/" + c.file, dir.file("plain/f.pdf"));
        copyInto(corpusDir() + "/" + c.file, dir.file("compact/f.pdf"));
        RunResult plain = runColvane("-bplain -Mf.pdf -u -sTTitle", dir.path());
        RunResult compact = runColvane("-bcompact -Mf.pdf -u -sTTitle -k", dir.path());
        EXPECT_EQ(compact.exitCode, plain.exitCode) << compact.out;
        const std::string k = dir.file("compact/f.pdf");
        EXPECT_TRUE(qpdfCheckClean(k));
        EXPECT_TRUE(hasCrossReferenceStream(k));
        EXPECT_EQ(headerLine(k), c.header);
        EXPECT_EQ(documentGraph(k), documentGraph(dir.file("plain/f.pdf"), "", k));
        EXPECT_EQ(qpdfInfoStrings(k)["/Title"], "Title");
        EXPECT_LE(fileSize(k), fileSize(dir.file("plain/f.pdf")));
    }
}

TEST(CompactOutput, EncryptedOutputOpensInPikepdfWithItsStrings) {
    // The title is a string inside an object stream: it is encrypted with the stream, once.
    TempDir dir;
    copyInto(corpusDir() + "/pdftex-outlines-named-dests.pdf", dir.file("in.pdf"));
    RunResult r =
        runColvane("-Min.pdf -dout.pdf -k -oO -cUuser -cOowner -sTSecret_title", dir.path());
    EXPECT_EQ(r.exitCode, 4) << r.out;
    const std::string script =
        "import pikepdf,sys\n"
        "p=pikepdf.open(sys.argv[1],password='user')\n"
        "print(len(p.pages), str(p.docinfo.Title), p.is_encrypted,\n"
        "      [str(i.title) for i in p.open_outline().root][:2])\n";
    RunResult py = runShell("/usr/bin/python3 -c " + shellQuote(script) + " " +
                            shellQuote(dir.file("out.pdf")));
    EXPECT_EQ(py.exitCode, 0) << py.err;
    EXPECT_EQ(py.out.substr(0, py.out.find('[')), "4 Secret title True ");
    EXPECT_NE(py.out.find("'"), std::string::npos) << py.out;  // outline titles read
    // Without the password nothing opens.
    EXPECT_EQ(qpdfPageCount(dir.file("out.pdf")), -1);
}

}  // namespace
}  // namespace colvane::test
