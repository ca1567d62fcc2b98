// Encrypted inputs of the corpus through every way in, and encrypted outputs judged by
// three independent readers: qpdf, poppler and MuPDF.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "e2e/qpdfOracle.h"
#include "security/securitySupport.h"
#include "support/console.h"
#include "support/corpus.h"
#include "support/render.h"
#include "support/run.h"

namespace colvane::test {
namespace {

namespace fs = std::filesystem;

// The literal is split after \xe9 because a hex escape takes every hex digit that follows:
// unsplit, the c of "chiffrer" would join it and give a value too large for a char. The byte is
// the Latin-1 e acute, so expected outputs compare by byte, not as UTF-8. The trailing space
// stays, since each test appends the file name directly.
const std::string refused =
    "impossible de d\xe9"
    "chiffrer le fichier ";

// One row per input: the test opens it with the password, then holds both the rendered page count
// and the exit code of a run to the pages field.
struct S_lockedFile {
    const char* file;
    // Goes unquoted at the end of a script line, after -cU, so it may hold spaces, as the
    // 32-character one in the table does.
    const char* password;  // the user password ("" opens it)
    // Checked against the reference rendering first, then used as the exit code expected of a run
    // that takes the whole file.
    int pages;
};

// Every RC4 file of the corpus that this version opens.
const S_lockedFile rc4Files[] = {
    {"rc4-40-empty-user.pdf", "", 30},
    {"rc4-40-user-password.pdf", "view", 30},
    {"rc4-128-user-password.pdf", "view", 30},
    {"rc4-128-long-password.pdf", "asdf asdf asdf asdf asdf asdf qw", 30},
    {"rc4-r3-40-bit-key.pdf", "623", 1},
    {"rc4-128-object-streams.pdf", "", 2},
    {"openoffice-rc4-128-nocopy.pdf", "", 1},
    {"libreoffice-rc4-128-user-password.pdf", "openpassword", 1},
};

// qpdf --check with a password: true when it finds nothing wrong.
bool qpdfChecksWith(const std::string& pdf, const std::string& password, std::string* report) {
    // Standard error is merged into the output so that warnings reach the report. Both the exit
    // code and the closing phrase must be right, because qpdf leaves with a non-zero code for mere
    // warnings too.
    RunResult r = runShell("qpdf --check --password=" + shellQuote(password) + " " +
                           shellQuote(pdf) + " 2>&1");
    if (report != nullptr) *report = r.out;
    return r.exitCode == 0 &&
           r.out.find("No syntax or stream encoding errors") != std::string::npos;
}

// The option says which role the password is tried in: -upw for the user password, -opw for the
// owner password. Only the exit code of pdfinfo counts; its output is dropped.
bool popplerOpens(const std::string& pdf, const std::string& option, const std::string& password) {
    return runShell("pdfinfo " + option + " " + shellQuote(password) + " " + shellQuote(pdf) +
                    " >/dev/null 2>&1")
               .exitCode == 0;
}

// Passes no password option at all, which is how a reader meets a file before anybody has typed a
// password.
bool popplerOpensWithout(const std::string& pdf) {
    return runShell("pdfinfo " + shellQuote(pdf) + " >/dev/null 2>&1").exitCode == 0;
}

// MuPDF tries the password as user and as owner password.
bool mupdfOpens(const std::string& pdf, const std::string& password) {
    // With an empty password the -p option is left out altogether, so the call shows whether the
    // file opens without being given one.
    const std::string option = password.empty() ? "" : "-p " + shellQuote(password) + " ";
    RunResult r =
        runShell("mutool draw -q -r 10 -o /dev/null " + option + shellQuote(pdf) + " 2>&1");
    // The exit code alone is not relied on: messages merged from standard error are searched too,
    // and "rror" matches both "Error" and "error". The low resolution and /dev/null keep the
    // drawing cheap while every page is still decoded.
    return r.exitCode == 0 && r.out.find("rror") == std::string::npos;
}

// Tells the owner password from the user password by the sentence qpdf prints about the one it was
// given. A password that does not open the file yields no such sentence, so the answer is false
// for it as well.
bool qpdfTakesAsOwner(const std::string& pdf, const std::string& password) {
    RunResult r = runShell("qpdf --show-encryption --password=" + shellQuote(password) + " " +
                           shellQuote(pdf));
    return r.out.find("Supplied password is owner password") != std::string::npos;
}

// Looks for the absence of qpdf's "not encrypted" sentence. No password is given, so a file that
// needs one, which qpdf declines to describe, also counts as encrypted; the output cases with a
// user password depend on that.
bool encrypted(const std::string& pdf) {
    RunResult r = runShell("qpdf --show-encryption " + shellQuote(pdf));
    return r.out.find("File is not encrypted") == std::string::npos;
}

// Whole, by page selection and through a script line: the pages come out decrypted
// and look like the source's.
TEST(Encryption, CorpusRc4InputsReachTheOutputDecrypted) {
    // Each file gets a directory of its own and the fixed name in.pdf, so the same script line and
    // arguments serve every row and no output of an earlier row can be mistaken for this one's.
    for (const S_lockedFile& c : rc4Files) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        copyInto(corpusDir() + "/" + c.file, dir.file("in.pdf"));
        // The reference pages come from an independent renderer given the password. All later
        // comparisons are against this list, so its size is asserted first: two empty renderings
        // would otherwise compare equal.
        const std::vector<std::string> source =
            renderPages(dir.file("in.pdf"), dir.path(), c.password);
        ASSERT_EQ(source.size(), static_cast<size_t>(c.pages));
        std::string report;

        // The input's password can be given only here, on the script line. For an empty password
        // the line ends in a bare -cU.
        writeFile(dir.file("list.txt"), std::string("in.pdf * -cU") + c.password + "\n");
        RunResult script = runColvane("-slist.txt -dscript.pdf", dir.path());
        // The exit code of a run is the number of pages it put in the output, so a 30-page input
        // must give 30.
        EXPECT_EQ(script.exitCode, c.pages) << script.out;
        EXPECT_TRUE(qpdfCheckClean(dir.file("script.pdf"), &report)) << report;
        // No password is passed for the output. It may still be encrypted when the input carried
        // restrictions, but it must open with the empty password and not inherit the input's user
        // password.
        EXPECT_EQ(renderPages(dir.file("script.pdf"), dir.path()), source);

        // The command line has no place for an input's password, as -cU there sets the output's.
        // The two ways below therefore apply only to files that open with the empty one.
        if (*c.password != '\0') continue;
        RunResult whole = runColvane("-Min.pdf -dwhole.pdf", dir.path());
        EXPECT_EQ(whole.exitCode, c.pages) << whole.out;
        EXPECT_TRUE(qpdfCheckClean(dir.file("whole.pdf"), &report)) << report;
        EXPECT_EQ(renderPages(dir.file("whole.pdf"), dir.path()), source);

        // The selection -p-* takes all pages from last to first, so the rendering must equal the
        // source list reversed. This takes the page selection path instead of the whole-file one.
        RunResult selected = runColvane("-Min.pdf -dselected.pdf -p-*", dir.path());
        EXPECT_EQ(selected.exitCode, c.pages) << selected.out;
        EXPECT_TRUE(qpdfCheckClean(dir.file("selected.pdf"), &report)) << report;
        const std::vector<std::string> reversed(source.rbegin(), source.rend());
        EXPECT_EQ(renderPages(dir.file("selected.pdf"), dir.path()), reversed);
    }
}

// Crypt filters: AES-128 and RC4 (revision 4) and AES-256 (revisions 5 and 6), the
// corpus files and files qpdf makes with and without a user password, restrictions,
// object streams and clear metadata.
TEST(Encryption, AesInputsReachTheOutputDecrypted) {
    // Recipe for one file made by qpdfEncrypt. The source names either the plain document or its
    // packed form, and the bits default to 128 so that only the 256-bit rows need to state them.
    struct S_made {
        const char* name;
        const char* user;
        const char* options;
        const char* source;
        int bits = 128;
    };
    // The 256-bit rows need no --use-aes because that key length implies AES in qpdf, whereas at
    // 128 bits it has to be asked for. Rows built from packed.pdf have their objects inside
    // encrypted object streams, so those streams must be decrypted before the objects can be
    // found.
    const S_made made[] = {
        {"aes256-empty.pdf", "", "--modify=none", "clear.pdf", 256},
        {"aes256-user.pdf", "view", "--print=none", "clear.pdf", 256},
        {"aes256-objstm.pdf", "view", "", "packed.pdf", 256},
        {"aes256-metadata.pdf", "", "--cleartext-metadata", "clear.pdf", 256},
        {"aes256-r5.pdf", "view", "--force-R5", "clear.pdf", 256},
        {"aes-empty.pdf", "", "--use-aes=y", "clear.pdf"},
        {"aes-user.pdf", "view", "--use-aes=y --print=none --modify=none", "clear.pdf"},
        {"aes-objstm.pdf", "view", "--use-aes=y", "packed.pdf"},
        {"aes-metadata.pdf", "", "--use-aes=y --cleartext-metadata --extract=n", "clear.pdf"},
    };
    // Declared outside the loop because the list of files holds paths into this directory, and
    // every pass copies its input from there.
    TempDir made_dir;
    writeFile(made_dir.file("clear.pdf"), labelledDocument("Q", 3));
    // Both source documents must exist before the table is worked through, hence the assertion: a
    // failure here would show up later as unrelated encryption errors.
    ASSERT_EQ(runShell("qpdf --object-streams=generate " + shellQuote(made_dir.file("clear.pdf")) +
                       " " + shellQuote(made_dir.file("packed.pdf")))
                  .exitCode,
              0);
    std::vector<std::pair<std::string, std::string>> files;  // path, user password
    for (const char* f :
         {"acrobat9-aes128-nocopy.pdf", "livecycle-aes128-form.pdf", "rc4-r4-crypt-filters.pdf"})
        files.emplace_back(corpusDir() + "/" + f, "");
    files.emplace_back(corpusDir() + "/aes256-user-password.pdf", "user");
    // Every made file has the owner password "owner", so in these the empty password is at most
    // the user's, never the owner's.
    for (const S_made& m : made) {
        ASSERT_TRUE(qpdfEncrypt(made_dir.file(m.source), made_dir.file(m.name), m.user, "owner",
                                m.bits, m.options));
        files.emplace_back(made_dir.file(m.name), m.user);
    }
    for (const auto& [path, password] : files) {
        SCOPED_TRACE(path);
        TempDir dir;
        copyInto(path, dir.file("in.pdf"));
        const std::vector<std::string> source =
            renderPages(dir.file("in.pdf"), dir.path(), password);
        // Here the page count comes from the rendering, not from a table, so an empty one has to
        // stop the test: it would make the expected exit code 0 and match an output without pages.
        ASSERT_FALSE(source.empty());
        const int pages = static_cast<int>(source.size());
        std::string report;

        writeFile(dir.file("list.txt"), "in.pdf * -cU" + password + "\n");
        RunResult script = runColvane("-slist.txt -dscript.pdf", dir.path());
        EXPECT_EQ(script.exitCode, pages) << script.out;
        EXPECT_TRUE(qpdfCheckClean(dir.file("script.pdf"), &report)) << report;
        EXPECT_EQ(renderPages(dir.file("script.pdf"), dir.path()), source);

        // A wrong password is refused, unless the empty one is the owner's: that opens the file.
        writeFile(dir.file("wrong.txt"), "in.pdf 1 -cUwrong\n");
        // A file with an empty user password must be refused here too: a wrong password on the
        // script line is not silently replaced by the empty one. Where the empty password is the
        // owner's, the one page asked for goes in and the exit code is 1.
        RunResult wrong = runColvane("-swrong.txt -dwrong.pdf", dir.path());
        if (qpdfTakesAsOwner(dir.file("in.pdf"), ""))
            EXPECT_EQ(wrong.exitCode, 1) << wrong.out;
        else
            EXPECT_EQ(wrong.out, versionLine() + refused + "in.pdf\r\n" + endLine(0));

        // From here on the input comes from the command line, which cannot carry its password, so
        // only files with an empty user password go further.
        if (!password.empty()) continue;
        RunResult whole = runColvane("-Min.pdf -dwhole.pdf", dir.path());
        EXPECT_EQ(whole.exitCode, pages) << whole.out;
        EXPECT_TRUE(qpdfCheckClean(dir.file("whole.pdf"), &report)) << report;
        EXPECT_EQ(renderPages(dir.file("whole.pdf"), dir.path()), source);

        // Reversed selection again, this time through crypt filters: pages are fetched one by one
        // and out of file order.
        RunResult selected = runColvane("-Min.pdf -dselected.pdf -p-*", dir.path());
        EXPECT_EQ(selected.exitCode, pages) << selected.out;
        EXPECT_TRUE(qpdfCheckClean(dir.file("selected.pdf"), &report)) << report;
        const std::vector<std::string> reversed(source.rbegin(), source.rend());
        EXPECT_EQ(renderPages(dir.file("selected.pdf"), dir.path()), reversed);
    }
}

// Without its password an input is refused in each way, and the run goes on.
TEST(Encryption, InputsWithoutTheirPasswordAreRefusedAndTheRunGoesOn) {
    // The names are chosen for their order: the locked file is met first, so the pages of the
    // plain one prove that the run continued after the refusal.
    TempDir dir;
    copyInto(corpusDir() + "/rc4-128-user-password.pdf", dir.file("a-locked.pdf"));
    writeFile(dir.file("b-plain.pdf"), labelledDocument("B", 2));

    // The inner single quotes keep the shell from expanding the pattern, which the program has to
    // resolve itself; its messages therefore name the files with a leading "./".
    RunResult whole = runColvane("'-M*.pdf' -dout.pdf", dir.path());
    // Taking whole files has its own refusal text, without a file name. The total in the end line
    // counts only the two pages of the plain file.
    EXPECT_EQ(whole.out, versionLine() + "can't handle encryption specifications <-----\r\n" +
                             "./b-plain.pdf inserted (2 page(s)).\r\n" + endLine(2));
    EXPECT_EQ(pageTexts(dir.file("out.pdf")), (std::vector<std::string>{"B1", "B2"}));

    // With a page selection, each file is announced before it is opened, so the locked one has
    // both an announcement and a refusal. The spelling "begining" is part of the program's output
    // and must stay as it is for the comparison to hold.
    RunResult selected = runColvane("'-M*.pdf' -dout.pdf -p1", dir.path());
    EXPECT_EQ(selected.out, versionLine() + "begining of insertion of ./a-locked.pdf...\r\n" +
                                refused + "./a-locked.pdf\r\n" +
                                "begining of insertion of ./b-plain.pdf...\r\n" +
                                "page 1 of file ./b-plain.pdf inserted...\r\n" + endLine(1));

    // The first line gives no password and the second a wrong one; both must produce the same
    // refusal. The third asks for page 2 of the plain file, so the output holds B2 alone.
    writeFile(dir.file("list.txt"), "a-locked.pdf 1\na-locked.pdf 2 -cUwrong\nb-plain.pdf 2\n");
    RunResult script = runColvane("-slist.txt -dscript.pdf", dir.path());
    EXPECT_EQ(script.out, versionLine() + refused + "a-locked.pdf\r\n" + refused +
                              "a-locked.pdf\r\n" + "page 2 of file b-plain.pdf inserted...\r\n" +
                              endLine(1));
    EXPECT_EQ(pageTexts(dir.file("script.pdf")), (std::vector<std::string>{"B2"}));
    // Its owner password opens it as well.
    writeFile(dir.file("owner.txt"), "a-locked.pdf 1 -cUmaster\n");
    // The same -cU of a script line accepts either password of the input; there is no separate
    // switch for the owner's.
    RunResult owner = runColvane("-sowner.txt -downer.pdf", dir.path());
    EXPECT_EQ(owner.out,
              versionLine() + "page 1 of file a-locked.pdf inserted...\r\n" + endLine(1));
}

// A password-protected input whose catalog and Info dictionary sit in an object
// stream: the script password must be in force before the catalog is read.
TEST(Encryption, ProtectedInputWithObjectStreamsOpensThroughAScript) {
    TempDir dir;
    writeFile(dir.file("clear.pdf"), labelledDocument("S", 3));
    ASSERT_EQ(runShell("qpdf --object-streams=generate " + shellQuote(dir.file("clear.pdf")) + " " +
                       shellQuote(dir.file("packed.pdf")))
                  .exitCode,
              0);
    // The packed file is encrypted after packing, so the object stream that holds the catalog is
    // itself ciphertext until the password has been applied.
    ASSERT_TRUE(
        qpdfEncrypt(dir.file("packed.pdf"), dir.file("locked.pdf"), "pass", "own", 128, ""));
    // Pages are asked for out of order, 3 then 1. The expected S3, S1 and an exit code of 2 show
    // that the page tree was really read and not just copied in file order.
    writeFile(dir.file("list.txt"), "locked.pdf 3 1 -cUpass\n");
    RunResult r = runColvane("-slist.txt -dout.pdf", dir.path());
    EXPECT_EQ(r.exitCode, 2) << r.out;
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf"), &report)) << report;
    EXPECT_EQ(pageTexts(dir.file("out.pdf")), (std::vector<std::string>{"S3", "S1"}));
}

// One run and what the readers must report about its output. The facts qpdf prints are compared as
// text, which is why the permissions are a string although they are a number.
struct S_outputCase {
    const char* options;
    const char* user;   // "" : opens without a password
    const char* owner;  // "" : no owner password of its own
    // The signed 32-bit /P value. With nothing forbidden it is -4, all bits set but the lowest
    // two; each restriction subtracts the value of its bit.
    const char* permissions;
    size_t bits;
};

// Each output opens in qpdf, poppler and MuPDF with its user password (and its owner
// password), is refused without a non-empty one, and has what was asked for.
// A string that holds "endobj" (an information value, a bookmark title) does not end its
// object for the encryption pass: the output checks clean and keeps the whole value.
TEST(Encryption, StringsHoldingTheKeywordStayWhole) {
    // The keyword sits inside two strings that reach the output by different routes, the title
    // from the command line and the bookmark from a file. A scan for the end of an object that
    // ignored string limits would cut either object short.
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("K", 2));
    writeFile(dir.file("marks.txt"), "/FitH\n1 0 1 1 See endobj here\n");
    // One pass for RC4 with a 128-bit key and one for AES-256, so that both ciphers are tried on
    // the same strings.
    for (const char* cipher : {"-cL16", "-cA"}) {
        SCOPED_TRACE(cipher);
        // The escaped double quotes keep the title, which has spaces in it, together as one
        // argument.
        RunResult r = runColvane(
            std::string("-Ma.pdf -dout.pdf -omarks.txt \"-sTa endobj b\" -cUabc ") + cipher,
            dir.path());
        EXPECT_EQ(r.exitCode, 2) << r.out;
        std::string report;
        EXPECT_TRUE(qpdfChecksWith(dir.file("out.pdf"), "abc", &report)) << report;
        // The JSON output shows strings after decryption, so finding the full text proves both
        // that the string was not cut and that it was encrypted with the right key.
        const std::string json =
            runShell("qpdf --password=abc --json " + shellQuote(dir.file("out.pdf"))).out;
        EXPECT_NE(json.find("a endobj b"), std::string::npos);
        EXPECT_NE(json.find("See endobj here"), std::string::npos);
    }
}

