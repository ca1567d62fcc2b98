// The in-place update (-u) through the binary: the rewritten files judged by qpdf,
// pdfinfo and page renderings against the originals, and every failure leaving the
// original bytes under the file's name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "e2e/qpdfOracle.h"
#include "security/securitySupport.h"
#include "support/corpus.h"
#include "support/run.h"

namespace colvane::test {
namespace {

namespace fs = std::filesystem;

// Runs the program on PDFs placed in a temporary directory made for the case, then judges the
// console text, the names left in the directory and the files themselves. The small helpers build
// the expected console lines, list the directory and pick values out of pdfinfo and qpdf output,
// so that the tests compare plain strings and sets. References such as the original bytes, the
// first /ID and the page renderings come from a source the run does not touch, or are taken before
// the run. Where a directory listing is compared with a set, it also shows that no scratch file
// stayed behind.
std::string pdfinfoField(const std::string& pdf, const std::string& field,
                         const std::string& password = "") {
    RunResult r = runShell(
        "pdfinfo " + (password.empty() ? std::string() : "-upw " + shellQuote(password) + " ") +
        shellQuote(pdf));
    // The leading line break ties the field to the start of a line, so the same word inside
    // another field's value does not match.
    const std::string key = "\n" + field + ":";
    // The output gets a line break in front as well, or a field on its very first line could not
    // be found.
    size_t at = ("\n" + r.out).find(key);
    if (at == std::string::npos) return "<none>";
    // The position found counts the added line break, hence the minus one. For output starting
    // "Title: X" the match is at 0 and the key has 7 characters, so the search starts at 6, just
    // after the colon, and stops at X.
    size_t start = r.out.find_first_not_of(' ', at + key.size() - 1);
    size_t end = r.out.find('\n', start);
    return r.out.substr(start, end - start);
}

// A set makes the comparison independent of the order in which the directory is read.
// Subdirectories and links count by their own names, and nothing below a subdirectory is listed.
std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The console text is compared byte for byte, so the "./" before the name and the CR LF at the end
// are part of what is expected.
std::string updated(const std::string& name) { return "file ./" + name + " updated\r\n"; }
std::string impossible(const std::string& name) {
    return "update of ./" + name + " impossible <---------\r\n";
}

// The information entries an update carries over (all but /Title, which the tests
// set, and /Producer, which the program writes).
const char* const carriedKeys[] = {"/Author",  "/Subject",      "/Keywords",
                                   "/Creator", "/CreationDate", "/ModDate"};

TEST(Update, NewTitleKeepsTheRestAndRendersAlike) {
    const std::vector<std::string> files = {
        "podofo-calibre.pdf",                         // UTF-16 values
        "govdocs-distiller-incremental-8-pages.pdf",  // every entry, an update section
        "openoffice-rc4-128-nocopy.pdf",              // encrypted, a UTF-16 author
        "rc4-40-empty-user.pdf",                      // encrypted, 40-bit key
        "pdftex-outlines-named-dests.pdf",            // object streams
        "acroform-updated-by-acrobat.pdf",            // a form
    };
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string original = corpusDir() + "/" + name;
        copyInto(original, dir.file(name));
        RunResult r = runColvane("'-M" + name + "' -u -sTNew_title", dir.path());
        EXPECT_EQ(r.out, updated(name));
        EXPECT_EQ(r.exitCode, 0);
        // Listed before renderPages is given the same directory, so only what the run itself left
        // is judged.
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{name, name + ".pdfbak"}));
        EXPECT_EQ(readFile(dir.file(name + ".pdfbak")), readFile(original));

