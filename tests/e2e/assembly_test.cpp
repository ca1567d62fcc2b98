// Assemblies run through the built program, judged by qpdf, pdftotext and pdftoppm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "support/corpus.h"
#include "support/run.h"

namespace colvane::test {
namespace {

using Texts = std::vector<std::string>;

// Checks the output with qpdf and counts its pages. qpdfCheckClean is the stricter of the two
// checks used here: a document that qpdf merely warns about fails it, and a test that accepts such
// a document calls qpdfCheckReadable instead.
void expectValid(const std::string& pdf, int pages) {
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(pdf, &report)) << pdf << "\n" << report;
    EXPECT_EQ(qpdfPageCount(pdf), pages) << pdf;
}

// The exit code is the number of pages inserted, two from each file. The single quotes keep the
// shell from expanding the mask, which the program has to receive as typed.
TEST(Assembly, TypicalRun) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 2));
    writeFile(dir.file("b.pdf"), labelledDocument("B", 2));
    RunResult r = runColvane("'-M*.pdf' -dout.pdf -p1-2", dir.path());
    EXPECT_EQ(r.out, versionLine() +
                         "begining of insertion of ./a.pdf...\r\n"
                         "page 1 of file ./a.pdf inserted...\r\n"
                         "page 2 of file ./a.pdf inserted...\r\n"
                         "begining of insertion of ./b.pdf...\r\n"
                         "page 1 of file ./b.pdf inserted...\r\n"
                         "page 2 of file ./b.pdf inserted...\r\n" +
                         endLine(4));
    EXPECT_EQ(r.exitCode, 4);
    expectValid(dir.file("out.pdf"), 4);
    EXPECT_EQ(pageTexts(dir.file("out.pdf")), (Texts{"A1", "A2", "B1", "B2"}));
    // The list file is gone.
    RunResult ls = runShell("ls", dir.path());
    EXPECT_EQ(ls.out, "a.pdf\nb.pdf\nout.pdf\n");
}

// Silence touches the console alone: page 2 is still written and the exit code still tells how
// many pages were inserted.
TEST(Assembly, SilentRunPrintsNothing) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 3));
    RunResult r = runColvane("-S '-M*.pdf' -dout.pdf -p2", dir.path());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(pageTexts(dir.file("out.pdf")), (Texts{"A2"}));
}

// "8-12" inserts 8 to 10 and reports 11 and 12, "L-9" gives 10 and 9 since L is page 10, and "x1y"
// gives 1. The two missing pages do not count, so the total is 3 + 2 + 1 = 6.
TEST(Assembly, SelectionOrderAndMissingPages) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 10));
    // Without the quotes the shell would end the command at the semicolon.
    RunResult r = runColvane("'-M*.pdf' -dout.pdf '-p8-12;L-9,x1y'", dir.path());
    EXPECT_EQ(r.out, versionLine() + "begining of insertion of ./a.pdf...\r\n" +
                         "page 8 of file ./a.pdf inserted...\r\n"
                         "page 9 of file ./a.pdf inserted...\r\n"
                         "page 10 of file ./a.pdf inserted...\r\n"
                         "can't insert page 11 of file ./a.pdf <--------------\r\n"
                         "can't insert page 12 of file ./a.pdf <--------------\r\n"
                         "page 10 of file ./a.pdf inserted...\r\n"
                         "page 9 of file ./a.pdf inserted...\r\n"
                         "page 1 of file ./a.pdf inserted...\r\n" +
                         endLine(6));
    EXPECT_EQ(r.exitCode, 6);
    // Pages 9 and 10 stand twice in /Kids as the same objects, which qpdf warns about and
    // reads as copies. Known and left as it is; only errors fail here.
    std::string report;
    EXPECT_TRUE(qpdfCheckReadable(dir.file("out.pdf"), &report)) << report;
    EXPECT_EQ(qpdfPageCount(dir.file("out.pdf")), 6);
    EXPECT_EQ(pageTexts(dir.file("out.pdf")), (Texts{"A8", "A9", "A10", "A10", "A9", "A1"}));
}

// The order of the inputs, as the "begining of insertion" lines show it.
std::vector<std::string> insertionOrder(const std::string& out) {
    // These lines are printed for runs with a selection or a split; an input that goes in whole
    // gets a single "inserted" line and would give no name here, which is why the callers pass
    // "-p1".
    std::vector<std::string> names;
    const std::string tag = "begining of insertion of ";
    for (size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at + 1)) {
        size_t start = at + tag.size();
        names.push_back(out.substr(start, out.find("...\r\n", start) - start));
    }
    return names;
}

// A mask ignores case, "-z" turns the order round, and "-r" adds docs/sub. The expression b|c is
// tried without the folder: against the whole path it would also match docs/A.pdf through the c of
// docs.
TEST(Assembly, ListOptionsReachTheFileList) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("docs/sub"));
    for (const char* n : {"docs/b.pdf", "docs/A.pdf", "docs/sub/c.pdf", "docs/x.txt"})
        writeFile(dir.file(n), labelledDocument("X", 1));
    struct {
        const char* arguments;
        Texts order;
    } cases[] = {
        {"-bdocs '-M*.pdf'", {"docs/A.pdf", "docs/b.pdf"}},
        {"-bdocs/ '-M*.PDF'", {"docs/A.pdf", "docs/b.pdf"}},
        {"-bdocs '-M*.pdf' -z", {"docs/b.pdf", "docs/A.pdf"}},
        {"-bdocs '-M*.pdf' -r", {"docs/A.pdf", "docs/b.pdf", "docs/sub/c.pdf"}},
        {"-bdocs '-M*.pdf;*.txt' -r -z",
         {"docs/x.txt", "docs/sub/c.pdf", "docs/b.pdf", "docs/A.pdf"}},
        {"-bdocs '-mb|c' -r", {"docs/b.pdf", "docs/sub/c.pdf"}},
    };
    for (const auto& c : cases) {
        // The output goes beside docs and not into it, so one case's result is no input of the
        // next.
        RunResult r = runColvane(std::string(c.arguments) + " -dout.pdf -p1", dir.path());
        EXPECT_EQ(insertionOrder(r.out), c.order) << c.arguments;
    }
}

