// Encrypted inputs whose encryption dictionary is written in a way that other readers
// accept: an empty owner password, /CF as a reference, a direct /Encrypt dictionary,
// the /Encrypt object referenced from elsewhere, passwords in PDFDocEncoding; and an
// /Encrypt that cannot be read at all, which refuses the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "security/securitySupport.h"
#include "support/console.h"
#include "support/render.h"
#include "support/run.h"

namespace colvane::test {
namespace {

const std::string refused =
    "impossible de d\xe9"
    "chiffrer le fichier ";

// The console lines of pages 1 to 2 of `name` inserted.
std::string bothPages(const std::string& name) {
    return "page 1 of file " + name + " inserted...\r\npage 2 of file " + name + " inserted...\r\n";
}

// Pages "E1" and "E2" with an Info title.
std::vector<FixtureObject> titledObjects() {
    std::vector<FixtureObject> objects = labelledObjects(2, "E");
    objects[0].body = "<< /Type /Catalog /Pages 2 0 R >>";
    objects.push_back({8, "<< /Title (SecretTitle) >>"});
    return objects;
}

const char* const titledTrailer = "/Root 1 0 R /Info 8 0 R";

// qpdf --check of a sound output: exit 0, no warning.
bool qpdfFindsNothing(const std::string& pdf, const std::string& password, std::string& report) {
    RunResult r = runShell("qpdf --check --password=" + shellQuote(password) + " " +
                           shellQuote(pdf) + " 2>&1");
    report = r.out;
    return r.exitCode == 0 &&
           r.out.find("No syntax or stream encoding errors") != std::string::npos;
}

// The permission word qpdf reads from an output ("" when it is not encrypted).
std::string permissionsOf(const std::string& pdf, const std::string& password = "") {
    return qpdfEncryptionFact(pdf, password, "P");
}

// The pages of out.pdf show E1 and E2 and qpdf finds nothing wrong with it.
void expectCleanOutput(const TempDir& dir, const std::string& name = "out.pdf") {
    std::string report;
    EXPECT_TRUE(qpdfFindsNothing(dir.file(name), "", report)) << report;
    EXPECT_EQ(pageTexts(dir.file(name)), (std::vector<std::string>{"E1", "E2"}));
}

struct S_emptyOwnerCase {
    const char* label;
    int revision;  // 6: made by qpdf
};

// A user password that is not empty with an owner password that is: the file opens
// without a password, as in qpdf and MuPDF, and keeps its restrictions as if the user
// password had opened it.
TEST(EncryptionDictionaries, EmptyOwnerPasswordOpensWithoutAPassword) {
    const S_emptyOwnerCase cases[] = {{"R2", 2}, {"R3", 3}, {"R4", 4}, {"R6", 6}};
    for (const S_emptyOwnerCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string in = dir.file("in.pdf");
        if (c.revision == 6) {
            writeFile(dir.file("clear.pdf"), buildPdf(titledObjects(), titledTrailer));
            ASSERT_EQ(runShell("qpdf --encrypt user '' 256 --allow-insecure --print=none "
                               "--extract=n -- clear.pdf in.pdf",
                               dir.path())
                          .exitCode,
                      0);
            std::filesystem::remove(dir.file("clear.pdf"));
        } else {
            HandEncryption e;
            e.revision = c.revision;
            e.user = "user";
            e.permissions = -4 & ~4 & ~16;  // neither printing nor copying
            writeFile(in, handEncryptedDocument(e, titledObjects(), titledTrailer));
        }
        // The fixture is what it claims: qpdf takes the empty password as the owner's.
        ASSERT_NE(runShell("qpdf --show-encryption " + shellQuote(in))
                      .out.find("Supplied password is owner password"),
                  std::string::npos);

        RunResult listing = runColvane("-Min.pdf -gFNTC", dir.path());
        EXPECT_EQ(listing.out, "./in.pdf;2;SecretTitle;/Standard;" +
                                   std::string(c.revision == 2   ? "40"
                                               : c.revision == 6 ? "256"
                                                                 : "128") +
                                   ";0;\r\n");

        RunResult selected = runColvane("-Min.pdf -dout.pdf -p1-2", dir.path());
        EXPECT_EQ(selected.out, versionLine() + "begining of insertion of ./in.pdf...\r\n" +
                                    bothPages("./in.pdf") + endLine(2));
        expectCleanOutput(dir);
        const std::string selectedPermissions = permissionsOf(dir.file("out.pdf"));

        RunResult whole = runColvane("-Min.pdf -dwhole.pdf", dir.path());
        EXPECT_EQ(whole.exitCode, 2) << whole.out;
        expectCleanOutput(dir, "whole.pdf");

        // Opened with its user password: the same restrictions reach the output.
        writeFile(dir.file("list.txt"), "in.pdf * -cUuser\n");
        RunResult script = runColvane("-slist.txt -dscript.pdf", dir.path());
        EXPECT_EQ(script.exitCode, 2) << script.out;
        expectCleanOutput(dir, "script.pdf");
        EXPECT_FALSE(selectedPermissions.empty());
        EXPECT_EQ(selectedPermissions, permissionsOf(dir.file("script.pdf")));
        EXPECT_EQ(permissionsOf(dir.file("whole.pdf")), selectedPermissions);
        RunResult allowed = runShell("qpdf --show-encryption " + shellQuote(dir.file("out.pdf")));
        EXPECT_NE(allowed.out.find("print high resolution: not allowed"), std::string::npos)
            << allowed.out;
    }
}

// A password that is the owner's, not the user's, opens the file through a script;
// a UTF-8 password opens revisions 2 to 4, whose passwords are PDFDocEncoding.
TEST(EncryptionDictionaries, ScriptPasswordsAsOwnerAndInPdfDocEncoding) {
    struct S_case {
        const char* label;
        int revision;
        std::string user;  // as stored: PDFDocEncoding for revisions 2 to 4
        std::string owner;
        std::string given;  // on the script line, UTF-8
    };
    const S_case cases[] = {
        {"owner R2", 2, "user", "own", "own"},
        {"owner R3", 3, "user", "own", "own"},
        {"owner R4", 4, "user", "own", "own"},
        {"Latin letters", 3, "\xe9t\xe9", "own", "\xc3\xa9t\xc3\xa9"},
        {"bullet, euro and fi", 2, "\x80\xa0\x93", "own", "\xe2\x80\xa2\xe2\x82\xac\xef\xac\x81"},
        {"owner in UTF-8", 4, "user", "\xe9", "\xc3\xa9"},
        {"PDFDocEncoding given as it is", 3, "\xe9t\xe9", "own", "\xe9t\xe9"},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        HandEncryption e;
        e.revision = c.revision;
        e.user = c.user;
        e.owner = c.owner;
        writeFile(dir.file("in.pdf"), handEncryptedDocument(e, titledObjects(), titledTrailer));
        ASSERT_EQ(qpdfPageCount(dir.file("in.pdf"), c.given), 2);
        writeFile(dir.file("list.txt"), "in.pdf * -cU" + c.given + "\n");
        RunResult r = runColvane("-slist.txt -dout.pdf", dir.path());
        EXPECT_EQ(r.out, versionLine() + bothPages("in.pdf") + endLine(2));
        expectCleanOutput(dir);
    }
    // A password that is neither is still refused.
    TempDir dir;
    HandEncryption e;
    e.user = "user";
    e.owner = "own";
    writeFile(dir.file("in.pdf"), handEncryptedDocument(e, titledObjects(), titledTrailer));
    writeFile(dir.file("list.txt"), "in.pdf * -cUother\n");
    RunResult r = runColvane("-slist.txt -dout.pdf", dir.path());
    EXPECT_EQ(r.out, versionLine() + refused + "in.pdf\r\n" + endLine(0));
}

// Revision 6 takes the owner password as given too.
TEST(EncryptionDictionaries, Aes256OwnerPasswordThroughAScript) {
    TempDir dir;
    writeFile(dir.file("clear.pdf"), buildPdf(titledObjects(), titledTrailer));
    ASSERT_EQ(runShell("qpdf --encrypt user own 256 -- clear.pdf in.pdf", dir.path()).exitCode, 0);
    writeFile(dir.file("list.txt"), "in.pdf * -cUown\n");
    RunResult r = runColvane("-slist.txt -dout.pdf", dir.path());
    EXPECT_EQ(r.out, versionLine() + bothPages("in.pdf") + endLine(2));
    expectCleanOutput(dir);
}

// /CF, or the crypt filter in it, given as a reference.
TEST(EncryptionDictionaries, CryptFiltersGivenAsReferences) {
    struct S_case {
        const char* label;
        bool cf;
        bool filter;
    };
    for (const S_case& c :
         {S_case{"/CF", true, false}, S_case{"/StdCF", false, true}, S_case{"both", true, true}}) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        HandEncryption e;
        e.revision = 4;
        e.user = "user";
        e.owner = "own";
        e.cfReference = c.cf;
        e.filterReference = c.filter;
        writeFile(dir.file("in.pdf"), handEncryptedDocument(e, titledObjects(), titledTrailer));
        ASSERT_EQ(qpdfPageCount(dir.file("in.pdf"), "user"), 2);
        writeFile(dir.file("list.txt"), "in.pdf * -cUuser\n");
        RunResult r = runColvane("-slist.txt -dout.pdf", dir.path());
        EXPECT_EQ(r.out, versionLine() + bothPages("in.pdf") + endLine(2));
        expectCleanOutput(dir);
        RunResult listing = runColvane("-Min.pdf -gFC", dir.path());
        EXPECT_EQ(listing.out, "./in.pdf;/Standard;128;1;\r\n");
    }
}

// The text of object `number` of a hand-built file, between its header and "endobj".
std::string objectBody(const std::string& pdf, int number) {
    const std::string header = "\n" + std::to_string(number) + " 0 obj\n";
    const size_t begin = pdf.find(header) + header.size();
    return pdf.substr(begin, pdf.find("\nendobj", begin) - begin);
}

// `pdf` with the trailer's /Encrypt value replaced; offsets stay, the trailer is last.
std::string withEncryptValue(const std::string& pdf, const std::string& reference,
                             const std::string& value) {
    const std::string key = "/Encrypt " + reference;
    const size_t at = pdf.rfind(key);
    return pdf.substr(0, at) + "/Encrypt " + value + pdf.substr(at + key.size());
}

// A direct /Encrypt dictionary, in a classic trailer or a cross-reference stream.
TEST(EncryptionDictionaries, DirectEncryptionDictionaryIsRead) {
    TempDir dir;
    HandEncryption e;
    e.owner = "own";
    const std::string hand = handEncryptedDocument(e, titledObjects(), titledTrailer);
    writeFile(dir.file("classic.pdf"), withEncryptValue(hand, "9 0 R", objectBody(hand, 9)));
    e.user = "user";
    const std::string locked = handEncryptedDocument(e, titledObjects(), titledTrailer);
    writeFile(dir.file("locked.pdf"), withEncryptValue(locked, "9 0 R", objectBody(locked, 9)));
    // qpdf writes the cross-reference stream last, with the /Encrypt reference in it.
    writeFile(dir.file("clear.pdf"), buildPdf(titledObjects(), titledTrailer));
    ASSERT_EQ(
        runShell("qpdf --object-streams=generate clear.pdf packed-clear.pdf", dir.path()).exitCode,
        0);
    ASSERT_TRUE(
        qpdfEncrypt(dir.file("packed-clear.pdf"), dir.file("packed-ref.pdf"), "", "own", 128));
    const std::string packed = readFile(dir.file("packed-ref.pdf"));
    const size_t ref = packed.rfind("/Encrypt ");
    ASSERT_NE(ref, std::string::npos);
    const std::string reference = packed.substr(ref + 9, packed.find(" R", ref) + 2 - ref - 9);
    const int number = std::stoi(reference);
    const size_t dictAt = packed.find("\n" + std::to_string(number) + " 0 obj\n");
    ASSERT_NE(dictAt, std::string::npos);
    const size_t open = packed.find("<<", dictAt);
    const size_t close = packed.find("\nendobj", open);
    writeFile(dir.file("packed.pdf"),
              withEncryptValue(packed, reference, packed.substr(open, close - open)));
    for (const char* name : {"classic.pdf", "packed.pdf"}) {
        SCOPED_TRACE(name);
        const std::string file = name;
        ASSERT_EQ(qpdfPageCount(dir.file(file)), 2);
        RunResult r = runColvane("-M" + file + " -dout.pdf -p1-2", dir.path());
        EXPECT_EQ(r.out, versionLine() + "begining of insertion of ./" + file + "...\r\n" +
                             bothPages("./" + file) + endLine(2));
        expectCleanOutput(dir);
        EXPECT_EQ(renderPages(dir.file("out.pdf"), dir.path()),
                  renderPages(dir.file(file), dir.path()));
        RunResult listing = runColvane("-M" + file + " -gFTC", dir.path());
        EXPECT_EQ(listing.out, "./" + file + ";SecretTitle;/Standard;128;0;\r\n");
        copyInto(dir.file(file), dir.file("updated.pdf"));
        RunResult update = runColvane("-Mupdated.pdf -u -sTNew", dir.path());
        EXPECT_EQ(update.out, "file ./updated.pdf updated\r\n");
        expectCleanOutput(dir, "updated.pdf");
    }
    // With a user password, through a script only.
    RunResult listed = runColvane("-Mlocked.pdf -dout.pdf -p1", dir.path());
    EXPECT_EQ(listed.out, versionLine() + "begining of insertion of ./locked.pdf...\r\n" + refused +
                              "./locked.pdf\r\n" + endLine(0));
    writeFile(dir.file("list.txt"), "locked.pdf * -cUuser\n");
    RunResult script = runColvane("-slist.txt -dout.pdf", dir.path());
    EXPECT_EQ(script.out, versionLine() + bothPages("locked.pdf") + endLine(2));
    expectCleanOutput(dir);
}

// An /Encrypt that names no object, or a dictionary that is not closed, is never read
// as clear text: the file is refused by the assembly, listed as needing a password, and
// left as it is by the update.
TEST(EncryptionDictionaries, EncryptionThatCannotBeReadRefusesTheFile) {
    HandEncryption e;
    e.owner = "own";
    const std::string hand = handEncryptedDocument(e, titledObjects(), titledTrailer);
    struct S_case {
        std::string value;
        std::string security;  // the listing's handler columns
    };
    const S_case cases[] = {
        {"-15 0 R", ";0;1;"},
        {"2147483648 0 R", ";0;1;"},
        {"0 0 R", ";0;1;"},
        {"12 0 R", ";0;1;"},
        {"(9 0 R)", ";0;1;"},
        // Without /O and /U, the dictionary that runs into the trailer's close is no use.
        {"<< /Filter /Standard /V 2", "/Standard;40;1;"},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.value);
        TempDir dir;
        const std::string bytes = withEncryptValue(hand, "9 0 R", c.value);
        writeFile(dir.file("in.pdf"), bytes);
        RunResult selected = runColvane("-Min.pdf -dout.pdf -p1", dir.path());
        EXPECT_EQ(selected.out, versionLine() + "begining of insertion of ./in.pdf...\r\n" +
                                    refused + "./in.pdf\r\n" + endLine(0));
        RunResult whole = runColvane("-Min.pdf -dout.pdf", dir.path());
        EXPECT_EQ(whole.out,
                  versionLine() + "can't handle encryption specifications <-----\r\n" + endLine(0));
        writeFile(dir.file("list.txt"), "in.pdf * -cUuser\n");
        RunResult script = runColvane("-slist.txt -dout.pdf", dir.path());
        EXPECT_EQ(script.out, versionLine() + refused + "in.pdf\r\n" + endLine(0));
        RunResult listing = runColvane("-Min.pdf -gFNTCO", dir.path());
        EXPECT_EQ(listing.out, "./in.pdf;2;;" + c.security + ";\r\n");
        RunResult update = runColvane("-Min.pdf -u -sTNew", dir.path());
        EXPECT_EQ(update.out, "update of ./in.pdf impossible <---------\r\n");
        EXPECT_EQ(readFile(dir.file("in.pdf")), bytes);
        EXPECT_FALSE(exists(dir.file("in.pdf.pdfbak")));
    }
    // A null value is no value: that file is not encrypted.
    TempDir dir;
    writeFile(dir.file("in.pdf"),
              buildPdf(titledObjects(), std::string(titledTrailer) + " /Encrypt null"));
    RunResult listing = runColvane("-Min.pdf -gFTC", dir.path());
    EXPECT_EQ(listing.out, "./in.pdf;SecretTitle;;0;0;\r\n");
    RunResult r = runColvane("-Min.pdf -dout.pdf -p1-2", dir.path());
    EXPECT_EQ(r.exitCode, 2) << r.out;
    expectCleanOutput(dir);
}

