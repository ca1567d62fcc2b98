// The output writer: numbers, object headers and ends and where each object lies;
// the transfer map of one input into one output.
#include "document/outputWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "document/documentFixtures.h"
#include "document/outputFile.h"
#include "document/transferMap.h"
#include "platform/platform.h"

namespace colvane {
namespace {

using test::buildPdf;
using test::buildSimpleDocument;
using test::TempDir;
using test::writeFixture;

TEST(OutputWriter, ObjectsAreNumberedBegunEndedAndRecorded) {
    TempDir dir;
    const std::string path = dir.file("out.pdf");
    C_outputWriter w;
    ASSERT_TRUE(w.open(path));
    w.file().writeLiteral("%PDF-1.4\r\n");
    const int32_t later = w.reserve();
    EXPECT_EQ(later, 1);
    S_objectExtent none;
    EXPECT_FALSE(w.extent(later, none));  // reserved, not begun
    const int32_t now = w.beginNewObject();
    EXPECT_EQ(now, 2);
    w.file().writeLiteral("\r\n(two)\r\n");
    w.endObject(now);
    w.beginObject(later);
    w.file().writeLiteral("\r\n(one)\r\n");
    w.endObject(later);
    const int32_t unused = w.reserve();
    w.release(unused);
    w.table().setRootObject(later);
    ASSERT_TRUE(w.writeTable());
    w.file().close();

    const std::string bytes = test::readFile(path);
    for (auto [number, text] : {std::pair<int32_t, const char*>{2, "2 0 obj\r\n(two)\r\nendobj"},
                                {1, "1 0 obj\r\n(one)\r\nendobj"}}) {
        S_objectExtent found;
        ASSERT_TRUE(w.extent(number, found)) << number;
        const S_objectExtent* e = &found;
        EXPECT_EQ(e->begin, w.table().entry(number)->offset);
        EXPECT_EQ(
            bytes.substr(static_cast<size_t>(e->begin), static_cast<size_t>(e->end - e->begin)),
            text);
        // Only the line end follows the keyword.
        EXPECT_EQ(bytes.compare(static_cast<size_t>(e->end), 2, "\r\n"), 0);
    }
    EXPECT_EQ(w.table().getType(unused), 'f');
    EXPECT_EQ(w.table().entry(0)->offset, unused);
    EXPECT_FALSE(w.extent(unused, none));
    EXPECT_FALSE(w.extent(0, none));
    EXPECT_FALSE(w.extent(99, none));
}

TEST(OutputWriter, EveryOutputHasItsOwnSerial) {
    C_outputWriter a;
    C_outputWriter b;
    EXPECT_NE(a.serial(), b.serial());
}

// The /ID of an output: made once, and different whenever the random bytes, the time,
// the name or the size differ; with every one of them fixed, the same.
TEST(OutputWriter, FileIdTakesRandomBytesTimeNameAndSizeAndIsMadeOnce) {
    struct Seams {
        int64_t random;
        int64_t time;
        std::string name;
        int64_t size;
    };
    auto idOf = [](const Seams& s) {
        platform::setRandomForTesting(s.random);
        platform::setTimeForTesting(s.time);
        C_outputWriter w;
        EXPECT_TRUE(w.makeFileId(s.name, s.size));
        const pdfString* id = w.table().fileId;
        EXPECT_EQ(id[0].bytes(), id[1].bytes());
        EXPECT_EQ(id[0].kind(), pdfString::hexadecimal);
        return id[0].exported(true);
    };
    const Seams base{7, 1000000000, "out.pdf", 1234};
    const std::string id = idOf(base);
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(idOf(base), id);
    const std::vector<Seams> others = {
        {8, 1000000000, "out.pdf", 1234},
        {7, 1000000001, "out.pdf", 1234},
        {7, 1000000000, "out2.pdf", 1234},
        {7, 1000000000, "out.pdf", 1235},
    };
    for (const Seams& s : others)
        EXPECT_NE(idOf(s), id) << s.random << " " << s.time << " " << s.name;

    platform::setRandomForTesting(7);
    C_outputWriter t;
    ASSERT_TRUE(t.makeFileId("a", 1));
    const std::string first = t.table().fileId[0].exported(true);
    ASSERT_TRUE(t.makeFileId("b", 2));  // kept: the first string is no longer empty
    EXPECT_EQ(t.table().fileId[0].exported(true), first);
    platform::setTimeForTesting(-1);
    platform::setRandomForTesting(-1);

    // The real source: two tables made in the same second with the same name and size
    // still differ.
    C_outputWriter a;
    C_outputWriter b;
    ASSERT_TRUE(a.makeFileId("same.pdf", 10));
    ASSERT_TRUE(b.makeFileId("same.pdf", 10));
    EXPECT_NE(a.table().fileId[0].bytes(), b.table().fileId[0].bytes());
}

// The scan of a damaged input may give an entry another object after a number was given
// for it: that number no longer names the object.
TEST(TransferMap, ANumberGivenBeforeTheScanRedefinedItsEntryIsForgotten) {
    TempDir dir;
    std::string pdf = buildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [] /Count 0 /Pad (" + std::string(40000, 'x') + ") >>"},
         {3, "(three)"}},
        "/Root 1 0 R");
    // Entry 3 names where object 1 stands, far from object 3.
    const std::string section = "xref\n0 4\n";
    const std::string row = pdf.substr(pdf.find(section) + section.size() + 3 * 20, 20);
    char wrong[21];
    std::snprintf(wrong, sizeof wrong, "%010zu 00000 n\r\n", pdf.find("1 0 obj"));
    pdf.replace(pdf.find(row), row.size(), wrong);
    const std::string path = writeFixture(dir, "in.pdf", pdf);
    C_pdfXrefTable table(path);
    ASSERT_EQ(table.count(), 4);
    ASSERT_EQ(table.entry(3)->offset, static_cast<int64_t>(pdf.find("1 0 obj")));
    C_transferMap map(table);
    EXPECT_TRUE(map.set(1, 5));
    EXPECT_TRUE(map.set(3, 6));
    EXPECT_EQ(map.find(3), 6);
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const S_xrefEntry* e = table.checkedEntry(file, 3);
    std::fclose(file);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->offset, static_cast<int64_t>(pdf.find("3 0 obj")));
    EXPECT_EQ(map.find(3), 0);
    EXPECT_EQ(map.find(1), 5);
    for (int32_t n : {-1, 4, 1 << 30}) {
        EXPECT_FALSE(map.set(n, 2));
        EXPECT_EQ(map.find(n), 0);
    }
    map.clear();
    EXPECT_EQ(map.find(1), 0);
}

