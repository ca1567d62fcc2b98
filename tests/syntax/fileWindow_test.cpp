#include "syntax/fileWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "support/pdfFixture.h"
#include "support/run.h"
#include "syntax/objectReader.h"

namespace colvane {
namespace {

using test::TempDir;

std::string patternBytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return s;
}

// Reads in every direction, across buffer ends and past the end of the file, give the
// file's bytes and nothing else, whichever buffers they come from.
TEST(FileWindow, GivesTheFileBytesWhereverReadsGo) {
    TempDir dir;
    const std::string bytes = patternBytes(10000);
    const std::string path = dir.file("w.bin");
    ASSERT_TRUE(test::writeFile(path, bytes));
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    C_fileWindow window(file, 512);
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        int64_t offset;
        switch (i % 3) {
            case 0:  // anywhere, past the end too
                offset = static_cast<int64_t>(random() % 10100);
                break;
            case 1:  // a walk backwards
                offset = 9990 - (i % 997) * 10;
                break;
            default:  // a walk forwards
                offset = (i % 1001) * 10;
        }
        size_t available = 0;
        const char* p = window.bytesAt(offset, available);
        if (offset >= 10000) {
            EXPECT_EQ(available, 0u);
            continue;
        }
        ASSERT_GT(available, 0u) << offset;
        ASSERT_LE(offset + static_cast<int64_t>(available), 10000);
        ASSERT_EQ(std::string(p, available), bytes.substr(static_cast<size_t>(offset), available))
            << offset;
        size_t held = 0;
        EXPECT_EQ(window.heldAt(offset, held), p);
        EXPECT_EQ(held, available);
    }
    size_t available = 1;
    EXPECT_EQ(window.bytesAt(-1, available), nullptr);
    EXPECT_EQ(available, 0u);
    EXPECT_FALSE(window.failed());
    std::fclose(file);
}

// Objects read through a window whose buffers are smaller than some of them, in any
// order, are the objects read one by one from the file.
TEST(FileWindow, ObjectsReadThroughItAreTheFileObjects) {
    TempDir dir;
    std::vector<test::FixtureObject> objects;
    for (int n = 1; n <= 40; ++n)
        objects.push_back({n, "<< /N " + std::to_string(n) + " /Pad (" +
                                  std::string(static_cast<size_t>(n * 37 % 900), 'p') + ") >>"});
    const std::string bytes = test::buildPdf(objects, "/Root 1 0 R");
    const std::string path = dir.file("o.pdf");
    ASSERT_TRUE(test::writeFile(path, bytes));
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    C_fileWindow window(file, 256);
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < 40; ++k) {
            const int n = pass == 0 ? 40 - k : (k * 17) % 40 + 1;
            const std::string header = "\n" + std::to_string(n) + " 0 obj";
            const size_t at = bytes.find(header) + 1;
            std::string viaWindow;
            std::string viaFile;
            ASSERT_TRUE(readObjectAt(window, static_cast<int64_t>(at), viaWindow));
            ASSERT_TRUE(readObjectAt(file, static_cast<int64_t>(at), viaFile));
            EXPECT_EQ(viaWindow, viaFile);
            EXPECT_EQ(viaWindow.substr(viaWindow.size() - 6), "endobj");
        }
    }
    std::string none;
    EXPECT_FALSE(readObjectAt(window, static_cast<int64_t>(bytes.size()), none));
    std::fclose(file);
}

}  // namespace
}  // namespace colvane

namespace colvane {
namespace {

// An object that "endobj" does not close ends where what follows it begins; a piece
// boundary inside the keyword that ends it changes nothing.
TEST(FileWindow, UnterminatedObjectsEndWhereTheNextThingBegins) {
    const std::string filler(70 * 1024, 'a');  // beyond the first piece read
    struct Case {
        std::string file;
        std::string object;  // what is read, "endobj" appended
    } cases[] = {
        {"3 0 obj\n<< /A 1 >>\n4 0 obj\n<< >>\n", "3 0 obj\n<< /A 1 >>\n"},
        {"3 0 obj\n(x) 4\r\n0\tobj", "3 0 obj\n(x) "},
        {"3 0 obj\n12\nxref\n0 1\n", "3 0 obj\n12\n"},
        {"3 0 obj\n12\nstartxref\n9\n", "3 0 obj\n12\n"},
        {"3 0 obj\n12 trailer << >>", "3 0 obj\n12 "},
        {"3 0 obj\n<< >>\nstream\nab\nendstream\n4 0 obj",
         "3 0 obj\n<< >>\nstream\nab\nendstream\n"},
        {"3 0 obj\n<< /Subobj 1 >>", "3 0 obj\n<< /Subobj 1 >>\n"},
        {"3 0 obj\n(" + filler + ")\nendstream", "3 0 obj\n(" + filler + ")\nendstream\n"},
        {"3 0 obj\n(" + filler.substr(0, 64 * 1024 - 15) + ")\nendstream 4",
         "3 0 obj\n(" + filler.substr(0, 64 * 1024 - 15) + ")\nendstream\n"},
    };
    TempDir dir;
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        const std::string path = dir.file("u" + std::to_string(k++) + ".pdf");
        ASSERT_TRUE(test::writeFile(path, c.file));
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        C_fileWindow window(file);
        std::string bytes;
        EXPECT_TRUE(readUnterminatedObjectAt(window, 0, bytes));
        EXPECT_TRUE(bytes == c.object + "endobj") << bytes.substr(0, 80);
        std::fclose(file);
    }
}

}  // namespace
}  // namespace colvane
