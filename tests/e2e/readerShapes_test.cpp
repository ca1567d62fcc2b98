// Input shapes that every common reader opens, through the binary: bytes in front of the
// header, no header at all, stream data that hold the keywords which end objects.
// Each output is judged against qpdf's own copy of the input (or against the sound
// file the input was damaged from): the same pages, rendered alike, and qpdf --check
// of the output free of warnings that qpdf's copy does not have.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "support/deflate.h"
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
    const std::vector<std::string> got =
        renderPages(dir.file("out.pdf"), dir.path(), "", RenderColours::gray);
    const std::vector<std::string> expected =
        renderPages(judge, dir.path(), "", RenderColours::gray);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i] == expected[i]) << "page " << i + 1 << " renders otherwise";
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

// A document written section by section with cross-reference streams, every line
// ended by `eol`, the keyword "stream" of the cross-reference streams by `streamEnd`.
class C_streamSections {
  public:
    C_streamSections(std::string eol, std::string streamEnd, bool deflate)
        : eol_(std::move(eol)), streamEnd_(std::move(streamEnd)), deflate_(deflate) {
        bytes_ = "%PDF-1.5" + eol_ + "%\xe2\xe3\xcf\xd3" + eol_;
    }
    void object(int number, const std::string& body) {
        offsets_[number] = bytes_.size();
        bytes_ += std::to_string(number) + " 0 obj" + eol_ + body + eol_ + "endobj" + eol_;
    }
    std::string stream(const std::string& data) const {
        return "<< /Length " + std::to_string(data.size()) + " >>" + eol_ + "stream\r\n" + data +
               eol_ + "endstream";
    }
    // A section listing the objects written since the last one, itself as `number`.
    void section(int number) {
        offsets_[number] = bytes_.size();
        std::string rows;
        std::string index;
        for (auto it = offsets_.begin(); it != offsets_.end();) {
            int first = it->first;
            int n = 0;
            for (; it != offsets_.end() && it->first == first + n; ++it, ++n) {
                const size_t offset = it->second;
                rows += '\1';
                for (int shift = 24; shift >= 0; shift -= 8)
                    rows += static_cast<char>((offset >> shift) & 0xff);
                rows += std::string(2, '\0');
            }
            index += std::to_string(first) + " " + std::to_string(n) + " ";
        }
        const std::string data = deflate_ ? deflated(rows) : rows;
        std::string dictionary = "<< /Type /XRef /Size " + std::to_string(number + 1) +
                                 " /W [1 4 2] /Index [" + index + "] /Root 1 0 R";
        if (deflate_) dictionary += " /Filter /FlateDecode";
        if (previous_ >= 0) dictionary += " /Prev " + std::to_string(previous_);
        dictionary += " /Length " + std::to_string(data.size()) + " >>";
        previous_ = static_cast<long>(bytes_.size());
        bytes_ += std::to_string(number) + " 0 obj" + eol_ + dictionary + eol_ + "stream" +
                  streamEnd_ + data + eol_ + "endstream" + eol_ + "endobj" + eol_ + "startxref" +
                  eol_ + std::to_string(previous_) + eol_ + "%%EOF" + eol_;
        offsets_.clear();
    }
    const std::string& bytes() const { return bytes_; }

  private:
    std::string eol_;
    std::string streamEnd_;
    bool deflate_;
    std::string bytes_;
    std::map<int, size_t> offsets_;
    long previous_ = -1;
};

std::string pageText(const std::string& text) {
    return "BT /F1 36 Tf 20 80 Td (" + text + ") Tj ET";
}

// Two pages, then an update that replaces the second page's content and the font.
std::string updatedInSections(const std::string& eol, const std::string& streamEnd, bool deflate) {
    C_streamSections f(eol, streamEnd, deflate);
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2,
             "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 /MediaBox [0 0 300 200] "
             "/Resources << /Font << /F1 3 0 R >> >> >>");
    f.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    f.object(4, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
    f.object(5, f.stream(pageText("S1")));
    f.object(6, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>");
    f.object(7, f.stream(pageText("S2")));
    f.section(8);
    f.object(9, f.stream(pageText("U2")));
    f.object(6, "<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>");
    f.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    f.section(10);
    return f.bytes();
}

TEST(CrossReferenceStreams, LinesEndedByCarriageReturnsInAnIncrementalUpdate) {
    for (const char* streamEnd : {"\r", "\r\n"}) {
        for (bool deflate : {false, true}) {
            SCOPED_TRACE(std::string(streamEnd == std::string("\r") ? "CR" : "CR LF") +
                         " after stream, " + (deflate ? "deflated" : "stored"));
            TempDir dir;
            ASSERT_TRUE(writeFile(dir.file("cr.pdf"), updatedInSections("\r", streamEnd, deflate)));
            expectReadLikeQpdf(dir, "cr.pdf");
            EXPECT_EQ(pageTexts(dir.file("out.pdf")), (std::vector<std::string>{"S1", "U2"}));
            const RunResult run = runColvane("-Mcr.pdf -dout2.pdf", dir.path());
            EXPECT_EQ(run.err.find("repaired"), std::string::npos) << run.err;
        }
    }
}

// A section whose entries all read as free (its data zeroed) lists nothing that the
// file holds: the catalog is among them, so the table is rebuilt, and the rebuild takes
// the objects the file has.
TEST(CrossReferenceStreams, FreeEntriesOfASectionReadWrongDoNotHideObjects) {
    std::string bytes = updatedInSections("\n", "\n", false);
    const size_t last = bytes.find("/Type /XRef");
    const size_t data = bytes.find("stream\n", last) + 7;
    const size_t end = bytes.find("\nendstream", data);
    bytes.replace(data, end - data, std::string(end - data, '\0'));
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("zeroed.pdf"), bytes));
    ASSERT_TRUE(writeFile(dir.file("sound.pdf"), updatedInSections("\n", "\n", false)));
    expectReadLikeQpdf(dir, "zeroed.pdf", dir.file("sound.pdf"));
}

// Object numbers from 2^32 on are beyond any table: the subsection that lists them is
// passed over and the others are read as they are.
TEST(CrossReferenceTables, SubsectionsBeyondObjectNumbersArePassedOver) {
    const std::string sound = labelledDocument("X", 3);
    const std::string header = "xref\n0 10\n";
    const size_t table = sound.rfind(header);
    ASSERT_NE(table, std::string::npos);
    const size_t entries = table + header.size();
    const std::string firstFour = sound.substr(entries, 4 * 20);
    const std::string rest = sound.substr(entries + 4 * 20);
    for (const char* start : {"4294967296", "4294967297", "18446744073709551616"}) {
        SCOPED_TRACE(start);
        // The table starts where it did: startxref still finds it.
        const std::string far = sound.substr(0, table) + "xref\n0 4\n" + firstFour + start +
                                " 2\n0000000009 00000 n\r\n0000000009 00000 n\r\n4 6\n" + rest;
        TempDir dir;
        ASSERT_TRUE(writeFile(dir.file("far.pdf"), far));
        ASSERT_TRUE(writeFile(dir.file("sound.pdf"), sound));
        expectReadLikeQpdf(dir, "far.pdf", dir.file("sound.pdf"));
        EXPECT_EQ(pageTexts(dir.file("out.pdf")), (std::vector<std::string>{"X1", "X2", "X3"}));
    }
}

}  // namespace
}  // namespace colvane::test
