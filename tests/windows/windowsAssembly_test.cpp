// Assemblies by colvane.exe under wine64: the console byte for byte as on Windows (".\"
// before listed names, every line end as printed), outputs judged by the host's qpdf
// and poppler.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "support/corpus.h"
#include "support/run.h"
#include "windows/windowsRun.h"

namespace colvane::test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

void expectValid(const std::string& pdf, int pages) {
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(pdf, &report)) << pdf << "\n" << report;
    EXPECT_EQ(qpdfPageCount(pdf), pages) << pdf;
}

// The page lines of one input: "page N of file NAME inserted...".
std::string pageLines(const std::string& name, std::initializer_list<int> pages) {
    std::string lines;
    for (int p : pages)
        lines += "page " + std::to_string(p) + " of file " + name + " inserted...\r\n";
    return lines;
}

// The run of a.pdf and b.pdf with -M*.pdf -dout.pdf -p1-2, an output of an earlier run
// among them: the output is no input of its own run.
TEST(WindowsAssembly, TypicalRun) {
    SKIP_WITHOUT_WINDOWS_EXE();
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 2));
    writeFile(dir.file("b.pdf"), labelledDocument("B", 3));
    writeFile(dir.file("out.pdf"), labelledDocument("O", 2));
    RunResult r = runWindows("'-M*.pdf' -dout.pdf -p1-2", dir.path());
    EXPECT_EQ(r.out, versionLine() + "begining of insertion of .\\a.pdf...\r\n" +
                         pageLines(".\\a.pdf", {1, 2}) +
                         "begining of insertion of .\\b.pdf...\r\n" +
                         pageLines(".\\b.pdf", {1, 2}) + endLine(4));
    EXPECT_EQ(r.exitCode, 4);
    expectValid(dir.file("out.pdf"), 4);
    EXPECT_EQ(pageTexts(dir.file("out.pdf")), (Texts{"A1", "A2", "B1", "B2"}));
    // No list file and no scratch file stay behind.
    EXPECT_EQ(allNames(dir.path()), (std::set<std::string>{"a.pdf", "b.pdf", "out.pdf"}));
}

// Whole inputs in byte order (capitals first), each reported with its page count; the
// exit value is the page count, of which Linux sees the low byte (269 pages give 13).
TEST(WindowsAssembly, WholeMerges) {
    SKIP_WITHOUT_WINDOWS_EXE();
    struct {
        std::vector<std::string> files;  // corpus files, copied as B.pdf, a.pdf, c.pdf …
        std::vector<int> pages;
    } cases[] = {
        {{"pdftex-4-pages.pdf", "reportlab-4-pages.pdf"}, {4, 4}},
        {{"optimized-linearized-117-pages.pdf", "distiller9-rotated-56-pages.pdf",
          "govdocs-hybrid-updated-rotated-53-pages.pdf", "fop-43-pages-links.pdf"},
         {117, 56, 53, 43}},
        {{"rc4-40-empty-user.pdf", "hybrid-xref-30-pages.pdf"}, {30, 30}},
    };
    const char* names[] = {"B.pdf", "a.pdf", "c.pdf", "d.pdf"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files[0]);
        TempDir dir;
        int total = 0;
        std::string console = versionLine();
        for (size_t i = 0; i < c.files.size(); ++i) {
            copyInto(corpusDir() + "/" + c.files[i], dir.file(names[i]));
            const int pages = c.pages[i];
            total += pages;
            console += std::string(".\\") + names[i] + " inserted (" + std::to_string(pages) +
                       " page(s)).\r\n";
        }
        RunResult r = runWindows("'-M*.pdf' -dout.pdf", dir.path());
        EXPECT_EQ(r.out, console + endLine(total));
        EXPECT_EQ(r.exitCode, exitByte(total));
        expectValid(dir.file("out.pdf"), total);
    }
}