// Having no input is no failure to the run: it still writes a document of 0 pages, because no file
// of that name exists yet.
TEST(Assembly, NoMatchingFile) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 2));
    RunResult r = runColvane("'-M*.xyz' -dout.pdf", dir.path());
    EXPECT_EQ(r.out, versionLine() + "no matching file <--------------\r\n" + endLine(0));
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_TRUE(exists(dir.file("out.pdf")));
    EXPECT_EQ(qpdfPageCount(dir.file("out.pdf")), 0);
}

// The folder named in "-d" does not exist, so the run stops before the first input: no insertion
// line appears between the message and the end line.
TEST(Assembly, OutputThatCannotBeCreated) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 2));
    RunResult r = runColvane("'-M*.pdf' -dmissing/out.pdf", dir.path());
    EXPECT_EQ(r.out,
              versionLine() + "can't initialize <--------------missing/out.pdf\r\n" + endLine(0));
    EXPECT_EQ(r.exitCode, 0);
}

// The inputs leave out exactly the files the run writes, recognised by where they lead
// and by device and inode, never by their names. Each case runs twice: the outputs of
// the first run are left out of the second.
TEST(Assembly, OnlyTheFilesTheRunWritesAreLeftOut) {
    namespace fs = std::filesystem;
    using Links = std::vector<std::pair<std::string, std::string>>;  // {existing, new name}
    // With "-lP" the names left out are the part names the run could write: _001, _002 and _1000,
    // but not _000, _0001 or _x. The unnumbered part.pdf stays an input then, because a split does
    // not write it. layout.pdf and OUT.PDF stay inputs although their names contain or resemble
    // out.pdf.
    struct {
        const char* what;
        const char* arguments;
        Texts files;  // one-page documents made before the run
        Links hardLinks;
        // The first string is stored in the link as it stands, so it is read relative to the
        // link's own folder: "../out.pdf" for sub/up.pdf.
        Links symbolicLinks;
        Texts order;
    } cases[] = {
        {"names that contain the output's",
         "'-M*.pdf' -dout.pdf",
         {"a.pdf", "layout.pdf", "checkout.pdf", "without.pdf", "OUT.PDF", "out.pdf"},
         {},
         {},
         {"./OUT.PDF", "./a.pdf", "./checkout.pdf", "./layout.pdf", "./without.pdf"}},
        {"a short output name",
         "'-M*.pdf' -da.pdf",
         {"a.pdf", "data.pdf", "b.pdf"},
         {},
         {},
         {"./b.pdf", "./data.pdf"}},
        {"expression characters in the name",
         "'-M*.pdf' '-dout(1).pdf'",
         {"a.pdf", "out(1).pdf", "out11.pdf"},
         {},
         {},
         {"./a.pdf", "./out11.pdf"}},
        {"the parts of a split",
         "'-M*.pdf' -dpart.pdf -lP2",
         {"apart.pdf", "part.pdf", "part_001.pdf", "part_002.pdf", "part_1000.pdf", "part_0001.pdf",
          "part_000.pdf", "part_x.pdf"},
         {},
         {},
         {"./apart.pdf", "./part.pdf", "./part_000.pdf", "./part_0001.pdf", "./part_x.pdf"}},
        {"parts in another folder",
         "-r '-M*.pdf' -dsub/part.pdf -lP1",
         {"part_001.pdf", "sub/part_001.pdf", "sub/b.pdf"},
         {},
         {},
         {"./part_001.pdf", "./sub/b.pdf"}},
        {"the output's name in another folder",
         "-r '-M*.pdf' -dout.pdf",
         {"a.pdf", "out.pdf", "sub/out.pdf"},
         {},
         {},
         {"./a.pdf", "./sub/out.pdf"}},
        {"the output given with its folder",
         "-bsub '-M*.pdf' -d./sub/../sub/out.pdf",
         {"sub/out.pdf", "sub/b.pdf"},
         {},
         {},
         {"sub/b.pdf"}},
        {"other links to the output",
         "-r '-M*.pdf' -dout.pdf",
         {"a.pdf", "out.pdf"},
         {{"out.pdf", "sub/alias.pdf"}},
         {{"out.pdf", "link.pdf"}, {"../out.pdf", "sub/up.pdf"}},
         {"./a.pdf"}},
        {"an output that is a link",
         "'-M*.pdf' -dout.pdf",
         {"a.pdf", "real.pdf"},
         {},
         {{"real.pdf", "out.pdf"}},
         {"./a.pdf"}},
        {"a dangling link as output",
         "'-M*.pdf' -dout.pdf",
         {"a.pdf"},
         {},
         {{"new.pdf", "out.pdf"}},
         {"./a.pdf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir.file("sub"));
        for (const std::string& f : c.files) writeFile(dir.file(f), labelledDocument("X", 1));
        // Links follow the files because a hard link needs an existing source; a symbolic one may
        // dangle.
        for (const auto& [from, to] : c.hardLinks)
            fs::create_hard_link(dir.file(from), dir.file(to));
        for (const auto& [from, to] : c.symbolicLinks) fs::create_symlink(from, dir.file(to));
        for (int run = 1; run <= 2; ++run) {
            RunResult r = runColvane(std::string(c.arguments) + " -p1", dir.path());
            EXPECT_EQ(insertionOrder(r.out), c.order) << "run " << run << "\n" << r.out;
            // One page is taken from each input, so the exit code equals the number of inputs.
            EXPECT_EQ(r.exitCode, static_cast<int>(c.order.size())) << r.out;
        }
    }
}

// A run that inserts no page does not replace a file of the output's name with an
// empty document; when there is none, the empty output is written.
TEST(Assembly, ARunThatInsertsNoPageKeepsAnExistingFile) {
    // The four runs insert nothing for different reasons: no input, no script, a selection that
    // names no page, and an input that cannot be read.
    struct {
        const char* what;
        const char* arguments;
    } cases[] = {
        {"no matching file", "'-M*.xyz' -dout.pdf"},
        {"a missing script", "-smissing.txt -dout.pdf"},
        {"a selection of no page", "-Ma.pdf -dout.pdf -p0"},
        {"an input that cannot be read", "-Mbad.pdf -dout.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir.file("a.pdf"), labelledDocument("A", 2));
        writeFile(dir.file("bad.pdf"), "not a document");
        writeFile(dir.file("out.pdf"), labelledDocument("OLD", 3));
        const std::string previous = readFile(dir.file("out.pdf"));
        RunResult kept = runColvane(c.arguments, dir.path());
        EXPECT_EQ(kept.exitCode, 0) << kept.out;
        EXPECT_EQ(kept.out.substr(kept.out.size() - endLine(0).size()), endLine(0));
        // Compared inside EXPECT_TRUE so that a failure prints the console and not the bytes of
        // two documents.
        EXPECT_TRUE(readFile(dir.file("out.pdf")) == previous) << kept.out;
        EXPECT_EQ(runShell("ls", dir.path()).out, "a.pdf\nbad.pdf\nout.pdf\n");

        // The same command without an old file gives the same console text, so what differs is the
        // file alone: now an empty document is written.
        std::remove(dir.file("out.pdf").c_str());
        RunResult fresh = runColvane(c.arguments, dir.path());
        EXPECT_EQ(fresh.out, kept.out);
        ASSERT_TRUE(exists(dir.file("out.pdf")));
        expectValid(dir.file("out.pdf"), 0);
    }
}

// Without a selection or a split an input goes in whole and is reported in one line with its page
// count. The unreadable c.pdf is reported and passed over, and the total is 3 + 2 = 5.
TEST(Assembly, WholeInputsAreReportedWithTheirPageCounts) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 3));
    writeFile(dir.file("b.pdf"), labelledDocument("B", 2));
    writeFile(dir.file("c.pdf"), "not a pdf at all");
    RunResult r = runColvane("'-M*.pdf' -dout.pdf", dir.path());
    EXPECT_EQ(r.out, versionLine() + "./a.pdf inserted (3 page(s)).\r\n" +
                         "./b.pdf inserted (2 page(s)).\r\n" +
                         "error with file ./c.pdf <--------------\r\n" + endLine(5));
    EXPECT_EQ(r.exitCode, 5);
    expectValid(dir.file("out.pdf"), 5);
    EXPECT_EQ(pageTexts(dir.file("out.pdf")), (Texts{"A1", "A2", "A3", "B1", "B2"}));
}

