// Cross-reference streams and object streams of the real files of the corpus, read with
// the syntax primitives alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "syntax/objectReader.h"
#include "syntax/pdfObject.h"
#include "syntax/tokens.h"

namespace colvane {
namespace {

// One decoded row of a cross-reference stream. The type decides what the other fields mean: for
// type 1, field2 is the object's offset in the file; for type 2, it is the number of the object
// stream that holds the object.
struct XrefRow {
    int64_t type = 0, field2 = 0, field3 = 0;
};

// Collects each run of digits and ignores everything between them, so "[0 12 40 3]" gives 0, 12,
// 40, 3. Signs and decimal points count as separators too, which suits /W and /Index, whose
// entries are non-negative integers.
std::vector<int64_t> numbers(const std::string& text) {
    std::vector<int64_t> out;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        while (p < end && !isDigit(static_cast<unsigned char>(*p))) ++p;
        if (p >= end) break;
        out.push_back(readNumber(p, end));
        while (p < end && isDigit(static_cast<unsigned char>(*p))) ++p;
    }
    return out;
}

// Looks only at the last 1024 bytes, or at the whole file when it is shorter. The search runs
// backwards because an updated file can hold several startxref keywords and the last one counts.
// Gives -1 when there is none.
int64_t lastStartxref(FILE* f) {
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    long from = size > 1024 ? size - 1024 : 0;
    std::fseek(f, from, SEEK_SET);
    std::string tail(static_cast<size_t>(size - from), '\0');
    tail.resize(std::fread(&tail[0], 1, tail.size(), f));
    size_t at = tail.rfind("startxref");
    if (at == std::string::npos) return -1;
    // The 9 steps over the length of "startxref".
    return readNumber(tail.data() + at + 9, tail.data() + tail.size());
}

// The value of object `number` in a decoded object stream, as the cache takes it.
bool extractMember(const std::string& data, int64_t first, int32_t number, std::string& out) {
    std::vector<S_streamMember> members;
    if (!readObjectStreamHeader(data, first, INT64_MAX, members)) return false;
    for (const S_streamMember& member : members)
        if (member.number == number) return memberValue(data, member, out);
    // Reached when the stream's header does not list the number; the caller reports it as a failed
    // expectation.
    return false;
}

// The object at `offset`, its stream loaded with an indirect /Length resolved through `rows`.
C_pdfObject readStreamObject(FILE* f, int64_t offset, const S_keyDef* table,
                             const std::map<int64_t, XrefRow>& rows) {
    std::string text;
    if (!readObjectAt(f, offset, text)) return C_pdfObject();
    const size_t end = text.size();
    C_pdfObject o(text.data(), end, table, true);
    // A direct /Length needs nothing more here. For a reference, declaredLength() serves as the
    // object number to look up in the rows.
    if (o.lengthIsReference()) {
        auto row = rows.find(o.declaredLength());
        // Only a type 1 row gives a file offset to read from. With any other row, or none, the
        // object is returned as it was constructed.
        if (row != rows.end() && row->second.type == 1) {
            std::string lengthText;
            if (readObjectAt(f, row->second.field2, lengthText)) {
                const size_t lengthEnd = lengthText.size();
                // The first "obj" belongs to the header, so for "7 0 obj 1234 endobj" reading
                // starts three bytes further on and gives 1234.
                size_t obj = lengthText.find("obj");
                if (obj != std::string::npos && obj < lengthEnd) {
                    int64_t n =
                        readNumber(lengthText.data() + obj + 3, lengthText.data() + lengthEnd);
                    o.takeStream(text.data(), end, static_cast<size_t>(n));
                }
            }
        }
    }
    return o;
}

// For each suitable file, decodes the last cross-reference stream into rows, then uses those rows
// to find each object stream and take every compressed object out of it.
TEST(CorpusStreams, CrossReferenceAndObjectStreamsDecode) {
    int xrefStreams = 0;
    int extracted = 0;
    for (const auto& file : test::corpusFiles()) {
        if (!file.has("xref-stream") || file.pages < 0) continue;
        FILE* f = std::fopen(file.path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << file.name;
        int64_t start = lastStartxref(f);
        std::string text;
        // Covers a missing startxref, reported as -1, as well as an offset where no object can be
        // read.
        if (start <= 0 || !readObjectAt(f, start, text)) {
            std::fclose(f);
            continue;
        }
        C_pdfObject xref(text.data(), text.size(), trailerKeys, true);
        const std::string* type = xref.getValue(keyType);
        if (type == nullptr || type->compare(0, 5, "/XRef") != 0) {
            std::fclose(f);
            continue;  // the last section is a classic table
        }
        ++xrefStreams;
        std::vector<int64_t> w = numbers(*xref.getValue(keyW));
        ASSERT_EQ(w.size(), 3u) << file.name;
        std::vector<int64_t> index;
        if (const std::string* i = xref.getValue(keyIndex)) {
            index = numbers(*i);
        } else {
            // Without /Index the section is one range from object 0 up to /Size.
            index = {0,
                     readNumber(xref.getValue(keySize)->data(),
                                xref.getValue(keySize)->data() + xref.getValue(keySize)->size())};
        }
        int64_t count = 0;
        // /Index holds pairs of first number and count, so the counts sit at odd positions: [0 3
        // 10 2] describes 5 rows.
        for (size_t k = 1; k < index.size(); k += 2) count += index[k];
        const std::string data = xref.getStreamData(true);
        const int64_t rowSize = w[0] + w[1] + w[2];
        // Besides checking the decoding, this keeps the unchecked data[at++] below within bounds.
        // With /W [1 2 1] and 5 rows, exactly 20 bytes are expected.
        ASSERT_EQ(static_cast<int64_t>(data.size()), rowSize * count) << file.name;

        std::map<int64_t, XrefRow> rows;
        size_t at = 0;
        for (size_t k = 0; k + 1 < index.size(); k += 2) {
            for (int64_t n = 0; n < index[k + 1]; ++n) {
                XrefRow row;
                int64_t* fields[3] = {&row.type, &row.field2, &row.field3};
                for (int c = 0; c < 3; ++c) {
                    int64_t v = 0;
                    // Fields are big-endian: the bytes 01 2C give 1 * 256 + 44 = 300. A width of 0
                    // reads nothing and leaves 0.
                    for (int64_t b = 0; b < w[c]; ++b)
                        v = v * 256 + static_cast<unsigned char>(data[at++]);
                    *fields[c] = (c == 0 && w[0] == 0) ? 1 : v;
                }
                ASSERT_LE(row.type, 2) << file.name << " object " << index[k] + n;
                rows[index[k] + n] = row;
            }
        }
        if (file.encrypted()) {
            std::fclose(f);
            continue;  // object streams are encrypted
        }
        // Both maps are keyed by object stream number, so a stream shared by many objects is read
        // and decoded once.
        std::map<int64_t, std::string> decoded;
        std::map<int64_t, int64_t> firsts;
        for (const auto& [number, row] : rows) {
            if (row.type != 2) continue;
            auto stream = rows.find(row.field2);
            // The containing stream must itself lie directly in the file, since its row has to
            // supply an offset.
            if (stream == rows.end() || stream->second.type != 1) continue;
            if (!decoded.count(row.field2)) {
                C_pdfObject objStm = readStreamObject(f, stream->second.field2, streamKeys, rows);
                ASSERT_NE(objStm.getValue(keyFirst), nullptr) << file.name;
                const std::string* first = objStm.getValue(keyFirst);
                firsts[row.field2] = readNumber(first->data(), first->data() + first->size());
                decoded[row.field2] = objStm.getStreamData(true);
                ASSERT_FALSE(decoded[row.field2].empty()) << file.name << " " << row.field2;
            }
            std::string out;
            // The row's index within the stream, field3, is not used: the member is found by its
            // number in the stream's header.
            EXPECT_TRUE(extractMember(decoded[row.field2], firsts[row.field2],
                                      static_cast<int32_t>(number), out))
                << file.name << " object " << number;
            EXPECT_FALSE(out.empty()) << file.name << " object " << number;
            ++extracted;
        }
        std::fclose(f);
    }
    // Files are skipped for several reasons above, so these minimums keep the test from passing
    // when hardly anything was decoded.
    EXPECT_GT(xrefStreams, 5);
    EXPECT_GT(extracted, 100);
}

}  // namespace
}  // namespace colvane