TEST(WindowsAssembly, PageSelections) {
    SKIP_WITHOUT_WINDOWS_EXE();
    const std::string a = ".\\a.pdf";
    struct {
        const char* selection;
        std::string console;
        Texts pages;
    } cases[] = {
        {"-p3", pageLines(a, {3}), {"A3"}},
        {"-pL-3", pageLines(a, {5, 4, 3}), {"A5", "A4", "A3"}},
        {"'-p1;L,2'", pageLines(a, {1, 5, 2}), {"A1", "A5", "A2"}},
        {"'-p4-7 1'",
         pageLines(a, {4, 5}) + "can't insert page 6 of file " + a + " <--------------\r\n" +
             "can't insert page 7 of file " + a + " <--------------\r\n" + pageLines(a, {1}),
         {"A4", "A5", "A1"}},
        {"'-p-*'", pageLines(a, {5, 4, 3, 2, 1}), {"A5", "A4", "A3", "A2", "A1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        TempDir dir;
        writeFile(dir.file("a.pdf"), labelledDocument("A", 5));
        RunResult r = runWindows(std::string("-Ma.pdf -dout.pdf ") + c.selection, dir.path());
        const int n = static_cast<int>(c.pages.size());
        EXPECT_EQ(r.out, versionLine() + "begining of insertion of " + a + "...\r\n" + c.console +
                             endLine(n));
        EXPECT_EQ(r.exitCode, n);
        expectValid(dir.file("out.pdf"), n);
        EXPECT_EQ(pageTexts(dir.file("out.pdf")), c.pages);
    }
}

// Numbered parts; a last part that stays empty is removed, and so is the only part of
// a split that inserts nothing.
TEST(WindowsAssembly, Splits) {
    SKIP_WITHOUT_WINDOWS_EXE();
    struct {
        int pages;
        const char* arguments;
        std::vector<std::string> parts;
        std::vector<int> partPages;
    } cases[] = {
        {5, "-dout.pdf -lP2", {"out_001.pdf", "out_002.pdf", "out_003.pdf"}, {2, 2, 1}},
        {4, "-dout.pdf -lP2", {"out_001.pdf", "out_002.pdf"}, {2, 2}},
        {3, "-dresult.PDF -lP2", {"result_001.pdf", "result_002.pdf"}, {2, 1}},
        {3, "'-dsub\\part.pdf' -lP3", {"sub/part_001.pdf"}, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        TempDir dir;
        fs::create_directories(dir.file("sub"));
        writeFile(dir.file("a.pdf"), labelledDocument("A", c.pages));
        RunResult r = runWindows(std::string("-Ma.pdf ") + c.arguments, dir.path());
        std::string console = versionLine() + "begining of insertion of .\\a.pdf...\r\n";
        for (int p = 1; p <= c.pages; ++p) console += pageLines(".\\a.pdf", {p});
        EXPECT_EQ(r.out, console + endLine(c.pages));
        EXPECT_EQ(r.exitCode, c.pages);
        std::set<std::string> expected{"a.pdf", "sub"};
        for (size_t i = 0; i < c.parts.size(); ++i) {
            expectValid(dir.file(c.parts[i]), c.partPages[i]);
            expected.insert(c.parts[i].substr(0, c.parts[i].find('/')));
        }
        EXPECT_EQ(allNames(dir.path()), expected);
    }
    TempDir empty;
    RunResult r = runWindows("'-M*.xyz' -dout.pdf -lP2", empty.path());
    EXPECT_EQ(r.out, versionLine() + "no matching file <--------------\r\n" + endLine(0));
    EXPECT_TRUE(allNames(empty.path()).empty());
}

// -b and -r: names are the search folder as typed, a backslash, the subfolders and the
// file name; the sort takes the whole line.
TEST(WindowsAssembly, SearchFolderAndSubfolders) {
    SKIP_WITHOUT_WINDOWS_EXE();
    TempDir dir;
    fs::create_directories(dir.file("docs/sub"));
    fs::create_directories(dir.file("docs/.hidden"));
    for (const char* n : {"docs/b.pdf", "docs/A.pdf", "docs/sub/c.pdf", "docs/.hidden/d.pdf"})
        writeFile(dir.file(n), labelledDocument("X", 1));
    struct {
        const char* arguments;
        Texts names;
    } cases[] = {
        {"-bdocs", {"docs\\A.pdf", "docs\\b.pdf"}},
        {"'-bdocs\\'", {"docs\\A.pdf", "docs\\b.pdf"}},
        {"-bdocs -z", {"docs\\b.pdf", "docs\\A.pdf"}},
        {"-bdocs -r", {"docs\\A.pdf", "docs\\b.pdf", "docs\\sub\\c.pdf"}},
        {"-b. -r -z", {".\\docs\\sub\\c.pdf", ".\\docs\\b.pdf", ".\\docs\\A.pdf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        RunResult r = runWindows(std::string(c.arguments) + " '-M*.pdf' -dout.pdf", dir.path());
        std::string console = versionLine();
        for (const std::string& n : c.names) console += n + " inserted (1 page(s)).\r\n";
        EXPECT_EQ(r.out, console + endLine(static_cast<int>(c.names.size())));
    }
}

// Script lines name their inputs as written (a Windows path, a quoted name with blanks,
// Windows-1252 bytes), each with its own selection and password.
TEST(WindowsAssembly, ScriptFiles) {
    SKIP_WITHOUT_WINDOWS_EXE();
    TempDir dir;
    fs::create_directories(dir.file("sub dir"));
    writeFile(dir.file("a.pdf"), labelledDocument("A", 5));
    writeFile(dir.file("sub dir/b c.pdf"), labelledDocument("B", 2));
    // The host's file system holds names in UTF-8, which wine shows the program in
    // Windows-1252.
    writeFile(dir.file("\xc3\xa9t\xc3\xa9.pdf"), labelledDocument("E", 1));
    copyInto(corpusDir() + "/rc4-40-user-password.pdf", dir.file("locked.pdf"));
    writeFile(dir.file("list.txt"),
              "a.pdf 1-2 L\r\n"
              "\r\n"
              "\"sub dir\\b c.pdf\" 2;1\r\n"
              "missing.pdf 1\r\n"
              "\xe9t\xe9.pdf *\r\n"
              "locked.pdf 1 -cUview\r\n"
              "locked.pdf 1\r\n"
              "a.pdf 9\r\n");
    RunResult r = runWindows("-slist.txt -dout.pdf", dir.path());
    EXPECT_EQ(r.out, versionLine() + pageLines("a.pdf", {1, 2, 5}) +
                         pageLines("sub dir\\b c.pdf", {2, 1}) +
                         "error with file missing.pdf <--------------\r\n" +
                         pageLines("\xe9t\xe9.pdf", {1}) + pageLines("locked.pdf", {1}) +
                         "impossible de d\xe9"
                         "chiffrer le fichier locked.pdf\r\n"
                         "can't insert page 9 of file a.pdf <--------------\r\n" +
                         endLine(7));
    EXPECT_EQ(r.exitCode, 7);
    // The restrictions of the encrypted input make the output encrypted too.
    EXPECT_EQ(qpdfPageCount(dir.file("out.pdf")), 7);
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf"), &report)) << report;
    EXPECT_EQ(pageTexts(dir.file("out.pdf")).size(), 7u);

    RunResult missing = runWindows("-snowhere.txt -dout.pdf", dir.path());
    EXPECT_EQ(
        missing.out,
        versionLine() + "can't open script file nowhere.txt <--------------\r\n" + endLine(0));
}

// Inputs that are no PDF, or damaged ones, among good ones: each gets its line and the
// run goes on; the repair is reported on the standard error stream with the name.
TEST(WindowsAssembly, BadInputs) {
    SKIP_WITHOUT_WINDOWS_EXE();
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 1));
    writeFile(dir.file("b.pdf"), "not a PDF at all\r\n");
    copyInto(corpusDir() + "/handbuilt-xref-offset-wrong.pdf", dir.file("c.pdf"));
    writeFile(dir.file("d.pdf"), "");
    RunResult r = runWindows("'-M*.pdf' -dout.pdf -p1", dir.path());
    EXPECT_EQ(r.out, versionLine() + "begining of insertion of .\\a.pdf...\r\n" +
                         pageLines(".\\a.pdf", {1}) + "begining of insertion of .\\b.pdf...\r\n" +
                         "error with file .\\b.pdf <--------------\r\n" +
                         "begining of insertion of .\\c.pdf...\r\n" + pageLines(".\\c.pdf", {1}) +
                         "begining of insertion of .\\d.pdf...\r\n" +
                         "error with file .\\d.pdf <--------------\r\n" + endLine(2));
    EXPECT_NE(r.err.find("damaged cross-reference data repaired: .\\c.pdf\r\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.exitCode, 2);
    expectValid(dir.file("out.pdf"), 2);
}

// The encryption pass writes a second scratch file and renames it over the first.
TEST(WindowsAssembly, EncryptedOutput) {
    SKIP_WITHOUT_WINDOWS_EXE();
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 2));
    for (const char* aes : {"", " -cA"}) {
        SCOPED_TRACE(aes);
        RunResult r = runWindows(std::string("-Ma.pdf -dout.pdf -cUuser -cOowner -cRp -cL16") + aes,
                                 dir.path());
        EXPECT_EQ(r.out, versionLine() + ".\\a.pdf inserted (2 page(s)).\r\n" + endLine(2));
        EXPECT_EQ(qpdfPageCount(dir.file("out.pdf"), "user"), 2);
        EXPECT_EQ(qpdfPageCount(dir.file("out.pdf"), "wrong"), -1);
        EXPECT_EQ(allNames(dir.path()), (std::set<std::string>{"a.pdf", "out.pdf"}));
    }
}

// Information values and the stamp text keep the bytes of the ANSI code page, in which
// the Windows command line arrives: no UTF-16 string, no conversion.
TEST(WindowsAssembly, CommandLineTextKeepsItsBytes) {
    SKIP_WITHOUT_WINDOWS_EXE();
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 1));
    RunResult r = runWindows("-Ma.pdf -dout.pdf '-sTCaf\xc3\xa9' '-tCaf\xc3\xa9'", dir.path());
    EXPECT_EQ(r.exitCode, 1);
    const std::string pdf = readFile(dir.file("out.pdf"));
    EXPECT_NE(pdf.find("/Title (Caf\xe9)"), std::string::npos);
    EXPECT_NE(pdf.find("(Caf\xe9) Tj"), std::string::npos);
    EXPECT_EQ(pageTexts(dir.file("out.pdf")), (Texts{"A1Caf\xc3\xa9"}));
}

// The banner names the PCRE2 version linked in: the Windows build's comes from the source
// package of the host's library, so the host's version is the one expected.
TEST(WindowsAssembly, BannerVersionAndExitValues) {
    SKIP_WITHOUT_WINDOWS_EXE();
    TempDir dir;
    RunResult version = runWindows("-v", dir.path());
    EXPECT_EQ(version.out, std::string(COLVANE_VERSION) + "\r\n");
    EXPECT_EQ(version.exitCode, 0);
    RunResult none = runWindows("", dir.path());
    EXPECT_EQ(none.out, bannerText());
    EXPECT_EQ(none.exitCode, 255);  // -1
    RunResult help = runWindows("-h -S", dir.path());
    EXPECT_EQ(help.out, bannerText());
    EXPECT_EQ(help.exitCode, 0);
}

}  // namespace
}  // namespace colvane::test