// The encryption dictionary referenced from a page as well: it is copied as it is,
// its strings never decrypted, into clear and encrypted outputs and by the update.
TEST(EncryptionDictionaries, EncryptObjectReferencedFromAPage) {
    struct S_case {
        const char* label;
        const char* resources;
        const char* extraEntries;  // of the encryption dictionary
        int32_t permissions;
    };
    const S_case cases[] = {
        {"property list", "/Font << /F1 3 0 R >> /Properties << /MC0 9 0 R >>", "", -4},
        {"property list, restricted", "/Font << /F1 3 0 R >> /Properties << /MC0 9 0 R >>", "",
         -4 & ~4},
        {"the page's font", "/Font << /F1 9 0 R >>",
         "/Type /Font /Subtype /Type1 /BaseFont /Helvetica", -4},
    };
    for (const S_case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<FixtureObject> objects = titledObjects();
        objects[1].body =
            "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 /MediaBox [0 0 300 200] /Resources << " +
            std::string(c.resources) + " >> >>";
        TempDir dir;
        HandEncryption e;
        e.owner = "own";
        e.permissions = c.permissions;
        e.extraEntries = c.extraEntries;
        const std::string hand = handEncryptedDocument(e, objects, titledTrailer);
        writeFile(dir.file("in.pdf"), hand);
        ASSERT_EQ(qpdfPageCount(dir.file("in.pdf")), 2);
        // The copy holds the dictionary's /O as it is stored.
        const std::string body = objectBody(hand, 9);
        const size_t o = body.find("/O <") + 4;
        const std::string owner = "\"/O\": \"b:" + body.substr(o, body.find('>', o) - o) + "\"";
        RunResult selected = runColvane("-Min.pdf -dout.pdf -p1-2", dir.path());
        EXPECT_EQ(selected.exitCode, 2) << selected.out;
        RunResult whole = runColvane("-Min.pdf -dwhole.pdf", dir.path());
        EXPECT_EQ(whole.exitCode, 2) << whole.out;
        copyInto(dir.file("in.pdf"), dir.file("updated.pdf"));
        RunResult update = runColvane("-Mupdated.pdf -u -sTNew", dir.path());
        EXPECT_EQ(update.out, "file ./updated.pdf updated\r\n");
        for (const char* name : {"out.pdf", "whole.pdf", "updated.pdf"}) {
            SCOPED_TRACE(name);
            expectCleanOutput(dir, name);
            EXPECT_EQ(renderPages(dir.file(name), dir.path()),
                      renderPages(dir.file("in.pdf"), dir.path()));
            RunResult json = runShell("qpdf --json --json-key=qpdf " + shellQuote(dir.file(name)));
            EXPECT_NE(json.out.find(owner), std::string::npos) << json.out;
        }
    }
}