// One input giving its pages to one output after another (a split): each output gets
// every object its pages need, under its own numbers.
TEST(TransferMap, ANewOutputCopiesTheObjectsAgain) {
    TempDir dir;
    C_pdfFile input(writeFixture(dir, "in.pdf", buildSimpleDocument(2)), openMode::readInput);
    ASSERT_TRUE(input.isOpen());
    for (const char* name : {"a.pdf", "b.pdf"}) {
        const std::string path = dir.file(name);
        {
            C_pdfFile output(path, openMode::createOutput);
            ASSERT_EQ(insertPage(output, input, 1, output.pagesRoot()), insertDone) << name;
            ASSERT_TRUE(output.finish());
        }
        std::string report;
        EXPECT_TRUE(test::qpdfCheckClean(path, &report)) << name << report;
        EXPECT_EQ(test::qpdfPageCount(path), 1) << name;
        EXPECT_NE(test::readFile(path).find("/BaseFont /Helvetica"), std::string::npos) << name;
    }
}

// An output that goes on without a name leaves its named file empty and keeps what was
// gathered before; once bytes reached the named file it stays there.
TEST(OutputFile, WritesUnnamedOnlyBeforeAnythingReachedTheName) {
    TempDir dir;
    const std::string path = dir.file("out.pdf");
    C_outputFile file;
    ASSERT_TRUE(file.open(path));
    file.writeLiteral("%PDF-1.4\r\n");
    if (!file.writeUnnamed(path)) GTEST_SKIP() << "no unnamed files here";
    EXPECT_TRUE(file.unnamed());
    file.writeLiteral("rest");
    file.prepareReadBack();
    FILE* f = file.handle();
    char back[32] = {};
    ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);
    EXPECT_EQ(std::fread(back, 1, sizeof back, f), 14u);
    EXPECT_EQ(std::string(back, 14), "%PDF-1.4\r\nrest");
    EXPECT_FALSE(file.writeUnnamed(path));  // once is enough
    file.close();
    FILE* named = platform::openFile(path, "rb");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(std::fgetc(named), EOF);
    std::fclose(named);

    C_outputFile flushed;
    ASSERT_TRUE(flushed.open(dir.file("other.pdf")));
    flushed.writeLiteral("%PDF-1.4\r\n");
    flushed.flush();
    EXPECT_FALSE(flushed.writeUnnamed(dir.file("other.pdf")));
    EXPECT_FALSE(flushed.unnamed());
}

}  // namespace
}  // namespace colvane
