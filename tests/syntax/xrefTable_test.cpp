/*
 * Checks how a C_pdfXrefTable turns the cross-reference data of a PDF into entries, trailer values
 * and a version, for classic sections, cross-reference streams and chains of both. The tests build
 * a file in memory, readBytes writes it to a temporary directory and constructs the table from the
 * path, and expectEntries compares chosen entries. C_fileBuilder records where objects land, so
 * sections and expectations use the same offsets. That makes order matter: an object is appended
 * before its offset can be asked for, and a stream that lists itself needs its position taken just
 * before it is appended. Damaged input is expected to give an empty, bounded or repaired table.
 */
#include "syntax/xrefTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/deflate.h"
#include "support/pdfFixture.h"
#include "support/run.h"

namespace colvane {
namespace {

using test::buildPdf;
using test::deflated;
using test::FixtureObject;
using test::TempDir;

// ---------------------------------------------------------------------------
// Fixture helpers

// A PDF assembled piece by piece, remembering where each object starts.
class C_fileBuilder {
  public:
    // The header is the first thing in bytes_, so the offsets handed out count from its percent
    // sign. A test that puts bytes in front of the finished file has to add their length itself.
    explicit C_fileBuilder(const std::string& header = "%PDF-1.5\n") : bytes_(header) {}
    // Appends the object and returns the offset of its number, which is where a cross-reference
    // entry must point. A repeated number leaves both copies in the file but overwrites the
    // remembered offset, so offsetOf then gives the newer copy.
    int64_t object(int number, const std::string& body) {
        int64_t at = static_cast<int64_t>(bytes_.size());
        offsets_[number] = at;
        bytes_ += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
        return at;
    }
    // Appends text as it stands and returns where it starts. Nothing goes into offsets_, so the
    // caller has to keep the result if it needs the position later.
    int64_t raw(const std::string& text) {
        int64_t at = static_cast<int64_t>(bytes_.size());
        bytes_ += text;
        return at;
    }
    // A classic section listing `rows` (object number -> offset, -1 for free), one
    // subsection per run of consecutive numbers, and its trailer.
    int64_t classic(const std::map<int, int64_t>& rows, const std::string& trailer) {
        // This is the offset of the "xref" keyword itself, the value that startxref and /Prev have
        // to name.
        int64_t at = raw("xref\n");
        for (auto it = rows.begin(); it != rows.end();) {
            // The map is sorted, so a run lasts while the key equals the first key plus the number
            // of rows counted so far. Keys 0, 2, 3 give "0 1" and then "2 2", because 2 is not 0 +
            // 1.
            auto runEnd = it;
            int n = 0;
            while (runEnd != rows.end() && runEnd->first == it->first + n) ++runEnd, ++n;
            bytes_ += std::to_string(it->first) + " " + std::to_string(n) + "\n";
            for (; it != runEnd; ++it) {
                // A row is 20 bytes: ten digits, a space, five digits, a space, the letter and a
                // two-byte line end. A free row gets offset 0, with generation 65535 for object 0
                // and 0 for other numbers.
                char line[32];
                if (it->second < 0)
                    std::snprintf(line, sizeof line, "%010d %05d f\r\n", 0,
                                  it->first == 0 ? 65535 : 0);
                else
                    std::snprintf(line, sizeof line, "%010lld %05d n\r\n",
                                  static_cast<long long>(it->second), 0);
                bytes_ += line;
            }
        }
        bytes_ += "trailer\n<< " + trailer + " >>\n";
        return at;
    }
    // Returns a completed copy and leaves bytes_ alone, so offsetOf stays usable for the
    // expectations after the file has been written.
    std::string finish(int64_t startxref) {
        return bytes_ + "startxref\n" + std::to_string(startxref) + "\n%%EOF\n";
    }
    // Throws std::out_of_range for a number that was not added through object().
    int64_t offsetOf(int number) const { return offsets_.at(number); }
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
    std::map<int, int64_t> offsets_;
};

// One entry of a cross-reference stream before encoding. Type 0 is a free object; type 1 has the
// file offset in field2 and the generation in field3; type 2 has the number of the containing
// object stream in field2 and the index inside it in field3.
struct S_row {
    uint64_t type, field2, field3;
};

// Fills the string from its last byte backwards, so 300 in two bytes becomes 01 2C. Higher bits
// that do not fit are dropped: 65535 in one byte is FF. Width 0 gives an empty string, which is
// how a field is left out of a row.
std::string bigEndian(uint64_t v, int width) {
    std::string out(static_cast<size_t>(width), '\0');
    for (int i = width - 1; i >= 0; --i, v >>= 8)
        out[static_cast<size_t>(i)] = static_cast<char>(v & 0xff);
    return out;
}

// Rows follow each other without separators, so the reader can split them only by the sum of the
// three widths.
std::string encodeRows(const std::vector<S_row>& rows, int w1, int w2, int w3) {
    std::string out;
    for (const S_row& r : rows)
        out += bigEndian(r.type, w1) + bigEndian(r.field2, w2) + bigEndian(r.field3, w3);
    return out;
}

// PNG "Up" prediction (filter byte 2) over rows of `columns` bytes.
std::string pngUp(const std::string& raw, size_t columns) {
    // The row before the first counts as all zeros, so the first row passes through unchanged
    // after its filter byte.
    std::string out, previous(columns, '\0');
    for (size_t at = 0; at < raw.size(); at += columns) {
        // raw must hold whole rows and columns must not be 0: the loop below indexes the full row,
        // and the outer loop advances by columns.
        std::string row = raw.substr(at, columns);
        // Each output row is one byte longer than columns because of this filter byte, which
        // /Columns does not count.
        out += '\2';
        // The difference wraps modulo 256: a byte 01 below a byte 02 is stored as FF, and adding
        // 02 again restores 01.
        for (size_t i = 0; i < columns; ++i) out += static_cast<char>(row[i] - previous[i]);
        previous = row;
    }
    return out;
}

// TIFF predictor 2, 8 bits and one colour: each byte less its left neighbour in the row.
std::string tiffPredict(const std::string& raw, size_t columns) {
    // Differences are taken from raw and written to the copy, so a changed byte is not used for
    // its neighbour. The first byte of a row stays as it is: 01 00 10 becomes 01 FF 10.
    std::string out = raw;
    for (size_t at = 0; at < raw.size(); at += columns)
        for (size_t i = columns - 1; i > 0; --i)
            out[at + i] = static_cast<char>(raw[at + i] - raw[at + i - 1]);
    return out;
}

enum class Predictor { none, pngUp, tiff };

// The body of a cross-reference stream object holding `rows`, deflated (and predicted).
std::string xrefStreamBody(const std::vector<S_row>& rows, int w1, int w2, int w3,
                           const std::string& extraKeys, Predictor predictor = Predictor::none) {
    std::string raw = encodeRows(rows, w1, w2, w3);
    // The predictor works on one entry per row, so its column count is the entry size in bytes:
    // widths 1, 2 and 1 give 4.
    size_t columns = static_cast<size_t>(w1 + w2 + w3);
    std::string parms;
    if (predictor == Predictor::pngUp) {
        raw = pngUp(raw, columns);
        parms = " /DecodeParms << /Predictor 12 /Columns " + std::to_string(columns) + " >>";
    } else if (predictor == Predictor::tiff) {
        raw = tiffPredict(raw, columns);
        parms = " /DecodeParms << /Predictor 2 /Columns " + std::to_string(columns) + " >>";
    }
    // Prediction comes before compression, so a reader has to inflate first and undo the predictor
    // afterwards. /Length below is the compressed size.
    std::string data = deflated(raw);
    return "<< /Type /XRef /W [" + std::to_string(w1) + " " + std::to_string(w2) + " " +
           std::to_string(w3) + "] " + extraKeys + " /Filter /FlateDecode" + parms + " /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Every call writes the same in.pdf in dir, replacing the bytes of the previous call. The write is
// checked with EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
C_pdfXrefTable readBytes(const TempDir& dir, const std::string& bytes) {
    std::string path = dir.file("in.pdf");
    EXPECT_TRUE(test::writeFile(path, bytes));
    return C_pdfXrefTable(path);
}

// An expected entry. For an object inside an object stream the type is still 'n', with offset 0
// and the stream's number in objectStream; objects at a file offset have objectStream 0.
struct S_expect {
    int32_t number;
    char type;
    int64_t offset;
    int32_t objectStream;
};

// Checks just the numbers listed; other entries of the table may hold anything. A missing entry
// ends this function through ASSERT_NE, skipping the remaining expectations, but the calling test
// goes on.
void expectEntries(const C_pdfXrefTable& table, const std::vector<S_expect>& expected) {
    for (const S_expect& x : expected) {
        SCOPED_TRACE("object " + std::to_string(x.number));
        const S_xrefEntry* e = table.entry(x.number);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, x.type);
        EXPECT_EQ(e->offset, x.offset);
        EXPECT_EQ(e->objectStream, x.objectStream);
    }
}

// ---------------------------------------------------------------------------
// Reading classic sections

TEST(XrefRead, ClassicTableGivesOffsetsTrailerAndVersion) {
    TempDir dir;
    // Number 3 is left out on purpose: the table is expected to show it as free, and count() to be
    // 5 for the numbers 0 to 4.
    std::string pdf = buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                                {4, "<< /Producer (x) >>"}},
                               "/Root 1 0 R /Info 4 0 R /ID [<0102ff><0102ff>]", "%PDF-1.6\n");
    C_pdfXrefTable t = readBytes(dir, pdf);
    EXPECT_EQ(t.count(), 5);
    EXPECT_STREQ(t.version(), "1.6");
    EXPECT_EQ(t.rootObject(), 1);
    EXPECT_EQ(t.infoObject(), 4);
    EXPECT_EQ(t.encryptObject(), 0);
    EXPECT_EQ(t.fileId[0].bytes(), std::string("\x01\x02\xff", 3));
    // Both /ID strings in the trailer are equal, and the expected result keeps the value in the
    // first slot alone.
    EXPECT_TRUE(t.fileId[1].empty());
    expectEntries(t, {{1, 'n', static_cast<int64_t>(pdf.find("1 0 obj")), 0},
                      {2, 'n', static_cast<int64_t>(pdf.find("2 0 obj")), 0},
                      {3, 'f', 0, 0},
                      {4, 'n', static_cast<int64_t>(pdf.find("4 0 obj")), 0}});
}

