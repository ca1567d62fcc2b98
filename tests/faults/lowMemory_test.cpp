// A run short of memory: an object that cannot be had fails its page, its file or its
// output with the usual line, never reaches the output as null, and the run ends by
// itself without scratch files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "faults/faultSupport.h"

namespace colvane::test {
namespace {

constexpr int pageTotal = 10;
constexpr size_t largeObject = 40u << 20;

// Ten labelled pages; the last one's resources name an array of `objectSize` bytes (a string), an
// object that no piecewise copy can spare holding whole (large stream data are copied
// in pieces).
std::string documentWithLargeLastPage(size_t objectSize) {
    std::vector<FixtureObject> objects = labelledObjects(pageTotal, "P");
    const int page = 4 + 2 * (pageTotal - 1);
    const int array = 4 + 2 * pageTotal;
    for (FixtureObject& o : objects) {
        if (o.number != page) continue;
        o.body = "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(page + 1) +
                 " 0 R /Resources << /Font << /F1 3 0 R >> /Properties << /Big " +
                 std::to_string(array) + " 0 R >> >> >>";
    }
    objects.push_back({array, "[(" + std::string(objectSize - 4, 'x') + ")]"});
    return buildPdf(objects, "/Root 1 0 R");
}

// Address-space limits, in KiB, from one that cannot hold the large object to one that
// holds every copy the run makes of it.
const std::vector<int> limits = {60000, 80000, 100000, 120000, 140000, 160000, 200000, 400000};

std::vector<std::string> strayFiles(const std::string& directory,
                                    const std::vector<std::string>& expected) {
    std::vector<std::string> stray;
    for (const auto& e : std::filesystem::directory_iterator(directory)) {
        const std::string name = e.path().filename().string();
        bool known = false;
        for (const std::string& k : expected) known = known || k == name;
        if (!known) stray.push_back(name);
    }
    return stray;
}

bool hasNullContents(const std::string& pdf) {
    const std::string bytes = readFile(pdf);
    return bytes.find("/Contents null") != std::string::npos ||
           bytes.find(" null]") != std::string::npos ||
           bytes.find("/Big null") != std::string::npos;
}

class LowMemory : public ::testing::Test {
  protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
        source_ = documentWithLargeLastPage(largeObject);
    }
    std::string source_;
};

TEST_F(LowMemory, AssemblyFailsThePageOrWritesItWhole) {
    struct Mode {
        const char* arguments;
        const char* password;
    };
    const Mode modes[] = {{"'-M*.pdf' -dout.pdf", ""},
                          {"'-M*.pdf' -dout.pdf -p8-10", ""},
                          {"'-M*.pdf' -dout.pdf -cUu", "u"}};
    for (const Mode& mode : modes) {
        bool someFailed = false;
        bool someWhole = false;
        for (int limit : limits) {
            const std::string what =
                std::string(mode.arguments) + " under " + std::to_string(limit) + " KiB";
            SCOPED_TRACE(what);
            TempDir dir;
            writeFile(dir.file("big.pdf"), source_);
            GuardedRun run = runGuarded(mode.arguments, dir.path(), 120,
                                        "ulimit -v " + std::to_string(limit) + ";");
            expectCalmEnd(run, what);
            const std::string out = run.result.out;
            const bool failed = out.find("<--") != std::string::npos;
            const int pages = assembledPages(out);
            EXPECT_EQ(run.result.exitCode, pages < 0 ? -1 : pages % 256) << out;
            if (std::filesystem::exists(dir.file("out.pdf")) && pages > 0) {
                EXPECT_FALSE(hasNullContents(dir.file("out.pdf"))) << out;
                if (*mode.password == 0) expectSoundOutput(dir.file("out.pdf"), pages, what);
            }
            if (!failed) {
                EXPECT_EQ(
                    qpdfPageCount(dir.file("out.pdf"), mode.password),
                    std::string(mode.arguments).find("-p8") != std::string::npos ? 3 : pageTotal)
                    << out;
            }
            EXPECT_EQ(strayFiles(dir.path(), {"big.pdf", "out.pdf"}), std::vector<std::string>())
                << out;
            someFailed = someFailed || failed;
            someWhole = someWhole || !failed;
        }
        // Both ends of the range were reached: the limits test what they are meant to.
        EXPECT_TRUE(someFailed) << mode.arguments;
        EXPECT_TRUE(someWhole) << mode.arguments;
    }
}

TEST_F(LowMemory, UpdateKeepsTheFileWhenItCannotRewriteIt) {
    for (const char* arguments : {"-Mbig.pdf -u -sTnew", "-Mbig.pdf -u -cUu", "-Mbig.pdf -uK"}) {
        for (int limit : limits) {
            const std::string what =
                std::string(arguments) + " under " + std::to_string(limit) + " KiB";
            SCOPED_TRACE(what);
            TempDir dir;
            writeFile(dir.file("big.pdf"), source_);
            GuardedRun run =
                runGuarded(arguments, dir.path(), 120, "ulimit -v " + std::to_string(limit) + ";");
            expectCalmEnd(run, what);
            const std::string out = run.result.out;
            if (out.find("impossible") != std::string::npos) {
                EXPECT_TRUE(readFile(dir.file("big.pdf")) == source_) << out;
                EXPECT_EQ(strayFiles(dir.path(), {"big.pdf"}), std::vector<std::string>()) << out;
            } else {
                // K: the backup goes once the rewrite is whole.
                const bool keepsBackup = std::string(arguments).find("-uK") == std::string::npos;
                if (keepsBackup) {
                    EXPECT_TRUE(readFile(dir.file("big.pdf.pdfbak")) == source_) << out;
                }
                EXPECT_FALSE(hasNullContents(dir.file("big.pdf"))) << out;
                EXPECT_EQ(qpdfPageCount(
                              dir.file("big.pdf"),
                              std::string(arguments).find("-cU") != std::string::npos ? "u" : ""),
                          pageTotal)
                    << out;
                EXPECT_EQ(
                    strayFiles(dir.path(),
                               keepsBackup ? std::vector<std::string>{"big.pdf", "big.pdf.pdfbak"}
                                           : std::vector<std::string>{"big.pdf"}),
                    std::vector<std::string>())
                    << out;
            }
        }
    }
}

}  // namespace
}  // namespace colvane::test