// -gO lists no outline of a file it cannot decrypt: its titles are ciphertext.
TEST(EncryptionDictionaries, OutlinesOfAFileThatNeedsAPasswordAreNotListed) {
    TempDir dir;
    std::vector<FixtureObject> objects = titledObjects();
    objects[0].body = "<< /Type /Catalog /Pages 2 0 R /Outlines 12 0 R >>";
    objects.push_back({12, "<< /Type /Outlines /First 13 0 R /Last 13 0 R /Count 1 >>"});
    objects.push_back({13, "<< /Title (ChapterOne) /Parent 12 0 R /Dest [4 0 R /Fit] >>"});
    for (const char* user : {"", "user"}) {
        HandEncryption e;
        e.user = user;
        e.owner = "own";
        writeFile(dir.file(std::string(*user ? "locked" : "open") + ".pdf"),
                  handEncryptedDocument(e, objects, titledTrailer));
    }
    RunResult r = runColvane("'-M*.pdf' -gFO", dir.path());
    EXPECT_EQ(r.out, "./locked.pdf;;\r\n./open.pdf;1 0 1 1 ChapterOne\r\n;\r\n");
}

// The data of every embedded file stream as pikepdf decodes them, each followed by "\n".
std::string embeddedFiles(const std::string& pdf, const std::string& password = "") {
    const std::string script =
        "import pikepdf,sys\n"
        "pdf=pikepdf.open(sys.argv[1],password=sys.argv[2])\n"
        "for o in pdf.objects:\n"
        "    if isinstance(o,pikepdf.Stream) and o.get('/Type')=='/EmbeddedFile':\n"
        "        sys.stdout.buffer.write(o.read_bytes()+b'\\n')\n";
    return runShell("/usr/bin/python3 -c " + shellQuote(script) + " " + shellQuote(pdf) + " " +
                    shellQuote(password))
        .out;
}

