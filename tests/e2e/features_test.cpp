// Features that the assembly hands to other parts: decryption of inputs, encryption
// of the output, stamps and bookmarks, run through the built program. Disabled until
// the security handler, the stamps and the bookmark import are in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "support/corpus.h"
#include "support/run.h"

namespace colvane::test {
namespace {

// Clamps n to the size of the list, so a document that renders to fewer pages comes back whole
// instead of being read past its end: three pages and n = 2 give two, one page and n = 2 gives
// one.
std::vector<std::string> firstPages(const std::vector<std::string>& pages, size_t n) {
    return std::vector<std::string>(pages.begin(), pages.begin() + std::min(n, pages.size()));
}

TEST(Features, ListInputWithAnEmptyUserPasswordIsDecrypted) {
    TempDir dir;
    copyInto(corpusDir() + "/rc4-40-empty-user.pdf", dir.file("open.pdf"));
    RunResult r = runColvane("'-M*.pdf' -dout.pdf -p1-2", dir.path());
    // The expected code equals the number of pages selected, two for 1-2, although only one file
    // is read.
    EXPECT_EQ(r.exitCode, 2) << r.out;
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf"), &report)) << report;
    // Comparing whole vectors also fixes the page count, since a missing or surplus page makes the
    // sizes differ.
    EXPECT_EQ(renderPages(dir.file("out.pdf"), dir.path()),
              firstPages(renderPages(dir.file("open.pdf"), dir.path()), 2));
}

TEST(Features, ScriptPasswordsOpenProtectedInputs) {
    // The long password has exactly 32 characters, the full length the RC4 security handlers use
    // without padding, and it contains blanks.
    struct {
        const char* file;
        const char* password;
    } cases[] = {
        {"rc4-40-user-password.pdf", "view"},
        {"rc4-128-user-password.pdf", "view"},
        {"rc4-128-long-password.pdf", "asdf asdf asdf asdf asdf asdf qw"},
        {"libreoffice-rc4-128-user-password.pdf", "openpassword"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A new directory for each case keeps an out.pdf of the previous one from satisfying the
        // checks.
        TempDir dir;
        copyInto(corpusDir() + "/" + c.file, dir.file("locked.pdf"));
        // The password stands unquoted at the end of the line, so its blanks belong to it and the
        // CR LF must not.
        writeFile(dir.file("list.txt"), std::string("locked.pdf 1 -cU") + c.password + "\r\n");
        RunResult r = runColvane("-slist.txt -dout.pdf", dir.path());
        EXPECT_EQ(r.out, versionLine() + "page 1 of file locked.pdf inserted...\r\n" + endLine(1));
        EXPECT_EQ(r.exitCode, 1);
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf"), &report)) << report;
        EXPECT_EQ(qpdfPageCount(dir.file("out.pdf")), 1);
        EXPECT_EQ(renderPages(dir.file("out.pdf"), dir.path()),
                  firstPages(renderPages(dir.file("locked.pdf"), dir.path(), c.password), 1));
    }
}

TEST(Features, OutputKeepsTheRestrictionsOfEncryptedScriptInputs) {
    TempDir dir;
    copyInto(corpusDir() + "/rc4-40-user-password.pdf", dir.file("locked.pdf"));
    writeFile(dir.file("plain.pdf"), labelledDocument("P", 1));
    // The unprotected file comes first, so the restrictions must be picked up from a later input.
    writeFile(dir.file("list.txt"), "plain.pdf 1\nlocked.pdf 1 -cUview\n");
    RunResult r = runColvane("-slist.txt -dout.pdf", dir.path());
    EXPECT_EQ(r.exitCode, 2);
    RunResult enc = runShell("qpdf --show-encryption " + shellQuote(dir.file("out.pdf")));
    // In two's complement -64 has its six lowest bits clear, which include the permission bits for
    // printing, changing, copying and annotating.
    EXPECT_NE(enc.out.find("P = -64"), std::string::npos) << enc.out;
}

TEST(Features, OutputEncryptionFromTheCommandLine) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 2));
    RunResult r = runColvane("-Ma.pdf -dout.pdf -cUuser -cOowner -cRp -cL16", dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(qpdfPageCount(dir.file("out.pdf"), "user"), 2);
    EXPECT_EQ(qpdfPageCount(dir.file("out.pdf"), "owner"), 2);
    // The wrong password must fail; without this check, an output left unencrypted could pass the
    // two counts above.
    EXPECT_EQ(qpdfPageCount(dir.file("out.pdf"), "wrong"), -1);
    EXPECT_EQ(pageTexts(dir.file("out.pdf")).size(), 0u);  // needs the password
}

TEST(Features, StampsReachEveryInsertedPage) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 3));
    // The option is -N0 with the value 5, so the three pages carry 5, 6 and 7.
    RunResult r = runColvane("-Ma.pdf -dout.pdf -p* -n -N05 -tStamped_here", dir.path());
    EXPECT_EQ(r.exitCode, 3);
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf"), &report)) << report;
    std::vector<std::string> texts = pageTexts(dir.file("out.pdf"));
    // This has to be an ASSERT: the lines below index texts[0] to texts[2] and would read past the
    // end of a shorter list.
    ASSERT_EQ(texts.size(), 3u);
    // The underscore stays: only the information values turn it into a blank.
    for (const std::string& t : texts) EXPECT_NE(t.find("Stamped_here"), std::string::npos) << t;
    // The first page is numbered with -N0, each next one with the next number.
    EXPECT_NE(texts[0].find("5"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("6"), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find("7"), std::string::npos) << texts[2];
}

TEST(Features, BookmarkFileIsImported) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 5));
    writeFile(dir.file("marks.txt"), "/FitH\n1 0 1 1 Chapter one\n2 1 1 2 First section\n");
    RunResult r = runColvane("-Ma.pdf -dout.pdf -omarks.txt", dir.path());
    // The whole output is compared, so the order counts too: insertion, then bookmarks, then the
    // end line. The name gains a leading "./" that the argument lacks.
    EXPECT_EQ(r.out, versionLine() + "./a.pdf inserted (5 page(s)).\r\n" + "signets integres\r\n" +
                         endLine(5));
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf"), &report)) << report;
    RunResult outline =
        runShell("qpdf --json --json-key=outlines " + shellQuote(dir.file("out.pdf")));
    // Only the titles are searched for in the JSON text, so nesting and target pages have no
    // influence on the result.
    EXPECT_NE(outline.out.find("Chapter one"), std::string::npos) << outline.out;
    EXPECT_NE(outline.out.find("First section"), std::string::npos) << outline.out;
}

}  // namespace
}  // namespace colvane::test
