// Input shapes that every common reader opens, through the binary: bytes in front of the
// header, no header at all, stream data that hold the keywords which end objects.
// Each output is judged against qpdf's own copy of the input (or against the sound
// file the input was damaged from): the same pages, rendered alike, and qpdf --check
// of the output free of warnings that qpdf's copy does not have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "support/pdfFixture.h"
#include "support/render.h"
#include "support/run.h"

namespace colvane::test {
namespace {

int qpdfWarnings(const std::string& pdf) {
    const RunResult r = runShell("qpdf --check " + shellQuote(pdf));
    int n = 0;
    for (size_t at = (r.out + r.err).find("WARNING"); at != std::string::npos;
         at = (r.out + r.err).find("WARNING", at + 1))
        ++n;
    return n;
}

// Merges `input` alone into out.pdf and judges the output against `reference` (the
// input itself when empty: qpdf's copy of it is the judge).
void expectReadLikeQpdf(const TempDir& dir, const std::string& input,
                        const std::string& reference = "") {
    const RunResult run = runColvane("-M" + shellQuote(input) + " -dout.pdf", dir.path());
    const std::string judge = dir.file("judge.pdf");
    runShell("qpdf " + shellQuote(reference.empty() ? dir.file(input) : reference) + " " +
             shellQuote(judge));
    const int pages = qpdfPageCount(judge);
    ASSERT_GT(pages, 0);
    EXPECT_EQ(run.out.find("error with file"), std::string::npos) << run.out;
    EXPECT_EQ(qpdfPageCount(dir.file("out.pdf")), pages) << run.out << run.err;
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(dir.file("out.pdf"), &report)) << report;
    EXPECT_LE(qpdfWarnings(dir.file("out.pdf")), qpdfWarnings(judge)) << report;
    EXPECT_EQ(renderPages(dir.file("out.pdf"), dir.path(), "", RenderColours::gray),
              renderPages(judge, dir.path(), "", RenderColours::gray));
}

std::string mailHeaders(size_t length) {
    std::string lines;
    while (lines.size() < length)
        lines += "Received: from relay.example.org by mx.example.org; Fri, 25 Dec 2026\r\n";
    lines.resize(length - 2);
    return lines + "\r\n";
}

TEST(HeaderPosition, LeadingBytesAreSkippedInEveryMode) {
    const std::string document = labelledDocument("H", 2);
    for (size_t lead : {size_t{300}, size_t{1019}}) {
        SCOPED_TRACE(lead);
        TempDir dir;
        ASSERT_TRUE(writeFile(dir.file("mail.pdf"), mailHeaders(lead) + document));
        expectReadLikeQpdf(dir, "mail.pdf");
        EXPECT_EQ(pageTexts(dir.file("out.pdf")), (std::vector<std::string>{"H1", "H2"}));

        // The listing reports the file as a sound one, without a repair.
        const RunResult list = runColvane("-Mmail.pdf -gFN", dir.path());
        EXPECT_NE(list.out.find("./mail.pdf;2;"), std::string::npos) << list.out;
        EXPECT_EQ(list.err.find("repaired"), std::string::npos) << list.err;

        // The update rewrites the file: it then starts with its header.
        const RunResult update = runColvane("-Mmail.pdf -u -sTRewritten", dir.path());
        EXPECT_EQ(update.out, "file ./mail.pdf updated\r\n");
        const std::string rewritten = readFile(dir.file("mail.pdf"));
        EXPECT_EQ(rewritten.compare(0, 8, "%PDF-1.4"), 0);
        EXPECT_EQ(qpdfWarnings(dir.file("mail.pdf")), 0);
        EXPECT_EQ(pageTexts(dir.file("mail.pdf")), (std::vector<std::string>{"H1", "H2"}));
        EXPECT_NE(runShell("pdfinfo " + shellQuote(dir.file("mail.pdf"))).out.find("Rewritten"),
                  std::string::npos);
    }
}

TEST(HeaderPosition, AFileWithoutHeaderIsReadThroughTheRepair) {
    const std::string document = labelledDocument("N", 3);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"header removed", "%comment\n" + document.substr(std::string("%PDF-1.4\n").size())},
        {"header beyond the first 1024 bytes", mailHeaders(1100) + document},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(writeFile(dir.file("bare.pdf"), c.bytes));
        ASSERT_TRUE(writeFile(dir.file("sound.pdf"), document));
        expectReadLikeQpdf(dir, "bare.pdf", dir.file("sound.pdf"));
        const RunResult run = runColvane("-Mbare.pdf -dout2.pdf", dir.path());
        EXPECT_NE(run.err.find("damaged cross-reference data repaired: ./bare.pdf"),
                  std::string::npos)
            << run.err;
        const RunResult update = runColvane("-Mbare.pdf -u", dir.path());
        EXPECT_EQ(update.out, "file ./bare.pdf updated\r\n");
        EXPECT_EQ(readFile(dir.file("bare.pdf")).compare(0, 8, "%PDF-1.4"), 0);
        EXPECT_EQ(qpdfPageCount(dir.file("bare.pdf")), 3);
    }
}