TEST(XrefRead, UnreadableFilesGiveAnEmptyTable) {
    TempDir dir;
    std::string good = test::buildSimpleDocument(1);
    // Cuts the file just before the keyword, so the objects and the table remain but nothing says
    // where the table starts.
    std::string noStartxref = good.substr(0, good.find("startxref"));
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"not a PDF", "%!PS-Adobe\nshowpage\n" + std::string(3000, ' ')},
        {"too short", "%PDF"},
        {"empty", ""},
    };
    // The first case is padded past 3000 bytes so that it is not merely a short file, and the
    // second has the start of a header but no version after it. All of them must yield no entries.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readBytes(dir, c.bytes).count(), 0);
    }
    // A body without a header is read through the scan, whatever its table says.
    C_pdfXrefTable headless = readBytes(dir, "%!PS-Adobe\n" + good.substr(9));
    EXPECT_TRUE(headless.repaired());
    EXPECT_EQ(headless.rootObject(), 1);
    // With no header to read a version from, 1.4 is the expected value.
    EXPECT_STREQ(headless.version(), "1.4");
    // Without startxref the objects are found by a scan of the file instead.
    C_pdfXrefTable scanned = readBytes(dir, noStartxref + std::string(2000, ' '));
    EXPECT_GT(scanned.count(), 0);
    EXPECT_TRUE(scanned.repaired());
    EXPECT_EQ(C_pdfXrefTable(dir.file("missing.pdf")).count(), 0);
}

