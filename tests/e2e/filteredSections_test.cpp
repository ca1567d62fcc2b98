// Updates whose cross-reference streams and object streams are encoded with every
// standard filter, chains and predictors: the output shows the updated page, never the
// page the update replaced. Sections that cannot be decoded send the file to the repair.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/deflate.h"
#include "support/pdfFixture.h"
#include "support/run.h"
#include "support/streamEncoders.h"

namespace colvane::test {
namespace {

// Rows of the cross-reference streams: /W [1 4 2]. Every predicted stream uses rows of
// this width, the object streams too.
constexpr size_t rowWidth = 7;

struct S_chain {
    const char* what;
    std::string keys;  // the /Filter and /DecodeParms entries
    std::function<std::string(const std::string&)> encode;
};

std::vector<S_chain> chains() {
    const std::string columns = " /Columns " + std::to_string(rowWidth);
    return {
        {"no filter", "", [](const std::string& d) { return d; }},
        {"ASCIIHex", "/Filter /ASCIIHexDecode", asciiHexEncoded},
        {"ASCII85", "/Filter /ASCII85Decode", ascii85Encoded},
        {"LZW", "/Filter /LZWDecode", [](const std::string& d) { return lzwEncoded(d); }},
        {"LZW without early change", "/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>",
         [](const std::string& d) { return lzwEncoded(d, false); }},
        {"RunLength", "/Filter /RunLengthDecode", runLengthEncoded},
        {"Flate with PNG Up",
         "/Filter /FlateDecode /DecodeParms << /Predictor 12" + columns + " >>",
         [](const std::string& d) { return deflated(pngPredicted(d, rowWidth)); }},
        {"ASCIIHex over Flate with PNG Up",
         "/Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null << /Predictor 12" + columns +
             " >>]",
         [](const std::string& d) { return asciiHexEncoded(deflated(pngPredicted(d, rowWidth))); }},
        {"ASCII85 over LZW with TIFF",
         "/Filter [/ASCII85Decode /LZWDecode] /DecodeParms [null << /Predictor 2" + columns +
             " >>]",
         [](const std::string& d) {
             return ascii85Encoded(lzwEncoded(tiffPredicted(d, rowWidth)));
         }},
        {"RunLength over ASCIIHex", "/Filter [/RunLengthDecode /ASCIIHexDecode]",
         [](const std::string& d) { return runLengthEncoded(asciiHexEncoded(d)); }},
        {"LZW with every PNG row type",
         "/Filter /LZWDecode /DecodeParms << /Predictor 15" + columns + " >>",
         [](const std::string& d) {
             return lzwEncoded(pngPredicted(d, rowWidth, std::string("\0\1\2\3\4", 5)));
         }},
    };
}

const char* const oldContent = "BT /F1 36 Tf 20 80 Td (Old) Tj ET";
const char* const newContent = "BT /F1 36 Tf 20 80 Td (New) Tj ET";
// Catalog 1, page tree 2, page 3 of 300 x 200 with content 4, font 5, information 10, and
// predictor parameters 11 that an update's object stream may refer to.
const std::vector<FixtureObject> original = {
    {1, "<< /Type /Catalog /Pages 2 0 R >>"},
    {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
    {3,
     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R"
     " /Resources << /Font << /F1 5 0 R >> >> >>"},
    {4, "<< /Length 33 >>\nstream\n" + std::string(oldContent) + "\nendstream"},
    {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    {10, "<< /Title (Filters) >>"},
    {11, "<< /Predictor 12 /Columns 7 >>"},
};
// The update: page 3 of 500 x 400 with the new content 6.
const std::string updatedPage =
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 400] /Contents 6 0 R"
    " /Resources << /Font << /F1 5 0 R >> >> >>";

// How the update stores the new page and its cross-reference data.
enum class updateKind {
    xrefStream,    // the page as a plain object, listed by a cross-reference stream
    objectStream,  // the page in an object stream, listed by a cross-reference stream
    hybrid,        // the page in an object stream, listed by a classic section's /XRefStm
};

class C_update {
  public:
    C_update() : bytes_(buildPdf(original, "/Root 1 0 R /Info 10 0 R", "%PDF-1.5\n")) {
        const size_t at = bytes_.rfind("startxref\n");
        previous_ = std::stol(bytes_.substr(at + 10));
    }
    long object(int number, const std::string& body) {
        const long at = static_cast<long>(bytes_.size());
        bytes_ += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
        return at;
    }
    long stream(int number, const std::string& keys, const std::string& data) {
        return object(number, "<< " + keys + " /Length " + std::to_string(data.size()) +
                                  " >>\nstream\n" + data + "\nendstream");
    }
    long raw(const std::string& text) {
        const long at = static_cast<long>(bytes_.size());
        bytes_ += text;
        return at;
    }
    long previous() const { return previous_; }
    std::string finish(long startxref) const {
        return bytes_ + "startxref\n" + std::to_string(startxref) + "\n%%EOF\n";
    }
    size_t size() const { return bytes_.size(); }

  private:
    std::string bytes_;
    long previous_ = 0;
};

std::string row(int type, long field2, int field3) {
    std::string r(rowWidth, '\0');
    r[0] = static_cast<char>(type);
    for (int i = 4; i >= 1; --i, field2 >>= 8)
        r[static_cast<size_t>(i)] = static_cast<char>(field2 & 0xFF);
    r[5] = static_cast<char>(field3 >> 8);
    r[6] = static_cast<char>(field3 & 0xFF);
    return r;
}

// An update of the original document. `xrefChain` encodes the cross-reference stream,
// `streamChain` the object stream (where the kind has one).
std::string updatedDocument(updateKind kind, const S_chain& xrefChain, const S_chain& streamChain) {
    C_update u;
    const long content = u.stream(6, "", newContent);
    if (kind == updateKind::xrefStream) {
        const long page = u.object(3, updatedPage);
        const long xref = static_cast<long>(u.size());
        const std::string rows = row(1, page, 0) + row(1, content, 0) + row(1, xref, 0);
        u.stream(
            7,
            "/Type /XRef /Size 12 /Index [3 1 6 2] /W [1 4 2] /Root 1 0 R /Info 10 0 R /Prev " +
                std::to_string(u.previous()) + " " + xrefChain.keys,
            xrefChain.encode(rows));
        return u.finish(xref);
    }
    // Object stream 8 holds the page and, so that its data are long enough for every
    // code width of LZW, a long array object 9 that nothing uses.
    std::string filler = "[";
    for (int i = 0; i < 3000; ++i) filler += std::to_string((i * 7919) % 100003) + " ";
    filler += "]";
    const std::string header = "3 0 9 " + std::to_string(updatedPage.size() + 1) + " ";
    const long objects = u.stream(
        8, "/Type /ObjStm /N 2 /First " + std::to_string(header.size()) + " " + streamChain.keys,
        streamChain.encode(header + updatedPage + "\n" + filler));
    const long xref = static_cast<long>(u.size());
    if (kind == updateKind::objectStream) {
        const std::string rows =
            row(2, 8, 0) + row(1, content, 0) + row(1, xref, 0) + row(1, objects, 0) + row(2, 8, 1);
        u.stream(
            7,
            "/Type /XRef /Size 12 /Index [3 1 6 4] /W [1 4 2] /Root 1 0 R /Info 10 0 R /Prev " +
                std::to_string(u.previous()) + " " + xrefChain.keys,
            xrefChain.encode(rows));
        return u.finish(xref);
    }
    const std::string rows = row(2, 8, 0) + row(2, 8, 1);
    u.stream(7, "/Type /XRef /Size 12 /Index [3 1 9 1] /W [1 4 2] " + xrefChain.keys,
             xrefChain.encode(rows));
    char line[32];
    std::string table = "xref\n6 3\n";
    for (long offset : {content, xref, objects}) {
        std::snprintf(line, sizeof line, "%010ld 00000 n\r\n", offset);
        table += line;
    }
    const long classic =
        u.raw(table + "trailer\n<< /Size 12 /Root 1 0 R /Info 10 0 R /Prev " +
              std::to_string(u.previous()) + " /XRefStm " + std::to_string(xref) + " >>\n");
    return u.finish(classic);
}

std::string pageSize(const std::string& pdf) {
    RunResult r = runShell("pdfinfo " + shellQuote(pdf));
    const size_t at = r.out.find("Page size:");
    if (at == std::string::npos) return "<none>";
    const size_t start = r.out.find_first_not_of(' ', at + 10);
    return r.out.substr(start, r.out.find(" pts", start) - start);
}

std::string pageText(const std::string& pdf) {
    RunResult r = runShell("pdftotext " + shellQuote(pdf) + " -");
    std::string text;
    for (char c : r.out)
        if (c > ' ') text += c;
    return text;
}

bool qpdfFindsNoFault(const std::string& pdf, std::string& report) {
    RunResult r = runShell("qpdf --check " + shellQuote(pdf));
    report = r.out + r.err;
    return r.exitCode == 0;
}

const char* kindName(updateKind kind) {
    switch (kind) {
        case updateKind::xrefStream:
            return "cross-reference stream";
        case updateKind::objectStream:
            return "object stream";
        case updateKind::hybrid:
            return "hybrid";
    }
    return "";
}

TEST(FilteredSections, UpdatedPageComesOutWithEveryFilter) {
    const std::vector<S_chain> all = chains();
    const S_chain& flate = all[6];
    // Parameters by reference, which only an object stream can have: a cross-reference
    // stream is read before any reference can be.
    const S_chain byReference = {
        "Flate with PNG Up, parameters by reference", "/Filter /FlateDecode /DecodeParms 11 0 R",
        [](const std::string& d) { return deflated(pngPredicted(d, rowWidth)); }};
    for (updateKind kind : {updateKind::xrefStream, updateKind::objectStream, updateKind::hybrid}) {
        // Each chain on the cross-reference stream and the object stream, then on the
        // object stream alone.
        std::vector<std::pair<const S_chain*, const S_chain*>> uses;
        for (const S_chain& chain : all) {
            uses.push_back({&chain, &chain});
            if (kind != updateKind::xrefStream) uses.push_back({&flate, &chain});
        }
        if (kind != updateKind::xrefStream) uses.push_back({&flate, &byReference});
        for (const auto& use : uses) {
            SCOPED_TRACE(std::string(kindName(kind)) + ", " + use.first->what + " / " +
                         use.second->what);
            TempDir dir;
            const std::string input = dir.file("a.pdf");
            ASSERT_TRUE(writeFile(input, updatedDocument(kind, *use.first, *use.second)));
            std::string report;
            // The fixture as other readers see it.
            ASSERT_TRUE(qpdfFindsNoFault(input, report)) << report;
            ASSERT_EQ(pageSize(input), "500 x 400");

            RunResult run = runColvane("-Ma.pdf -dout.pdf", dir.path());
            EXPECT_EQ(run.exitCode, 1) << run.out << run.err;  // the count of files read
            EXPECT_EQ(run.err.find("repaired"), std::string::npos) << run.err;
            const std::string output = dir.file("out.pdf");
            EXPECT_TRUE(qpdfFindsNoFault(output, report)) << report;
            EXPECT_EQ(pageSize(output), "500 x 400");
            EXPECT_EQ(pageText(output), "New");
        }
    }
}

TEST(FilteredSections, UndecodableCrossReferenceStreamIsRepairedNotIgnored) {
    const auto identity = [](const std::string& d) { return d; };
    const std::vector<S_chain> refused = {
        {"image filter", "/Filter /DCTDecode", identity},
        {"unknown filter in a chain", "/Filter [/ASCIIHexDecode /Foo]", asciiHexEncoded},
        {"bad hexadecimal digits", "/Filter /ASCIIHexDecode",
         [](const std::string&) { return std::string("zz>"); }},
        {"flate that is none", "/Filter /FlateDecode",
         [](const std::string&) { return std::string("no zlib data"); }},
        {"unknown predictor", "/Filter /FlateDecode /DecodeParms << /Predictor 3 >>",
         [](const std::string& d) { return deflated(d); }},
        {"parameters by reference", "/Filter /FlateDecode /DecodeParms 5 0 R",
         [](const std::string& d) { return deflated(d); }},
    };
    // The object streams are readable, with a filter other than Flate.
    const S_chain hex = chains()[1];
    for (const S_chain& chain : refused) {
        for (updateKind kind :
             {updateKind::xrefStream, updateKind::objectStream, updateKind::hybrid}) {
            SCOPED_TRACE(std::string(chain.what) + ", " + kindName(kind));
            TempDir dir;
            ASSERT_TRUE(writeFile(dir.file("a.pdf"), updatedDocument(kind, chain, hex)));
            RunResult run = runColvane("-Ma.pdf -dout.pdf", dir.path());
            EXPECT_EQ(run.exitCode, 1) << run.out << run.err;  // the count of files read
            EXPECT_NE(run.err.find("damaged cross-reference data repaired: "), std::string::npos)
                << run.err;
            // The repair takes the newest definition of each object in the file, a member of
            // an object stream after the plain object it replaces too.
            const std::string output = dir.file("out.pdf");
            std::string report;
            EXPECT_TRUE(qpdfFindsNoFault(output, report)) << report;
            EXPECT_EQ(pageSize(output), "500 x 400");
            EXPECT_EQ(pageText(output), "New");
        }
    }
}

TEST(FilteredSections, UndecodableObjectStreamGivesNoStalePage) {
    const std::vector<S_chain> refused = {
        {"image filter", "/Filter /DCTDecode", [](const std::string& d) { return d; }},
        {"bad ASCII85 digits", "/Filter /ASCII85Decode",
         [](const std::string&) { return std::string("87cvR~>"); }},
        {"LZW code beyond the table", "/Filter /LZWDecode",
         [](const std::string&) { return std::string("\x80\x10\x65\x80"); }},
    };
    const S_chain flate = chains()[6];
    for (const S_chain& chain : refused) {
        SCOPED_TRACE(chain.what);
        TempDir dir;
        ASSERT_TRUE(
            writeFile(dir.file("a.pdf"), updatedDocument(updateKind::objectStream, flate, chain)));
        RunResult run = runColvane("-Ma.pdf -dout.pdf", dir.path());
        // The page the update replaced is not taken in place of the one that is lost.
        const std::string output = dir.file("out.pdf");
        std::string report;
        EXPECT_TRUE(qpdfFindsNoFault(output, report)) << report;
        EXPECT_EQ(pageText(output).find("Old"), std::string::npos);
        EXPECT_NE(pageSize(output), "300 x 200");
    }
}

}  // namespace
}  // namespace colvane::test