        const std::string rewritten = dir.file(name);
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(rewritten, &report)) << report;
        EXPECT_EQ(pdfinfoField(rewritten, "Title"), "New title");
        EXPECT_EQ(qpdfPageCount(rewritten), qpdfPageCount(original));
        std::map<std::string, std::string> before = qpdfInfoStrings(original);
        std::map<std::string, std::string> after = qpdfInfoStrings(rewritten);
        EXPECT_EQ(after["/Title"], "New title");
        // Indexing a map with a missing key yields an empty string, so an entry absent from both
        // files passes, while a value lost in the rewrite fails.
        for (const char* key : carriedKeys) EXPECT_EQ(after[key], before[key]) << key;

        const std::vector<std::string> pages = renderPages(original, dir.path());
        // Two empty lists would compare equal, so the original must have rendered before the
        // comparison means anything.
        ASSERT_FALSE(pages.empty());
        EXPECT_TRUE(pages == renderPages(rewritten, dir.path()));
    }
}

TEST(Update, EncryptionSettingsAreApplied) {
    struct SecurityCase {
        std::string arguments;
        std::string revision;
        std::string permissions;
    };
    // In /P a cleared bit forbids an action, and -4 forbids none. Taking away 4 (print) and 32
    // (annotate) gives -40; taking away 4, 8, 16 and 32 gives -64. Only the case with -cL16
    // expects revision 3.
    const std::vector<SecurityCase> cases = {
        {"-cUuser -cOowner -cRpa", "2", "-40"},
        {"-cUuser -cOowner -cRpmsa -cL16", "3", "-64"},
        {"-cUuser -cOowner", "2", "-4"},
    };
    const std::string name = "reportlab-4-pages.pdf";
    const std::string original = corpusDir() + "/" + name;
    for (const SecurityCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        TempDir dir;
        copyInto(original, dir.file(name));
        RunResult r = runColvane("'-M" + name + "' -u " + c.arguments, dir.path());
        EXPECT_EQ(r.out, updated(name));
        const std::string file = dir.file(name);
        RunResult shown = runShell("qpdf --show-encryption --password=owner " + shellQuote(file));
        // The line break after the number makes the match exact: without it an expected "P = -4"
        // would also be found in "P = -40".
        EXPECT_NE(shown.out.find("R = " + c.revision + "\n"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("P = " + c.permissions + "\n"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("User password = user\n"), std::string::npos) << shown.out;
        EXPECT_EQ(runShell("qpdf --check --password=user " + shellQuote(file)).exitCode, 0);
        EXPECT_EQ(runShell("qpdf --check --password=owner " + shellQuote(file)).exitCode, 0);
        // Opening without a password must fail, which shows that the user password is really
        // demanded and the two checks above did not pass for want of encryption.
        EXPECT_NE(runShell("qpdf --check " + shellQuote(file)).exitCode, 0);
        EXPECT_EQ(pdfinfoField(file, "Author", "user"), "anonymous");
        EXPECT_TRUE(renderPages(original, dir.path()) == renderPages(file, dir.path(), "user"));
    }
}

// What qpdf shows of a file's protection to its owner: revision, /P, ciphers, key.
std::string protectionSeenByOwner(const std::string& pdf, const std::string& owner) {
    // The text also tells whether the password given counts as the user's or the owner's, so
    // comparing it whole catches a change of role. The second half of the next test passes the
    // user password here for that purpose.
    return runShell("qpdf --show-encryption --show-encryption-key --password=" + shellQuote(owner) +
                    " " + shellQuote(pdf))
        .out;
}

// Gives an empty string when the trailer or its /ID is missing or the array has no items, instead
// of following a null pointer.
std::string firstId(const std::string& pdf, const std::string& password) {
    const Json report = qpdfJson(pdf, password);
    const Json* trailer = qpdfTrailer(report);
    const Json* id = trailer != nullptr ? trailer->get("/ID") : nullptr;
    return id != nullptr && !id->items.empty() ? id->items[0].text : "";
}

// Without security settings an encrypted file keeps its protection exactly: the owner
// password still opens it as the owner's, with the same cipher, /P and key; with
// settings it gets new protection as an assembly would make it. Its mode stays too.
TEST(Update, AnEncryptedFileKeepsItsOwnProtection) {
    // Every case is encrypted with an empty user password and the owner password "master", so the
    // program can open the file without being told a password.
    const struct {
        const char* what;
        int bits;
        const char* options;
    } cases[] = {
        {"RC4 40 bits", 40, "--print=n"},
        {"RC4 128 bits", 128, "--print=none"},
        {"RC4 128 bits, an owner password only", 128, ""},
        {"AES-128", 128, "--use-aes=y --modify=none"},
        {"AES-128, clear metadata", 128, "--use-aes=y --cleartext-metadata --extract=n"},
        {"AES-256", 256, "--extract=n"},
    };
    TempDir source;
    writeFile(source.file("clear.pdf"), labelledDocument("Q", 2));
    // Rendered once from the unencrypted source and used as the reference for both rewrites of
    // each case.
    const std::vector<std::string> pages = renderPages(source.file("clear.pdf"), source.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string file = dir.file("locked.pdf");
        ASSERT_TRUE(qpdfEncrypt(source.file("clear.pdf"), file, "", "master", c.bits, c.options));
        // A mode that a newly created file would not usually get, so a rewrite that forgot to copy
        // it would show up below.
        ASSERT_EQ(chmod(file.c_str(), 0640), 0);
        const std::string before = protectionSeenByOwner(file, "master");
        // A precondition: "master" must count as the owner's password before the update, or equal
        // reports afterwards would prove less.
        ASSERT_NE(before.find("Supplied password is owner password"), std::string::npos) << before;
        // In the RC4 and AES-128 schemes the file key is computed from the first /ID string among
        // other things, so an update that keeps the key has to keep this string too.
        const std::string id = firstId(file, "master");

        RunResult r = runColvane("-Mlocked.pdf -u -sTNew_title", dir.path());
        EXPECT_EQ(r.out, updated("locked.pdf"));
        EXPECT_EQ(protectionSeenByOwner(file, "master"), before);
        EXPECT_EQ(firstId(file, "master"), id);
        EXPECT_EQ(runShell("qpdf --check --password=master " + shellQuote(file)).exitCode, 0);
        EXPECT_EQ(pdfinfoField(file, "Title"), "New title");
        EXPECT_EQ(renderPages(file, dir.path()), pages);
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        // The mask drops the file type bits and leaves the permission bits with setuid, setgid and
        // sticky.
        EXPECT_EQ(st.st_mode & 07777, 0640u);

        // Settings make new protection: the strongest cipher, the new passwords.
        r = runColvane("-Mlocked.pdf -uK -cUuser", dir.path());
        EXPECT_EQ(r.out, updated("locked.pdf"));
        const std::string after = protectionSeenByOwner(file, "user");
        EXPECT_NE(after.find("Supplied password is user password"), std::string::npos) << after;
        // AES-256 is recognised by its key length because its options do not contain the word
        // "aes"; both AES-128 cases have it in "--use-aes=y".
        const bool aes = std::string(c.options).find("aes") != std::string::npos || c.bits == 256;
        // Any AES input is expected to come out as revision 6, so an AES-128 file moves up. RC4
        // stays RC4: 40 bits gives revision 2 and 128 bits revision 3.
        EXPECT_NE(after.find(aes            ? "R = 6\n"
                             : c.bits == 40 ? "R = 2\n"
                                            : "R = 3\n"),
                  std::string::npos)
            << after;
        EXPECT_EQ(renderPages(file, dir.path(), "user"), pages);
    }
}

// A file that the mask reaches under two names is rewritten once: its backup holds the
// original, not a first rewrite.
TEST(Update, AFileReachedUnderTwoNamesIsRewrittenOnce) {
    const struct {
        const char* what;
        bool symbolic;
    } cases[] = {{"a symbolic link", true}, {"a hard link", false}};
    const std::string original = corpusDir() + "/reportlab-4-pages.pdf";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        copyInto(original, dir.file("a.pdf"));
        // The symbolic link stores a relative target, which is resolved from the link's own
        // directory; the hard link needs the real path because it is resolved when it is made.
        if (c.symbolic)
            fs::create_symlink("a.pdf", dir.file("b-link.pdf"));
        else
            fs::create_hard_link(dir.file("a.pdf"), dir.file("b-link.pdf"));
        RunResult r = runColvane("'-M*.pdf' -u -sTNew_title", dir.path());
        // One line in all: the second name is passed over silently, neither updated nor reported
        // as impossible.
        EXPECT_EQ(r.out, updated("a.pdf"));
        EXPECT_EQ(readFile(dir.file("a.pdf.pdfbak")), readFile(original));
        EXPECT_EQ(namesIn(dir.path()),
                  (std::set<std::string>{"a.pdf", "a.pdf.pdfbak", "b-link.pdf"}));
        EXPECT_EQ(pdfinfoField(dir.file("a.pdf"), "Title"), "New title");
        EXPECT_EQ(pdfinfoField(dir.file("a.pdf"), "Author"), "anonymous");
        // The symbolic link must still be a link after the run, not a regular file put in its
        // place.
        EXPECT_EQ(fs::is_symlink(dir.file("b-link.pdf")), c.symbolic);
    }
}

// What holds the backup name and cannot be replaced by a rename is not the run's own
// (another run's backup of the same file): it is never deleted, and the file stays.
TEST(Update, ABackupNameThatCannotBeReplacedIsLeftAlone) {
    TempDir dir;
    const std::string original = corpusDir() + "/reportlab-4-pages.pdf";
    copyInto(original, dir.file("a.pdf"));
    // A directory stands in the way because a regular file cannot be renamed over one.
    fs::create_directory(dir.file("a.pdf.pdfbak"));
    RunResult r = runColvane("'-M*.pdf' -u -sTNew_title", dir.path());
    EXPECT_EQ(r.out, impossible("a.pdf"));
    EXPECT_TRUE(fs::is_directory(dir.file("a.pdf.pdfbak")));
    EXPECT_EQ(readFile(dir.file("a.pdf")), readFile(original));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.pdf", "a.pdf.pdfbak"}));
}

TEST(Update, BackupHandling) {
    const std::string name = "reportlab-4-pages.pdf";
    const std::string original = corpusDir() + "/" + name;
    {
        SCOPED_TRACE("K deletes the backup after the rewrite");
        TempDir dir;
        copyInto(original, dir.file(name));
        EXPECT_EQ(runColvane("'-M*.pdf' -uK", dir.path()).out, updated(name));
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{name});
        EXPECT_TRUE(qpdfCheckClean(dir.file(name)));
    }
    {
        SCOPED_TRACE("an old backup is replaced, and backups are never updated themselves");
        TempDir dir;
        copyInto(original, dir.file(name));
        writeFile(dir.file(name + ".pdfbak"), "an old backup");
        // The backup extension sits in the middle of this name and in capitals, yet the file must
        // still be passed over as a backup.
        copyInto(original, dir.file("other.PDFBAK.pdf"));
        // The mask matches all three files, but only one line may appear, so the two backups are
        // skipped without a message.
        EXPECT_EQ(runColvane("'-M*' -u", dir.path()).out, updated(name));
        EXPECT_EQ(readFile(dir.file(name + ".pdfbak")), readFile(original));
        EXPECT_EQ(readFile(dir.file("other.PDFBAK.pdf")), readFile(original));
    }
    {
        SCOPED_TRACE("no match, and -S");
        TempDir dir;
        RunResult r = runColvane("'-M*.pdf' -u", dir.path());
        EXPECT_EQ(r.out, "no matching file <--------------\r\n");
        copyInto(original, dir.file(name));
        r = runColvane("'-M*.pdf' -u -S", dir.path());
        EXPECT_EQ(r.out, "");
        // With -S there is no console text to judge by, so the backup is the evidence that the
        // update took place.
        EXPECT_TRUE(exists(dir.file(name + ".pdfbak")));
    }
    {
        SCOPED_TRACE("without a mask: the banner");
        TempDir dir;
        EXPECT_EQ(runColvane("-u", dir.path()).out, runColvane("-h").out);
    }
}

