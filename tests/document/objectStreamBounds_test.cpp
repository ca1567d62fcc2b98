// Object streams whose claims are absurd, and the memory their decoded bytes may hold:
// a length is bounded by the file before anything is allocated, a reference is never
// narrowed to another object's number, and the cache is bounded by its decoded bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/documentFixtures.h"
#include "document/objectStreamCache.h"
#include "document/packedFixtures.h"
#include "syntax/xrefTable.h"

namespace colvane {
namespace {

using test::absurdLengthDocuments;
using test::buildPackedPdf;
using test::FixtureObject;
using test::S_packedStream;
using test::TempDir;
using test::writeFixture;

// Checks that object streams with absurd claims still open, and that decoded streams are cached
// within a bound. The first test goes through C_pdfFile: it opens each damaged document, inserts
// the pages it reports and has qpdf check the output. Most cache tests drive objectStreamCache
// directly through S_cacheRun, which pairs it with a cross-reference table and an open file. They
// ask for members and then compare the held bytes, held streams and number of decodings, which
// tell a kept stream from one decoded again.
TEST(AbsurdLengths, OpenAndInsertWithoutAllocatingTheClaim) {
    for (const auto& c : absurdLengthDocuments("L1")) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        C_pdfFile in(writeFixture(dir, "in.pdf", c.bytes), openMode::readInput);
        ASSERT_TRUE(in.isOpen());
        EXPECT_EQ(in.pageCount(), c.pages);
        S_objectText page;
        // Object 4 must be readable exactly in those documents that are expected to have a page.
        EXPECT_EQ(in.readObject(4, page), c.pages == 1);

        const std::string outPath = dir.file("out.pdf");
        {
            C_pdfFile out(outPath, openMode::createOutput);
            // A document without pages skips this loop, and its output must still finish as a
            // valid file.
            for (int32_t p = 1; p <= in.pageCount(); ++p)
                EXPECT_EQ(insertPage(out, in, p, out.pagesRoot()), insertDone);
            EXPECT_TRUE(out.finish());
        }
        std::string report;
        EXPECT_TRUE(test::qpdfCheckClean(outPath, &report)) << report;
        EXPECT_EQ(test::qpdfPageCount(outPath), c.pages);
    }
}

// Object streams 20, 21, ... each holding object 100 + k and inflating to `inflated`
// bytes or more; every member is also reachable from the catalog's /Extra array.
std::string manyStreams(int streams, size_t inflated) {
    std::vector<S_packedStream> packed;
    std::string extra;
    for (int k = 0; k < streams; ++k) {
        const int member = 100 + k;
        // Stream and member numbers run in step: k = 3 gives stream 23 holding object 103.
        // S_cacheRun::member relies on the same sums.
        packed.push_back(S_packedStream{
            20 + k, {{member, "<< /Member " + std::to_string(k) + " >>"}}, "", inflated});
        extra += std::to_string(member) + " 0 R ";
    }
    return buildPackedPdf({{1, "<< /Type /Catalog /Pages 2 0 R /Extra [" + extra + "] >>"},
                           {2, "<< /Type /Pages /Kids [] /Count 0 >>"}},
                          packed, "/Root 1 0 R");
}

// Members are initialised in the order of declaration, and each needs the ones before it: the path
// needs the directory, the table and the file need the path, and the cache takes both.
struct S_cacheRun {
    TempDir dir;
    std::string path;
    C_pdfXrefTable xref;
    FILE* file;
    objectStreamCache cache;

