// References laid out with any white space or comments between their three parts, in
// every place a document holds them: the catalog, the page tree, page entries, arrays of
// annotations and fields, outlines, name trees, the trailer's /Root, /Info and /Encrypt,
// and files whose table is rebuilt. Each layout is merged through the program and the
// output is judged against qpdf's and poppler's reading of the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "support/deflate.h"

namespace colvane::test {
namespace {

std::string contentStream(const std::string& text) {
    const std::string data = "BT /F1 36 Tf 20 80 Td (" + text + ") Tj ET";
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Two pages showing X1 and X2; every reference in the file is "n" sep "0" sep "R". Page 1
// has its resources written in it and a form field as its annotation, page 2 refers to a
// resources object; both take their /MediaBox from the root. The outline leads to page 1
// directly and to page 2 through an action; the Dests name tree, through a kid, leads to
// page 1 by an array and to page 2 by an array object. The form's fields are an array
// object.
std::vector<FixtureObject> referenceObjects(const std::string& sep, const std::string& lead) {
    auto r = [&](int n) { return lead + std::to_string(n) + sep + "0" + sep + "R"; };
    return {
        {1, "<< /Type /Catalog /Pages " + r(2) + " /Outlines " + r(10) + " /Names " + r(20) +
                " /AcroForm " + r(30) + " >>"},
        {2,
         "<< /Type /Pages /Kids [" + r(4) + " " + r(6) + "] /Count 2 /MediaBox [0 0 300 200] >>"},
        {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {4, "<< /Type /Page /Parent " + r(2) + " /Resources << /Font << /F1 " + r(3) +
                " >> >> /Contents " + r(5) + " /Annots [" + r(31) + "] >>"},
        {5, contentStream("X1")},
        {6,
         "<< /Type /Page /Parent " + r(2) + " /Resources " + r(7) + " /Contents " + r(8) + " >>"},
        {7, "<< /Font << /F1 " + r(3) + " >> >>"},
        {8, contentStream("X2")},
        {9, "<< /Title (Layouts) >>"},
        {10, "<< /Type /Outlines /First " + r(11) + " /Last " + r(12) + " /Count 2 >>"},
        {11,
         "<< /Title (One) /Parent " + r(10) + " /Next " + r(12) + " /Dest [" + r(4) + " /Fit] >>"},
        {12, "<< /Title (Two) /Parent " + r(10) + " /Prev " + r(11) + " /A " + r(13) + " >>"},
        {13, "<< /S /GoTo /D [" + r(6) + " /Fit] >>"},
        {20, "<< /Dests " + r(21) + " >>"},
        {21, "<< /Kids [" + r(22) + "] >>"},
        {22, "<< /Limits [(a) (b)] /Names [(a) [" + r(4) + " /Fit] (b) " + r(23) + "] >>"},
        {23, "[" + r(6) + " /Fit]"},
        {30, "<< /Fields " + r(32) + " /DA (/Helv 0 Tf 0 g) >>"},
        {31,
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f1) /V (hello) /Rect [10 10 100 40] "
         "/P " +
             r(4) + " >>"},
        {32, "[" + r(31) + "]"},
    };
}

std::string referenceDocument(const std::string& sep, const std::string& lead = "") {
    const std::string root = lead + "1" + sep + "0" + sep + "R";
    const std::string info = lead + "9" + sep + "0" + sep + "R";
    return buildPdf(referenceObjects(sep, lead), "/Root " + root + " /Info " + info);
}

// The same document without its table: its offsets must be found by scanning the file.
std::string withoutTable(const std::string& document) {
    const size_t table = document.rfind("xref\n");
    const size_t trailer = document.rfind("trailer\n");
    std::string damaged = document.substr(0, table) + document.substr(trailer);
    const size_t startxref = damaged.rfind("startxref\n");
    return damaged.substr(0, startxref) + "startxref\n0\n%%EOF\n";
}

std::string laidOut(const std::string& text, const std::string& sep, const std::string& lead) {
    return std::regex_replace(text, std::regex("([0-9]+) ([0-9]+) R"),
                              lead + "$1" + sep + "$2" + sep + "R");
}

// The document encrypted by qpdf (128-bit RC4, no user password), its objects and trailer
// then written again with every reference laid out with `sep`. qpdf writes strings in
// hexadecimal, so that only references match; stream data is left as it is.
std::string encryptedDocument(const TempDir& dir, const std::string& sep, const std::string& lead) {
    const std::string plain = dir.file("plain.pdf");
    const std::string encrypted = dir.file("encrypted.pdf");
    if (!writeFile(plain, referenceDocument(" "))) return std::string();
    runShell("qpdf --allow-weak-crypto --encrypt '' owner 128 --use-aes=n -- " + shellQuote(plain) +
             " " + shellQuote(encrypted));
    const std::string bytes = readFile(encrypted);
    std::vector<FixtureObject> objects;
    const std::regex header("\\n([0-9]+) 0 obj\\n");
    std::smatch m;
    for (auto from = bytes.cbegin(); std::regex_search(from, bytes.cend(), m, header);) {
        const size_t body = static_cast<size_t>(m[0].second - bytes.cbegin());
        const size_t data = bytes.find(">>\nstream\n", body);
        const size_t close = bytes.find("\nendobj\n", body);
        if (close == std::string::npos) return std::string();
        size_t stop = close;
        std::string text;
        if (data != std::string::npos && data < close) {
            stop = bytes.find("endstream\nendobj\n", data);
            if (stop == std::string::npos) return std::string();
            stop += 9;
            text = laidOut(bytes.substr(body, data - body), sep, lead) +
                   bytes.substr(data, stop - data);
        } else {
            text = laidOut(bytes.substr(body, close - body), sep, lead);
        }
        objects.push_back({std::stoi(m[1].str()), text});
        from = bytes.cbegin() + static_cast<std::ptrdiff_t>(stop);
    }
    const size_t trailer = bytes.rfind("trailer");
    const size_t open = bytes.find("<<", trailer);
    const size_t closeTrailer = bytes.find(">>\nstartxref", open);
    if (trailer == std::string::npos || open == std::string::npos ||
        closeTrailer == std::string::npos)
        return std::string();
    const std::string body = std::regex_replace(bytes.substr(open + 2, closeTrailer - open - 2),
                                                std::regex("/Size [0-9]+"), "");
    return buildPdf(objects, laidOut(body, sep, lead));
}

// Two pages showing S1 and S2 kept in an object stream whose /Length is a reference,
// listed by a cross-reference stream; every reference is laid out with `sep`.
std::string objectStreamDocument(const std::string& sep, const std::string& lead) {
    auto r = [&](int n) { return lead + std::to_string(n) + sep + "0" + sep + "R"; };
    const std::string page4 = "<< /Type /Page /Parent " + r(2) + " /Contents " + r(5) + " >>";
    const std::string page6 = "<< /Type /Page /Parent " + r(2) + " /Contents " + r(7) + " >>";
    const std::string offsets = "4 0 6 " + std::to_string(page4.size() + 1) + " ";
    const std::string packed = deflated(offsets + page4 + " " + page6);
    const std::vector<FixtureObject> objects = {
        {1, "<< /Type /Catalog /Pages " + r(2) + " >>"},
        {2, "<< /Type /Pages /Kids [" + r(4) + " " + r(6) +
                "] /Count 2 /MediaBox [0 0 300 200] /Resources << /Font << /F1 " + r(3) +
                " >> >> >>"},
        {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {5, contentStream("S1")},
        {7, contentStream("S2")},
        {10, "<< /Type /ObjStm /N 2 /First " + std::to_string(offsets.size()) +
                 " /Filter /FlateDecode /Length " + r(12) + " >>\nstream\n" + packed +
                 "\nendstream"},
        {12, std::to_string(packed.size())},
    };
    std::string text = "%PDF-1.5\n";
    std::vector<long> at(13, -1);
    for (const FixtureObject& o : objects) {
        at[static_cast<size_t>(o.number)] = static_cast<long>(text.size());
        text += std::to_string(o.number) + " 0 obj\n" + o.body + "\nendobj\n";
    }
    // The cross-reference stream, object 11: /W [1 4 2].
    const long xrefAt = static_cast<long>(text.size());
    at[11] = xrefAt;
    std::string rows;
    for (int n = 0; n < 13; ++n) {
        const bool inStream = n == 4 || n == 6;
        const long field2 = inStream ? 10 : std::max(at[static_cast<size_t>(n)], 0L);
        const int field3 = n == 6 ? 1 : n == 0 ? 65535 : 0;
        rows += static_cast<char>(inStream ? 2 : at[static_cast<size_t>(n)] < 0 ? 0 : 1);
        for (int shift = 24; shift >= 0; shift -= 8)
            rows += static_cast<char>((field2 >> shift) & 0xFF);
        rows += static_cast<char>((field3 >> 8) & 0xFF);
        rows += static_cast<char>(field3 & 0xFF);
    }
    text += "11 0 obj\n<< /Type /XRef /Size 13 /W [1 4 2] /Root " + r(1) + " /Length " +
            std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
    return text + "startxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
}

std::vector<std::string> factsOf(const std::string& pdf) {
    const RunResult r = runShell(
        "python3 " + shellQuote(std::string(COLVANE_SOURCE_DIR) + "/tests/e2e/documentFacts.py") +
        " " + shellQuote(pdf));
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t nl; (nl = r.out.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(r.out.substr(from, nl - from));
    return lines;
}

// What qpdf must read of a source, and so of every output merged whole from it.
const std::vector<std::string> expectedFacts = {
    "page\t1\tcontents\t1",
    "page\t1\tfont\t/F1\t/Helvetica",
    "page\t1\tannotation\t/Widget\tu:f1",
    "page\t2\tcontents\t1",
    "page\t2\tfont\t/F1\t/Helvetica",
    "field\tf1\tu:hello\t1",
    "outline\t0\tOne\t1",
    "outline\t0\tTwo\t2",
    "name\tu:a\t1",
    "name\tu:b\t2",
};

struct S_layoutCase {
    const char* name;
    std::string separator;  // between the number, the generation and the R
    std::string lead;       // before the number
};

const S_layoutCase layouts[] = {
    {"one blank", " ", ""},
    {"line feeds", "\n", ""},
    {"CR LF", "\r\n", ""},
    {"carriage returns", "\r", ""},
    {"tabs", "\t", ""},
    {"many blanks", "    ", ""},
    {"form feed and NUL", std::string("\f\0", 2), ""},
    {"a comment", " % between\n", ""},
    {"a comment ended by CR", "%x\r", ""},
    {"blanks and a line end", " \r\n ", ""},
    {"comments before references", " ", "%note\n"},
};

void expectSound(const std::string& pdf, const std::string& what) {
    const RunResult check = runShell("qpdf --check " + shellQuote(pdf));
    EXPECT_EQ(check.exitCode, 0) << what << "\n" << check.out << check.err;
    EXPECT_EQ(qpdfPageCount(pdf), 2) << what;
}

// Whole merges keep every page, annotation, field, outline item and name; page by page
// and stamped, the pages keep their contents. Outputs render like their sources.
void expectMergedLikeItsSource(const TempDir& dir, const std::string& source,
                               const std::string& what) {
    const std::string input = dir.file("in.pdf");
    ASSERT_TRUE(writeFile(input, source)) << what;
    EXPECT_EQ(factsOf(input), expectedFacts) << what << ": the source is not what qpdf reads";
    const std::vector<std::string> sourcePages = renderPages(input, dir.path());
    ASSERT_EQ(sourcePages.size(), 2u) << what;

    const std::string whole = dir.file("whole.pdf");
    const RunResult r = runColvane("-Min.pdf -dwhole.pdf -oO", dir.path());
    EXPECT_EQ(r.exitCode, 2) << what << "\n" << r.out << r.err;
    expectSound(whole, what + " (whole)");
    EXPECT_EQ(factsOf(whole), expectedFacts) << what << " (whole)";
    EXPECT_EQ(pageTexts(whole), (std::vector<std::string>{"X1hello", "X2"})) << what;
    EXPECT_TRUE(renderPages(whole, dir.path()) == sourcePages) << what << " (whole)";

    // An update rewrites everything the catalog reaches.
    copyInto(input, dir.file("update.pdf"));
    const RunResult updated = runColvane("-Mupdate.pdf -u", dir.path());
    expectSound(dir.file("update.pdf"), what + " (update)");
    EXPECT_EQ(factsOf(dir.file("update.pdf")), expectedFacts) << what << " (update)\n"
                                                              << updated.out;
    const RunResult listing = runColvane("-Min.pdf -gO", dir.path());
    EXPECT_NE(listing.out.find("1 0 1 1 One\r\n2 0 2 2 Two\r\n"), std::string::npos)
        << what << " (outline listing)\n"
        << listing.out;

    const std::string reversed = dir.file("reversed.pdf");
    runColvane("-Min.pdf -dreversed.pdf -p2-1", dir.path());
    expectSound(reversed, what + " (reversed)");
    // The selection keeps page 1's field, which is still drawn from its value.
    const std::vector<std::string> reversedPages = renderPages(reversed, dir.path());
    ASSERT_EQ(reversedPages.size(), 2u) << what;
    EXPECT_TRUE(reversedPages[0] == sourcePages[1]) << what << " (reversed)";
    EXPECT_TRUE(reversedPages[1] == sourcePages[0]) << what << " (reversed)";
    EXPECT_EQ(pageTexts(reversed), (std::vector<std::string>{"X2", "X1hello"})) << what;

    // Stamping rewrites the resources of each page: both the direct and the referenced
    // ones must keep the page's font.
    const std::string stamped = dir.file("stamped.pdf");
    runColvane("-Min.pdf -dstamped.pdf -n -N01 -tStamped", dir.path());
    expectSound(stamped, what + " (stamped)");
    const std::vector<std::string> stampedFacts = factsOf(stamped);
    for (const char* font : {"page\t1\tfont\t/F1\t/Helvetica", "page\t2\tfont\t/F1\t/Helvetica"})
        EXPECT_NE(std::find(stampedFacts.begin(), stampedFacts.end(), font), stampedFacts.end())
            << what << " (stamped): " << font;
    const std::vector<std::string> texts = pageTexts(stamped);
    ASSERT_EQ(texts.size(), 2u) << what;
    for (int page = 1; page <= 2; ++page) {
        const std::string& text = texts[static_cast<size_t>(page) - 1];
        EXPECT_NE(text.find("X" + std::to_string(page)), std::string::npos) << what << ": " << text;
        EXPECT_NE(text.find("Stamped"), std::string::npos) << what << ": " << text;
    }
}

TEST(ReferenceLayouts, EveryLayoutMergesLikeItsSource) {
    for (const S_layoutCase& layout : layouts) {
        TempDir dir;
        expectMergedLikeItsSource(dir, referenceDocument(layout.separator, layout.lead),
                                  layout.name);
    }
}

// The rebuilt table finds the catalog through the trailer's /Root, and every object
// afterwards goes through the same transfer.
TEST(ReferenceLayouts, FilesWhoseTableIsRebuilt) {
    for (const S_layoutCase& layout : layouts) {
        TempDir dir;
        const std::string what = std::string(layout.name) + ", no table";
        expectMergedLikeItsSource(
            dir, withoutTable(referenceDocument(layout.separator, layout.lead)), what);
        const RunResult r = runColvane("-Min.pdf -dagain.pdf", dir.path());
        EXPECT_NE(r.err.find("damaged cross-reference data repaired"), std::string::npos)
            << what << "\n"
            << r.err;
    }
}

// The stream's length is read by reference before its members can be: read as a bare
// number, it cut the data and lost both pages' contents.
TEST(ReferenceLayouts, ObjectStreamsAndTheirLength) {
    for (const S_layoutCase& layout : layouts) {
        const std::string what = std::string(layout.name) + ", object stream";
        TempDir dir;
        const std::string input = dir.file("in.pdf");
        ASSERT_TRUE(writeFile(input, objectStreamDocument(layout.separator, layout.lead))) << what;
        const RunResult source = runShell("qpdf --check " + shellQuote(input));
        ASSERT_EQ(source.exitCode, 0) << what << ": the source is not sound\n" << source.out;
        const std::vector<std::string> sourcePages = renderPages(input, dir.path());
        const RunResult r = runColvane("-Min.pdf -dout.pdf", dir.path());
        EXPECT_EQ(r.exitCode, 2) << what << "\n" << r.out << r.err;
        expectSound(dir.file("out.pdf"), what);
        EXPECT_EQ(pageTexts(dir.file("out.pdf")), (std::vector<std::string>{"S1", "S2"})) << what;
        EXPECT_TRUE(renderPages(dir.file("out.pdf"), dir.path()) == sourcePages) << what;
    }
}

TEST(ReferenceLayouts, EncryptedFilesWhoseTrailerNamesItsObjectsSo) {
    for (const S_layoutCase& layout : layouts) {
        TempDir dir;
        const std::string source = encryptedDocument(dir, layout.separator, layout.lead);
        ASSERT_NE(source.find("/Encrypt"), std::string::npos) << layout.name;
        expectMergedLikeItsSource(dir, source, std::string(layout.name) + ", encrypted");
    }
}

}  // namespace
}  // namespace colvane::test