// Each case varies the switches for passwords, restrictions, key length and cipher, then has the
// output judged on its facts, on its rendering and on the passwords it must reject.
TEST(Encryption, OutputsOpenInEveryReader) {
    // Restrictions start from -4 and take off 4 for p, 8 for m, 16 for s and 32 for a: -cRpa gives
    // -4 - 4 - 32 = -40 and -cRpm gives -4 - 4 - 8 = -16. The number after -cL is in bytes, so 7
    // means 56 bits; without it the key has 40. In the last row -cA wins over -cL5.
    const S_outputCase cases[] = {
        {"-cUuser", "user", "", "-4", 40},
        {"-cUuser -cOowner", "user", "owner", "-4", 40},
        {"-cRp", "", "", "-8", 40},
        {"-cRm", "", "", "-12", 40},
        {"-cRs", "", "", "-20", 40},
        {"-cRa", "", "", "-36", 40},
        {"-cUuser -cOowner -cL5", "user", "owner", "-4", 40},
        {"-cUuser -cOowner -cL7", "user", "owner", "-4", 56},
        {"-cUuser -cOowner -cL16 -cRpa", "user", "owner", "-40", 128},
        {"-cA -cUuser", "user", "", "-4", 256},
        {"-cUuser -cOowner -cRpm -cA", "user", "owner", "-16", 256},
        {"-cA -cRa -cL5", "", "", "-36", 256},
    };
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 2));
    const std::vector<std::string> source = renderPages(dir.file("a.pdf"), dir.path());
    for (const S_outputCase& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string out = dir.file("out.pdf");
        // All cases write to the same name, so the previous output is removed first; a run that
        // wrote nothing would otherwise be judged by the file of the case before.
        std::filesystem::remove(out);
        RunResult r = runColvane(std::string("-Ma.pdf -dout.pdf ") + c.options, dir.path());
        EXPECT_EQ(r.exitCode, 2) << r.out;
        ASSERT_TRUE(encrypted(out));
        std::string report;
        EXPECT_TRUE(qpdfChecksWith(out, c.user, &report)) << report;
        EXPECT_EQ(qpdfEncryptionFact(out, c.user, "P"), c.permissions);
        EXPECT_EQ(qpdfKeyBits(out, c.user), c.bits);
        // The revision follows from the key length: 40 bits give 2, the longer RC4 keys (56 and
        // 128 here) give 3, and AES-256 gives 6.
        EXPECT_EQ(qpdfEncryptionFact(out, c.user, "R"), c.bits == 256  ? "6"
                                                        : c.bits == 40 ? "2"
                                                                       : "3");
        EXPECT_TRUE(popplerOpens(out, "-upw", c.user));
        // Opening is not enough: a wrong key for the streams could still leave a readable
        // structure, so the pages must also look the same as those of the clear source.
        EXPECT_EQ(renderPages(out, dir.path(), c.user), source);
        EXPECT_TRUE(mupdfOpens(out, c.user));
        // Refusals can be tested only when there is a user password to withhold. The page count is
        // then -1 in qpdf, and the two other readers must fail as well.
        if (*c.user != '\0') {
            EXPECT_EQ(qpdfPageCount(out, ""), -1);
            EXPECT_FALSE(popplerOpensWithout(out));
            EXPECT_FALSE(mupdfOpens(out, ""));
            EXPECT_FALSE(mupdfOpens(out, "wrong"));
        }
        // A row without an owner password is skipped here, as there is none to try.
        if (*c.owner != '\0') {
            EXPECT_TRUE(qpdfTakesAsOwner(out, c.owner));
            EXPECT_TRUE(popplerOpens(out, "-opw", c.owner));
            EXPECT_TRUE(mupdfOpens(out, c.owner));
        }
    }
}

