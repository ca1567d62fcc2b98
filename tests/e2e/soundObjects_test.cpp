// Damaged objects come out sound: a stream whose /Length is missing or wrong, an object
// without "endobj", a key given twice. Each fixture is merged with a good document
// through the binary; qpdf finds neither error nor warning in the output, plain or
// encrypted, reads the value that the input gives precedence, and the page renders as
// it does in qpdf's own copy of the fixture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "security/securitySupport.h"
#include "support/pdfFixture.h"
#include "support/render.h"
#include "support/run.h"

namespace colvane::test {
namespace {

const std::string content = "BT /F1 36 Tf 20 80 Td (Sound) Tj ET";
const std::string exactLength = std::to_string(content.size());

struct S_shape {
    const char* name;
    std::string streamDictionary = "";  // of the page's content stream
    std::string pageKeys = "";          // more keys of the page
    std::string fontKeys = "/BaseFont /Helvetica";
    int unterminated = 0;  // the object that lacks "endobj", 0 for none
    std::vector<FixtureObject> more = {};
    // A path from the page and the value qpdf reads there in the output (empty: none).
    std::string path = "";
    std::string value = "";
};

std::vector<FixtureObject> objectsOf(const S_shape& shape) {
    std::vector<FixtureObject> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2,
         "<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 300 200]"
         " /Resources << /Font << /F1 3 0 R >> >> >>"},
        {3, "<< /Type /Font /Subtype /Type1 " + shape.fontKeys + " >>"},
        {4, "<< /Type /Page /Parent 2 0 R " + shape.pageKeys + " /Contents 5 0 R >>"},
        {5, shape.streamDictionary + "\nstream\n" + content + "\nendstream"},
    };
    for (const FixtureObject& o : shape.more) objects.push_back(o);
    for (FixtureObject& o : objects)
        if (o.number == shape.unterminated) o.endobj = false;
    return objects;
}

const std::string sound = "<< /Length " + exactLength + " >>";

