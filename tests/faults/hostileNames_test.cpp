// Names and texts that a careless program would trip over: format directives, line
// breaks, bytes above 127, names longer than the program's name buffers, script files
// of noise, and page numbers far beyond any document.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "faults/faultSupport.h"

namespace colvane::test {
namespace {

namespace fs = std::filesystem;

TEST(HostileNames, FormatDirectivesInNamesAndTexts) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("%s%n%x%n.pdf"), labelledDocument("A", 2)));
    ASSERT_TRUE(writeFile(dir.file("b.pdf"), labelledDocument("B", 1)));
    ASSERT_TRUE(writeFile(dir.file("script.txt"), "%s%n%x%n.pdf 1\r\n%n%n%n.pdf *\r\n"));
    struct {
        const char* arguments;
        const char* output;
    } cases[] = {
        {"'-M*.pdf' '-d%n%s.pdf'", "%n%s.pdf"},
        {"'-M*.pdf' '-d%n%s.pdf' -p*", "%n%s.pdf"},
        {"-sscript.txt '-d%n%s.pdf' '-t%n%s' -n '-sT%s%n' '-sA%n'", "%n%s.pdf"},
        {"'-M*.pdf' '-d%n%s.pdf' -lP1", "%n%s_001.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        GuardedRun run = runGuarded(c.arguments, dir.path(), 60);
        expectCalmEnd(run, c.arguments);
        expectSoundOutput(dir.file(c.output), -1, c.arguments);
        EXPECT_NE(run.result.out.find("%s%n%x%n.pdf"), std::string::npos) << run.result.out;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            std::string n = e.path().filename().string();
            if (n.find("%n%s") == 0) fs::remove(e.path());
        }
    }
}

TEST(HostileNames, LineBreaksAndHighBytesInNames) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a\nb.pdf"), labelledDocument("N", 1)));
    ASSERT_TRUE(writeFile(dir.file("c\rd.pdf"), labelledDocument("R", 1)));
    ASSERT_TRUE(writeFile(dir.file("\xe9t\xe9.pdf"), labelledDocument("E", 1)));
    ASSERT_TRUE(writeFile(dir.file("z.pdf"), labelledDocument("Z", 1)));
    auto before = snapshot(dir.path());
    for (const char* mode : {"'-M*.pdf' -dout.pdf", "'-M*.pdf' -dout.pdf -p1"}) {
        SCOPED_TRACE(mode);
        GuardedRun run = runGuarded(mode, dir.path(), 60);
        expectCalmEnd(run, mode);
        expectUnchanged(before, mode);
        expectSoundOutput(dir.file("out.pdf"), -1, mode);
        EXPECT_EQ(inputVerdict(run.result.out, "\xe9t\xe9.pdf"), 'i') << run.result.out;
        EXPECT_EQ(inputVerdict(run.result.out, "z.pdf"), 'i') << run.result.out;
        // Names sort by their bytes: the accented name comes after z.pdf.
        std::vector<std::string> texts = pageTexts(dir.file("out.pdf"));
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[texts.size() - 2], "Z1");
        EXPECT_EQ(texts.back(), "E1");
    }
}

TEST(HostileNames, NamesLongerThanTheNameBuffers) {
    TempDir dir;
    // A bare name at the file system's limit, inside directories that make the whole
    // path far longer than 1048 characters.
    std::string deep = dir.path();
    for (int i = 0; i < 12; ++i) deep += "/" + std::string(200, 'a' + i);
    fs::create_directories(deep);
    const std::string longName = std::string(251, 'x') + ".pdf";
    ASSERT_TRUE(writeFile(deep + "/" + longName, labelledDocument("L", 2)));
    ASSERT_TRUE(writeFile(dir.file("short.pdf"), labelledDocument("S", 1)));
    std::string relative = deep.substr(dir.path().size() + 1);
    ASSERT_TRUE(writeFile(dir.file("script.txt"), relative + "/" + longName + " 2 1\r\n"));
    for (const char* mode :
         {"-r '-M*.pdf' -dout.pdf", "-r '-M*.pdf' -dout.pdf -p*", "-sscript.txt -dout.pdf"}) {
        SCOPED_TRACE(mode);
        GuardedRun run = runGuarded(mode, dir.path(), 60);
        expectCalmEnd(run, mode);
        expectSoundOutput(dir.file("out.pdf"), -1, mode);
        std::vector<std::string> texts = pageTexts(dir.file("out.pdf"));
        // The long-named document is found and read whole, whatever the console shows.
        int fromLong = 0;
        for (const std::string& t : texts) fromLong += t[0] == 'L' ? 1 : 0;
        EXPECT_EQ(fromLong, 2) << run.result.out;
    }
    // An output path of more than 2000 characters, its name at the file system's limit.
    const std::string longOutput = std::string(250, 'o') + ".pdf";
    GuardedRun run = runGuarded("-Mshort.pdf -d" + relative + "/" + longOutput, dir.path(), 60);
    expectCalmEnd(run, "long output");
    expectSoundOutput(deep + "/" + longOutput, 1, "long output");
}

TEST(HostileNames, ScriptFilesOfNoise) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a.pdf"), labelledDocument("A", 3)));
    std::mt19937 random(20261222);
    std::string noise;
    for (int i = 0; i < 200000; ++i) noise += static_cast<char>(random() & 0xFF);
    const std::string longLine = "a.pdf " + std::string(100000, '1') + " 2\r\n";
    const std::string manyLines = [] {
        std::string s;
        for (int i = 0; i < 2000; ++i) s += "a.pdf\r\n\"a.pdf\" 1\r\n'\r\n\"\r\n";
        return s;
    }();
    static const char nulText[] = "a.pdf 1\0 2\r\n\0a.pdf 3\r\n";
    const std::string nuls(nulText, sizeof nulText - 1);
    for (const std::string& script : {noise, longLine, manyLines, nuls}) {
        ASSERT_TRUE(writeFile(dir.file("script.txt"), script));
        GuardedRun run = runGuarded("-sscript.txt -dout.pdf", dir.path(), 120);
        expectCalmEnd(run, "script");
        expectSoundOutput(dir.file("out.pdf"), -1, "script");
        EXPECT_EQ(assembledPages(run.result.out), qpdfPageCount(dir.file("out.pdf")));
    }
}

