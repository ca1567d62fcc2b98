// Encryption through the built program: outputs encrypted from the command line,
// encrypted inputs merged into encrypted outputs, and passwords kept out of every
// text and file the program leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "security/securitySupport.h"

namespace colvane::test {
namespace {

// Encrypts a two-page document through the program once per case and lets qpdf judge the result:
// revision, permissions, key size, page count and, after qpdf has decrypted it, the page texts.
// The exit code is expected to be 2, the number of pages, whether or not the options lead to
// encryption.
TEST(CommandLineEncryption, OutputsJudgedByQpdf) {
    // The permission number is -4 with nothing taken away and drops by the value of each cleared
    // bit: -cRs clears bit 5, so -4 - 16 = -20, and -cRpa clears bits 3 and 6, so -4 - 4 - 32 =
    // -40. A key length of 17 bytes is not taken up: that output has revision 2 and a 5-byte key.
    const struct {
        const char* options;
        const char* user;
        const char* revision;  // "" when the output is not encrypted
        const char* permissions;
        size_t keyLength;
    } cases[] = {
        {"-cUuser -cOowner -cRpa", "user", "2", "-40", 5},
        {"-cUuser -cL7 -cRs", "user", "3", "-20", 7},
        {"-cOowner -cRpmsa -cL16", "", "3", "-64", 16},
        {"-cUuser -cOowner -cL16", "user", "3", "-4", 16},
        {"-cUuser -cL17", "user", "2", "-4", 5},
        {"-cOowner", "", "", "", 0},
        {"-cUuser -cRp -x", "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        TempDir dir;
        writeFile(dir.file("a.pdf"), labelledDocument("A", 2));
        RunResult r = runColvane(std::string("-Ma.pdf -dout.pdf ") + c.options, dir.path());
        EXPECT_EQ(r.exitCode, 2) << r.out;
        const std::string out = dir.file("out.pdf");
        // An empty revision string marks a case that must come out unencrypted; the password
        // checks below do not apply to it.
        if (*c.revision == 0) {
            EXPECT_EQ(runShell("qpdf --show-encryption " + shellQuote(out)).out,
                      "File is not encrypted\n");
            continue;
        }
        RunResult check =
            runShell("qpdf --check --password=" + shellQuote(c.user) + " " + shellQuote(out));
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        EXPECT_EQ(qpdfEncryptionFact(out, c.user, "R"), c.revision);
        EXPECT_EQ(qpdfEncryptionFact(out, c.user, "P"), c.permissions);
        // qpdf prints the key in hexadecimal, two digits a byte, so a 16-byte key gives 32
        // characters.
        EXPECT_EQ(qpdfEncryptionFact(out, c.user, "Encryption key").size(), 2 * c.keyLength);
        // Opened without a password, the file gives its pages only when the user password is
        // empty; otherwise the count is -1.
        EXPECT_EQ(qpdfPageCount(out), *c.user == 0 ? 2 : -1);
        EXPECT_EQ(qpdfPageCount(out, c.user), 2);
        // No scratch file is left behind.
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            (void)e;
            ++files;
        }
        // The two are a.pdf and out.pdf. The count has to come before clear.pdf is written below.
        EXPECT_EQ(files, 2);
        const std::string clear = dir.file("clear.pdf");
        ASSERT_EQ(runShell("qpdf --decrypt --password=" + shellQuote(c.user) + " " +
                           shellQuote(out) + " " + shellQuote(clear))
                      .exitCode,
                  0);
        EXPECT_EQ(pageTexts(clear), pageTexts(dir.file("a.pdf")));
    }
}

TEST(CommandLineEncryption, EncryptedInputsMergedWholeKeepTheirRestrictions) {
    const struct {
        const char* file;
        const char* options;
        const char* permissions;
        // In bits, unlike the byte lengths of the test above: -cL7 gives 7 * 8 = 56.
        size_t bits;
    } cases[] = {
        {"rc4-40-empty-user.pdf", "", "-64", 40},
        // The output takes the input's 128-bit key, so revision 3 keeps bits 9 to 12.
        {"openoffice-rc4-128-nocopy.pdf", "", "-1044", 128},
        // A revision 2 output of a revision 3 input: only bits 3 to 6 carry over.
        {"openoffice-rc4-128-nocopy.pdf", " -cL5", "-20", 40},
        {"openoffice-rc4-128-nocopy.pdf", " -cL7", "-1044", 56},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + c.options);
        TempDir dir;
        copyInto(corpusDir() + "/" + c.file, dir.file("in.pdf"));
        RunResult r = runColvane(std::string("-Min.pdf -dout.pdf") + c.options, dir.path());
        const std::string out = dir.file("out.pdf");
        EXPECT_EQ(r.exitCode, qpdfPageCount(dir.file("in.pdf"))) << r.out;
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
        // -1044 is -4 - 16 - 1024, bits 5 and 11 cleared. Revision 2 has no bit 11, which leaves
        // -4 - 16 = -20.
        EXPECT_EQ(qpdfEncryptionFact(out, "", "P"), c.permissions);
        EXPECT_EQ(qpdfKeyBits(out, ""), c.bits);
        std::vector<std::string> source = renderPages(dir.file("in.pdf"), dir.path());
        std::vector<std::string> result = renderPages(out, dir.path());
        // Two empty lists would pass the size comparison, and result[0] would then read past the
        // end.
        ASSERT_FALSE(source.empty());
        ASSERT_EQ(result.size(), source.size());
        // A plain truth check keeps the rendered page data out of the failure message, which
        // EXPECT_EQ would print.
        EXPECT_TRUE(result[0] == source[0]);
    }
}

TEST(CommandLineEncryption, PasswordsAppearNowhere) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 1));
    ASSERT_TRUE(writeFile(dir.file("clear.pdf"), stringsDocument()));
    ASSERT_TRUE(qpdfEncrypt(dir.file("clear.pdf"), dir.file("locked.pdf"), "scriptSecret9",
                            "ownerOfLocked", 128));
    std::filesystem::remove(dir.file("clear.pdf"));
    // The same page is asked for with the right and with a wrong password. The two pages expected
    // in the output are the one of a.pdf and one from this list.
    writeFile(dir.file("list.txt"), "locked.pdf 1 -cUscriptSecret9\nlocked.pdf 1 -cUwrongGuess7\n");
    RunResult r =
        runColvane("-Ma.pdf -slist.txt -dout.pdf -cUuserSecret1 -cOownerSecret2 -cL16", dir.path());
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_EQ(qpdfPageCount(dir.file("out.pdf"), "userSecret1"), 2);
    for (const char* secret : {"scriptSecret9", "wrongGuess7", "userSecret1", "ownerSecret2"}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(r.out.find(secret), std::string::npos);
        EXPECT_EQ(r.err.find(secret), std::string::npos);
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            // The test itself wrote the passwords into this file, so finding them there says
            // nothing about the program.
            if (e.path().filename() == "list.txt") continue;
            EXPECT_EQ(readFile(e.path().string()).find(secret), std::string::npos) << e.path();
        }
    }
}

}  // namespace
}  // namespace colvane::test
