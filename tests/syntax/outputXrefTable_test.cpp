/*
 * Checks the table that numbers the objects of a PDF being written and then writes its
 * cross-reference section and trailer. Tests fill a table through add and the setters, then either
 * inspect its entries or write it to a temporary file and compare the text. Entry 0 exists from
 * the start as the head of the free list, so object numbers begin at 1.
 */
#include "syntax/outputXrefTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/pdfFixture.h"
#include "support/run.h"

namespace colvane {
namespace {

using test::TempDir;

// The prefix stands for what precedes the table in the file and so decides the startxref offset.
// The file is closed before it is read back, so that buffered bytes have reached it.
std::string writeToString(C_outputXrefTable& table, const std::string& prefix = "") {
    TempDir dir;
    std::string path = dir.file("out.pdf");
    FILE* f = std::fopen(path.c_str(), "wb+");
    std::fwrite(prefix.data(), 1, prefix.size(), f);
    EXPECT_TRUE(table.writeTable(f));
    std::fclose(f);
    return test::readFile(path);
}

TEST(XrefOutput, NewTableHandsOutNumbersAndWritesSectionAndTrailer) {
    C_outputXrefTable t;
    EXPECT_EQ(t.count(), 1);
    EXPECT_EQ(t.add(15, 0, 'n'), 1);
    EXPECT_EQ(t.add(0, 0, 'n'), 2);
    EXPECT_EQ(t.add(120, 0, 'n'), 3);
    // Object 2 was added with offset 0; its number can be handed out before its position is known.
    t.setOffset(2, 77);
    EXPECT_EQ(t.entry(2)->offset, 77);
    t.setRootObject(3);
    EXPECT_STREQ(t.setVersion(1, 4), "1.4");
    std::string out = writeToString(t, "%PDF-1.4\r\n");
    // The prefix is 10 bytes long, hence startxref 10. /Size is 4 because it counts entry 0 with
    // the three objects.
    EXPECT_EQ(out,
              "%PDF-1.4\r\n"
              "xref\r\n0 4\r\n"
              "0000000000 65535 f\r\n"
              "0000000015 00000 n\r\n"
              "0000000077 00000 n\r\n"
              "0000000120 00000 n\r\n"
              "trailer\r\n<<\r\n/Size 4\r\n/Root 3 0 R\r\n/Info 0 0 R\r\n>>\r\n"
              "startxref\r\n10\r\n%%EOF\r\n");
}

TEST(XrefOutput, EncryptedTrailerRepeatsTheFirstIdString) {
    C_outputXrefTable t;
    t.add(9, 0, 'n');
    t.setEncryptObject(1);
    t.fileId[0].setBytes("\x01\xab", 2, pdfString::hexadecimal);
    std::string out = writeToString(t);
    EXPECT_NE(out.find("/Encrypt 1 0 R\r\n/ID [<01ab><01ab>]\r\n>>\r\nstartxref\r\n0\r\n%%EOF\r\n"),
              std::string::npos)
        << out;

    // Read from a file as a literal string, or long: still hexadecimal digits, all of them.
    t.fileId[0].setBytes("a)b", 3, pdfString::literal);
    // The bytes of "a)b" are 61, 29 and 62 in hexadecimal.
    EXPECT_NE(writeToString(t).find("/ID [<612962><612962>]"), std::string::npos);
    t.fileId[0].setBytes(std::string(200, '\x11').data(), 200, pdfString::hexadecimal);
    EXPECT_NE(writeToString(t).find("/ID [<" + std::string(400, '1') + "><"), std::string::npos);
}

// Offsets of free entries serve as links here: after 5 and 8 are freed, entry 0 points to 5 and 5
// points to 8.
TEST(XrefOutput, FreedObjectsFormAChainFromEntryZero) {
    C_outputXrefTable t;
    for (int i = 0; i < 9; ++i) t.add(100 + i, 0, 'n');
    t.freeObject(5);
    t.freeObject(8);
    EXPECT_EQ(t.entry(0)->offset, 5);
    EXPECT_EQ(t.entry(5)->offset, 8);
    EXPECT_EQ(t.entry(5)->generation, 1);
    EXPECT_EQ(t.getType(5), 'f');
    EXPECT_EQ(t.entry(8)->generation, 1);
    EXPECT_EQ(t.getType(8), 'f');
    t.freeObject(0);  // the head of the chain is not an object to free
    t.freeObject(42);
    EXPECT_EQ(t.entry(0)->generation, 65535);
    EXPECT_EQ(t.entry(8)->offset, 107);  // unchanged
}

TEST(XrefOutput, GrowsPastManyBlocksAndRemovesTheLast) {
    C_outputXrefTable t;
    for (int i = 1; i < 1600; ++i) ASSERT_EQ(t.add(i, 0, 'n'), i);
    EXPECT_EQ(t.entry(1599)->offset, 1599);
    // removeLast returns the count that remains: 1600 entries, with entry 0 among them, become
    // 1599, so 1599 is no longer a valid number.
    EXPECT_EQ(t.removeLast(), 1599);
    EXPECT_EQ(t.entry(1599), nullptr);
    C_outputXrefTable fresh;
    EXPECT_EQ(fresh.removeLast(), 1);  // entry 0 stays
}

TEST(XrefOutput, NumberedAccessOutsideTheTableChangesNothing) {
    C_outputXrefTable t;
    t.add(10, 0, 'n');
    // With entries 0 and 1 present, 2 is the first number past the end.
    for (int32_t n : {-1, 2, 1 << 30}) {
        EXPECT_EQ(t.getType(n), 0);
        t.setOffset(n, 5);
        t.setType(n, 'n');
        t.freeObject(n);
        EXPECT_EQ(t.entry(n), nullptr);
    }
    EXPECT_EQ(t.entry(1)->offset, 10);
    EXPECT_EQ(t.entry(0)->offset, 0);
}

TEST(XrefOutput, WriteErrorsAndUnwritableOffsetsFail) {
    C_outputXrefTable t;
    t.add(10, 0, 'n');
    // Every write to this Linux device fails for lack of space. So small a table may fit in the
    // stdio buffer, where the error shows only on flushing.
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(t.writeTable(full));
    std::fclose(full);

    // Ten digits cannot hold an offset beyond 9999999999; offsets above 4 GiB still can.
    C_outputXrefTable big;
    big.add(5000000000LL, 0, 'n');
    EXPECT_NE(writeToString(big).find("5000000000 00000 n\r\n"), std::string::npos);
    // Eleven digits. The same table was written successfully just before, so this entry alone
    // causes the failure.
    big.add(10000000000LL, 0, 'n');
    TempDir dir;
    FILE* f = std::fopen(dir.file("x").c_str(), "wb");
    EXPECT_FALSE(big.writeTable(f));
    std::fclose(f);
}

TEST(XrefOutput, VersionTakesTwoDigits) {
    C_outputXrefTable t;
    EXPECT_STREQ(t.version(), "...");
    EXPECT_STREQ(t.setVersion(1, 7), "1.7");
    EXPECT_STREQ(t.setVersion(12, 3), "1.7");  // not a digit: unchanged
}

}  // namespace
}  // namespace colvane
