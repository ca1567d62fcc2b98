// Helpers shared by the document tests: fixture files on disk, files whose
// objects live in object streams, and looking into a finished output.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver/pdfFile.h"
#include "support/pdfFixture.h"
#include "support/run.h"

namespace colvane::test {

// Builds small PDF files as strings, puts them in a temporary directory and looks into what the
// library makes of them. A test composes the bytes, stores them through writeFixture and hands the
// returned path to C_pdfFile. After the output is finished, objectText opens it afresh and countOf
// counts patterns in text.
inline std::string writeFixture(const TempDir& dir, const std::string& name,
                                const std::string& bytes) {
    std::string path = dir.file(name);
    writeFile(path, bytes);
    return path;
}

// A file with a cross-reference stream: `plain` objects stored as usual, and
// `packed` objects stored in object stream `streamNumber` (uncompressed). With
// `lengthObject` non-zero the object stream's /Length is a reference to it.
inline std::string buildObjectStreamPdf(const std::vector<FixtureObject>& plain,
                                        const std::vector<FixtureObject>& packed, int streamNumber,
                                        const std::string& trailer, int lengthObject = 0) {
    std::string out = "%PDF-1.5\n";
    // The size is one more than the highest number in use, and the cross-reference stream then
    // takes the next number. Packed objects 1 to 3 in stream 4 give size 5, so the table becomes
    // object 5 and /Size 6.
    int size = streamNumber + 1;
    for (const auto& o : plain) size = std::max(size, o.number + 1);
    for (const auto& o : packed) size = std::max(size, o.number + 1);
    if (lengthObject) size = std::max(size, lengthObject + 1);
    int xrefNumber = size++;
    std::map<int, long> offsets;
    std::map<int, int> indexInStream;
    for (const auto& o : plain) {
        offsets[o.number] = static_cast<long>(out.size());
        out += std::to_string(o.number) + " 0 obj\n" + o.body + "\nendobj\n";
    }
    std::string header;
    std::string bodies;
    for (size_t i = 0; i < packed.size(); ++i) {
        // Each pair holds an object number and an offset counted from the first body, which is why
        // /First is the header's length.
        header += std::to_string(packed[i].number) + " " + std::to_string(bodies.size()) + " ";
        bodies += packed[i].body + "\n";
        indexInStream[packed[i].number] = static_cast<int>(i);
    }
    std::string data = header + bodies;
    offsets[streamNumber] = static_cast<long>(out.size());
    std::string length =
        lengthObject ? std::to_string(lengthObject) + " 0 R" : std::to_string(data.size());
    out += std::to_string(streamNumber) + " 0 obj\n<< /Type /ObjStm /N " +
           std::to_string(packed.size()) + " /First " + std::to_string(header.size()) +
           " /Length " + length + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    if (lengthObject) {
        offsets[lengthObject] = static_cast<long>(out.size());
        out +=
            std::to_string(lengthObject) + " 0 obj\n" + std::to_string(data.size()) + "\nendobj\n";
    }
    long xrefOffset = static_cast<long>(out.size());
    // The cross-reference stream lists itself, at the offset that startxref also names.
    offsets[xrefNumber] = xrefOffset;
    std::string rows;
    // Writes one row of seven bytes, high byte first. The widths must agree with the /W [1 4 2]
    // below.
    auto put = [&rows](int type, long field2, int field3) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8)
            rows += static_cast<char>((field2 >> shift) & 0xFF);
        rows += static_cast<char>((field3 >> 8) & 0xFF);
        rows += static_cast<char>(field3 & 0xFF);
    };
    // Without an /Index the rows must run from 0 without a gap, so unused numbers get a free row.
    for (int n = 0; n < size; ++n) {
        if (offsets.count(n))
            put(1, offsets[n], 0);
        else if (indexInStream.count(n))
            put(2, streamNumber, indexInStream[n]);
        else
            put(0, 0, n == 0 ? 65535 : 0);
    }
    out += std::to_string(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size) +
           " /W [1 4 2] " + trailer + " /Length " + std::to_string(rows.size()) + " >>\nstream\n" +
           rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
    return out;
}

// The text of object `number` of a finished file, through "endobj"; empty when absent.
inline std::string objectText(const std::string& path, int32_t number) {
    // A file that does not open and an object that is not there both give the empty string.
    C_pdfFile file(path, openMode::readInput);
    S_objectText object;
    if (!file.isOpen() || !file.readObject(number, object)) return std::string();
    return object.bytes;
}

inline size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after the last match, so overlapping matches count: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace colvane::test