// An AES-256 input that makes the output encrypted makes it AES-256 without -cA; an
// RC4 input leaves it RC4, and -cA alone encrypts nothing.
TEST(Encryption, Aes256InputsMakeTheOutputAes256) {
    TempDir dir;
    writeFile(dir.file("clear.pdf"), labelledDocument("A", 2));
    // Both inputs open with the empty password and forbid printing, so they differ only in cipher.
    // The restriction matters: it is what makes the output encrypted at all.
    ASSERT_TRUE(
        qpdfEncrypt(dir.file("clear.pdf"), dir.file("aes.pdf"), "", "owner", 256, "--print=none"));
    ASSERT_TRUE(
        qpdfEncrypt(dir.file("clear.pdf"), dir.file("rc4.pdf"), "", "owner", 128, "--print=none"));
    const std::vector<std::string> source = renderPages(dir.file("clear.pdf"), dir.path());
    std::string report;

    RunResult whole = runColvane("-Maes.pdf -dout.pdf", dir.path());
    EXPECT_EQ(whole.exitCode, 2) << whole.out;
    EXPECT_EQ(qpdfEncryptionFact(dir.file("out.pdf"), "", "R"), "6");
    // The input's restriction comes along with its cipher: qpdf's --print=none takes away the bits
    // worth 4 and 2048, and -4 - 4 - 2048 = -2056.
    EXPECT_EQ(qpdfEncryptionFact(dir.file("out.pdf"), "", "P"), "-2056");
    EXPECT_TRUE(qpdfChecksWith(dir.file("out.pdf"), "", &report)) << report;
    EXPECT_EQ(renderPages(dir.file("out.pdf"), dir.path()), source);

    // The RC4 file comes first on purpose: the cipher cannot be settled by the first input, and
    // the AES file after it must still raise the whole output to AES-256.
    writeFile(dir.file("list.txt"), "rc4.pdf *\naes.pdf *\n");
    // On the command line -cU is the password of the output; the inputs are still opened with
    // their empty one. The exit code 4 is two pages from each.
    RunResult mixed = runColvane("-slist.txt -dmixed.pdf -cUuser", dir.path());
    EXPECT_EQ(mixed.exitCode, 4) << mixed.out;
    EXPECT_EQ(qpdfEncryptionFact(dir.file("mixed.pdf"), "user", "R"), "6");
    EXPECT_TRUE(qpdfChecksWith(dir.file("mixed.pdf"), "user", &report)) << report;
    EXPECT_TRUE(popplerOpens(dir.file("mixed.pdf"), "-upw", "user"));
    EXPECT_FALSE(popplerOpensWithout(dir.file("mixed.pdf")));
    EXPECT_TRUE(mupdfOpens(dir.file("mixed.pdf"), "user"));

    RunResult rc4 = runColvane("-Mrc4.pdf -drc4-out.pdf", dir.path());
    EXPECT_EQ(rc4.exitCode, 2) << rc4.out;
    EXPECT_EQ(qpdfEncryptionFact(dir.file("rc4-out.pdf"), "", "R"), "3");

    writeFile(dir.file("plain.pdf"), labelledDocument("P", 1));
    // Choosing the cipher is not a request to encrypt: with no password, no restriction and a
    // clear input, -cA has nothing to act on.
    RunResult alone = runColvane("-Mplain.pdf -dplain-out.pdf -cA", dir.path());
    EXPECT_EQ(alone.exitCode, 1) << alone.out;
    EXPECT_FALSE(encrypted(dir.file("plain-out.pdf")));
}