std::vector<S_shape> shapes() {
    return {
        {"no /Length", "<< >>"},
        {"/Length too short", "<< /Length 10 >>"},
        {"/Length too long", "<< /Length 60 >>"},
        {"/Length beyond the end of the file", "<< /Length 99999999999 >>"},
        {"/Length not a number", "<< /Length /Long >>"},
        {"/Length naming a missing object", "<< /Length 9 0 R >>"},
        {"/Length naming a wrong number",
         "<< /Length 6 0 R >>",
         "",
         "/BaseFont /Helvetica",
         0,
         {{6, "12"}}},
        {"/Length naming no number",
         "<< /Length 6 0 R >>",
         "",
         "/BaseFont /Helvetica",
         0,
         {{6, "(twelve)"}}},
        {"content without endobj, another object after it",
         sound,
         "",
         "/BaseFont /Helvetica",
         5,
         {{6, "<< /Unused (7 0 R) >>"}}},
        {"content without endobj nor a right /Length, a stream after it",
         "<< /Length 3 >>",
         "",
         "/BaseFont /Helvetica",
         5,
         {{6, "<< /Length 3 >>\nstream\nxyz\nendstream"}}},
        {"content without endobj at the end of the file", sound, "", "/BaseFont /Helvetica", 5},
        {"page without endobj", sound, "", "/BaseFont /Helvetica", 4},
        {"font without endobj", sound, "", "/BaseFont /Helvetica", 3},
        {"key twice in the page",
         sound,
         "/MediaBox [0 0 100 100] /MediaBox [0 0 400 300]",
         "/BaseFont /Helvetica",
         0,
         {},
         "/MediaBox",
         "[0, 0, 400, 300]"},
        {"key twice in the page's own resources",
         sound,
         "/Resources << /Font << /F1 6 0 R /F1 3 0 R >> >>",
         "/BaseFont /Helvetica",
         0,
         {{6, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"}},
         "/Resources/Font/F1/BaseFont",
         "\"/Helvetica\""},
        {"key twice in the font",
         sound,
         "",
         "/BaseFont /Helvetica /BaseFont /Courier",
         0,
         {},
         "/Resources/Font/F1/BaseFont",
         "\"/Courier\""},
        {"key twice in the stream dictionary",
         "<< /Length 3 /Length " + exactLength + " >>",
         "",
         "/BaseFont /Helvetica",
         0,
         {},
         "/Contents/Length",
         exactLength},
        {"wrong /Length twice in the stream dictionary", "<< /Length 3 /Length 4 >>", "",
         "/BaseFont /Helvetica", 0},
        {"key twice in a dictionary inside the font",
         sound,
         "",
         "/BaseFont /Helvetica /Encoding << /Type /Encoding /Differences [32 /space] "
         "/Differences [65 /B] >>",
         0,
         {},
         "/Resources/Font/F1/Encoding/Differences",
         "[65, \"/B\"]"},
    };
}

// No error and no warning.
bool qpdfFindsNothing(const std::string& pdf, const std::string& password, std::string& report) {
    const RunResult r =
        runShell("qpdf --check " + (password.empty() ? "" : "--password=" + password + " ") +
                 shellQuote(pdf));
    report = r.out + r.err;
    return r.exitCode == 0 && report.find("WARNING") == std::string::npos;
}

std::string pageValue(const std::string& pdf, const std::string& path) {
    const std::string helper = std::string(COLVANE_SOURCE_DIR) + "/tests/e2e/pageValue.py";
    std::string out =
        runShell("python3 " + shellQuote(helper) + " " + shellQuote(pdf) + " 1 " + shellQuote(path))
            .out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST(SoundObjects, DamagedObjectsAreWrittenSound) {
    for (const S_shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        TempDir dir;
        const std::string fixture = dir.file("a-damaged.pdf");
        ASSERT_TRUE(writeFile(fixture, buildPdf(objectsOf(shape), "/Root 1 0 R")));
        ASSERT_TRUE(writeFile(dir.file("b-good.pdf"), labelledDocument("G", 1)));
        std::string report;
        // The fixture shows its fault.
        EXPECT_FALSE(qpdfFindsNothing(fixture, "", report)) << report;

        for (const char* encryption : {"", "-cUx"}) {
            SCOPED_TRACE(encryption);
            const std::string password = *encryption != 0 ? "x" : "";
            const std::string out = dir.file(password.empty() ? "plain.out" : "secret.out");
            const RunResult run =
                runColvane("'-M*.pdf' -d" + shellQuote(out) + " " + encryption, dir.path());
            EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
            EXPECT_TRUE(qpdfFindsNothing(out, password, report)) << report;
            EXPECT_EQ(qpdfPageCount(out, password), 2);
        }

        const std::string out = dir.file("plain.out");
        if (!shape.path.empty()) {
            EXPECT_EQ(pageValue(out, shape.path), shape.value);
        }
        runShell("qpdf " + shellQuote(fixture) + " " + shellQuote(dir.file("qpdf.pdf")));
        const std::vector<std::string> expected = renderPages(dir.file("qpdf.pdf"), dir.path());
        const std::vector<std::string> got = renderPages(out, dir.path());
        ASSERT_EQ(expected.size(), 1u);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_TRUE(got[0] == expected[0]) << "the page renders otherwise";
    }
}

// Stream data may hold the word "endobj": a sound file whose stream is then read whole.
TEST(SoundObjects, StreamDataHoldingEndobjAreCarriedWhole) {
    const std::string text = "BT /F1 36 Tf 20 80 Td (endobj) Tj ET";
    for (const std::string& length : {std::to_string(text.size()), std::string("6 0 R")}) {
        SCOPED_TRACE(length);
        TempDir dir;
        std::vector<FixtureObject> objects = objectsOf({"", sound});
        objects[4].body = "<< /Length " + length + " >>\nstream\n" + text + "\nendstream";
        objects.push_back({6, std::to_string(text.size())});
        const std::string fixture = dir.file("a.pdf");
        ASSERT_TRUE(writeFile(fixture, buildPdf(objects, "/Root 1 0 R")));
        std::string report;
        ASSERT_TRUE(qpdfFindsNothing(fixture, "", report)) << report;
        const RunResult run = runColvane("-Ma.pdf -dout.pdf", dir.path());
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_TRUE(qpdfFindsNothing(dir.file("out.pdf"), "", report)) << report;
        EXPECT_TRUE(renderPages(dir.file("out.pdf"), dir.path()) ==
                    renderPages(fixture, dir.path()))
            << "the page renders otherwise";
    }
}

// Blanks between a stream's data and "endstream" are no data, however many stand there:
// a right /Length is kept and the blanks are not copied as data, in a plain output and
// in an encrypted one.
TEST(SoundObjects, BlanksBeforeEndstreamKeepTheLength) {
    for (const std::string& blanks :
         {std::string("\n"), std::string("\r\n  \n"), std::string("\n\n\n\n\n\n"),
          std::string(" \t\r\n\r\n\n  ")}) {
        SCOPED_TRACE(testing::PrintToString(blanks));
        TempDir dir;
        std::vector<FixtureObject> objects = objectsOf({"", sound});
        objects[4].body = sound + "\nstream\n" + content + blanks + "endstream";
        const std::string fixture = dir.file("a.pdf");
        ASSERT_TRUE(writeFile(fixture, buildPdf(objects, "/Root 1 0 R")));
        std::string report;
        ASSERT_TRUE(qpdfFindsNothing(fixture, "", report)) << report;
        for (const char* encryption : {"", "-cUx"}) {
            SCOPED_TRACE(encryption);
            const std::string password = *encryption != 0 ? "x" : "";
            const RunResult run =
                runColvane(std::string("-Ma.pdf -dout.pdf ") + encryption, dir.path());
            EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
            EXPECT_TRUE(qpdfFindsNothing(dir.file("out.pdf"), password, report)) << report;
            if (password.empty()) {
                EXPECT_EQ(pageValue(dir.file("out.pdf"), "/Contents/Length"), exactLength);
            }
            EXPECT_TRUE(renderPages(dir.file("out.pdf"), dir.path(), password) ==
                        renderPages(fixture, dir.path()))
                << "the page renders otherwise";
        }
    }
}

// The length written is that of the data decrypted and then written (encrypted again
// for an encrypted output): an input encrypted by qpdf whose content stream's /Length
// was then spoilt, each cipher.
TEST(SoundObjects, EncryptedInputsWithAWrongLength) {
    for (const char* cipher : {"40", "128 --use-aes=n", "128 --use-aes=y", "256"}) {
        SCOPED_TRACE(cipher);
        TempDir dir;
        ASSERT_TRUE(
            writeFile(dir.file("sound.pdf"), buildPdf(objectsOf({"", sound}), "/Root 1 0 R")));
        runShell("qpdf --allow-weak-crypto --object-streams=disable --encrypt '' owner " +
                 std::string(cipher) + " -- " + shellQuote(dir.file("sound.pdf")) + " " +
                 shellQuote(dir.file("encrypted.pdf")));
        std::string bytes = readFile(dir.file("encrypted.pdf"));
        // The content stream is the first stream; its length becomes a third of itself,
        // written as wide, so that no offset moves.
        const size_t key = bytes.find("/Length ");
        ASSERT_NE(key, std::string::npos);
        const size_t digits = key + 8;
        size_t end = digits;
        while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') ++end;
        ASSERT_GT(end, digits);
        std::string wrong = std::to_string(std::stoi(bytes.substr(digits, end - digits)) / 3);
        wrong.insert(0, end - digits - wrong.size(), ' ');
        bytes.replace(digits, end - digits, wrong);
        ASSERT_TRUE(writeFile(dir.file("a.pdf"), bytes));
        std::string report;
        EXPECT_FALSE(qpdfFindsNothing(dir.file("a.pdf"), "", report));

        for (const char* encryption : {"", "-cUx"}) {
            SCOPED_TRACE(encryption);
            const std::string password = *encryption != 0 ? "x" : "";
            const RunResult run =
                runColvane(std::string("-Ma.pdf -dout.pdf ") + encryption, dir.path());
            EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
            EXPECT_TRUE(qpdfFindsNothing(dir.file("out.pdf"), password, report)) << report;
            EXPECT_TRUE(renderPages(dir.file("out.pdf"), dir.path(), password) ==
                        renderPages(dir.file("sound.pdf"), dir.path()))
                << "the page renders otherwise";
        }
    }
}

// AES cipher text ends in 0x0D for one stream in 256; under a wrong /Length the line end
// before "endstream" must not take that byte with it, or the data lose their last block.
TEST(SoundObjects, AesDataEndingInACarriageReturnUnderAWrongLength) {
    TempDir dir;
    std::vector<FixtureObject> objects;
    std::string encrypted;
    for (int variant = 0; variant < 4096 && encrypted.empty(); ++variant) {
        FixedSeams seams;
        const std::string text = content + "\n% " + std::to_string(variant);
        objects = objectsOf({"", "<< /Length " + std::to_string(text.size()) + " >>"});
        objects[4].body = "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text +
                          "\nendstream";
        IdentifiedOutputTable table;
        C_outputSecurity handler(table);
        handler.setAes256Output(true);
        handler.setOwnerPassword("owner");
        const std::string pdf = encryptedDocument(handler, table, objects, 9, "/Root 1 0 R");
        const size_t end = pdf.find("\nendstream");
        if (end != std::string::npos && end > 0 && pdf[end - 1] == '\r') encrypted = pdf;
    }
    ASSERT_FALSE(encrypted.empty()) << "no cipher text ending in a carriage return";
    // The content stream's /Length, the file's first, becomes a third of itself, as wide.
    const size_t digits = encrypted.find("/Length ") + 8;
    size_t end = digits;
    while (end < encrypted.size() && encrypted[end] >= '0' && encrypted[end] <= '9') ++end;
    ASSERT_GT(end, digits);
    std::string wrong = std::to_string(std::stoi(encrypted.substr(digits, end - digits)) / 3);
    wrong.insert(0, end - digits - wrong.size(), ' ');
    encrypted.replace(digits, end - digits, wrong);
    ASSERT_TRUE(writeFile(dir.file("a.pdf"), encrypted));
    ASSERT_TRUE(writeFile(dir.file("plain.pdf"), buildPdf(objects, "/Root 1 0 R")));

    const RunResult run = runColvane("-Ma.pdf -dout.pdf", dir.path());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(run.err.find("AES"), std::string::npos) << run.err;
    std::string report;
    EXPECT_TRUE(qpdfFindsNothing(dir.file("out.pdf"), "", report)) << report;
    EXPECT_TRUE(renderPages(dir.file("out.pdf"), dir.path()) ==
                renderPages(dir.file("plain.pdf"), dir.path()))
        << "the page renders otherwise";
}

}  // namespace
}  // namespace colvane::test
