// A small stream that inflates into far more than any real cross-reference or object
// stream holds: decoding stops at the limit and keeps what it decoded.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "syntax/pdfObject.h"

namespace colvane {
namespace {

// Zero bytes, `total` of them, deflated a megabyte at a time (about 1000 to 1).
std::string deflatedZeros(size_t total) {
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, 1), Z_OK);
    const std::string chunk(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    for (size_t given = 0; given < total;) {
        const size_t n = std::min(chunk.size(), total - given);
        given += n;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        zs.avail_in = static_cast<uInt>(n);
        const int flush = given == total ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buffer);
            zs.avail_out = sizeof buffer;
            deflate(&zs, flush);
            out.append(buffer, sizeof buffer - zs.avail_out);
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    return out;
}

TEST(PdfObjectLimits, InflatingStopsAtTheLimit) {
    const std::string bomb = deflatedZeros(C_pdfObject::maxDecodedSize + (64 << 20));
    ASSERT_LT(bomb.size(), 2u << 20);
    C_pdfObject object;
    object.addEntry("/Filter", "/FlateDecode", 12, keyFilter);
    object.appendStreamData(bomb.data(), bomb.size());
    const std::string decoded = object.getStreamData(true);
    EXPECT_EQ(decoded.size(), C_pdfObject::maxDecodedSize);
    EXPECT_EQ(decoded.find_first_not_of('\0'), std::string::npos);
}

TEST(PdfObjectLimits, StreamsBelowTheLimitDecodeWhole) {
    const size_t size = (1 << 20) + 12345;
    const std::string packed = deflatedZeros(size);
    C_pdfObject object;
    object.addEntry("/Filter", "/FlateDecode", 12, keyFilter);
    object.appendStreamData(packed.data(), packed.size());
    EXPECT_EQ(object.getStreamData(true).size(), size);
}

}  // namespace
}  // namespace colvane