// AES-128 inputs decide as AES-256 ones do: the output is AES-256, never RC4, whether
// the input came whole, by page selection or through a script beside an RC4 input.
TEST(Encryption, Aes128InputsMakeTheOutputAes256) {
    TempDir dir;
    for (const char* name : {"acrobat9-aes128-nocopy.pdf", "livecycle-aes128-form.pdf",
                             "openoffice-rc4-128-nocopy.pdf"})
        copyInto(corpusDir() + "/" + name, dir.file(name));
    // Again the RC4 input comes before the AES one, so its cipher must not decide for the output.
    writeFile(dir.file("list.txt"),
              "openoffice-rc4-128-nocopy.pdf *\nacrobat9-aes128-nocopy.pdf 1\n");
    // The permissions are those of the inputs: -1044 is -4 - 16 - 1024, and -1052 takes off a
    // further 8.
    const struct {
        const char* arguments;
        const char* source;  // whose pages the output holds first
        const char* permissions;
    } cases[] = {
        {"-Macrobat9-aes128-nocopy.pdf -dout.pdf", "acrobat9-aes128-nocopy.pdf", "-1044"},
        {"-Mlivecycle-aes128-form.pdf -dout.pdf -p1-2", "livecycle-aes128-form.pdf", "-1052"},
        {"-slist.txt -dout.pdf", "openoffice-rc4-128-nocopy.pdf", "-1044"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        fs::remove(dir.file("out.pdf"));
        RunResult r = runColvane(c.arguments, dir.path());
        const std::string out = dir.file("out.pdf");
        ASSERT_TRUE(exists(out)) << r.out;
        EXPECT_EQ(qpdfEncryptionFact(out, "", "R"), "6");
        // The revision number speaks of the key scheme only; this line makes sure that the streams
        // themselves are declared as AES-256.
        EXPECT_NE(runShell("qpdf --show-encryption " + shellQuote(out))
                      .out.find("stream encryption method: AESv3"),
                  std::string::npos);
        EXPECT_EQ(qpdfEncryptionFact(out, "", "P"), c.permissions);
        std::string report;
        EXPECT_TRUE(qpdfChecksWith(out, "", &report)) << report;
        EXPECT_TRUE(mupdfOpens(out, ""));
        const std::vector<std::string> rendered = renderPages(out, dir.path());
        const std::vector<std::string> source = renderPages(dir.file(c.source), dir.path());
        ASSERT_FALSE(rendered.empty());
        ASSERT_FALSE(source.empty());
        // Only first pages are compared, because the output may hold fewer pages than the source
        // (a selection) or more (the script adds a second file). Both lists are asserted non-empty
        // before they are indexed.
        EXPECT_EQ(rendered[0], source[0]);
    }
}

// Restrictions without an owner password hold: the owner password is then one nobody
// knows, so neither the empty password nor the user password opens the file as its owner.
TEST(Encryption, RestrictionsHoldWithoutAnOwnerPassword) {
    // In the standard scheme for RC4, a missing owner password is replaced by the user password,
    // which would let any reader of the file open it as owner and lift the restrictions. The cases
    // check that this does not happen, for each of the revisions 2, 3 and 6.
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 1));
    const struct {
        const char* options;
        const char* user;
        const char* revision;
    } cases[] = {
        {"-cRp", "", "2"},
        {"-cRpm -cL16", "", "3"},
        {"-cUuser -cRs", "user", "2"},
        {"-cRa -cA", "", "6"},
        {"-cUuser -cRp -cA", "user", "6"},
        {"-cUuser", "user", "2"},  // no restrictions: still nobody is the owner
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        fs::remove(dir.file("out.pdf"));
        RunResult r = runColvane(std::string("-Ma.pdf -dout.pdf ") + c.options, dir.path());
        const std::string out = dir.file("out.pdf");
        ASSERT_TRUE(exists(out)) << r.out;
        EXPECT_EQ(qpdfEncryptionFact(out, c.user, "R"), c.revision);
        RunResult shown = runShell("qpdf --show-encryption --password=" + shellQuote(c.user) + " " +
                                   shellQuote(out));
        // The password must be recognised as the user's, which rules out a file that it simply
        // fails to open; the two checks that follow would pass for such a file.
        EXPECT_NE(shown.out.find("Supplied password is user password"), std::string::npos)
            << shown.out;
        EXPECT_FALSE(qpdfTakesAsOwner(out, c.user));
        EXPECT_FALSE(qpdfTakesAsOwner(out, ""));
        EXPECT_TRUE(mupdfOpens(out, c.user));
        // The text is read without a password: the one page is there when the user password is
        // empty, and none when it is needed.
        EXPECT_EQ(pageTexts(out).size(), c.user[0] == '\0' ? 1u : 0u);
    }
}

