// Streams whose /Length claims more than any file holds, among the inputs of one run:
// no input may end the run, each gets its console line, and the pages that can be read
// arrive with those of the good input after them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/packedFixtures.h"
#include "faults/faultSupport.h"

namespace colvane::test {
namespace {

TEST(AbsurdLengths, EveryInputIsReportedAndTheRunGoesOn) {
    const std::vector<S_lengthCase> cases = absurdLengthDocuments("L1");
    for (const char* mode : {"'-M*.pdf' -dout.pdf", "'-M*.pdf' -dout.pdf -p1"}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        std::vector<std::string> names;
        int readable = 0;
        for (size_t i = 0; i < cases.size(); ++i) {
            names.push_back("a" + std::to_string(10 + i) + "-" + cases[i].name + ".pdf");
            ASSERT_TRUE(writeFile(dir.file(names.back()), cases[i].bytes));
            readable += cases[i].pages;
        }
        ASSERT_TRUE(writeFile(dir.file("z-good.pdf"), labelledDocument("G", 2)));
        auto before = snapshot(dir.path());

        GuardedRun run = runGuarded(mode, dir.path(), 120);
        expectCalmEnd(run, mode);
        expectUnchanged(before, mode);
        const std::string& out = run.result.out;
        expectEveryInputReported(out, names, mode);
        for (size_t i = 0; i < cases.size(); ++i) {
            if (cases[i].pages > 0) {
                EXPECT_EQ(inputVerdict(out, names[i]), 'i') << names[i] << "\n" << out;
            }
        }
        const int good = std::string(mode).find("-p1") != std::string::npos ? 1 : 2;
        EXPECT_EQ(inputVerdict(out, "z-good.pdf"), 'i') << out;
        expectSoundOutput(dir.file("out.pdf"), readable + good, mode);
        EXPECT_EQ(assembledPages(out), readable + good) << out;
        EXPECT_EQ(run.result.exitCode, readable + good) << out;

        // The pages read are the absurd documents' own, rendered by an independent reader.
        std::vector<std::string> texts = pageTexts(dir.file("out.pdf"));
        ASSERT_EQ(texts.size(), static_cast<size_t>(readable + good));
        for (int i = 0; i < readable; ++i) EXPECT_EQ(texts[static_cast<size_t>(i)], "L1") << i;
        EXPECT_EQ(texts[static_cast<size_t>(readable)], "G1");
    }
}

}  // namespace
}  // namespace colvane::test