// Values longer than any fixed buffer are carried over whole, zero bytes and UTF-16
// included; those given on the command line win; P carries nothing over.
TEST(Update, InformationValuesAreCarriedWhole) {
    // The doubled backslash puts the octal escape \000 into the PDF string, which stands for one
    // zero byte. The balanced parentheses need no escape.
    const std::string longSubject = std::string(700, 's') + "\\000(x)";
    // Written as hexadecimal digits: the byte order mark FEFF, then 300 times 00E9, which makes
    // 602 bytes once decoded.
    std::string utf16Author = "FEFF";
    for (int i = 0; i < 300; ++i) utf16Author += "00E9";
    std::vector<FixtureObject> objects = labelledObjects(2);
    objects.push_back(
        {40, "<< /Title (Old title) /Subject (" + longSubject + ") /Author <" + utf16Author +
                 "> /Keywords (k) /Creator (maker) "
                 "/CreationDate (D:20200102030405Z) /ModDate (D:20210102030405Z) >>"});
    const std::string pdf = buildPdf(objects, "/Root 1 0 R /Info 40 0 R");
    std::string authorBytes = "\xFE\xFF";
    // The explicit length is needed because a plain C string would end at the zero byte. The same
    // holds for the four bytes that end the subject, 704 in all.
    for (int i = 0; i < 300; ++i) authorBytes += std::string("\0\xE9", 2);
    const std::string subjectBytes = std::string(700, 's') + std::string("\0(x)", 4);
    {
        TempDir dir;
        writeFile(dir.file("a.pdf"), pdf);
        // Only the keywords are given, so /Keywords changes while the old title and the other
        // entries must come through.
        EXPECT_EQ(runColvane("-Ma.pdf -u -sKNew_words", dir.path()).out, updated("a.pdf"));
        std::map<std::string, std::string> info = qpdfInfoStrings(dir.file("a.pdf"));
        EXPECT_EQ(info["/Title"], "Old title");
        EXPECT_EQ(info["/Subject"], subjectBytes);
        EXPECT_EQ(info["/Author"], authorBytes);
        EXPECT_EQ(info["/Keywords"], "New words");
        EXPECT_EQ(info["/Creator"], "maker");
        EXPECT_EQ(info["/CreationDate"], "D:20200102030405Z");
        EXPECT_EQ(info["/ModDate"], "D:20210102030405Z");
        EXPECT_EQ(info["/Producer"], std::string("Colvane version ") + COLVANE_VERSION);
        EXPECT_TRUE(qpdfCheckClean(dir.file("a.pdf")));
    }
    {
        TempDir dir;
        writeFile(dir.file("a.pdf"), pdf);
        EXPECT_EQ(runColvane("-Ma.pdf -uP -sTOnly_this", dir.path()).out, updated("a.pdf"));
        std::map<std::string, std::string> info = qpdfInfoStrings(dir.file("a.pdf"));
        // The whole map is compared, so a single entry carried over in spite of P would fail the
        // test.
        EXPECT_EQ(info, (std::map<std::string, std::string>{
                            {"/Producer", std::string("Colvane version ") + COLVANE_VERSION},
                            {"/Title", "Only this"}}));
    }
}

