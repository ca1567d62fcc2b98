#include "syntax/xrefRepair.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/deflate.h"
#include "support/pdfFixture.h"
#include "support/run.h"
#include "syntax/streamExtent.h"
#include "syntax/xrefTable.h"

namespace colvane {
namespace {

using test::buildPdf;
using test::TempDir;

std::string onePage() {
    return buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                     {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>"},
                     {4, "<< /Length 10 >>\nstream\n0 0 m 9 9 l\nendstream"}},
                    "/Root 1 0 R");
}

std::string write(TempDir& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir.file(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// The offset at which "N 0 obj" starts in bytes.
int64_t at(const std::string& bytes, int n) {
    return static_cast<int64_t>(bytes.find("\n" + std::to_string(n) + " 0 obj") + 1);
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

// Every object of the table sits where the file has it.
void expectOffsetsHold(C_pdfXrefTable& table, const std::string& bytes, int last) {
    for (int n = 1; n <= last; ++n) {
        const S_xrefEntry* e = table.entry(n);
        ASSERT_NE(e, nullptr) << n;
        EXPECT_EQ(e->type, 'n') << n;
        EXPECT_EQ(e->offset, at(bytes, n)) << n;
    }
}

TEST(XrefRepair, ObjectHeaders) {
    struct Case {
        const char* text;
        int32_t number;
        bool holds;
    } cases[] = {
        {"4 0 obj\n<<>>", 4, true}, {"  \r\n4 0 obj<<", 4, true}, {"4 0 obj", 4, true},
        {"4 0 obj", 0, true},       {"14 0 obj", 4, false},       {"4 0 objx", 4, false},
        {"4 0obj", 4, false},       {"4 70000 obj", 4, false},    {"xref\n0 1", 0, false},
        {"-4 0 obj", 4, false},     {"4 0 ob", 4, false},         {"", 0, false},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(holdsObjectHeader(text.data(), text.size(), c.number), c.holds) << c.text;
    }
}

TEST(XrefRepair, StreamLengthIsMeasuredWhenTheDeclaredOneIsWrong) {
    const std::string text = "5 0 obj << >>\nstream\nABCDEFGHIJ\nendstream\nendobj";
    const size_t data = text.find("ABC");
    struct Case {
        int64_t declared;
        int64_t expected;
    } cases[] = {{10, 10}, {3, 11}, {11, 11}, {15, 11}, {1000000000000000LL, 11}, {-1, 11}};
    for (const Case& c : cases)
        EXPECT_EQ(
            measureStreamData(text.data(), text.size(), data, c.declared, endOfLine::keptAsData),
            c.expected)
            << c.declared;
    // 11 takes the end of line along, as every reader allows. A measured length keeps
    // it too: it may be the data's own last byte.
    // Without "endstream" the claim is all there is.
    const std::string cut = "5 0 obj << >>\nstream\nABCDEF";
    EXPECT_EQ(measureStreamData(cut.data(), cut.size(), cut.find("ABC"), 10, endOfLine::keptAsData),
              10);
    // Compressed data ending in 0x0A right before the keyword loses no byte.
    const std::string tight = "5 0 obj << >>\nstream\r\nAB\nendstream\r\nendobj";
    EXPECT_EQ(
        measureStreamData(tight.data(), tight.size(), tight.find("AB"), 7, endOfLine::keptAsData),
        3);
}

TEST(XrefRepair, SoundFileIsReadAsItWas) {
    TempDir dir;
    const std::string bytes = onePage();
    C_pdfXrefTable table(write(dir, "a.pdf", bytes));
    EXPECT_FALSE(table.repaired());
    EXPECT_EQ(table.count(), 5);
    EXPECT_EQ(table.rootObject(), 1);
    expectOffsetsHold(table, bytes, 4);
}

// Each damage the table alone mends: all four objects and the catalog come back.
TEST(XrefRepair, DamagedTablesAreRebuilt) {
    const std::string sound = onePage();
    const size_t xref = sound.find("xref\n");
    const size_t startxref = sound.find("startxref");
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no startxref", sound.substr(0, startxref)},
        {"no table at all", sound.substr(0, xref) + "trailer\n<< /Root 1 0 R >>\n"},
        {"no trailer either: the catalog by its type", sound.substr(0, xref)},
        {"startxref a few bytes off",
         sound.substr(0, startxref) + "startxref\n" + std::to_string(xref - 3) + "\n%%EOF\n"},
        {"startxref far off",
         sound.substr(0, startxref) + "startxref\n" + std::to_string(xref / 2) + "\n%%EOF\n"},
        {"startxref beyond the file", sound.substr(0, startxref) + "startxref\n99999999\n%%EOF\n"},
        {"a subsection claiming 2147483647 entries",
         [&] {
             std::string s = sound;
             s.replace(xref, 9, "xref\n0 2147483647\n");
             return s;
         }()},
        {"a /Size of 2^31",
         [&] {
             std::string s = sound;
             replaceAll(s, "/Size 5", "/Size 2147483648");
             return s;
         }()},
        {"every offset one byte short",
         [&] {
             std::string s = sound;
             s.erase(7, 1);  // "%PDF-1.": the header stays readable, every object moves
             return s;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string& bytes = c.bytes;
        C_pdfXrefTable table(write(dir, "d.pdf", bytes));
        ASSERT_GT(table.count(), 4);
        EXPECT_EQ(table.rootObject(), 1);
        expectOffsetsHold(table, bytes, 4);
        // A /Size is only a claim, bounded by the file: nothing to repair there.
        EXPECT_EQ(table.repaired(), std::string(c.what) != "a /Size of 2^31");
    }
}

// An update whose /Prev points back at itself hides the original section: the scan
// finds what it listed, and what the update listed stays as read.
TEST(XrefRepair, PrevLoopKeepsTheSectionsReadAndFindsTheRest) {
    std::string bytes = onePage();
    const int64_t newPage = static_cast<int64_t>(bytes.size());
    bytes +=
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] /Contents 4 0 R >>\n"
        "endobj\n";
    const int64_t update = static_cast<int64_t>(bytes.size());
    char line[32];
    std::snprintf(line, sizeof line, "%010lld 00000 n\r\n", static_cast<long long>(newPage));
    bytes += std::string("xref\n3 1\n") + line + "trailer\n<< /Size 5 /Root 1 0 R /Prev " +
             std::to_string(update) + " >>\nstartxref\n" + std::to_string(update) + "\n%%EOF\n";
    TempDir dir;
    C_pdfXrefTable table(write(dir, "loop.pdf", bytes));
    EXPECT_TRUE(table.repaired());
    ASSERT_NE(table.entry(3), nullptr);
    EXPECT_EQ(table.entry(3)->offset, newPage);
    EXPECT_EQ(table.entry(1)->offset, at(bytes, 1));
    EXPECT_EQ(table.entry(4)->offset, at(bytes, 4));
}

// Entries that the file does not confirm give way to the objects the scan finds: a
// free entry (a section read wrong lists everything as free) and a compressed entry
// whose object stream is not in the file.
TEST(XrefRepair, UnconfirmedEntriesGiveWayToTheObjectsFound) {
    std::string bytes = onePage();
    const size_t xref = bytes.find("xref\n");
    const size_t first = xref + std::string("xref\n0 5\n").size();
    // Object 1 free, object 2 "compressed" in object 9, which does not exist.
    bytes.replace(first + 20, 18, "0000000000 00000 f");
    const int64_t update = static_cast<int64_t>(bytes.size());
    const std::string rows = std::string("\2\0\0\0\x09\0\0", 7);
    bytes += "6 0 obj\n<< /Type /XRef /Size 7 /W [1 4 2] /Index [2 1] /Root 1 0 R /Prev " +
             std::to_string(xref) + " /Length 7 >>\nstream\n" + rows + "\nendstream\nendobj\n" +
             "startxref\n" + std::to_string(update) + "\n%%EOF\n";
    TempDir dir;
    C_pdfXrefTable table(write(dir, "unconfirmed.pdf", bytes));
    EXPECT_TRUE(table.repaired());
    EXPECT_EQ(table.rootObject(), 1);
    expectOffsetsHold(table, bytes, 4);
    EXPECT_EQ(table.entry(2)->objectStream, 0);
}

// More updates than the chain is followed for: the scan finds every object.
TEST(XrefRepair, OverlongChainEndsInTheScan) {
    std::string bytes = onePage();
    int64_t prev = static_cast<int64_t>(bytes.find("xref\n"));
    for (int k = 0; k < 5000; ++k) {
        const int64_t section = static_cast<int64_t>(bytes.size());
        bytes +=
            "xref\n0 0\ntrailer\n<< /Size 5 /Root 1 0 R /Prev " + std::to_string(prev) + " >>\n";
        prev = section;
    }
    bytes += "startxref\n" + std::to_string(prev) + "\n%%EOF\n";
    TempDir dir;
    C_pdfXrefTable table(write(dir, "long.pdf", bytes));
    EXPECT_TRUE(table.repaired());
    EXPECT_EQ(table.rootObject(), 1);
    expectOffsetsHold(table, bytes, 4);
}

// An object stream whose /Length is wrong still gives its members.
TEST(XrefRepair, ObjectStreamWithWrongLengthIsIndexed) {
    const std::string members =
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >> "
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>";
    const std::string header = "2 0 3 42 ";
    const std::string packed = test::deflated(header + members);
    std::string bytes = "%PDF-1.5\n";
    bytes += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    bytes += "5 0 obj\n<< /Type /ObjStm /N 2 /First " + std::to_string(header.size()) +
             " /Filter /FlateDecode /Length 10 >>\nstream\n" + packed + "\nendstream\nendobj\n";
    bytes += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    TempDir dir;
    C_pdfXrefTable table(write(dir, "objstm.pdf", bytes));
    EXPECT_TRUE(table.repaired());
    EXPECT_EQ(table.rootObject(), 1);
    for (int n : {2, 3}) {
        ASSERT_NE(table.entry(n), nullptr) << n;
        EXPECT_EQ(table.entry(n)->type, 'n') << n;
        EXPECT_EQ(table.entry(n)->objectStream, 5) << n;
    }
}

// Stream data is passed over by a /Length that checks out, and searched through for
// "endstream" otherwise: an "obj" inside the data is no object either way.
TEST(XrefRepair, StreamDataHidesNoObjects) {
    for (const char* length : {"/Length 16", "/Length 3", "/Length 9 0 R"}) {
        SCOPED_TRACE(length);
        std::string bytes = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
        bytes += "2 0 obj\n<< " + std::string(length) +
                 " >>\nstream\n1 0 obj (fake) 1\nendstream\nendobj\n";
        TempDir dir;
        C_pdfXrefTable table(write(dir, "s.pdf", bytes));
        EXPECT_EQ(table.rootObject(), 1);
        ASSERT_NE(table.entry(1), nullptr);
        EXPECT_EQ(table.entry(1)->offset, at(bytes, 1));
        EXPECT_EQ(table.entry(2)->offset, at(bytes, 2));
    }
}

// The check made when the document first reads an object: a few bytes off is found
// around the offset, anything else by the scan; a right offset costs one small read.
TEST(XrefRepair, CheckedEntryMendsWrongOffsets) {
    std::string bytes = onePage();
    const int64_t three = at(bytes, 3);
    const int64_t four = at(bytes, 4);
    const size_t xref = bytes.find("xref\n");
    char line[32];
    std::snprintf(line, sizeof line, "%010lld", static_cast<long long>(three));
    char wrong[32];
    std::snprintf(wrong, sizeof wrong, "%010lld", static_cast<long long>(three + 5));
    bytes.replace(bytes.find(line, xref), 10, wrong);
    std::snprintf(line, sizeof line, "%010lld", static_cast<long long>(four));
    bytes.replace(bytes.find(line, xref), 10, "0000000009");
    TempDir dir;
    const std::string path = write(dir, "w.pdf", bytes);
    C_pdfXrefTable table(path);
    EXPECT_FALSE(table.repaired());  // the catalog is where the table says
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(table.checkedEntry(file, 1)->offset, at(bytes, 1));
    EXPECT_FALSE(table.repaired());
    EXPECT_EQ(table.checkedEntry(file, 3)->offset, three);
    EXPECT_TRUE(table.repaired());
    EXPECT_EQ(table.checkedEntry(file, 4)->offset, four);
    EXPECT_EQ(table.checkedEntry(file, 99), nullptr);
    // The scan ran once already: a later failure has nothing more to try.
    EXPECT_FALSE(table.repairAfterFailure(file));
    std::fclose(file);
}

TEST(XrefRepair, RepairAfterFailureScansOnce) {
    std::string bytes = onePage();
    // The table lists object 2 as free: the page tree cannot be read from it.
    const size_t xref = bytes.find("xref\n");
    char line[32];
    std::snprintf(line, sizeof line, "%010lld 00000 n", static_cast<long long>(at(bytes, 2)));
    bytes.replace(bytes.find(line, xref), 18, "0000000000 00000 f");
    TempDir dir;
    const std::string path = write(dir, "f.pdf", bytes);
    C_pdfXrefTable table(path);
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(table.repairAfterFailure(file));
    EXPECT_TRUE(table.repaired());
    EXPECT_FALSE(table.repairAfterFailure(file));
    std::fclose(file);
}

TEST(XrefRepair, ScanIsBoundedOnHostileBytes) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"headers without end",
         [] {
             std::string s = "%PDF-1.4\n";
             for (int i = 0; i < 20000; ++i) s += "1 0 obj << /Length 99999999 >> stream\n";
             return s;
         }()},
        {"unclosed dictionaries",
         [] {
             std::string s = "%PDF-1.4\n";
             for (int i = 0; i < 20000; ++i) s += "7 0 obj << << << trailer << /Root 7 0 R ";
             return s;
         }()},
        {"only a header", "%PDF-1.4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        C_pdfXrefTable table(write(dir, "h.pdf", c.bytes));
        EXPECT_LE(table.count(), 8);
    }
}

// A file that became shorter after it was measured (it is being rewritten while read):
// the scan ends where the bytes end, and finds the objects before.
TEST(XrefRepair, ScanOfAFileShorterThanMeasuredEndsAtItsEnd) {
    TempDir dir;
    std::string bytes = buildPdf(test::labelledObjects(3, "S", 300000), "/Root 1 0 R");
    const std::string path = write(dir, "s.pdf", bytes);
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    for (int64_t claimed : {int64_t{1} << 20, int64_t{1} << 30}) {
        S_fileScan scan;
        scanFile(file, static_cast<int64_t>(bytes.size()) + claimed, scan);
        EXPECT_EQ(scan.objects.size(), 9u);
    }
    std::fclose(file);
}

// End to end: the assembly merges the page of a file the table alone mends, and
// repeats the file's name on the standard error stream, not on the console.
TEST(XrefRepair, DamagedInputIsMergedWhole) {
    const std::string sound = onePage();
    TempDir dir;
    write(dir, "cut.pdf", sound.substr(0, sound.find("startxref")));
    test::RunResult run = test::runColvane("-Mcut.pdf -dout.pdf", dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(test::qpdfPageCount(dir.file("out.pdf")), 1);
    EXPECT_TRUE(test::qpdfCheckClean(dir.file("out.pdf")));
    EXPECT_NE(run.err.find("damaged cross-reference data repaired"), std::string::npos);
    EXPECT_NE(run.err.find("cut.pdf"), std::string::npos);
    EXPECT_EQ(run.out.find("repaired"), std::string::npos);
}

}  // namespace
}  // namespace colvane