// Bytes in front of the header (a mail gateway's, a web server's): the file's offsets
// count from the header, through every kind of section and link of the chain.
TEST(XrefRead, OffsetsCountFromAHeaderAfterLeadingBytes) {
    TempDir dir;
    C_fileBuilder b("%PDF-1.6\n");
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // The stream lists itself as object 5, so its offset is taken before object() appends it and
    // is then used in its own rows and in /Prev.
    const int64_t stream = static_cast<int64_t>(b.bytes().size());
    b.object(5, xrefStreamBody({{0, 0, 65535},
                                {1, static_cast<uint64_t>(b.offsetOf(1)), 0},
                                {1, static_cast<uint64_t>(stream), 0}},
                               1, 4, 2, "/Size 6 /Index [0 2 5 1] /Root 1 0 R"));
    b.object(3, "<< /Producer (update) >>");
    // The newest section lists 0, 2 and 3. Objects 1 and 5 can be reached only by following /Prev
    // into the stream, so the shift must be applied to that link as well as to startxref and the
    // entries.
    const int64_t update =
        b.classic({{0, -1}, {2, b.offsetOf(2)}, {3, b.offsetOf(3)}},
                  "/Size 6 /Root 1 0 R /Info 3 0 R /Prev " + std::to_string(stream));
    const std::string body = b.finish(update);
    // 1019 is the last position where the five bytes of "%PDF-" still end within the first 1024:
    // 1019 + 5 = 1024.
    for (size_t lead : {size_t{1}, size_t{300}, size_t{1019}}) {
        SCOPED_TRACE(lead);
        std::string front;
        while (front.size() < lead) front += "Received: from relay.example.org\r\n";
        // The loop overshoots in whole lines and this trims to the exact length, so a lead of 1
        // leaves a single "R".
        front.resize(lead);
        C_pdfXrefTable t = readBytes(dir, front + body);
        const int64_t shift = static_cast<int64_t>(front.size());
        // Without this check a scan of the file could find the same objects and hide a failure to
        // shift the offsets.
        EXPECT_FALSE(t.repaired());
        EXPECT_STREQ(t.version(), "1.6");
        EXPECT_EQ(t.infoObject(), 3);
        expectEntries(t, {{1, 'n', b.offsetOf(1) + shift, 0},
                          {2, 'n', b.offsetOf(2) + shift, 0},
                          {3, 'n', b.offsetOf(3) + shift, 0},
                          {5, 'n', stream + shift, 0}});
    }
    // A header that starts beyond the first 1024 bytes is none: the scan reads the body.
    C_pdfXrefTable far = readBytes(dir, std::string(1024, ' ') + body);
    EXPECT_TRUE(far.repaired());
    EXPECT_EQ(far.rootObject(), 1);
    // The scan reports where the object really is in the file, so the 1024 leading spaces are part
    // of the offset.
    EXPECT_EQ(far.entry(3)->offset, b.offsetOf(3) + 1024);
}