    S_cacheRun(const std::string& bytes, size_t limit)
        : path(writeFixture(dir, "in.pdf", bytes)),
          xref(path),
          file(std::fopen(path.c_str(), "rb")),
          cache(xref, file, objectStreamCache::decryptor(), limit) {}
    // This body runs before the members are destroyed, so the file is closed while the cache still
    // exists; the cache must not read from it when it goes.
    ~S_cacheRun() {
        if (file != nullptr) std::fclose(file);
    }
    // Succeeds only when the text matches exactly, so a neighbour's object or trailing bytes count
    // as a failure.
    bool member(int k) {
        std::string value;
        return cache.extract(20 + k, 100 + k, value) &&
               value == "<< /Member " + std::to_string(k) + " >>";
    }
};

TEST(ObjectStreamCache, HeldBytesNeverExceedTheBound) {
    constexpr size_t limit = 256 << 10;
    constexpr int streams = 8;
    S_cacheRun run(manyStreams(streams, 60 << 10), limit);
    ASSERT_GT(run.xref.count(), 0);
    // The second round asks again for streams that the first had to drop, which is what pushes the
    // decodings above eight.
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < streams; ++k) {
            EXPECT_TRUE(run.member(k)) << k;
            EXPECT_LE(run.cache.heldBytes(), limit) << k;
            // The lower bound shows that the stream just used is still held: the cache does not
            // meet its limit by keeping nothing.
            EXPECT_GE(run.cache.heldBytes(), size_t{60} << 10) << k;
        }
    }
    // Eight streams of 60 KiB do not fit together: some had to be decoded again.
    EXPECT_LT(run.cache.heldStreams(), static_cast<size_t>(streams));
    EXPECT_GT(run.cache.decodeCount(), static_cast<size_t>(streams));
}

TEST(ObjectStreamCache, SmallStreamsAreKeptWhateverTheirNumber) {
    constexpr int streams = 12;
    S_cacheRun run(manyStreams(streams, 0), objectStreamCache::maxHeldBytes);
    for (int round = 0; round < 3; ++round)
        for (int k = 0; k < streams; ++k) EXPECT_TRUE(run.member(k)) << k;
    // Three rounds make 36 requests but 12 decodings, one for each stream.
    EXPECT_EQ(run.cache.decodeCount(), static_cast<size_t>(streams));
    EXPECT_EQ(run.cache.heldStreams(), static_cast<size_t>(streams));
    EXPECT_LE(run.cache.heldBytes(), objectStreamCache::maxHeldBytes);
}

TEST(ObjectStreamCache, AStreamLargerThanTheBoundIsUsedAndHeldAlone) {
    constexpr size_t limit = 64 << 10;
    std::vector<S_packedStream> packed = {
        {20, {{100, "<< /Member 0 >>"}}, "", 0},
        {21, {{101, "<< /Member 1 >>"}, {102, "<< /Member 2 >>"}}, "", 200 << 10},
    };
    S_cacheRun run(buildPackedPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                   {2, "<< /Type /Pages /Kids [] /Count 0 >>"}},
                                  packed, "/Root 1 0 R"),
                   limit);
    EXPECT_TRUE(run.member(0));
    std::string value;
    ASSERT_TRUE(run.cache.extract(21, 101, value));
    EXPECT_EQ(value, "<< /Member 1 >>");
    // Stream 20 was dropped to make room, even though stream 21 exceeds the limit by itself.
    EXPECT_EQ(run.cache.heldStreams(), 1u);
    EXPECT_GT(run.cache.heldBytes(), limit);
    // Its other members come from the same decoding.
    ASSERT_TRUE(run.cache.extract(21, 102, value));
    EXPECT_EQ(value, "<< /Member 2 >>");
    // One decoding for stream 20 and one for stream 21; the second member added none.
    EXPECT_EQ(run.cache.decodeCount(), 2u);
    // A small stream afterwards replaces it.
    EXPECT_TRUE(run.member(0));
    EXPECT_EQ(run.cache.heldStreams(), 1u);
    EXPECT_LE(run.cache.heldBytes(), limit);
}