// Only the embedded files encrypted: the document opens without a password. Without
// it, an attached file cannot be decrypted and is written empty, which the run says;
// with it, the file is carried decrypted.
TEST(EncryptionDictionaries, OnlyEmbeddedFilesEncrypted) {
    const std::string attached = "attached file body";
    std::vector<FixtureObject> objects = titledObjects();
    // Listed in the name tree too, where other readers look for embedded files.
    objects[0].body =
        "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(a.txt) 13 0 R] >> "
        ">> >>";
    objects[3].body =
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [ << /Type /Annot /Subtype "
        "/FileAttachment /Rect [10 10 40 40] /Contents (note) /FS 13 0 R >> ] >>";
    objects.push_back({13, "<< /Type /Filespec /F (a.txt) /EF << /F 12 0 R >> >>"});
    objects.push_back({12, "<< /Type /EmbeddedFile /Length " + std::to_string(attached.size()) +
                               " >>\nstream\n" + attached + "\nendstream"});
    TempDir dir;
    HandEncryption e;
    e.revision = 4;
    e.user = "user";
    e.owner = "own";
    e.attachmentsOnly = true;
    writeFile(dir.file("in.pdf"), handEncryptedDocument(e, objects, titledTrailer));
    ASSERT_EQ(qpdfPageCount(dir.file("in.pdf"), "user"), 2);

    RunResult selected = runColvane("-Min.pdf -dout.pdf -p1-2", dir.path());
    EXPECT_EQ(selected.out, versionLine() + "begining of insertion of ./in.pdf...\r\n" +
                                bothPages("./in.pdf") + endLine(2));
    EXPECT_NE(selected.err.find("embedded files of ./in.pdf need its password: written empty"),
              std::string::npos)
        << selected.err;
    expectCleanOutput(dir);
    EXPECT_EQ(embeddedFiles(dir.file("out.pdf")), "\n");
    RunResult listing = runColvane("-Min.pdf -gFT", dir.path());
    EXPECT_EQ(listing.out, "./in.pdf;SecretTitle;\r\n");

    writeFile(dir.file("list.txt"), "in.pdf * -cUuser\n");
    RunResult script = runColvane("-slist.txt -dscript.pdf", dir.path());
    EXPECT_EQ(script.out, versionLine() + bothPages("in.pdf") + endLine(2));
    EXPECT_EQ(script.err, "");
    expectCleanOutput(dir, "script.pdf");
    EXPECT_EQ(embeddedFiles(dir.file("script.pdf")), attached + "\n");
}

}  // namespace
}  // namespace colvane::test