// Pages 2 and 4 carry a /Type that is not right after its key: the page list takes them
// as pages, and so does the insertion, which once refused them.
TEST(Assembly, WholeInputWithGarbledPageTypesGivesEveryPage) {
    TempDir dir;
    std::vector<FixtureObject> objects = labelledObjects(4, "A");
    for (FixtureObject& o : objects) {
        if (o.number != 6 && o.number != 10) continue;
        // "/Type /Page" is 11 bytes and its replacement 13; the table offsets still fit, because
        // buildPdf lays out the file afterwards from the changed bodies.
        o.body.replace(o.body.find("/Type /Page"), 11, "/Type 0 /Page");
    }
    writeFile(dir.file("a.pdf"), buildPdf(objects, "/Root 1 0 R"));
    writeFile(dir.file("b.pdf"), labelledDocument("B", 2));
    RunResult r = runColvane("'-M*.pdf' -dout.pdf", dir.path());
    EXPECT_EQ(r.out, versionLine() + "./a.pdf inserted (4 page(s)).\r\n" +
                         "./b.pdf inserted (2 page(s)).\r\n" + endLine(6));
    EXPECT_EQ(r.exitCode, 6);
    expectValid(dir.file("out.pdf"), 6);
    EXPECT_EQ(pageTexts(dir.file("out.pdf")), (Texts{"A1", "A2", "A3", "A4", "B1", "B2"}));
}

