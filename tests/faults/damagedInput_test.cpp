// Damaged documents among good ones, assembled whole and page by page: each damaged
// input gets its console line, the run goes on with the next input, and the output is
// sound and holds the good input's pages.
#include <gtest/gtest.h>

#include <string>

#include "faults/damagedFixtures.h"
#include "faults/faultSupport.h"

namespace colvane::test {
namespace {

struct S_mode {
    const char* name;
    const char* arguments;
};

const S_mode modes[] = {
    {"whole", "'-M*.pdf' -dout.pdf"},
    {"selection", "'-M*.pdf' -dout.pdf '-p1-3 L'"},
};

// Pages the good document (two pages) gives in each mode: "1-3 L" asks for 1, 2, a
// missing 3, then 2 again.
int goodPages(const S_mode& mode) { return std::string(mode.name) == "whole" ? 2 : 3; }

// Pages the damaged document gives in each mode when it gives `pages` pages in all.
int damagedPages(const S_mode& mode, int pages) {
    if (pages < 0) return -1;
    if (std::string(mode.name) == "whole") return pages;
    int n = 0;
    for (int p : {1, 2, 3}) n += p <= pages ? 1 : 0;
    return n + (pages > 0 ? 1 : 0);
}

// The texts of the good document's pages at the end of the output.
std::vector<std::string> goodTexts(const S_mode& mode) {
    if (std::string(mode.name) == "whole") return {"G1", "G2"};
    return {"G1", "G2", "G2"};
}

TEST(DamagedInput, EveryDamageIsReportedAndTheRunGoesOn) {
    for (const S_damage& damage : damagedDocuments()) {
        for (const S_mode& mode : modes) {
            const std::string what = std::string(damage.name) + " (" + mode.name + ")";
            SCOPED_TRACE(what);
            TempDir dir;
            ASSERT_TRUE(writeFile(dir.file("a-damaged.pdf"), damage.bytes));
            ASSERT_TRUE(writeFile(dir.file("b-good.pdf"), labelledDocument("G", 2)));
            auto before = snapshot(dir.path());

            GuardedRun run = runGuarded(mode.arguments, dir.path(), 120);
            expectCalmEnd(run, what);
            expectUnchanged(before, what);
            const std::string& out = run.result.out;
            expectEveryInputReported(out, {"a-damaged.pdf"}, what);
            EXPECT_EQ(inputVerdict(out, "b-good.pdf"), 'i') << what << "\n" << out;

            const int fromDamaged = damagedPages(mode, damage.pages);
            const int expected = fromDamaged < 0 ? -1 : fromDamaged + goodPages(mode);
            expectSoundOutput(dir.file("out.pdf"), expected, what);
            const int assembled = assembledPages(out);
            EXPECT_EQ(assembled, qpdfPageCount(dir.file("out.pdf"))) << what << "\n" << out;
            EXPECT_EQ(run.result.exitCode, assembled & 0xFF) << what;
            expectEndsWithPages(dir.file("out.pdf"), goodTexts(mode), what);
        }
    }
}

// The corpus files that are damaged in ways of their own, each alone: never a crash
// or a hang, always a line for the file and an output that qpdf reads.
TEST(DamagedInput, DamagedCorpusFiles) {
    for (const char* name :
         {"damaged-cyclic-outlines.pdf", "damaged-offsets-one-byte-missing.pdf",
          "damaged-xref-prev-loop.pdf", "handbuilt-eof-missing.pdf", "handbuilt-no-startxref.pdf",
          "handbuilt-no-xref-table.pdf", "handbuilt-page-tree-recursive.pdf",
          "handbuilt-xref-offset-wrong.pdf", "quartz-macos15-bad-xref.pdf"}) {
        for (const S_mode& mode : modes) {
            const std::string what = std::string(name) + " (" + mode.name + ")";
            TempDir dir;
            copyInto(std::string(COLVANE_SOURCE_DIR) + "/tests/corpus/" + name,
                     dir.file("a-damaged.pdf"));
            ASSERT_TRUE(writeFile(dir.file("b-good.pdf"), labelledDocument("G", 2)));
            auto before = snapshot(dir.path());
            std::string arguments = mode.arguments;
            if (std::string(name) == "damaged-cyclic-outlines.pdf") arguments += " -oO";
            GuardedRun run = runGuarded(arguments, dir.path(), 120);
            expectCalmEnd(run, what);
            expectUnchanged(before, what);
            expectEveryInputReported(run.result.out, {"a-damaged.pdf"}, what);
            EXPECT_EQ(inputVerdict(run.result.out, "b-good.pdf"), 'i') << what;
            expectSoundOutput(dir.file("out.pdf"), -1, what);
            expectEndsWithPages(dir.file("out.pdf"), goodTexts(mode), what);
        }
    }
}

}  // namespace
}  // namespace colvane::test

namespace colvane::test {
namespace {

// Every page of a large tree lacks its "endobj": were each read to run to the end of
// the file before it fails, the work would grow with the square of the file.
TEST(DamagedInput, ManyObjectsWithoutEndobjEndPromptly) {
    constexpr int pages = 40000;
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(10 + i) + " 0 R ";
    // The catalog and the root are whole; the pages follow without "endobj", each at
    // the offset the table gives.
    std::string damaged = "%PDF-1.4\n";
    std::vector<long> offsets(static_cast<size_t>(10 + pages), -1);
    auto add = [&](int n, const std::string& body, bool closed) {
        offsets[static_cast<size_t>(n)] = static_cast<long>(damaged.size());
        damaged += std::to_string(n) + " 0 obj\n" + body + (closed ? "\nendobj\n" : "\n");
    };
    add(1, "<< /Type /Catalog /Pages 2 0 R >>", true);
    add(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>", true);
    for (int i = 0; i < pages; ++i)
        add(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>", false);
    const long xref = static_cast<long>(damaged.size());
    damaged += "xref\n0 " + std::to_string(offsets.size()) + "\n";
    char line[40];
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (offsets[i] < 0)
            std::snprintf(line, sizeof line, "%010d %05d f\r\n", 0, i == 0 ? 65535 : 0);
        else
            std::snprintf(line, sizeof line, "%010ld 00000 n\r\n", offsets[i]);
        damaged += line;
    }
    damaged += "trailer\n<< /Size " + std::to_string(offsets.size()) +
               " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a-damaged.pdf"), damaged));
    ASSERT_TRUE(writeFile(dir.file("b-good.pdf"), labelledDocument("G", 2)));
    for (const char* mode : {"'-M*.pdf' -dout.pdf", "'-M*.pdf' -dout.pdf -p1"}) {
        GuardedRun run = runGuarded(mode, dir.path(), 60);
        expectCalmEnd(run, mode);
        EXPECT_EQ(inputVerdict(run.result.out, "b-good.pdf"), 'i') << mode;
    }
}

}  // namespace
}  // namespace colvane::test