TEST(XrefRead, LastStartxrefOfTheTailIsUsed) {
    TempDir dir;
    C_fileBuilder b("%PDF-1.4\n");
    b.object(1, "<< /Type /Catalog >>");
    // The first table gives object 1 the bogus offset 999, so the expectation below fails if the
    // earlier startxref is the one followed.
    int64_t stale = b.classic({{0, -1}, {1, 999}}, "/Size 2 /Root 1 0 R");
    b.raw("startxref\n" + std::to_string(stale) + "\n%%EOF\n");
    int64_t real = b.classic({{0, -1}, {1, b.offsetOf(1)}}, "/Size 2 /Root 1 0 R");
    C_pdfXrefTable t = readBytes(dir, b.finish(real));
    expectEntries(t, {{1, 'n', b.offsetOf(1), 0}});
}

// An update appended to a document: new offsets, a freed object and an object the
// newest section lists as free with offset 0 although an older one has it in use.
TEST(XrefRead, IncrementalUpdateNewestWinsAndZeroFreeIsFilledFromOlder) {
    TempDir dir;
    C_fileBuilder b("%PDF-1.4\n");
    b.object(1, "<< /Type /Catalog >>");
    b.object(2, "<< /Old true >>");
    b.object(3, "<< /Three true >>");
    int64_t first = b.classic({{0, -1}, {1, b.offsetOf(1)}, {2, b.offsetOf(2)}, {3, b.offsetOf(3)}},
                              "/Size 4 /Root 1 0 R");
    b.raw("startxref\n" + std::to_string(first) + "\n%%EOF\n");
    // Must be saved here, because the next object(2, ...) overwrites the remembered offset.
    int64_t old2 = b.offsetOf(2);
    b.object(2, "<< /New true >>");
    b.object(4, "<< /Added true >>");
    int64_t second = b.classic({{0, -1}, {2, b.offsetOf(2)}, {3, -1}, {4, b.offsetOf(4)}},
                               "/Size 5 /Root 1 0 R /Prev " + std::to_string(first));
    C_pdfXrefTable t = readBytes(dir, b.finish(second));
    EXPECT_EQ(t.count(), 5);
    // Guards the test itself: if both copies had the same offset, the entry check below could not
    // tell the newer one from the older.
    EXPECT_NE(b.offsetOf(2), old2);
    expectEntries(t, {{1, 'n', b.offsetOf(1), 0},
                      {2, 'n', b.offsetOf(2), 0},
                      {3, 'n', b.offsetOf(3), 0},
                      {4, 'n', b.offsetOf(4), 0}});
}