// Outputs made with the same passwords, under the same name, of the same size, in the
// same second have their own /ID, and so their own key.
TEST(Encryption, OutputsOfOneSecondHaveTheirOwnIdAndKey) {
    // For these RC4 outputs the key is derived from the password, the permissions and the first
    // /ID string, among others. With everything else equal, only a different /ID can give a
    // different key.
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 1));
    for (const char* options : {"-cUuser", "-cUuser -cL16", "-cRp"}) {
        SCOPED_TRACE(options);
        std::vector<std::string> keys;
        std::vector<std::string> ids;
        // Two runs, retried until both fall within one second.
        for (int attempt = 0; attempt < 5; ++attempt) {
            // Results of an attempt that crossed a second boundary are dropped, so the lists hold
            // exactly the two runs of the last attempt.
            keys.clear();
            ids.clear();
            const time_t start = time(nullptr);
            for (int run = 0; run < 2; ++run) {
                fs::remove(dir.file("out.pdf"));
                runColvane(std::string("-Ma.pdf -dout.pdf ") + options, dir.path());
                // The third character tells the cases apart: -cUuser has a U there and needs the
                // password to be read, while -cRp has an R and opens with the empty one.
                const std::string user = options[2] == 'U' ? "user" : "";
                keys.push_back(qpdfEncryptionFact(dir.file("out.pdf"), user, "Encryption key"));
                // The report is kept in a variable because the trailer and /ID pointers below
                // point into it.
                const Json report = qpdfJson(dir.file("out.pdf"), user);
                const Json* trailer = qpdfTrailer(report);
                const Json* id = trailer != nullptr ? trailer->get("/ID") : nullptr;
                // The first of the two /ID strings is taken, as that is the one the key depends
                // on. A missing or empty array becomes an empty text, which a check below rejects
                // for the first run.
                ids.push_back(id != nullptr && !id->items.empty() ? id->items[0].text : "");
            }
            // If the clock still shows the starting second, both runs fell within it, which is the
            // case where an /ID based on the time alone would repeat.
            if (time(nullptr) == start) break;
        }
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_FALSE(keys[0].empty());
        EXPECT_FALSE(ids[0].empty());
        EXPECT_NE(keys[0], keys[1]);
        EXPECT_NE(ids[0], ids[1]);
    }
}