// Whatever fails, the file keeps its bytes under its name, an old backup stays, and
// no scratch or partial file is left; the run goes on with the next name.
TEST(Update, FailuresLeaveTheOriginal) {
    TempDir dir;
    std::vector<FixtureObject> noCatalog = labelledObjects(1);
    // Without its first object the document has nothing behind the trailer's /Root 1 0 R.
    noCatalog.erase(noCatalog.begin());
    // The letters in front of the names fix the order in which the console lines are expected,
    // with the good file placed after four failures and before another.
    const std::map<std::string, std::string> files = {
        {"a-empty.pdf", ""},
        {"b-text.pdf", "%PDF-1.4\nnot really a document\n"},
        {"c-no-catalog.pdf", buildPdf(noCatalog, "/Root 1 0 R")},
        {"d-locked.pdf", readFile(corpusDir() + "/rc4-40-user-password.pdf")},
        {"e-good.pdf", buildSimpleDocument(2)},
    };
    for (const auto& [name, bytes] : files) writeFile(dir.file(name), bytes);
    writeFile(dir.file("b-text.pdf.pdfbak"), "an old backup");
    // A link to a file that does not exist: the mask matches its name, but there is nothing to
    // open.
    ASSERT_EQ(symlink("nowhere.pdf", dir.file("f-dangling.pdf").c_str()), 0);
    RunResult r = runColvane("'-M*.pdf' -uK", dir.path());
    EXPECT_EQ(r.out, impossible("a-empty.pdf") + impossible("b-text.pdf") +
                         impossible("c-no-catalog.pdf") + impossible("d-locked.pdf") +
                         updated("e-good.pdf") + impossible("f-dangling.pdf"));
    for (const auto& [name, bytes] : files)
        if (name != "e-good.pdf") {
            EXPECT_EQ(readFile(dir.file(name)), bytes) << name;
        }
    // K removes a backup only after a successful rewrite, so the old one beside the failed file
    // must survive.
    EXPECT_EQ(readFile(dir.file("b-text.pdf.pdfbak")), "an old backup");
    EXPECT_TRUE(fs::is_symlink(dir.file("f-dangling.pdf")));
    std::set<std::string> expected;
    for (const auto& f : files) expected.insert(f.first);
    expected.insert("b-text.pdf.pdfbak");
    expected.insert("f-dangling.pdf");
    // No e-good.pdf.pdfbak is expected, since K deletes the backup of the one file that was
    // rewritten.
    EXPECT_EQ(namesIn(dir.path()), expected);
    EXPECT_EQ(pageTexts(dir.file("e-good.pdf")), (std::vector<std::string>{"1", "2"}));
}