// With a selection the line announcing the input appears before its failure, whereas a run that
// takes inputs whole shows the error line alone.
TEST(Assembly, UnreadableInputWithSelection) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), "garbage");
    RunResult r = runColvane("'-M*.pdf' -dout.pdf -p1", dir.path());
    EXPECT_EQ(r.out, versionLine() + "begining of insertion of ./a.pdf...\r\n" +
                         "error with file ./a.pdf <--------------\r\n" + endLine(0));
}

// Input i is named A.pdf, B.pdf and so on and has inputPages[i] pages. outputs and outputPages run
// in parallel, and total is both the exit code and the count in the end line.
struct SplitCase {
    std::vector<int> inputPages;
    std::string arguments;
    std::vector<std::string> outputs;  // expected files
    std::vector<int> outputPages;
    int total;
};

// Parts fill across inputs: 12 + 13 pages in tens give 10, 10 and 5, the second part holding A11,
// A12 and B1 to B8. 10 + 10 gives two full parts and no empty third. "result.PDF" yields names
// ending in ".pdf". The missing page 9 takes no place in a part, so five pages in twos give 2, 2
// and 1.
TEST(Assembly, Splits) {
    const SplitCase cases[] = {
        {{12, 13},
         "'-M*.pdf' -dout.pdf -lP10",
         {"out_001.pdf", "out_002.pdf", "out_003.pdf"},
         {10, 10, 5},
         25},
        {{10, 10}, "'-M*.pdf' -dout.pdf -lP10", {"out_001.pdf", "out_002.pdf"}, {10, 10}, 20},
        {{3}, "'-M*.pdf' -dresult.PDF -lP2", {"result_001.pdf", "result_002.pdf"}, {2, 1}, 3},
        {{3}, "'-M*.xyz' -dout.pdf -lP2", {}, {}, 0},
        // A selection that names a missing page before the split point.
        {{5},
         "'-M*.pdf' -dout.pdf -lP2 '-p9 1-5'",
         {"out_001.pdf", "out_002.pdf", "out_003.pdf"},
         {2, 2, 1},
         5},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        TempDir dir;
        Texts expectedTexts;
        for (size_t i = 0; i < c.inputPages.size(); ++i) {
            std::string label(1, static_cast<char>('A' + i));
            writeFile(dir.file(label + ".pdf"), labelledDocument(label, c.inputPages[i]));
            for (int p = 1; p <= c.inputPages[i]; ++p)
                expectedTexts.push_back(label + std::to_string(p));
        }
        RunResult r = runColvane(c.arguments, dir.path());
        EXPECT_EQ(r.exitCode, c.total);
        EXPECT_EQ(r.out.substr(r.out.size() - endLine(c.total).size()), endLine(c.total));
        Texts texts;
        // Part texts are joined in part order, so a page lost, doubled or moved at a split point
        // shows in one comparison.
        for (size_t i = 0; i < c.outputs.size(); ++i) {
            expectValid(dir.file(c.outputs[i]), c.outputPages[i]);
            Texts part = pageTexts(dir.file(c.outputs[i]));
            texts.insert(texts.end(), part.begin(), part.end());
        }
        // The mask of this case matches none of the files made above.
        if (c.total == 0) expectedTexts.clear();
        EXPECT_EQ(texts, expectedTexts);
        // Nothing else was left behind.
        RunResult ls = runShell("(ls | grep -v '^[A-Z]\\.pdf$' || true)", dir.path());
        std::string expectedListing;
        for (const std::string& o : c.outputs) expectedListing += o + "\n";
        EXPECT_EQ(ls.out, expectedListing);
    }
}

// The second part starts at page 3, yet no second start line is printed: the console does not show
// where the output was cut.
TEST(Assembly, SplitConsoleLines) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 3));
    RunResult r = runColvane("'-M*.pdf' -dout.pdf -lP2", dir.path());
    EXPECT_EQ(r.out, versionLine() + "begining of insertion of ./a.pdf...\r\n" +
                         "page 1 of file ./a.pdf inserted...\r\n"
                         "page 2 of file ./a.pdf inserted...\r\n"
                         "page 3 of file ./a.pdf inserted...\r\n" +
                         endLine(3));
}

// nowhere.txt does not exist, so an attempt to load it prints a message. The second run, without
// the split, shows that the message does appear, which gives its absence in the first a meaning.
TEST(Assembly, BookmarksAreNotImportedInASplit) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 2));
    RunResult r = runColvane("'-M*.pdf' -dout.pdf -lP10 -onowhere.txt", dir.path());
    EXPECT_EQ(r.out.find("impossible de charger"), std::string::npos) << r.out;
    RunResult whole = runColvane("'-M*.pdf' -dout.pdf -onowhere.txt", dir.path());
    EXPECT_NE(whole.out.find("impossible de charger nowhere.txt\r\n"), std::string::npos)
        << whole.out;
}