// Neither an owner password nor a key length asks for encryption by itself, and -x cancels it even
// beside a user password or a restriction. The page text is read as well, so that a clear but
// damaged output does not pass.
TEST(Encryption, OwnerPasswordOrKeyLengthAloneLeaveTheOutputClear) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), labelledDocument("A", 1));
    for (const char* options : {"-cOowner", "-cL16", "-cUuser -x", "-cRp -x"}) {
        SCOPED_TRACE(options);
        RunResult r = runColvane(std::string("-Ma.pdf -dout.pdf ") + options, dir.path());
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_FALSE(encrypted(dir.file("out.pdf")));
        EXPECT_EQ(pageTexts(dir.file("out.pdf")), (std::vector<std::string>{"A1"}));
    }
}

// The restrictions of an encrypted input reach every output holding its pages: by
// page selection too, and in each part of a split; its 128-bit key comes along.
TEST(Encryption, RestrictionsOfEncryptedInputsCarryIntoEveryOutput) {
    TempDir dir;
    copyInto(corpusDir() + "/openoffice-rc4-128-nocopy.pdf", dir.file("nocopy.pdf"));
    RunResult selected = runColvane("-Mnocopy.pdf -dout.pdf -p1", dir.path());
    EXPECT_EQ(selected.exitCode, 1) << selected.out;
    // This is -4 - 16 - 1024, the input's own permissions; no switch on the command line asked for
    // them.
    EXPECT_EQ(qpdfEncryptionFact(dir.file("out.pdf"), "", "P"), "-1044");
    EXPECT_EQ(qpdfKeyBits(dir.file("out.pdf"), ""), 128u);

    // Restrictions of the command line join the input's.
    RunResult joined = runColvane("-Mnocopy.pdf -djoined.pdf -p1 -cRp", dir.path());
    EXPECT_EQ(joined.exitCode, 1) << joined.out;
    // The two sets of restrictions add up: p takes 4 more off the input's -1044, which gives
    // -1048.
    EXPECT_EQ(qpdfEncryptionFact(dir.file("joined.pdf"), "", "P"), "-1048");

    copyInto(corpusDir() + "/rc4-40-empty-user.pdf", dir.file("empty.pdf"));
    // Thirty pages in parts of at most 12 make 12, 12 and 6, hence three files; the exit code
    // counts the pages of all parts together.
    RunResult split = runColvane("-Mempty.pdf -dpart.pdf -lP12", dir.path());
    EXPECT_EQ(split.exitCode, 30) << split.out;
    for (const char* part : {"part_001.pdf", "part_002.pdf", "part_003.pdf"}) {
        SCOPED_TRACE(part);
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(dir.file(part), &report)) << report;
        // Every part must carry the input's restrictions, not just the first: -64 is -4 - 4 - 8 -
        // 16 - 32, with all four of p, m, s and a forbidden.
        EXPECT_EQ(qpdfEncryptionFact(dir.file(part), "", "P"), "-64");
    }

    // An encrypted input without restrictions adds none: the output stays clear.
    copyInto(corpusDir() + "/rc4-128-object-streams.pdf", dir.file("open.pdf"));
    // This input is encrypted and opens with the empty password, but forbids nothing, so there is
    // nothing to carry over.
    RunResult open = runColvane("-Mopen.pdf -dopen-out.pdf", dir.path());
    EXPECT_EQ(open.exitCode, 2) << open.out;
    EXPECT_FALSE(encrypted(dir.file("open-out.pdf")));
}