// A page that shows one 256 x 256 RGB image; `data` are its samples as stored.
std::vector<FixtureObject> imagePage(const std::string& data, const std::string& length) {
    const std::string content = "q 256 0 0 256 20 20 cm /Im1 Do Q";
    return {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /XObject << "
         "/Im1 5 0 R >> >> /Contents 4 0 R >>"},
        {4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                "\nendstream"},
        {5,
         "<< /Type /XObject /Subtype /Image /Width 256 /Height 256 /ColorSpace /DeviceRGB "
         "/BitsPerComponent 8 /Length " +
             length + " >>\nstream\n" + data + "\nendstream"},
        {6, std::to_string(data.size())},
    };
}

// Every offset of the table made wrong, so that the reading rebuilds it.
std::string withWrongOffsets(std::string pdf) {
    size_t at = pdf.rfind("\nxref\n");
    while ((at = pdf.find(" 00000 n", at)) != std::string::npos) {
        pdf.replace(at - 10, 10, "0000000003");
        at += 8;
    }
    return pdf;
}

TEST(StreamData, ImageDataHoldingObjectKeywordsAreKeptWhole) {
    // A gradient, so that a cut shows on the rendering.
    std::string samples;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            samples += {static_cast<char>(x), static_cast<char>(y), static_cast<char>(x ^ y)};
    struct Case {
        const char* name;
        std::string inside;
    } cases[] = {
        {"endobj", "endobj"},
        {"a whole object", "\n7 0 obj\n<< /Type /Catalog >>\nendobj\n"},
        {"endstream and endobj", "\nendstream\nendobj\n"},
    };
    for (const Case& c : cases) {
        std::string data = samples;
        data.replace(1000, c.inside.size(), c.inside);
        data.replace(150000, c.inside.size(), c.inside);
        for (const char* length : {"direct", "reference"}) {
            // With "endstream" just before the keyword, only the table can resolve the
            // length, and the reading takes the object as it stands: not looked at here.
            if (std::string(length) == "reference" &&
                c.inside.find("endstream") != std::string::npos)
                continue;
            const std::string lengthValue =
                std::string(length) == "direct" ? std::to_string(data.size()) : "6 0 R";
            const std::string sound = buildPdf(imagePage(data, lengthValue), "/Root 1 0 R");
            for (bool rebuilt : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", " + length + (rebuilt ? ", rebuilt" : ""));
                TempDir dir;
                ASSERT_TRUE(writeFile(dir.file("sound.pdf"), sound));
                ASSERT_TRUE(
                    writeFile(dir.file("in.pdf"), rebuilt ? withWrongOffsets(sound) : sound));
                expectReadLikeQpdf(dir, "in.pdf", dir.file("sound.pdf"));
            }
        }
    }
}

}  // namespace
}  // namespace colvane::test