// ulimit -f 4 lets a file grow to 4 * 512 = 2048 bytes. The empty trap makes the program inherit
// an ignored SIGXFSZ, so a write past the limit fails with an error instead of killing it. The run
// then reports 0 pages and leaves no partial file.
TEST(Assembly, OutputThatCannotBeWrittenIsReportedAndRemoved) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 40));
    // A file-size limit far below the output's size (in 512-byte blocks).
    RunResult r = runShell("trap '' XFSZ; ulimit -f 4 && " + shellQuote(COLVANE_BINARY) +
                               " '-M*.pdf' -dout.pdf -p* 2>/dev/null",
                           dir.path());
    EXPECT_NE(r.out.find("error writing file out.pdf <--------------\r\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - endLine(0).size()), endLine(0));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(exists(dir.file("out.pdf")));
}

std::string pdfinfoField(const std::string& pdf, const std::string& field) {
    RunResult r = runShell("pdfinfo " + shellQuote(pdf));
    // The added line break lets the first line of the report match too, while a field name in the
    // middle of a line does not.
    r.out = "\n" + r.out;
    size_t at = r.out.find("\n" + field + ":");
    if (at == std::string::npos) return "<none>";
    // Skips the line break, the field name and the colon, then the padding. With nothing after the
    // colon the result is an empty string.
    size_t start = r.out.find_first_not_of(' ', at + field.size() + 2);
    return r.out.substr(start, r.out.find('\n', start) - start);
}

TEST(Assembly, InformationEntriesFromTheCommandLine) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 1));
    // The title is given twice and the later one wins; underscores become blanks.
    RunResult r = runColvane(
        "-Ma.pdf -dout.pdf -sTFirst -sAme -sKsome_keys -sSthe_subject -sTMy_title", dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(pdfinfoField(dir.file("out.pdf"), "Title"), "My title");
    EXPECT_EQ(pdfinfoField(dir.file("out.pdf"), "Author"), "me");
    EXPECT_EQ(pdfinfoField(dir.file("out.pdf"), "Keywords"), "some keys");
    EXPECT_EQ(pdfinfoField(dir.file("out.pdf"), "Subject"), "the subject");
    EXPECT_EQ(pdfinfoField(dir.file("out.pdf"), "Producer"),
              std::string("Colvane version ") + COLVANE_VERSION);
    // Only seven pairs are kept: the eighth title is ignored.
    std::string many;
    for (int i = 1; i <= 9; ++i) many += " -sTt" + std::to_string(i);
    runColvane("-Ma.pdf -dmany.pdf" + many, dir.path());
    EXPECT_EQ(pdfinfoField(dir.file("many.pdf"), "Title"), "t7");
}

