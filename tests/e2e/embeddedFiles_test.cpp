// Embedded files through the built program: the inputs' /EmbeddedFiles entries reach
// each output that takes pages of them, with the same bytes (as qpdf lists and shows
// them), a key that an earlier input gave renamed; the catalog's /AF and the files of
// file attachment annotations come along (as pikepdf reads them).
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "support/corpus.h"

namespace colvane::test {
namespace {

using S_files = std::map<std::string, std::string>;  // key → the file's bytes

// What qpdf lists of the tree, each key with the bytes it shows for it.
S_files attachmentsOf(const std::string& pdf, const std::string& password = "") {
    S_files files;
    const std::string qpdf = "qpdf --password=" + shellQuote(password) + " ";
    RunResult list = runShell(qpdf + "--list-attachments " + shellQuote(pdf));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
    // compile only in functions returning void.
    EXPECT_EQ(list.exitCode, 0) << pdf << "\n" << list.err;
    std::stringstream in(list.out);
    std::string line;
    while (std::getline(in, line)) {
        // Cutting at the last arrow keeps a key whole even if it contains " -> " itself. A line
        // without an arrow lists no file and is skipped, so a document with no attachments gives
        // an empty map.
        const size_t arrow = line.rfind(" -> ");
        if (arrow == std::string::npos) continue;
        const std::string key = line.substr(0, arrow);
        RunResult shown =
            runShell(qpdf + "--show-attachment=" + shellQuote(key) + " " + shellQuote(pdf));
        EXPECT_EQ(shown.exitCode, 0) << key << "\n" << shown.err;
        // The bytes are kept as captured, so NUL and control characters take part in the
        // comparison. A key listed twice would leave one entry here, the last.
        files[key] = shown.out;
    }
    return files;
}

// The /AF entries and the annotations' files, one a line, as fileAttachments.py gives them.
std::vector<std::string> otherFilesOf(const std::string& pdf) {
    RunResult r =
        runShell("/usr/bin/python3 " +
                 shellQuote(std::string(COLVANE_SOURCE_DIR) + "/tests/e2e/fileAttachments.py") +
                 " " + shellQuote(pdf));
    EXPECT_EQ(r.exitCode, 0) << pdf << "\n" << r.err;
    std::vector<std::string> lines;
    std::stringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Runs qpdf inside the directory, so the names in `from`, `to` and `files` may be relative to it.
// A failed ASSERT leaves only this helper; the calling test goes on.
void attach(const TempDir& dir, const std::string& from, const std::string& to,
            const std::vector<std::pair<std::string, std::string>>& files,
            const std::string& layout = "") {
    std::string command = "qpdf " + shellQuote(from);
    // Each --add-attachment group needs its own closing "--"; without it qpdf would take the next
    // arguments as options of that attachment.
    for (const auto& [key, file] : files)
        command += " --add-attachment " + shellQuote(file) + " --key=" + shellQuote(key) + " --";
    RunResult r = runShell(command + " " + layout + " " + shellQuote(to), dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

const std::string firstBytes = "first file\n";
// The length has to be given because the literal holds a NUL: 12 characters before it, 3 control
// bytes and 7 characters after make 22. Built from the bare literal, the string would end after
// 12.
const std::string secondBytes = std::string("second file \0\1\2 bytes\n", 22);
const std::string thirdBytes = "third file, a UTF-16 key\n";

TEST(EmbeddedFiles, EveryInputsFilesReachTheMergeACollisionRenamed) {
    // The second input comes in each layout its writer can give it.
    struct {
        const char* name;
        // Goes into the shell command unquoted, so one string can carry several qpdf arguments,
        // the quoted empty password among them.
        const char* layout;
    } layouts[] = {
        {"plain", ""},
        {"object streams", "--object-streams=generate"},
        {"RC4 128, empty user password",
         "--allow-weak-crypto --encrypt '' owner 128 --use-aes=n --"},
        {"AES-256, empty user password", "--encrypt '' owner 256 --"},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // A new directory for each layout, so that no out.pdf of an earlier pass can satisfy the
        // checks.
        TempDir dir;
        writeFile(dir.file("one.txt"), firstBytes);
        writeFile(dir.file("two.bin"), secondBytes);
        writeFile(dir.file("three.txt"), thirdBytes);
        copyInto(corpusDir() + "/pdftex-4-pages.pdf", dir.file("src.pdf"));
        attach(dir, "src.pdf", "a.pdf", {{"notes.txt", "one.txt"}});
        copyInto(corpusDir() + "/reportlab-4-pages.pdf", dir.file("src2.pdf"));
        attach(dir, "src2.pdf", "b.pdf", {{"notes.txt", "two.bin"}, {"日本.txt", "three.txt"}},
               layout.layout);
        // An input without files between them.
        copyInto(corpusDir() + "/libreoffice-writer-simple.pdf", dir.file("c.pdf"));
        attach(dir, "src.pdf", "d.pdf", {{"日本.txt", "one.txt"}});
        runShell("rm src.pdf src2.pdf", dir.path());
        // The pattern takes the one-letter names a.pdf to d.pdf; out.pdf does not match it.
        RunResult r = runColvane("'-M?.pdf' -dout.pdf", dir.path());
        // The exit code is the number of pages written: four each from a.pdf, b.pdf and d.pdf, and
        // one from c.pdf.
        ASSERT_EQ(r.exitCode, 13) << r.out;
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf"), &report)) << report;
        // The first input to use a key keeps it, so the order of the inputs decides who is
        // renamed. The suffix does not count the uses of that key: the second 日本.txt becomes
        // 日本.txt_4, not _2.
        const S_files expected = {{"notes.txt", firstBytes},
                                  {"notes.txt_2", secondBytes},
                                  {"日本.txt", thirdBytes},
                                  {"日本.txt_4", firstBytes}};
        EXPECT_EQ(attachmentsOf(dir.file("out.pdf")), expected);
    }
}

TEST(EmbeddedFiles, SelectionsAndEveryPartOfASplitCarryThem) {
    TempDir dir;
    writeFile(dir.file("one.txt"), firstBytes);
    writeFile(dir.file("two.bin"), secondBytes);
    copyInto(corpusDir() + "/reportlab-4-pages.pdf", dir.file("src.pdf"));
    attach(dir, "src.pdf", "in.pdf", {{"notes.txt", "one.txt"}, {"data.bin", "two.bin"}});
    // One input means no collision, so every output must hold both files under their own keys,
    // whichever pages it takes.
    const S_files expected = {{"notes.txt", firstBytes}, {"data.bin", secondBytes}};
    struct {
        const char* arguments;
        std::vector<std::string> outputs;
    } cases[] = {
        {"-Min.pdf -dout.pdf -p3", {"out.pdf"}},
        {"-Min.pdf -dout.pdf '-p-*'", {"out.pdf"}},
        {"-Min.pdf -dpart.pdf -lP3", {"part_001.pdf", "part_002.pdf"}},
        {"-Min.pdf -dsecret.pdf -p2-3 -cUsecret -cOowner", {"secret.pdf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // The cases share a directory, and out.pdf of the first is still there when the second
        // runs; the exit code checked next shows that this run wrote pages.
        RunResult r = runColvane(c.arguments, dir.path());
        ASSERT_GT(r.exitCode, 0) << r.out;
        for (const std::string& output : c.outputs) {
            SCOPED_TRACE(output);
            // Only secret.pdf is written with a user password (-cU), which qpdf needs to list its
            // files. qpdfCheckClean is given no password, so that output is checked through its
            // attachments alone.
            const std::string password = output == "secret.pdf" ? "secret" : "";
            if (password.empty()) {
                std::string report;
                EXPECT_TRUE(qpdfCheckClean(dir.file(output), &report)) << report;
            }
            EXPECT_EQ(attachmentsOf(dir.file(output), password), expected);
        }
    }
}

// A file whose tree has /Kids under a names dictionary written in the catalog, a key
// given as a hexadecimal string, and whose catalog's /AF names the same file.
std::string treeAndAssociatedFile(const std::string& bytes) {
    // The first object is the catalog; its body is replaced to point at the tree (8) and the /AF
    // array (12). The objects added here are numbered from 8 so as not to clash with those of
    // labelledObjects.
    std::vector<FixtureObject> objects = labelledObjects(2);
    objects[0].body =
        "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 8 0 R >> /AF 12 0 R >>";
    // The root has no /Names of its own, so a reader that does not go down through /Kids finds
    // nothing.
    objects.push_back({8, "<< /Kids [9 0 R] >>"});
    // The hexadecimal string spells a.txt (61 2E 74 78 74). Being the leaf's only key, it is both
    // its lower and its upper limit.
    objects.push_back(
        {9, "<< /Limits [<612E747874> <612E747874>] /Names [<612E747874> 10 0 R] >>"});
    objects.push_back(
        {10,
         "<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F 11 0 R >> /AFRelationship "
         "/Data >>"});
    // /Length counts the bytes alone; the line break before endstream is not part of the data.
    objects.push_back({11, "<< /Type /EmbeddedFile /Length " + std::to_string(bytes.size()) +
                               " >>\nstream\n" + bytes + "\nendstream"});
    // /AF is reached through a reference and names the same file specification, object 10, as the
    // tree.
    objects.push_back({12, "[10 0 R]"});
    return buildPdf(objects, "/Root 1 0 R");
}

TEST(EmbeddedFiles, TreesInEveryLayoutAndTheCatalogsAssociatedFiles) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), treeAndAssociatedFile(firstBytes));
    writeFile(dir.file("b.pdf"), treeAndAssociatedFile(thirdBytes));
    // Proves the hand-written fixture readable by qpdf before the program is judged on it.
    ASSERT_EQ(attachmentsOf(dir.file("a.pdf")), (S_files{{"a.txt", firstBytes}}));
    const std::vector<std::string> first = otherFilesOf(dir.file("a.pdf"));
    const std::vector<std::string> second = otherFilesOf(dir.file("b.pdf"));
    ASSERT_EQ(first.size(), 1u);
    // Whole inputs first, then page 2 of each: a selection must carry the same files.
    for (const char* arguments : {"'-M?.pdf' -dout.pdf", "'-M?.pdf' -dout.pdf -p2"}) {
        SCOPED_TRACE(arguments);
        RunResult r = runColvane(arguments, dir.path());
        ASSERT_GT(r.exitCode, 0) << r.out;
        std::string report;
        EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf"), &report)) << report;
        EXPECT_EQ(attachmentsOf(dir.file("out.pdf")),
                  (S_files{{"a.txt", firstBytes}, {"a.txt_2", thirdBytes}}));
        // The lines must equal those read from the sources, in input order: renaming the second
        // key in the tree leaves its /AF entry as it was.
        EXPECT_EQ(otherFilesOf(dir.file("out.pdf")),
                  (std::vector<std::string>{first[0], second[0]}));
    }
}

TEST(EmbeddedFiles, FilesOfAttachmentAnnotationsStayIntact) {
    TempDir dir;
    copyInto(corpusDir() + "/acrobat10-hybrid-updated-attachment.pdf", dir.file("b.pdf"));
    copyInto(corpusDir() + "/pdftex-4-pages.pdf", dir.file("a.pdf"));
    const std::vector<std::string> source = otherFilesOf(dir.file("b.pdf"));
    ASSERT_EQ(source.size(), 1u);
    // The prefix is 8 characters long, which is what substr(8) below relies on.
    ASSERT_EQ(source[0].rfind("annot 1 ", 0), 0u) << source[0];
    // The four pages of a.pdf come before b.pdf, so the annotation of page 1 is expected on page 1
    // + 4 = 5, with the rest of its line unchanged.
    const std::string moved = "annot 5 " + source[0].substr(8);
    struct {
        const char* arguments;
        std::string expected;
    } cases[] = {
        {"-Mb.pdf -dout.pdf", source[0]},
        {"'-M?.pdf' -dout.pdf", moved},
        {"'-M?.pdf' -dout.pdf -p1-L", moved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        RunResult r = runColvane(c.arguments, dir.path());
        ASSERT_GT(r.exitCode, 0) << r.out;
        EXPECT_EQ(otherFilesOf(dir.file("out.pdf")), std::vector<std::string>{c.expected});
    }
}

}  // namespace
}  // namespace colvane::test