// A rewrite that cannot be written completely (a file-size limit stops it midway)
// leaves the original under the name, whether the limit's signal is ignored, so that
// the write fails, or ends the run.
TEST(Update, RewriteThatCannotBeWritten) {
    const std::string name = "podofo-calibre.pdf";
    const std::string original = readFile(corpusDir() + "/" + name);
    // The limit counts blocks of 512 or 1024 bytes, depending on the shell. An original above 32
    // blocks of the larger size makes a rewrite of similar length run into it either way.
    ASSERT_GT(original.size(), 32u * 1024);
    // A signal ignored in the shell stays ignored in the program it starts, so the write returns
    // an error there; without the trap the signal has its default effect.
    for (const std::string limit : {"trap '' XFSZ; ", ""}) {
        SCOPED_TRACE(limit.empty() ? "signal ends the run" : "signal ignored");
        TempDir dir;
        writeFile(dir.file(name), original);
        writeFile(dir.file(name + ".pdfbak"), "an old backup");
        // The limit is set inside the started shell, so it does not touch the test process, which
        // still has files to write.
        RunResult r = runShell("ulimit -f 32; " + limit + shellQuote(COLVANE_BINARY) + " '-M" +
                                   name + "' -u -sTNew_title",
                               dir.path());
        if (limit.empty()) {
            // A shell reports a command ended by a signal as 128 plus the signal's number.
            EXPECT_EQ(r.exitCode, 128 + SIGXFSZ);
        } else {
            EXPECT_EQ(r.out, impossible(name));
        }
        EXPECT_EQ(readFile(dir.file(name)), original);
        EXPECT_EQ(readFile(dir.file(name + ".pdfbak")), "an old backup");
        // Holds for both cases: even a run ended by the signal may leave no partial file in the
        // directory.
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{name, name + ".pdfbak"}));
    }
}

}  // namespace
}  // namespace colvane::test