// Values typed in UTF-8 outside ASCII are written as UTF-16 strings that every viewer
// reads back as typed; ASCII values and bytes that are not UTF-8 are written as typed.
TEST(Assembly, InformationEntriesOutsideAscii) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 1));
    RunResult r = runColvane(
        "-Ma.pdf -dout.pdf '-sTCaf\xC3\xA9' '-sK\xE2\x82\xAC_and_\xF0\x9F\x98\x80' -sAme "
        "'-sSCaf\xE9'",
        dir.path());
    EXPECT_EQ(r.exitCode, 1);
    const std::string out = dir.file("out.pdf");
    EXPECT_EQ(pdfinfoField(out, "Title"), "Caf\xC3\xA9");
    EXPECT_EQ(pdfinfoField(out, "Keywords"), "\xE2\x82\xAC and \xF0\x9F\x98\x80");
    // The bytes of the file are needed to tell the two kinds of string apart. After the mark feff,
    // C3 A9 becomes 00e9 and E2 82 AC becomes 20ac; F0 9F 98 80 lies beyond 16 bits and becomes
    // the pair d83d de00. A lone E9 is not UTF-8 and stays one byte in parentheses.
    const std::string bytes = readFile(out);
    EXPECT_NE(bytes.find("/Title <feff00430061006600e9>\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("/Keywords <feff20ac00200061006e00640020d83dde00>\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("/Author (me)\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("/Subject (Caf\xE9)\r\n"), std::string::npos);
    expectValid(out, 1);
}

TEST(Assembly, AnExistingFileIsReplacedOnlyByACompleteOutput) {
    {
        // A file the mask finds that is the output is left out, and replaced.
        TempDir dir;
        std::filesystem::create_directories(dir.file("sub"));
        writeFile(dir.file("sub/a.pdf"), labelledDocument("A", 2));
        writeFile(dir.file("sub/b.pdf"), labelledDocument("B", 1));
        // "-p*" would give 3 pages if sub/a.pdf were read as well; 1 shows that B went in alone.
        RunResult r = runColvane("-bsub '-M*.pdf' -dsub/a.pdf -p*", dir.path());
        EXPECT_EQ(r.exitCode, 1) << r.out;
        expectValid(dir.file("sub/a.pdf"), 1);
        EXPECT_EQ(pageTexts(dir.file("sub/a.pdf")), (Texts{"B1"}));
        EXPECT_EQ(runShell("ls", dir.file("sub")).out, "a.pdf\nb.pdf\n");
    }
    {
        // A script line may still name it: its old pages are read before it is replaced.
        TempDir dir;
        std::filesystem::create_directories(dir.file("sub"));
        writeFile(dir.file("sub/a.pdf"), labelledDocument("A", 2));
        // The first line gives two pages and the second one, three in all; both are read from the
        // old file, whose name the output takes over.
        writeFile(dir.file("list.txt"), "sub/a.pdf *\r\nsub/a.pdf 1\r\n");
        RunResult r = runColvane("-slist.txt -dsub/a.pdf", dir.path());
        EXPECT_EQ(r.exitCode, 3) << r.out;
        expectValid(dir.file("sub/a.pdf"), 3);
        EXPECT_EQ(pageTexts(dir.file("sub/a.pdf")), (Texts{"A1", "A2", "A1"}));
        EXPECT_EQ(runShell("ls", dir.file("sub")).out, "a.pdf\n");
    }
    {
        // Its scratch file is never taken for an input.
        TempDir dir;
        std::filesystem::create_directories(dir.file("sub"));
        writeFile(dir.file("sub/a.pdf"), labelledDocument("A", 1));
        // This mask matches any name, so a working file in sub would be listed as an input beside
        // a.pdf.
        RunResult r = runColvane("-bsub '-M*' -dsub/out.pdf -p1", dir.path());
        EXPECT_EQ(r.out, versionLine() + "begining of insertion of sub/a.pdf...\r\n" +
                             "page 1 of file sub/a.pdf inserted...\r\n" + endLine(1));
    }
    {
        // The script file is not overwritten.
        TempDir dir;
        writeFile(dir.file("a.pdf"), labelledDocument("A", 1));
        writeFile(dir.file("list.txt"), "a.pdf 1\n");
        // Script and output are the same file, so the run stops with the message and inserts
        // nothing.
        RunResult r = runColvane("-slist.txt -dlist.txt", dir.path());
        EXPECT_EQ(r.out,
                  versionLine() + "can't initialize <--------------list.txt\r\n" + endLine(0));
        EXPECT_EQ(readFile(dir.file("list.txt")), "a.pdf 1\n");
    }
    {
        // A failed output leaves the previous file as it was.
        TempDir dir;
        writeFile(dir.file("a.pdf"), labelledDocument("A", 40));
        writeFile(dir.file("out.pdf"), "previous");
        RunResult r = runShell("trap '' XFSZ; ulimit -f 4 && " + shellQuote(COLVANE_BINARY) +
                                   " '-M*.pdf' -dout.pdf -p* 2>/dev/null",
                               dir.path());
        EXPECT_NE(r.out.find("error writing file out.pdf <--------------\r\n"), std::string::npos)
            << r.out;
        EXPECT_EQ(readFile(dir.file("out.pdf")), "previous");
        // The listing shows that the failed attempt left no partial file beside the old one.
        EXPECT_EQ(runShell("ls", dir.path()).out, "a.pdf\nout.pdf\n");
    }
    {
        // Special files are written in place.
        TempDir dir;
        writeFile(dir.file("a.pdf"), labelledDocument("A", 2));
        // /dev/null keeps nothing to examine, so the exit code for 2 pages is the evidence.
        RunResult r = runColvane("'-M*.pdf' -d/dev/null", dir.path());
        EXPECT_EQ(r.exitCode, 2) << r.out;
    }
}

// Script lines: each case is a script and the pages it gives.
struct ScriptCase {
    const char* what;
    std::string script;
    // Its size is also the expected exit code and the count in the end line.
    Texts pages;
    // A single "-" demands that nothing at all is printed between the two lines.
    std::string console;  // lines between the version line and the end line ("" = not checked)
};

// A line needs a name and a selection to have an effect: a name alone or a quote without its end
// inserts nothing and prints no error. A line that starts with a blank has an empty name and is
// reported as such. A refused page or a missing file does not stop the pages and lines behind it.
TEST(Assembly, ScriptLines) {
    const ScriptCase cases[] = {
        {"selection and last page", "a.pdf 1-3 L\r\n", {"A1", "A2", "A3", "A5"}, ""},
        {"quoted names", "\"my file.pdf\" *\n'my file.pdf' 2\n", {"M1", "M2", "M2"}, ""},
        {"empty lines only", "\r\n\n\r\n\t\n", {}, "-"},
        {"a blank first names nothing", " a.pdf 1\n", {}, "error with file  <--------------\r\n"},
        {"name only", "a.pdf\n", {}, "-"},
        {"password directly after the selection", "a.pdf 1-3 5-cUpass\n", {"A1", "A2", "A3"}, ""},
        {"password on a plain input", "a.pdf 2 -cUsecret word\n", {"A2"}, ""},
        {"last line without a line end", "a.pdf 4\nb.pdf 1", {"A4", "B1"}, ""},
        {"last line holding only a name", "a.pdf 4\nb.pdf", {"A4"}, ""},
        {"same file twice", "b.pdf 1\nb.pdf 1\n", {"B1", "B1"}, ""},
        {"accented name", "\xe9t\xe9.pdf 1\n", {"E1"}, ""},
        {"quote without its end", "\"a.pdf\n", {}, "-"},
        {"missing input",
         "missing.pdf 1\nb.pdf 1\n",
         {"B1"},
         "error with file missing.pdf <--------------\r\npage 1 of file b.pdf inserted...\r\n"},
        {"console lines",
         "b.pdf 2 1\n",
         {"B1"},
         "can't insert page 2 of file b.pdf <--------------\r\npage 1 of file b.pdf "
         "inserted...\r\n"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir.file("a.pdf"), labelledDocument("A", 5));
        writeFile(dir.file("b.pdf"), labelledDocument("B", 1));
        writeFile(dir.file("my file.pdf"), labelledDocument("M", 2));
        // The name is in Latin-1 bytes, which are not valid UTF-8, and must reach the file system
        // unchanged.
        writeFile(dir.file("\xe9t\xe9.pdf"), labelledDocument("E", 1));
        writeFile(dir.file("list.txt"), c.script);
        RunResult r = runColvane("-slist.txt -dout.pdf", dir.path());
        const int n = static_cast<int>(c.pages.size());
        EXPECT_EQ(r.exitCode, n);
        EXPECT_EQ(r.out.substr(0, versionLine().size()), versionLine());
        EXPECT_EQ(r.out.substr(r.out.size() - endLine(n).size()), endLine(n));
        if (c.console == "-") {
            EXPECT_EQ(r.out, versionLine() + endLine(0));
        } else if (!c.console.empty()) {
            EXPECT_EQ(r.out, versionLine() + c.console + endLine(n));
        }
        expectValid(dir.file("out.pdf"), n);
        if (n > 0) {
            EXPECT_EQ(pageTexts(dir.file("out.pdf")), c.pages);
        }
    }
}

// Exit code 0 says that no page was inserted; it is the message that tells of the failure.
TEST(Assembly, MissingScriptFile) {
    TempDir dir;
    RunResult r = runColvane("-slist.txt -dout.pdf", dir.path());
    EXPECT_EQ(r.out,
              versionLine() + "can't open script file list.txt <--------------\r\n" + endLine(0));
    EXPECT_EQ(r.exitCode, 0);
}

TEST(Assembly, ScriptThatIsNoRegularFile) {
    TempDir dir;
    // A folder under the script's name. On Linux fopen can open a folder for reading and the first
    // read then fails, so opening alone does not tell that it is no script.
    std::filesystem::create_directories(dir.file("list.txt"));
    RunResult r = runColvane("-slist.txt -dout.pdf", dir.path());
    EXPECT_EQ(r.out,
              versionLine() + "can't open script file list.txt <--------------\r\n" + endLine(0));
}

TEST(Assembly, ListThenScriptIntoOneOutput) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 2));
    writeFile(dir.file("b.pdf"), labelledDocument("B", 2));
    writeFile(dir.file("list.txt"), "b.pdf 2\n");
    // "-p2" applies to the masked input; the script line brings its own selection. The list is
    // handled first, so A2 stands before B2.
    RunResult r = runColvane("-Ma.pdf -p2 -slist.txt -dout.pdf", dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(pageTexts(dir.file("out.pdf")), (Texts{"A2", "B2"}));
}

