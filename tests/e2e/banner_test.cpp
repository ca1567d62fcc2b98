// The modes that print a fixed text, run through the built program.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "support/console.h"
#include "support/run.h"

namespace colvane::test {
namespace {

TEST(FixedModes, PrintExactBytesAndExitValues) {
    // The program's version from the build and the PCRE2 version linked in.
    const std::string banner = bannerText();
    const std::string version = std::string(COLVANE_VERSION) + "\r\n";
    const std::string pcre2 = pcre2Version();
    ASSERT_TRUE(pcre2.size() >= 3 && std::isdigit(static_cast<unsigned char>(pcre2[0])) &&
                pcre2.find('.') != std::string::npos)
        << pcre2;
    struct {
        const char* arguments;
        const std::string expected;
        int exitCode;
    } cases[] = {
        {"", banner, 255},
        {"-v", version, 0},
        {"/v", version, 0},
        {"-vanything -gN", version, 0},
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