TEST(XrefRead, LargeSectionsAndSectionShapes) {
    TempDir dir;
    // 3000 entries: far beyond one read of the section.
    std::vector<FixtureObject> many;
    // Numbers 1 to 2999 plus entry 0 make the 3000 entries expected below.
    for (int i = 1; i < 3000; ++i) many.push_back({i, "<< /N " + std::to_string(i) + " >>"});
    std::string big = buildPdf(many, "/Root 1 0 R");
    C_pdfXrefTable t = readBytes(dir, big);
    ASSERT_EQ(t.count(), 3000);
    // Searching with the newline makes the number start a line, so "1 0 obj" cannot match the end
    // of a longer number; the + 1 then steps over the newline.
    expectEntries(t, {{1, 'n', static_cast<int64_t>(big.find("\n1 0 obj") + 1), 0},
                      {2999, 'n', static_cast<int64_t>(big.find("\n2999 0 obj") + 1), 0}});

    // Empty section: "xref" directly followed by "trailer"; the older one gives the entries.
    C_fileBuilder b("%PDF-1.4\n");
    b.object(1, "<< /Type /Catalog >>");
    int64_t first = b.classic({{0, -1}, {1, b.offsetOf(1)}}, "/Size 2 /Root 1 0 R");
    int64_t empty = b.raw("xref\ntrailer\n<< /Size 2 /Prev " + std::to_string(first) + " >>\n");
    C_pdfXrefTable e = readBytes(dir, b.finish(empty));
    expectEntries(e, {{1, 'n', b.offsetOf(1), 0}});
    // The newest trailer has no /Root, so the value has to come from the older one.
    EXPECT_EQ(e.rootObject(), 1);

    // Several subsections, one of them of 0 entries, without /Size in the tail.
    C_fileBuilder s("%PDF-1.4\n");
    s.object(1, "<< /Type /Catalog >>");
    s.object(7, "<< >>");
    // Offset 9 for object 1 is the length of the header "%PDF-1.4\n". The "5 0" subsection has no
    // rows, so "7 1" must be read as the next subsection header and not as an entry.
    int64_t x = s.raw(
        "xref\n0 2\n0000000000 65535 f\r\n" + std::string("0000000009 00000 n\r\n") + "5 0\n7 1\n" +
        [&] {
            char l[32];
            std::snprintf(l, sizeof l, "%010lld 00000 n\r\n", (long long)s.offsetOf(7));
            return std::string(l);
        }() +
        "trailer\n<< /Root 1 0 R >>\n");
    C_pdfXrefTable m = readBytes(dir, s.finish(x));
    // With no /Size, the count follows from the highest listed number: 7 + 1.
    EXPECT_EQ(m.count(), 8);
    expectEntries(m, {{1, 'n', 9, 0}, {7, 'n', s.offsetOf(7), 0}});

    // Ten-digit offsets beyond 4 GiB do not wrap.
    C_fileBuilder g("%PDF-1.4\n");
    // 4294967296 + 17 cut to 32 bits would be 17, so a wrapped offset is plainly visible. The
    // trailer has no /Root, so no catalog is named at an offset past the end of this tiny file.
    int64_t gx = g.classic({{0, -1}, {1, 5000000000LL}, {2, 4294967296LL + 17}}, "/Size 3");
    C_pdfXrefTable far = readBytes(dir, g.finish(gx));
    expectEntries(far, {{1, 'n', 5000000000LL, 0}, {2, 'n', 4294967313LL, 0}});
}

TEST(XrefRead, DamagedChainsEndTheReading) {
    TempDir dir;
    C_fileBuilder b("%PDF-1.4\n");
    b.object(1, "<< /Type /Catalog >>");
    b.object(2, "<< >>");
    // Two sections whose /Prev name each other: the first is patched once the second's
    // offset is known (the placeholder has the width of the number).
    int64_t a = b.classic({{0, -1}, {1, b.offsetOf(1)}}, "/Size 3 /Prev BBBBBBBBBB");
    // startxref names this section, its /Prev leads to the first one, and the patched /Prev there
    // leads back here.
    int64_t bOffset =
        b.classic({{2, b.offsetOf(2)}}, "/Size 3 /Root 1 0 R /Prev " + std::to_string(a));
    std::string looped = b.finish(bOffset);
    char digits[16];
    // Zero padding to ten digits keeps the replacement as long as the placeholder, so the offsets
    // behind it stay valid.
    std::snprintf(digits, sizeof digits, "%010lld", static_cast<long long>(bOffset));
    looped.replace(looped.find("BBBBBBBBBB"), 10, digits);
    // Reading has to stop at the repeated section and still keep what both sections gave: object 1
    // from the first and object 2 from the second.
    C_pdfXrefTable t = readBytes(dir, looped);
    expectEntries(t, {{1, 'n', b.offsetOf(1), 0}, {2, 'n', b.offsetOf(2), 0}});

    // Sections that end with the file, offsets outside it, a /Size far beyond the file.
    std::string simple = test::buildSimpleDocument(2);
    size_t xref = simple.find("xref\n");
    // Each case is a damaged variant of the same small document. The huge /Size case cuts seven
    // characters, the length of "/Size " and one digit, so it relies on the document having a
    // single-digit size.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated inside the entries",
         simple.substr(0, xref + 60) + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n"},
        {"truncated trailer",
         simple.substr(0, simple.find("trailer") + 12) + "\nstartxref\n" + std::to_string(xref)},
        {"startxref beyond the file",
         simple.substr(0, simple.rfind("startxref")) + "startxref\n99999999\n%%EOF\n"},
        {"negative /Prev", simple.substr(0, simple.find(">>\nstartxref")) +
                               " /Prev -50 >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n"},
        {"huge /Size", simple.substr(0, simple.find("/Size")) + "/Size 2000000000" +
                           simple.substr(simple.find("/Size") + 7)},
        {"subsection start beyond any integer",
         simple.substr(0, xref) +
             "xref\n99999999999999999999 2\n0000000010 00000 n\r\n0000000010 00000 "
             "n\r\ntrailer\n<< >>\nstartxref\n" +
             std::to_string(xref) + "\n%%EOF\n"},
        {"subsection count beyond the file",
         simple.substr(0, xref) +
             "xref\n0 900000000\n0000000000 65535 f\r\n0000000010 00000 n\r\n" + "startxref\n" +
             std::to_string(xref) + "\n%%EOF\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C_pdfXrefTable d = readBytes(dir, c.bytes);
        // The bound shows that neither a /Size of 2000000000 nor a count of 900000000 is taken at
        // its word when the table is sized.
        EXPECT_LE(d.count(), 65536);
    }
    // Index 4 is the huge /Size case, so moving the cases around breaks this line. Besides staying
    // bounded, that file must still give its real entries.
    C_pdfXrefTable huge = readBytes(dir, cases[4].bytes);
    EXPECT_EQ(huge.entry(4)->offset, static_cast<int64_t>(simple.find("4 0 obj")));
}