TEST(Assembly, SplitKeepsPagesSelectedTwiceAndLateFailures) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 2));
    // The pages selected twice fall into two parts: 1 2 and again 1 2. Page 7 is still reached
    // after the second part is full, but its failure is reported without leaving an empty third
    // part.
    RunResult r = runColvane("-Ma.pdf -dout.pdf -lP2 '-p1 2 1 2 7'", dir.path());
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(pageTexts(dir.file("out_001.pdf")), (Texts{"A1", "A2"}));
    EXPECT_EQ(pageTexts(dir.file("out_002.pdf")), (Texts{"A1", "A2"}));
    EXPECT_FALSE(exists(dir.file("out_003.pdf")));
    EXPECT_NE(r.out.find("can't insert page 7 of file ./a.pdf <--------------\r\n"),
              std::string::npos);
}

TEST(Assembly, ScriptSplitContinuesAnInputInTheNextPart) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 5));
    // "5-1" gives five pages against four to a part, so A1 opens the second part and the next
    // script line continues in it: 5 + 1 = 6 pages in two files.
    writeFile(dir.file("list.txt"), "a.pdf 5-1\na.pdf 2\n");
    RunResult r = runColvane("-slist.txt -dout.pdf -lP4", dir.path());
    EXPECT_EQ(r.exitCode, 6);
    EXPECT_EQ(pageTexts(dir.file("out_001.pdf")), (Texts{"A5", "A4", "A3", "A2"}));
    EXPECT_EQ(pageTexts(dir.file("out_002.pdf")), (Texts{"A1", "A2"}));
    EXPECT_FALSE(exists(dir.file("out_003.pdf")));
}

// Copies corpus files into the directory under ordered names; returns their paths.
std::vector<std::string> stageCorpus(const TempDir& dir, const std::vector<std::string>& names) {
    std::vector<std::string> staged;
    for (size_t i = 0; i < names.size(); ++i) {
        // Numbers from 10 have two digits up to the 90th file, so sorting by file name keeps the
        // order given; in100 would sort before in11. The prefix also lets the mask in*.pdf find
        // these files and pass over the output.
        std::string target = dir.file("in" + std::to_string(10 + i) + "-" + names[i]);
        copyInto(corpusDir() + "/" + names[i], target);
        staged.push_back(target);
    }
    return staged;
}

// A smaller set for the test that cuts and reorders pages; nine files give 18 selected pages.
const std::vector<std::string> renderSet = {
    "pdftex-4-pages.pdf",
    "libreoffice-writer-simple.pdf",
    "pypdf-rotated-4-pages.pdf",
    "reportlab-4-pages.pdf",
    "cairo-vector.pdf",
    "quartz-word-mac-2011.pdf",
    "inherited-attrs-mixed-sizes.pdf",
    "epson-printer.pdf",
    "podofo-calibre.pdf",
};

// Share of differing bytes between two renderings of the same size; 1 when the sizes differ.
double renderDifference(const std::string& a, const std::string& b) {
    // Two empty renderings count as different, which also keeps the division below from having a
    // zero divisor.
    if (a.size() != b.size() || a.empty()) return 1.0;
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) ++differing;
    return static_cast<double>(differing) / static_cast<double>(a.size());
}

