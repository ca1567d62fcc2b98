// Object transfer and renumbering.
#include <gtest/gtest.h>

#include "document/documentFixtures.h"
#include "syntax/pdfObject.h"

namespace colvane {
namespace {

using test::buildObjectStreamPdf;
using test::buildPdf;
using test::countOf;
using test::FixtureObject;
using test::objectText;
using test::TempDir;
using test::writeFixture;

// Transfers single objects from an input document to a new output and checks the numbers they get
// and the text written. Transfer sets up both files in a temporary directory; calling it with an
// input number transfers that object and yields its output number. Tests make their transfers
// first, then call finished() and read the objects back from the file. Object 1 of an output is
// its page tree, so the first object transferred gets number 2.
const FixtureObject catalog{1, "<< /Type /Catalog /Pages 2 0 R >>"};
const FixtureObject root{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"};
const FixtureObject page3{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};
const FixtureObject page4{4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};

// The member order matters: outPath is initialised from dir, and dir, declared first, is destroyed
// last, after both files that live in it.
struct Transfer {
    TempDir dir;
    std::string outPath = dir.file("out.pdf");
    std::unique_ptr<C_pdfFile> input;
    std::unique_ptr<C_pdfFile> output;

    explicit Transfer(std::vector<FixtureObject> objects) {
        // These four take the numbers 1 to 4, so a case must number its own objects from 5 up.
        objects.insert(objects.begin(), {catalog, root, page3, page4});
        input = std::make_unique<C_pdfFile>(
            writeFixture(dir, "in.pdf", buildPdf(objects, "/Root 1 0 R")), openMode::readInput);
        output = std::make_unique<C_pdfFile>(outPath, openMode::createOutput);
    }
    // Takes a finished PDF as it is and adds no catalog or pages, for inputs that the plain object
    // list cannot express.
    Transfer(const std::string& bytes) {
        input =
            std::make_unique<C_pdfFile>(writeFixture(dir, "in.pdf", bytes), openMode::readInput);
        output = std::make_unique<C_pdfFile>(outPath, openMode::createOutput);
    }
    int32_t operator()(int32_t n) { return transferObject(*output, *input, n); }
    std::string finished() {
        EXPECT_TRUE(output->finish());
        return test::readFile(outPath);
    }
};

TEST(Transfer, AnObjectIsWrittenOncePerOutput) {
    Transfer t({{10, "<< /A (x) >>"}});
    EXPECT_EQ(t(10), 2);
    EXPECT_EQ(t(10), 2);
    std::string out = t.finished();
    EXPECT_EQ(countOf(out, "<< /A (x) >>"), 1u);
    EXPECT_EQ(objectText(t.outPath, 2), "2 0 obj\n<< /A (x) >>\nendobj");
}

// An object gets its number when first met and is written after what it refers to. Here 10 becomes
// 2, its /Next 11 becomes 3, and the /Prev back to 10 finds the number 2 already given, which ends
// the cycle. Then 12 becomes 4, and 10 is written last, so the file order is 3, 4, 2.
TEST(Transfer, NumbersInPreOrderObjectsInPostOrder) {
    Transfer t(
        {{10, "<< /Next 11 0 R /Other 12 0 R >>"}, {11, "<< /Prev 10 0 R >>"}, {12, "[11 0 R]"}});
    EXPECT_EQ(t(10), 2);
    std::string out = t.finished();
    EXPECT_EQ(objectText(t.outPath, 2), "2 0 obj\n<< /Next 3 0 R /Other 4 0 R >>\nendobj");
    EXPECT_EQ(objectText(t.outPath, 3), "3 0 obj\n<< /Prev 2 0 R >>\nendobj");
    EXPECT_EQ(objectText(t.outPath, 4), "4 0 obj\n[3 0 R]\nendobj");
    size_t first = out.find("3 0 obj");
    size_t second = out.find("4 0 obj");
    size_t third = out.find("2 0 obj");
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST(Transfer, PagesAndFreeObjectsBecomeFreeEntries) {
    // Object 11 is free in the input's table (buildPdf leaves missing numbers free).
    Transfer t({{10, "<< /Type /Annot /P 4 0 R /X 11 0 R >>"}, {12, "null"}});
    EXPECT_EQ(t(10), 2);
    C_outputXrefTable& table = t.output->writer()->table();
    // The table is checked before finishing, which adds the information dictionary and the catalog
    // and so raises the count. The 5 entries are 0 to 4: the list head, the page tree, the
    // annotation, the page and the free object.
    EXPECT_EQ(table.getType(3), 'f');  // the page, never inserted
    ASSERT_EQ(table.count(), 5);
    EXPECT_EQ(table.getType(4), 'f');  // the free input object
    EXPECT_EQ(table.entry(4)->generation, 1);
    // In a free entry the offset holds the number of the next free object, so the head points to
    // 4.
    EXPECT_EQ(table.entry(0)->offset, 4);  // linked into the free list
    t.finished();
    EXPECT_EQ(objectText(t.outPath, 2), "2 0 obj\n<< /Type /Annot /P 3 0 R /X 4 0 R >>\nendobj");
    EXPECT_TRUE(test::qpdfCheckClean(t.outPath));
}

TEST(Transfer, ThingsThatLookLikeReferencesAreLeftAlone) {
    // The content holds 0 0 R, which has the form of a reference, but stream data must be copied
    // byte for byte or /Length and the drawing operators would no longer hold.
    std::string content = "1 0 0 RG 10 0 0 R 5 5 m";
    Transfer t({{10, "<< /Length " + std::to_string(content.size()) +
                         " /S (word R and 1 0 Rx) >>\nstream\n" + content + "\nendstream"},
                {12, "<< /A [ 1 0 RG ] /B (a R) >>"}});
    EXPECT_EQ(t(10), 2);
    EXPECT_EQ(t(12), 3);
    std::string text;
    // The 14 is the length of the text with its leading space, which the result drops. Objects 10
    // and 12 already have 2 and 3, so the reference to page 3 becomes 4 0 R.
    size_t n = transferValue(*t.output, *t.input, " (see R) 3 0 R", 14, text);
    EXPECT_EQ(text, "(see R) 4 0 R");
    EXPECT_EQ(n, text.size());
    t.finished();
    EXPECT_NE(objectText(t.outPath, 2)
                  .find("/S (word R and 1 0 Rx) >>\nstream\n" + content + "\nendstream"),
              std::string::npos);
    EXPECT_EQ(objectText(t.outPath, 3), "3 0 obj\n<< /A [ 1 0 RG ] /B (a R) >>\nendobj");
}

// An object that cannot be read has two outcomes: asked for directly, it gives 0, as do the
// numbers 0 and -3, while a reference to it inside another object is written as null.
TEST(Transfer, ObjectsAreReadWholeAndUnreadableOnesBecomeNull) {
    std::string big(50000, 'z');
    Transfer t({{10, "<< /Big (" + big + ") /Missing 99 0 R >>"}});
    EXPECT_EQ(t(10), 2);
    EXPECT_EQ(t(99), 0);
    EXPECT_EQ(t(0), 0);
    EXPECT_EQ(t(-3), 0);
    t.finished();
    std::string text = objectText(t.outPath, 2);
    EXPECT_NE(text.find(big), std::string::npos);
    EXPECT_NE(text.find("/Missing null"), std::string::npos);
}

TEST(Transfer, AppendingAddsTextToTheDictionary) {
    Transfer t({{10, "<< /F1 5 0 R >>"}, {5, "<< /Type /Font >>"}});
    // The appended text is already in output numbers: 9 0 R stays as given, while 5 0 R from the
    // input becomes 3 0 R. The 11 is the length of the text, which goes in just before the closing
    // >>.
    EXPECT_EQ(transferObjectAppending(*t.output, *t.input, 10, "/F255 9 0 R", 11), 2);
    // A page is always written by the appending transfer.
    EXPECT_EQ(transferObjectAppending(*t.output, *t.input, 4, "/X 1", 4), 4);
    t.finished();
    EXPECT_EQ(objectText(t.outPath, 2), "2 0 obj\n<< /F1 3 0 R  /F255 9 0 R>>\nendobj");
    EXPECT_NE(objectText(t.outPath, 4).find("/MediaBox [0 0 100 100]  /X 1>>"), std::string::npos);
}

TEST(Transfer, ObjectsOfObjectStreamsBecomeOrdinaryObjects) {
    std::vector<FixtureObject> plain = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                        {3, "<< /Type /Page /Parent 2 0 R /Annots [6 0 R] >>"}};
    std::vector<FixtureObject> packed = {{6, "<< /Type /Annot /P 3 0 R /A 7 0 R >>"},
                                         {7, "<< /S /URI /URI (http://x/ endobj stream) >>"}};
    Transfer t(buildObjectStreamPdf(plain, packed, 5, "/Root 1 0 R"));
    EXPECT_EQ(t(6), 2);
    std::string out = t.finished();
    EXPECT_EQ(objectText(t.outPath, 2),
              "2 0 obj\r\n<< /Type /Annot /P 3 0 R /A 4 0 R >>\r\nendobj");
    // Keywords inside a string of a packed object do not cut it.
    EXPECT_EQ(countOf(out, "4 0 obj\r\n<< /S /URI /URI (http://x/ endobj stream) >>\r\nendobj\r\n"),
              1u);
    // Objects 6 and 7 share one object stream, so its decoded content must be kept from the first
    // read to the second.
    EXPECT_EQ(t.input->objectStreamDecodes(), 1u);
}

TEST(Transfer, WriteObjectAddsANewObject) {
    // The vector type is spelled out because bare braces would fit the string constructor as well.
    Transfer t(std::vector<FixtureObject>{});
    C_pdfObject font;
    font.addEntry("/Type", "/Font", 5, 0);
    EXPECT_EQ(writeObject(*t.output, font), 2);
    t.finished();
    EXPECT_EQ(objectText(t.outPath, 2), "2 0 obj\r\n<<\r\n/Type /Font\r\n>>\r\nendobj");
}

// With one call level per reference, a chain of 100000 objects could exhaust the stack.
TEST(Transfer, LongChainsUseNoDeepRecursion) {
    const int length = 100000;
    std::vector<FixtureObject> objects;
    for (int i = 0; i < length; ++i) {
        int n = 10 + i;
        std::string next = i + 1 < length ? " /Next " + std::to_string(n + 1) + " 0 R" : "";
        objects.push_back({n, "<< /I " + std::to_string(i) + next + " >>"});
    }
    Transfer t(objects);
    EXPECT_EQ(t(10), 2);
    C_transferMap* map = t.input->inputDocument()->transferMap(*t.output->writer());
    ASSERT_NE(map, nullptr);
    // Numbers follow the chain, input 10 + i becoming 2 + i, so the last object, 100009, gets
    // 100001.
    EXPECT_EQ(map->find(10 + length - 1), 2 + length - 1);
    std::string out = t.finished();
    // The last of the chain is written first.
    EXPECT_LT(out.find(std::to_string(1 + length) + " 0 obj"), out.find("\n2 0 obj"));
    EXPECT_EQ(objectText(t.outPath, 2), "2 0 obj\n<< /I 0 /Next 3 0 R >>\nendobj");
}

}  // namespace
}  // namespace colvane