// ---------------------------------------------------------------------------
// Reading cross-reference streams

TEST(XrefStream, IndexSubsectionsCompressedEntriesAndPredictors) {
    TempDir dir;
    for (Predictor predictor : {Predictor::none, Predictor::pngUp, Predictor::tiff}) {
        SCOPED_TRACE(static_cast<int>(predictor));
        C_fileBuilder b;
        b.object(1, "<< /Type /Catalog >>");
        b.object(2, "<< >>");
        int64_t at = static_cast<int64_t>(b.bytes().size());
        // Five rows match the five numbers of /Index in order. The widths 1, 2, 1 make each entry
        // four bytes, and the 65535 of the first row is stored as FF.
        std::vector<S_row> rows = {{0, 0, 65535},
                                   {1, static_cast<uint64_t>(b.offsetOf(1)), 0},
                                   {1, static_cast<uint64_t>(b.offsetOf(2)), 0},
                                   {2, 12, 0},
                                   {1, static_cast<uint64_t>(at), 0}};
        // /Index [0 3 10 2]: entries 0, 1, 2, then 10 (inside object stream 12) and 11 (this
        // stream).
        b.object(11, xrefStreamBody(
                         rows, 1, 2, 1,
                         "/Size 12 /Index [0 3 10 2] /Root 1 0 R /Info 2 0 R /ID [<aabb><ccdd>]",
                         predictor));
        C_pdfXrefTable t = readBytes(dir, b.finish(at));
        EXPECT_EQ(t.count(), 12);
        EXPECT_EQ(t.rootObject(), 1);
        EXPECT_EQ(t.infoObject(), 2);
        EXPECT_EQ(t.fileId[0].bytes(), "\xaa\xbb");
        // Entry 10 names object stream 12, which the file does not contain; the entry is expected
        // as written.
        expectEntries(t, {{0, 'f', 0, 0},
                          {1, 'n', b.offsetOf(1), 0},
                          {2, 'n', b.offsetOf(2), 0},
                          {10, 'n', 0, 12},
                          {11, 'n', at, 0}});
        // Numbers 3 to 9 are in neither subsection, and type 0 sets them apart from number 0,
        // which is listed as free and has type 'f'.
        for (int n = 3; n < 10; ++n) EXPECT_EQ(t.getType(n), 0) << n;
    }
}