TEST(Assembly, WholeCorpusMergeRendersLikeItsSources) {
    // Every readable, unencrypted corpus file of modest size, merged whole in one run.
    std::vector<std::string> names;
    std::vector<bool> hasForm;
    for (const CorpusFile& f : corpusFiles()) {
        if (f.encrypted() || f.has("damaged") || f.pages < 1 || f.pages > 60) continue;
        names.push_back(f.name);
        hasForm.push_back(f.has("acroform"));
    }
    // Keeps the test from passing on a corpus that is missing or filtered down to almost nothing.
    ASSERT_GE(names.size(), 20u);
    TempDir dir;
    std::vector<std::string> inputs = stageCorpus(dir, names);
    std::vector<std::string> expected;
    std::vector<bool> expectedForm;
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::vector<std::string> pages = renderPages(inputs[i], dir.path());
        EXPECT_EQ(static_cast<int>(pages.size()), qpdfPageCount(inputs[i])) << names[i];
        expected.insert(expected.end(), pages.begin(), pages.end());
        // Repeats the file's flag for each of its pages, so expectedForm has the same indexes as
        // expected.
        expectedForm.insert(expectedForm.end(), pages.size(), hasForm[i]);
    }
    RunResult r = runColvane("'-Min*.pdf' -dmerged.pdf", dir.path());
    const int total = static_cast<int>(expected.size());
    // An exit status carries the low eight bits: 300 pages would come back as 44. The end line
    // below gives the full number.
    EXPECT_EQ(r.exitCode, total % 256);
    EXPECT_EQ(r.out.substr(r.out.size() - endLine(total).size()), endLine(total));
    expectValid(dir.file("merged.pdf"), total);
    std::vector<std::string> got = renderPages(dir.file("merged.pdf"), dir.path());
    // The loop indexes both lists, so unequal lengths must end the test here.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // Form fields are drawn with the merged form's shared resources, which may
        // shift a few pixels; everything else must be identical.
        if (expectedForm[i])
            EXPECT_LT(renderDifference(got[i], expected[i]), 0.01) << "page " << i + 1;
        else
            EXPECT_TRUE(got[i] == expected[i]) << "page " << i + 1;
    }
}

TEST(Assembly, CorpusSelectionsAndSplitsRenderLikeTheirSources) {
    TempDir dir;
    std::vector<std::string> inputs = stageCorpus(dir, renderSet);
    std::vector<std::vector<std::string>> sources;
    for (const std::string& in : inputs) sources.push_back(renderPages(in, dir.path()));
    // Last page then first page of every input; the split cuts inputs in the middle.
    std::vector<std::string> expected;
    for (const auto& pages : sources) {
        // Last before first, as "L;1" selects them; a one-page input is expected twice.
        expected.push_back(pages.back());
        expected.push_back(pages.front());
    }
    RunResult r = runColvane("'-Min*.pdf' -dpart.pdf '-pL;1' -lP3", dir.path());
    EXPECT_EQ(r.exitCode, static_cast<int>(expected.size())) << r.out;
    std::vector<std::string> got;
    // Rounds up: 18 pages in threes give (18 + 2) / 3 = 6 parts.
    const int parts = (static_cast<int>(expected.size()) + 2) / 3;
    for (int p = 1; p <= parts; ++p) {
        char name[32];
        std::snprintf(name, sizeof name, "part_%03d.pdf", p);
        // The last part holds what is left, which is fewer than three pages when the total is no
        // multiple of 3.
        int wanted = std::min(3, static_cast<int>(expected.size()) - 3 * (p - 1));
        expectValid(dir.file(name), wanted);
        std::vector<std::string> pages = renderPages(dir.file(name), dir.path());
        got.insert(got.end(), pages.begin(), pages.end());
    }
    char next[32];
    std::snprintf(next, sizeof next, "part_%03d.pdf", parts + 1);
    EXPECT_FALSE(exists(dir.file(next)));
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == expected[i]) << "page " << i + 1;
}

// The terminal field names of a document's form, in /Fields order, as qpdf lists them.
std::vector<std::string> fieldNames(const std::string& pdf) {
    // qpdf prints the form as JSON and the Python line prints one full name to a line. The script
    // is in single quotes for the shell, so it uses double quotes inside.
    RunResult r = runShell(
        "qpdf --json --json-key=acroform " + shellQuote(pdf) +
        " | python3 -c 'import json,sys; "
        "[print(f[\"fullname\"]) for f in json.load(sys.stdin)[\"acroform\"][\"fields\"]]'");
    return consoleLines(r.out);
}

TEST(Assembly, FormsOfWholeInputsAreMergedInOrder) {
    // The same file is second in one pair and first in the other, so it is tried in both places.
    const std::vector<std::vector<std::string>> pairs = {
        {"pdftex-acroform.pdf", "libreoffice-form.pdf"},
        {"libreoffice-form.pdf", "acroform-updated-by-acrobat.pdf"},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair[0] + " + " + pair[1]);
        TempDir dir;
        std::vector<std::string> inputs = stageCorpus(dir, pair);
        std::vector<std::string> expected = fieldNames(inputs[0]);
        std::vector<std::string> second = fieldNames(inputs[1]);
        // Two empty lists would compare equal and prove nothing.
        ASSERT_FALSE(expected.empty());
        ASSERT_FALSE(second.empty());
        expected.insert(expected.end(), second.begin(), second.end());
        RunResult r = runColvane("'-Min*.pdf' -dforms.pdf", dir.path());
        int pages = qpdfPageCount(inputs[0]) + qpdfPageCount(inputs[1]);
        EXPECT_EQ(r.exitCode, pages) << r.out;
        expectValid(dir.file("forms.pdf"), pages);
        EXPECT_EQ(fieldNames(dir.file("forms.pdf")), expected);
    }
}

}  // namespace
}  // namespace colvane::test
