// The modes that print a fixed text, run through the built program.
#include <gtest/gtest.h>

#include <string>

#include "support/run.h"

namespace colvane::test {
namespace {

const std::string banner =
    std::string("Colvane 1.0.27\r\nusing PCRE2 10.42 (https://www.pcre.org/)\r\n") + "see at " +
    COLVANE_HOME_PAGE;

TEST(FixedModes, PrintExactBytesAndExitValues) {
    struct {
        const char* arguments;
        const std::string expected;
        int exitCode;
    } cases[] = {
        {"", banner, 255},
        {"-v", "1.0.27\r\n", 0},
        {"/v", "1.0.27\r\n", 0},
        {"-vanything -gN", "1.0.27\r\n", 0},
        {"-h", banner, 0},
        {"-h -S", banner, 0},
        {"x", banner, 0},
        {"-dout.pdf x", banner, 0},
        {"-", banner, 0},
        {"-q", banner, 0},
        {"-lX", banner, 0},
        {"-S -v", "", 0},
        {"-S -h", "", 0},
        {"-S", "", 0},
        // An assembly without an output or without inputs shows the banner.
        {"-M*.pdf", banner, 0},
        {"-dout.pdf", banner, 0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        RunResult r = runColvane(c.arguments, dir.path());
        EXPECT_EQ(r.out, c.expected) << c.arguments;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments;
        EXPECT_EQ(r.err, "") << c.arguments;
    }
}

}  // namespace
}  // namespace colvane::test
