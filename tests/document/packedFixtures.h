// Files whose objects live in compressed object streams listed by a cross-reference
// stream, with the /Length of each stream given as any text: the fixtures of absurd
// lengths and of the memory the decoded streams may hold.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/deflate.h"
#include "support/pdfFixture.h"

namespace colvane::test {

struct S_packedStream {
    int number;
    std::vector<FixtureObject> members;
    std::string length;  // the /Length text; empty for the true length
    size_t padding = 0;  // zero bytes after the members, so that a small stream inflates big
};

// `plain` objects at their offsets, the members of each stream packed into it
// (/FlateDecode), and a cross-reference stream (/W [1 4 2]) numbered after every other
// object, whose /Length is `xrefLength` when given.
inline std::string buildPackedPdf(const std::vector<FixtureObject>& plain,
                                  const std::vector<S_packedStream>& streams,
                                  const std::string& trailer, const std::string& xrefLength = "") {
    std::string out = "%PDF-1.5\n";
    int size = 1;
    for (const auto& o : plain) size = std::max(size, o.number + 1);
    for (const auto& s : streams) {
        size = std::max(size, s.number + 1);
        for (const auto& m : s.members) size = std::max(size, m.number + 1);
    }
    const int xrefNumber = size++;
    std::map<int, long> offsets;
    std::map<int, std::pair<int, int>> packed;  // member to (stream, index)
    for (const auto& o : plain) {
        offsets[o.number] = static_cast<long>(out.size());
        out += std::to_string(o.number) + " 0 obj\n" + o.body + "\nendobj\n";
    }
    for (const auto& s : streams) {
        std::string header;
        std::string bodies;
        for (size_t i = 0; i < s.members.size(); ++i) {
            header +=
                std::to_string(s.members[i].number) + " " + std::to_string(bodies.size()) + " ";
            bodies += s.members[i].body + "\n";
            packed[s.members[i].number] = {s.number, static_cast<int>(i)};
        }
        const std::string data = deflated(header + bodies + std::string(s.padding, '\0'));
        offsets[s.number] = static_cast<long>(out.size());
        out += std::to_string(s.number) + " 0 obj\n<< /Type /ObjStm /N " +
               std::to_string(s.members.size()) + " /First " + std::to_string(header.size()) +
               " /Filter /FlateDecode /Length " +
               (s.length.empty() ? std::to_string(data.size()) : s.length) + " >>\nstream\n" +
               data + "\nendstream\nendobj\n";
    }
    const long xrefOffset = static_cast<long>(out.size());
    offsets[xrefNumber] = xrefOffset;
    std::string rows;
    auto put = [&rows](int type, long field2, int field3) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8)
            rows += static_cast<char>((field2 >> shift) & 0xFF);
        rows += static_cast<char>((field3 >> 8) & 0xFF);
        rows += static_cast<char>(field3 & 0xFF);
    };
    for (int n = 0; n < size; ++n) {
        if (offsets.count(n))
            put(1, offsets[n], 0);
        else if (packed.count(n))
            put(2, packed[n].first, packed[n].second);
        else
            put(0, 0, n == 0 ? 65535 : 0);
    }
    out += std::to_string(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size) +
           " /W [1 4 2] " + trailer + " /Length " +
           (xrefLength.empty() ? std::to_string(rows.size()) : xrefLength) + " >>\nstream\n" +
           rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
    return out;
}

// One page showing `label`, its dictionary packed in object stream 10 whose /Length is
// `streamLength`; the cross-reference stream's /Length is `xrefLength`. Object 2 is left
// to `extra` (a length object, say): the page tree root is object 3.
inline std::string packedPageDocument(const std::string& label, const std::string& streamLength,
                                      const std::string& xrefLength = "",
                                      const std::vector<FixtureObject>& extra = {}) {
    const std::string content = "BT /F1 36 Tf 20 80 Td (" + label + ") Tj ET";
    std::vector<FixtureObject> plain = {
        {1, "<< /Type /Catalog /Pages 3 0 R >>"},
        {3,
         "<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 300 200]"
         " /Resources << /Font << /F1 6 0 R >> >> >>"},
        {5, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                "\nendstream"},
        {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    };
    plain.insert(plain.end(), extra.begin(), extra.end());
    const S_packedStream stream{
        10, {{4, "<< /Type /Page /Parent 3 0 R /Contents 5 0 R >>"}}, streamLength};
    return buildPackedPdf(plain, {stream}, "/Root 1 0 R", xrefLength);
}

struct S_lengthCase {
    const char* name;
    std::string bytes;
    int pages;  // pages the document still gives
};

// Absurd /Length values of the object stream that holds the page and of the
// cross-reference stream, written directly or through a reference. A length beyond the
// file ends with the file, so the page is still read; a reference that names no object
// of the table leaves the object stream unread.
inline std::vector<S_lengthCase> absurdLengthDocuments(const std::string& label) {
    const std::string huge = "99999999999999";
    const std::string largest = "9223372036854775807";
    return {
        {"object-stream-direct-huge", packedPageDocument(label, huge), 1},
        {"object-stream-direct-int64-max", packedPageDocument(label, largest), 1},
        {"object-stream-reference-to-huge", packedPageDocument(label, "2 0 R", "", {{2, huge}}), 1},
        {"object-stream-reference-to-int64-max",
         packedPageDocument(label, "2 0 R", "", {{2, largest}}), 1},
        // Read as object 2 when narrowed to 32 bits.
        {"object-stream-reference-beyond-32-bits",
         packedPageDocument(label, "4294967298 0 R", "", {{2, huge}}), 1},
        {"xref-stream-direct-huge", packedPageDocument(label, "", huge), 1},
        {"xref-stream-direct-int64-max", packedPageDocument(label, "", largest), 1},
        {"xref-stream-reference-to-huge", packedPageDocument(label, "", "2 0 R", {{2, huge}}), 1},
        {"xref-stream-reference-beyond-32-bits",
         packedPageDocument(label, "", "4294967298 0 R", {{2, huge}}), 1},
    };
}

}  // namespace colvane::test