TEST(ObjectStreamCache, HeaderPairsOfObjectsElsewhereStillEndTheirNeighbours) {
    // Stream 10 also holds an old copy of object 7, which the table places in the file
    // (an update replaced it): the copy still ends object 5's text, and is never read.
    TempDir dir;
    // The header order is 5, 7, 6. If the pair for 7 were skipped, the text of 5 would run on to
    // the start of 6 and take in "<< /Old 7 >>".
    const S_packedStream stream{
        10, {{5, "<< /Member 5 >>"}, {7, "<< /Old 7 >>"}, {6, "<< /Member 6 >>"}}, "", 0};
    C_pdfFile in(writeFixture(dir, "in.pdf",
                              buildPackedPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                              {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                                              {7, "<< /New 7 >>"}},
                                             {stream}, "/Root 1 0 R")),
                 openMode::readInput);
    ASSERT_TRUE(in.isOpen());
    struct Case {
        int32_t number;
        const char* text;
    };
    for (const Case& c :
         {Case{5, "<< /Member 5 >>"}, Case{6, "<< /Member 6 >>"}, Case{7, "<< /New 7 >>"}}) {
        S_objectText object;
        ASSERT_TRUE(in.readObject(c.number, object)) << c.number;
        EXPECT_NE(object.bytes.find(c.text), std::string::npos) << object.bytes;
        EXPECT_EQ(object.bytes.find("/Old"), std::string::npos) << object.bytes;
    }
    // Objects 5 and 6 share one decoding, and 7 is read from the file itself.
    EXPECT_EQ(in.objectStreamDecodes(), 1u);
}

TEST(ObjectStreamCache, TakesEachMemberByItsNumberOnly) {
    // The first body has 8 characters and a separator, so the second starts at 9; that one has 7
    // and a separator, so the third starts at 17.
    const S_packedStream stream{20, {{10, "<</A 1>>"}, {11, "[1 2 3]"}, {12, "(twelve)"}}, "", 0};
    const std::string bytes = buildPackedPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}},
        {stream}, "/Root 1 0 R");
    // The header is "10 0 11 9 12 17 ": 9 and 17 are offsets, not objects.
    ASSERT_NE(bytes.find("/First 16 "), std::string::npos);
    S_cacheRun run(bytes, objectStreamCache::maxHeldBytes);
    struct Case {
        int32_t number;
        bool found;
        std::string text;
    };
    // The order differs from the header's, so a lookup by position would fail. The numbers 9 and
    // 17 would be found if offsets were taken for object numbers.
    const Case cases[] = {
        {12, true, "(twelve)"}, {10, true, "<</A 1>>"}, {11, true, "[1 2 3]"}, {13, false, ""},
        {0, false, ""},         {9, false, ""},         {17, false, ""},
    };
    for (const auto& c : cases) {
        // The old content must be gone even when nothing is found.
        std::string out = "stale";
        EXPECT_EQ(run.cache.extract(20, c.number, out), c.found) << c.number;
        EXPECT_EQ(out, c.text) << c.number;
    }
    // Failed lookups do not cause another decoding either.
    EXPECT_EQ(run.cache.decodeCount(), 1u);
}

TEST(ObjectStreamCache, AStreamWithoutFirstHoldsNothing) {
    std::string bytes = buildPackedPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}},
        {{20, {{5, "(x)"}}, "", 0}}, "/Root 1 0 R");
    std::string out;
    {
        // The unchanged bytes are tried first, so the failure below can be put down to the renamed
        // key.
        S_cacheRun sound(bytes, objectStreamCache::maxHeldBytes);
        ASSERT_TRUE(sound.cache.extract(20, 5, out));
        EXPECT_EQ(out, "(x)");
    }
    // Renamed in place, so that every offset stays right.
    const size_t at = bytes.find("/First ");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 7, "/Firsx ");
    S_cacheRun run(bytes, objectStreamCache::maxHeldBytes);
    // The table still covers object 5, so the lookup fails in the stream and not for want of an
    // entry.
    ASSERT_GT(run.xref.count(), 5);
    EXPECT_FALSE(run.cache.extract(20, 5, out));
    // The string still held "(x)" from the first run, so this shows that a failed call clears it.
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace colvane