TEST(XrefStream, FieldWidthsTheFormatAllows) {
    TempDir dir;
    struct Case {
        const char* name;
        int w1, w2, w3;
        uint64_t offset;  // of object 1
        bool readable;
    } cases[] = {
        {"no type field means in use", 0, 3, 0, 0, true},
        {"two-byte type field", 2, 4, 2, 0, true},
        {"eight-byte offset beyond 4 GiB", 1, 8, 1, 5000000000ULL, true},
        {"wider than eight bytes", 1, 9, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C_fileBuilder b;
        int64_t obj1 = b.object(1, "<< /Type /Catalog >>");
        int64_t at = static_cast<int64_t>(b.bytes().size());
        // A case offset of 0 stands for the object's real position; any other value is written
        // into the entry as it is.
        uint64_t off1 = c.offset ? c.offset : static_cast<uint64_t>(obj1);
        std::vector<S_row> rows = {{1, off1, 0}, {1, static_cast<uint64_t>(at), 0}};
        // Without a type field every row means "in use", so a free entry for object 0 cannot be
        // expressed. The row is then left out and /Index starts at 1 instead of 0.
        if (c.w1 != 0) rows.insert(rows.begin(), S_row{0, 0, 0});
        std::string index = c.w1 != 0 ? "/Index [0 3]" : "/Index [1 2]";
        std::string body;
        if (c.w2 > 8) {
            // These rows are 10 bytes each, while the /W below claims 1 + 9 + 1 = 11.
            std::string raw = encodeRows(rows, 1, 8, 1);  // any bytes: the widths are refused
            std::string data = deflated(raw);
            body = "<< /Type /XRef /W [1 9 1] /Size 3 /Filter /FlateDecode /Length " +
                   std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
        } else {
            // The catalog is the stream itself: an offset beyond the file end is then read
            // as written, not taken for damage.
            body = xrefStreamBody(rows, c.w1, c.w2, c.w3, "/Size 3 " + index + " /Root 2 0 R");
        }
        b.object(2, body);
        C_pdfXrefTable t = readBytes(dir, b.finish(at));
        if (c.readable) {
            expectEntries(t, {{1, 'n', static_cast<int64_t>(off1), 0}, {2, 'n', at, 0}});
        } else {
            // The stream is refused; the scan of the file finds the object instead.
            EXPECT_TRUE(t.repaired());
            // The scan gives the object's true position, which the refused stream had no part in.
            expectEntries(t, {{1, 'n', obj1, 0}});
        }
    }
}

TEST(XrefStream, EntriesBeyondSizeGrowTheTableWithinBounds) {
    TempDir dir;
    C_fileBuilder b;
    b.object(1, "<< /Type /Catalog >>");
    b.object(4, "<< >>");
    int64_t at = static_cast<int64_t>(b.bytes().size());
    std::vector<S_row> rows = {{0, 0, 0}, {1, (uint64_t)b.offsetOf(1), 0}, {0, 0, 0},
                               {0, 0, 0}, {1, (uint64_t)b.offsetOf(4), 0}, {1, (uint64_t)at, 0},
                               {1, 77, 0}};
    // /Size says 3, /Index lists 0-5, then one entry at an absurd number.
    b.object(5, xrefStreamBody(rows, 1, 4, 1,
                               "/Size 3 /Index [0 6 99999999999999999999 1] /Root 1 0 R"));
    C_pdfXrefTable t = readBytes(dir, b.finish(at));
    // /Size 3 does not cap the table: the subsection 0 to 5 raises the count to 6. The seventh
    // row, with offset 77, belongs to the number too large for any integer and must leave no
    // entry.
    EXPECT_EQ(t.count(), 6);
    expectEntries(t, {{1, 'n', b.offsetOf(1), 0}, {4, 'n', b.offsetOf(4), 0}, {5, 'n', at, 0}});

    // An indirect /Length: the stream runs to "endstream".
    C_fileBuilder r;
    r.object(1, "<< /Type /Catalog >>");
    int64_t at2 = static_cast<int64_t>(r.bytes().size());
    std::string data = deflated(
        encodeRows({{0, 0, 0}, {1, (uint64_t)r.offsetOf(1), 0}, {1, (uint64_t)at2, 0}}, 1, 4, 1));
    // The body is written out by hand because xrefStreamBody puts the length in directly. Here
    // /Length refers to object 3, which comes after the stream and is not listed in it.
    r.object(2,
             "<< /Type /XRef /W [1 4 1] /Size 4 /Index [0 3] /Root 1 0 R /Filter /FlateDecode "
             "/Length 3 0 R >>\nstream\n" +
                 data + "\nendstream");
    r.object(3, std::to_string(data.size()));
    C_pdfXrefTable t2 = readBytes(dir, r.finish(at2));
    expectEntries(t2, {{1, 'n', r.offsetOf(1), 0}, {2, 'n', at2, 0}});
}

// A newer stream section holds object 3 compressed; the older classic section lists it
// at a file offset: the compressed definition stays.
TEST(XrefStream, OlderClassicSectionKeepsNewerCompressedEntries) {
    TempDir dir;
    C_fileBuilder b;
    b.object(1, "<< /Type /Catalog >>");
    b.object(3, "<< /Old true >>");
    int64_t classic = b.classic({{0, -1}, {1, b.offsetOf(1)}, {2, -1}, {3, b.offsetOf(3)}},
                                "/Size 4 /Root 1 0 R");
    b.raw("startxref\n" + std::to_string(classic) + "\n%%EOF\n");
    // /First 4 is the length of "3 0 ", the pair that says object 3 starts at position 0 of the
    // data behind it.
    b.object(2, "<< /Type /ObjStm /N 1 /First 4 /Length 10 >>\nstream\n3 0 << >>\nendstream");
    int64_t at = static_cast<int64_t>(b.bytes().size());
    // /Index [2 3] assigns these rows to objects 2, 3 and 4: 2 at its offset, 3 at index 0 inside
    // object stream 2, and 4 being this stream itself.
    std::vector<S_row> rows = {{1, (uint64_t)b.offsetOf(2), 0}, {2, 2, 0}, {1, (uint64_t)at, 0}};
    b.object(4,
             xrefStreamBody(rows, 1, 4, 1,
                            "/Size 5 /Index [2 3] /Root 1 0 R /Prev " + std::to_string(classic)));
    C_pdfXrefTable t = readBytes(dir, b.finish(at));
    // Object 1 is absent from the newer stream and comes from the older section. Object 2 is free
    // there, but the newer in-use entry stays.
    expectEntries(
        t,
        {{1, 'n', b.offsetOf(1), 0}, {2, 'n', b.offsetOf(2), 0}, {3, 'n', 0, 2}, {4, 'n', at, 0}});
}

// A hybrid update as office software writes it: the classic section lists the
// compressed objects as free and names a stream (/XRefStm) that holds them; an older
// section lists one of them in use at a file offset.
TEST(XrefStream, HybridSectionReadsItsStreamBeforeThePreviousSection) {
    TempDir dir;
    C_fileBuilder b("%PDF-1.4\n");
    b.object(1, "<< /Type /Catalog >>");
    b.object(5, "<< /Old true >>");
    b.object(6, "<< /OldSix true >>");
    // The older section has 5 and 6 in use at file offsets. Reading it too early would show up as
    // the old offset of 5 below.
    int64_t first = b.classic({{0, -1},
                               {1, b.offsetOf(1)},
                               {2, -1},
                               {3, -1},
                               {4, -1},
                               {5, b.offsetOf(5)},
                               {6, b.offsetOf(6)}},
                              "/Size 7 /Root 1 0 R");
    b.raw("startxref\n" + std::to_string(first) + "\n%%EOF\n");
    b.object(3, "<< /Type /ObjStm /N 1 /First 4 /Length 10 >>\nstream\n5 0 << >>\nendstream");
    b.object(6, "<< /NewSix true >>");
    int64_t stream = static_cast<int64_t>(b.bytes().size());
    // The stream gives 3 in use, 5 inside object stream 3, 6 at an offset the table also gives.
    std::vector<S_row> rows = {{1, (uint64_t)b.offsetOf(3), 0}, {0, 0, 0}, {2, 3, 0}, {1, 999, 0}};
    // /Index [3 4] covers objects 3 to 6. The stream names neither /Root nor /Prev, so both have
    // to come from the trailer of the classic section that points to it.
    b.object(4, xrefStreamBody(rows, 1, 4, 1, "/Size 7 /Index [3 4]"));
    // The table marks 3 and 5 as free, yet its /XRefStm stream may still fill them in. Object 6 is
    // in use here, so the stream's 999 must not replace its offset.
    int64_t table = b.classic({{0, -1}, {3, -1}, {4, -1}, {5, -1}, {6, b.offsetOf(6)}},
                              "/Size 7 /Root 1 0 R /XRefStm " + std::to_string(stream) + " /Prev " +
                                  std::to_string(first));
    C_pdfXrefTable t = readBytes(dir, b.finish(table));
    EXPECT_EQ(t.rootObject(), 1);
    expectEntries(t, {{1, 'n', b.offsetOf(1), 0},
                      {3, 'n', b.offsetOf(3), 0},
                      {5, 'n', 0, 3},                // not the older section's offset
                      {6, 'n', b.offsetOf(6), 0}});  // the table's own in-use entry stays
    // The table, its stream and the older section all list object 4 as free, so nothing fills it
    // in.
    EXPECT_EQ(t.getType(4), 'f');
}

}  // namespace
}  // namespace colvane