// What this version cannot decrypt is refused, never copied as ciphertext.
TEST(Encryption, EncryptionThisVersionCannotOpenIsRefused) {
    // Revision 7, which no reader knows, with entries of full length.
    std::vector<FixtureObject> objects = labelledObjects(2, "E");
    // The 96 hex digits of /O and /U are 48 bytes and the 64 of /UE are 32, the sizes used with
    // AES-256 keys. The refusal therefore has to come from the revision, not from an entry that is
    // too short.
    objects.push_back({9,
                       "<< /Filter /Standard /V 5 /R 7 /CF << /StdCF << /CFM /AESV3 >> >> "
                       "/StmF /StdCF /StrF /StdCF /O <" +
                           std::string(96, 'a') + "> /U <" + std::string(96, 'b') + "> /UE <" +
                           std::string(64, 'c') + "> /P -4 >>"});
    const std::string r7 =
        buildPdf(objects, "/Root 1 0 R /Encrypt 9 0 R /ID [<0123456789abcdef><0123456789abcdef>]");
    for (const char* file : {"r7"}) {
        SCOPED_TRACE(file);
        TempDir dir;
        writeFile(dir.file("in.pdf"), r7);
        RunResult whole = runColvane("-Min.pdf -dout.pdf", dir.path());
        EXPECT_EQ(whole.out,
                  versionLine() + "can't handle encryption specifications <-----\r\n" + endLine(0));
        RunResult selected = runColvane("-Min.pdf -dout.pdf -p1", dir.path());
        EXPECT_EQ(selected.out, versionLine() + "begining of insertion of ./in.pdf...\r\n" +
                                    refused + "./in.pdf\r\n" + endLine(0));
        // A password on the script line makes no difference: the refusal is the same as for a
        // wrong one, and no page is counted.
        writeFile(dir.file("list.txt"), "in.pdf 1 -cUuser\n");
        RunResult script = runColvane("-slist.txt -dout.pdf", dir.path());
        EXPECT_EQ(script.out, versionLine() + refused + "in.pdf\r\n" + endLine(0));
    }
}