// A selection that names pages far beyond the document must not walk to them one by
// one for minutes.
TEST(HostileNames, PageNumbersFarBeyondTheDocument) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a.pdf"), labelledDocument("A", 2)));
    ASSERT_TRUE(writeFile(dir.file("script.txt"), "a.pdf 1-2000000000\r\n"));
    for (const char* arguments :
         {"-Ma.pdf -dout.pdf -p1-2000000000", "-Ma.pdf -dout.pdf -p99999999999999999999-1",
          "-sscript.txt -dout.pdf", "-Ma.pdf -dout.pdf -p1-2147483647"}) {
        SCOPED_TRACE(arguments);
        // Silent, so that a run that does walk them fills no disk with its lines.
        GuardedRun run = runGuarded(std::string("-S ") + arguments, dir.path(), 60);
        expectCalmEnd(run, arguments);
        expectSoundOutput(dir.file("out.pdf"), -1, arguments);
    }
}

// Option values at and beyond the ends of their range.
TEST(HostileNames, ExtremeOptionNumbers) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a.pdf"), labelledDocument("A", 3)));
    const char* options[] = {
        "-lP-5",
        "-lP99999999999",
        "-lP0",
        "-R-90",
        "-R2147483648",
        "-cL-1 -cOx",
        "-cL99999999999 -cOy -cRpmsa",
        "-n -N0-2147483648",
        "-n -N02147483647",
        "-n -Nx99999999999 -Ny-99999999999",
        "-n -Ns-5 -Nf99",
        "-n -Nonan",
        "-n -No1e308",
        "-tX -Ts-5 -Tf-7",
        "-tX -To-inf",
        "-tX -Tx2147483647 -Ty-2147483648 -Ts99999999999",
        "-tX -Tc1e308_-1e308_nan",
        "-n -Nc99999999999",
    };
    for (const char* o : options) {
        SCOPED_TRACE(o);
        const std::string arguments = std::string("-Ma.pdf -dout.pdf ") + o;
        GuardedRun run = runGuarded(arguments, dir.path(), 60);
        expectCalmEnd(run, o);
        const int pages = assembledPages(run.result.out);
        EXPECT_EQ(pages, 3) << run.result.out;
        // A split (any -lP but -lP0) names its first part out_001.pdf.
        const bool split = std::string(o).rfind("-lP", 0) == 0 && std::string(o) != "-lP0";
        const std::string out = dir.file(split ? "out_001.pdf" : "out.pdf");
        expectSoundOutput(out, 3, o);
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename() != "a.pdf") std::filesystem::remove(e.path());
    }
}

// The same extremes over two inputs: the second reaches the split arithmetic with pages
// already in the part. A split size of 0 or less never fills a part, so everything goes
// into the first one. Nothing but the inputs and the output may remain.
TEST(HostileNames, ExtremeOptionNumbersOverSeveralInputs) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a.pdf"), labelledDocument("A", 3)));
    ASSERT_TRUE(writeFile(dir.file("b.pdf"), labelledDocument("B", 2)));
    struct {
        const char* options;
        const char* output;
    } cases[] = {
        {"-lP-2147483648", "out_001.pdf"},
        {"-lP-1", "out_001.pdf"},
        {"-lP2147483647", "out_001.pdf"},
        {"-lP-2147483648 -p1-2147483647", "out_001.pdf"},
        {"-lP2147483647 -p2147483647,*", "out_001.pdf"},
        {"-p2147483646-2147483647,*", "out.pdf"},
        {"-n -N0-2147483648", "out.pdf"},
        {"-n -N02147483647", "out.pdf"},
        {"-n -Nx-2147483648 -Ny2147483647 -Ns2147483647 -Nf-2147483648", "out.pdf"},
        {"-tX -Tx-2147483648 -Ty2147483647 -Ts-2147483648 -Tf2147483647", "out.pdf"},
        {"-cL-2147483648", "out.pdf"},
        {"-cL2147483647", "out.pdf"},
        {"-R-2147483648", "out.pdf"},
        {"-R2147483647", "out.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        GuardedRun run = runGuarded(std::string("'-M*.pdf' -dout.pdf ") + c.options, dir.path());
        expectCalmEnd(run, c.options);
        EXPECT_EQ(run.result.exitCode, 5);
        EXPECT_EQ(assembledPages(run.result.out), 5);
        expectSoundOutput(dir.file(c.output), 5, c.options);
        // Each page shows its own text first; a page number stamp that lands on the page
        // follows it.
        const std::vector<std::string> labels{"A1", "A2", "A3", "B1", "B2"};
        const std::vector<std::string> texts = pageTexts(dir.file(c.output));
        ASSERT_EQ(texts.size(), labels.size());
        for (size_t i = 0; i < labels.size(); ++i)
            EXPECT_EQ(texts[i].rfind(labels[i], 0), 0u) << texts[i];
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name != "a.pdf" && name != "b.pdf") left.push_back(name);
        }
        EXPECT_EQ(left, std::vector<std::string>{c.output});
        for (const std::string& name : left) fs::remove(dir.file(name));
    }
}

}  // namespace
}  // namespace colvane::test