// The listing shows no information values of an input it cannot decrypt (never
// ciphertext), and the decrypted ones of an input that opens with the empty password.
TEST(Encryption, ListingShowsInformationOnlyWhenDecrypted) {
    TempDir dir;
    std::vector<FixtureObject> objects = labelledObjects(1);
    objects.push_back({40, "<< /Title (SecretTitle) >>"});
    writeFile(dir.file("clear.pdf"), buildPdf(objects, "/Root 1 0 R /Info 40 0 R"));
    // Both files come from the same source and have the same title, so the listing can differ only
    // by whether the empty password opens them.
    ASSERT_TRUE(qpdfEncrypt(dir.file("clear.pdf"), dir.file("a-open.pdf"), "", "own", 128));
    ASSERT_TRUE(qpdfEncrypt(dir.file("clear.pdf"), dir.file("b-shut.pdf"), "pw", "own", 128));
    // The clear source would match the *.pdf pattern too and add a third line to the listing, so
    // it has to go before the run.
    std::filesystem::remove(dir.file("clear.pdf"));
    RunResult r = runColvane("'-M*.pdf' -gFT", dir.path());
    // The locked file keeps its line, with the title field left empty, so the listing still has
    // one line per input.
    EXPECT_EQ(r.out, "./a-open.pdf;SecretTitle;\r\n./b-shut.pdf;;\r\n");
}

// Strings written in a page dictionary itself (a direct annotation here) are decrypted
// with the page's own number, or with its object stream when it is held in one.
TEST(Encryption, StringsOfThePageDictionaryAreDecrypted) {
    TempDir dir;
    std::vector<FixtureObject> objects = labelledObjects(1, "N");
    // The page object is replaced by one whose annotation is written inside it instead of being
    // referred to. Its /Contents string thus has no object number of its own, and the page's
    // number has to go into the key.
    objects[3].body =
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [ << /Type /Annot /Subtype "
        "/Text /Rect [10 10 40 40] /Contents (NoteInThePage) >> ] >>";
    writeFile(dir.file("clear.pdf"), buildPdf(objects, "/Root 1 0 R"));
    ASSERT_TRUE(qpdfEncrypt(dir.file("clear.pdf"), dir.file("plain-locked.pdf"), "", "own", 128,
                            "--print=none"));
    ASSERT_EQ(runShell("qpdf --object-streams=generate " + shellQuote(dir.file("clear.pdf")) + " " +
                       shellQuote(dir.file("packed.pdf")))
                  .exitCode,
              0);
    // In this file the page lies in an object stream, where strings are not encrypted singly; only
    // the stream as a whole is. Decrypting the note a second time would garble it.
    ASSERT_TRUE(qpdfEncrypt(dir.file("packed.pdf"), dir.file("packed-locked.pdf"), "", "own", 128,
                            "--print=none"));
    std::filesystem::remove(dir.file("clear.pdf"));
    std::filesystem::remove(dir.file("packed.pdf"));
    for (const char* file : {"plain-locked.pdf", "packed-locked.pdf"}) {
        SCOPED_TRACE(file);
        RunResult r = runColvane(std::string("-M") + file + " -dout.pdf -p1", dir.path());
        EXPECT_EQ(r.exitCode, 1) << r.out;
        // The output is encrypted again, because the inputs forbid printing. The --qdf mode writes
        // it decrypted and uncompressed, so the note can be searched for as plain text.
        RunResult clear = runShell("qpdf --qdf --object-streams=disable " +
                                   shellQuote(dir.file("out.pdf")) + " -");
        EXPECT_NE(clear.out.find("(NoteInThePage)"), std::string::npos);
        // The page text comes from a stream and the note from a string, and each is decrypted
        // separately, so neither check covers the other.
        EXPECT_EQ(pageTexts(dir.file("out.pdf")), (std::vector<std::string>{"N1"}));
    }
}

}  // namespace
}  // namespace colvane::test
