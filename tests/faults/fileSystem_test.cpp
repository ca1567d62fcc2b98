// What the file system throws at a run: inputs that cannot be read, outputs that
// cannot be created or must not be replaced, a disk that fills up, an output named like
// an input, and a run stopped by a signal. The tests run as root, which reads and
// writes whatever the modes say: the faults are made of directories, paths under
// regular files, dangling links, named pipes, immutable files and a file-size limit,
// and of files whose owner made them read-only, which a run refuses even as root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "faults/faultSupport.h"
#include "support/corpus.h"

namespace colvane::test {
namespace {

namespace fs = std::filesystem;

// Every file the run may have left besides the expected ones.
std::set<std::string> allNames(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(directory))
        names.insert(e.path().filename().string());
    return names;
}

TEST(FileSystem, UnreadableInputsAmongGoodOnes) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a-good.pdf"), labelledDocument("A", 2)));
    fs::create_symlink(dir.file("nowhere.pdf"), dir.file("b-dangling.pdf"));
    fs::create_directory(dir.file("c-directory.pdf"));
    ASSERT_TRUE(writeFile(dir.file("d-empty.pdf"), ""));
    fs::create_symlink("/dev/null", dir.file("e-devnull.pdf"));
    ASSERT_TRUE(writeFile(dir.file("f-good.pdf"), labelledDocument("F", 2)));
    auto before = snapshot(dir.path());
    for (const char* mode : {"'-M*.pdf' -dout.pdf", "'-M*.pdf' -dout.pdf -p*"}) {
        SCOPED_TRACE(mode);
        GuardedRun run = runGuarded(mode, dir.path(), 60);
        expectCalmEnd(run, mode);
        expectUnchanged(before, mode);
        const std::string& out = run.result.out;
        EXPECT_EQ(inputVerdict(out, "a-good.pdf"), 'i') << out;
        EXPECT_EQ(inputVerdict(out, "b-dangling.pdf"), 'e') << out;
        EXPECT_EQ(inputVerdict(out, "d-empty.pdf"), 'e') << out;
        EXPECT_EQ(inputVerdict(out, "e-devnull.pdf"), 'e') << out;
        EXPECT_EQ(inputVerdict(out, "f-good.pdf"), 'i') << out;
        expectSoundOutput(dir.file("out.pdf"), 4, mode);
        expectEndsWithPages(dir.file("out.pdf"), {"A1", "A2", "F1", "F2"}, mode);
        EXPECT_EQ(run.result.exitCode, 4);
        EXPECT_TRUE(fs::is_directory(dir.file("c-directory.pdf")));
    }
}

// Opening a named pipe for reading waits for a writer that never comes.
TEST(FileSystem, NamedPipeAmongInputsDoesNotHang) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a-good.pdf"), labelledDocument("A", 2)));
    ASSERT_EQ(mkfifo(dir.file("b-pipe.pdf").c_str(), 0600), 0);
    ASSERT_TRUE(writeFile(dir.file("script.txt"), "b-pipe.pdf *\r\na-good.pdf 2\r\n"));
    for (const char* mode : {"'-M*.pdf' -dout.pdf", "-sscript.txt -dout.pdf"}) {
        SCOPED_TRACE(mode);
        GuardedRun run = runGuarded(mode, dir.path(), 30);
        expectCalmEnd(run, mode);
        EXPECT_EQ(inputVerdict(run.result.out, "b-pipe.pdf"), 'e') << run.result.out;
        EXPECT_EQ(inputVerdict(run.result.out, "a-good.pdf"), 'i') << run.result.out;
        if (!run.timedOut) expectSoundOutput(dir.file("out.pdf"), -1, mode);
    }
}

// The same for a script file that is a named pipe.
TEST(FileSystem, NamedPipeAsScriptFile) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a-good.pdf"), labelledDocument("A", 2)));
    ASSERT_EQ(mkfifo(dir.file("script.txt").c_str(), 0600), 0);
    GuardedRun run = runGuarded("-sscript.txt '-Ma*.pdf' -dout.pdf", dir.path(), 30);
    expectCalmEnd(run, "script pipe");
    EXPECT_NE(run.result.out.find("can't open script file script.txt <--------------\r\n"),
              std::string::npos)
        << run.result.out;
    EXPECT_EQ(inputVerdict(run.result.out, "a-good.pdf"), 'i') << run.result.out;
}

// And for a bookmark file that is a named pipe: it is refused like one that cannot be
// loaded, and the pages are assembled.
TEST(FileSystem, NamedPipeAsBookmarkFile) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a-good.pdf"), labelledDocument("A", 2)));
    ASSERT_EQ(mkfifo(dir.file("marks.txt").c_str(), 0600), 0);
    GuardedRun run = runGuarded("-Ma-good.pdf -dout.pdf -omarks.txt", dir.path(), 30);
    expectCalmEnd(run, "bookmark pipe");
    EXPECT_NE(run.result.out.find("impossible de charger marks.txt"), std::string::npos)
        << run.result.out;
    EXPECT_EQ(run.result.exitCode, 2);
    if (!run.timedOut) expectSoundOutput(dir.file("out.pdf"), 2, "bookmark pipe");
}

TEST(FileSystem, ScriptLinesNamingWhatIsNoDocument) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("good.pdf"), labelledDocument("G", 3)));
    ASSERT_TRUE(writeFile(dir.file("empty.pdf"), ""));
    fs::create_directory(dir.file("folder"));
    ASSERT_TRUE(writeFile(dir.file("script.txt"),
                          "missing.pdf *\r\n"
                          "folder 1-2\r\n"
                          "folder/ *\r\n"
                          "empty.pdf *\r\n"
                          "/dev/null *\r\n"
                          "/dev/zero *\r\n"
                          "/dev/urandom *\r\n"
                          "/proc/self/maps *\r\n"
                          "/proc/self/mem *\r\n"
                          "script.txt *\r\n"
                          "good.pdf/x.pdf *\r\n"
                          "good.pdf 3 1\r\n"));
    auto before = snapshot(dir.path());
    GuardedRun run = runGuarded("-sscript.txt -dout.pdf", dir.path(), 60);
    expectCalmEnd(run, "script");
    expectUnchanged(before, "script");
    const std::string& out = run.result.out;
    for (const char* name :
         {"missing.pdf", "folder", "folder/", "empty.pdf", "/dev/null", "/dev/zero", "/dev/urandom",
          "/proc/self/maps", "/proc/self/mem", "script.txt", "good.pdf/x.pdf"})
        EXPECT_NE(out.find("error with file " + std::string(name) + " <--------------\r\n"),
                  std::string::npos)
            << name << "\n"
            << out;
    expectSoundOutput(dir.file("out.pdf"), 2, "script");
    expectEndsWithPages(dir.file("out.pdf"), {"G3", "G1"}, "script");
    EXPECT_EQ(run.result.exitCode, 2);
}

TEST(FileSystem, OutputThatCannotBeCreated) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a.pdf"), labelledDocument("A", 2)));
    ASSERT_TRUE(writeFile(dir.file("plain.txt"), "a regular file"));
    fs::create_directory(dir.file("folder.pdf"));
    fs::create_directory(dir.file("parts"));
    struct {
        const char* arguments;
        const char* baseName;
    } cases[] = {
        {"'-M*.pdf' -dfolder.pdf", "folder.pdf"},
        {"'-M*.pdf' -dplain.txt/out.pdf", "plain.txt/out.pdf"},
        {"'-M*.pdf' -dmissing/dir/out.pdf", "missing/dir/out.pdf"},
        {"'-M*.pdf' -dplain.txt/out.pdf -lP1", "plain.txt/out"},
        {"'-M*.pdf' -dparts -lP1", "parts"},
        {"'-M*.pdf' -dfolder.pdf -p1", "folder.pdf"},
    };
    auto before = snapshot(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        if (std::string(c.arguments).find("-dparts") != std::string::npos)
            fs::create_directory(dir.file("parts_001.pdf"));
        GuardedRun run = runGuarded(c.arguments, dir.path(), 60);
        expectCalmEnd(run, c.arguments);
        expectUnchanged(before, c.arguments);
        EXPECT_NE(run.result.out.find("can't initialize <--------------" + std::string(c.baseName) +
                                      "\r\n"),
                  std::string::npos)
            << run.result.out;
        EXPECT_EQ(assembledPages(run.result.out), 0) << run.result.out;
        EXPECT_EQ(run.result.exitCode, 0);
        EXPECT_TRUE(fs::is_directory(dir.file("folder.pdf")));
        EXPECT_EQ(readFile(dir.file("plain.txt")), "a regular file");
        std::set<std::string> expectedNames{"a.pdf", "folder.pdf", "parts", "plain.txt"};
        if (fs::exists(dir.file("parts_001.pdf"))) expectedNames.insert("parts_001.pdf");
        EXPECT_EQ(allNames(dir.path()), expectedNames) << "a file was left";
    }
}

// The second part of a split cannot be created: the first part is complete, the pages
// meant for the failed part are reported, and the run goes on.
TEST(FileSystem, SplitPartThatCannotBeCreated) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("in.pdf"), labelledDocument("P", 3)));
    fs::create_directory(dir.file("out_002.pdf"));
    GuardedRun run = runGuarded("-Min.pdf -dout.pdf -lP1", dir.path(), 60);
    expectCalmEnd(run, "split");
    expectSoundOutput(dir.file("out_001.pdf"), 1, "split");
    EXPECT_TRUE(fs::is_directory(dir.file("out_002.pdf")));
    EXPECT_NE(run.result.out.find("can't insert page 2 of file"), std::string::npos)
        << run.result.out;
    EXPECT_EQ(assembledPages(run.result.out), run.result.exitCode) << run.result.out;
}

// A document of `pages` pages whose pages from `bigFrom` on carry `padding` bytes of
// comment in their content, so that some parts of a split are large and others small.
std::string unevenDocument(int pages, int bigFrom, size_t padding) {
    return buildPdf(labelledObjects(pages, "U", padding, bigFrom), "/Root 1 0 R");
}

// The output may not grow beyond 20 blocks of 512 bytes; SIGXFSZ is ignored, so the
// writes beyond the limit fail instead of killing the run.
const std::string fullDisk = "trap '' XFSZ; ulimit -f 20;";

TEST(FileSystem, FullDiskLeavesNoTruncatedOutput) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("big.pdf"), unevenDocument(10, 1, 3000)));
    ASSERT_TRUE(writeFile(dir.file("script.txt"), "big.pdf *\r\n"));
    auto before = snapshot(dir.path());
    for (const char* mode :
         {"'-M*.pdf' -dout.pdf", "'-M*.pdf' -dout.pdf -p*", "-sscript.txt -dout.pdf",
          "'-M*.pdf' -dout.pdf -cUsecret", "'-M*.pdf' -dout.pdf -cOowner -cRp"}) {
        SCOPED_TRACE(mode);
        GuardedRun run = runGuarded(mode, dir.path(), 60, fullDisk);
        expectCalmEnd(run, mode);
        expectUnchanged(before, mode);
        // The failure is told on the console, in a line that names the output.
        bool told = false;
        for (const std::string& line : consoleLines(run.result.out))
            if (line.find("out.pdf") != std::string::npos && line.find("<--") != std::string::npos)
                told = true;
        EXPECT_TRUE(told) << run.result.out;
        EXPECT_FALSE(fs::exists(dir.file("out.pdf"))) << "a truncated output is left";
        EXPECT_EQ(allNames(dir.path()), (std::set<std::string>{"big.pdf", "script.txt"}))
            << "temporary files are left";
        EXPECT_EQ(assembledPages(run.result.out), 0) << run.result.out;
        EXPECT_EQ(run.result.exitCode, 0);
    }
}

TEST(FileSystem, FullDiskInOnePartOfASplit) {
    TempDir dir;
    // Pages 1-10 are small, pages 11-20 carry 3000 bytes each: the second part cannot
    // be written, the first and the third (pages 21-25, small again) can.
    std::string doc = unevenDocument(25, 11, 3000);
    ASSERT_TRUE(writeFile(dir.file("in.pdf"), doc));
    GuardedRun run = runGuarded("-Min.pdf -dout.pdf -lP10 '-p1-20 21-25'", dir.path(), 60,
                                "trap '' XFSZ; ulimit -f 40;");
    expectCalmEnd(run, "split");
    expectSoundOutput(dir.file("out_001.pdf"), 10, "part 1");
    EXPECT_FALSE(fs::exists(dir.file("out_002.pdf"))) << "a truncated part is left";
    expectSoundOutput(dir.file("out_003.pdf"), 5, "part 3");
    EXPECT_EQ(assembledPages(run.result.out), 15) << run.result.out;
    EXPECT_EQ(run.result.exitCode, 15);
    bool told = false;
    for (const std::string& line : consoleLines(run.result.out))
        if (line.find("out_002.pdf") != std::string::npos && line.find("<--") != std::string::npos)
            told = true;
    EXPECT_TRUE(told) << run.result.out;
}

// The list of names is written to a temporary file: when the disk fills while it is
// written, the names that did not fit must not vanish without a word. Forty damaged
// inputs with long names make the list larger than the limit; the good input sorts last.
TEST(FileSystem, FullDiskWhileTheListIsWritten) {
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d", i);
        names.push_back(std::string(200, 'a') + number + ".pdf");
        ASSERT_TRUE(writeFile(dir.file(names.back()), "not a document"));
    }
    ASSERT_TRUE(writeFile(dir.file("zz-good.pdf"), labelledDocument("G", 1)));
    names.push_back("zz-good.pdf");
    GuardedRun run =
        runGuarded("'-M*.pdf' -dout.pdf", dir.path(), 60, "trap '' XFSZ; ulimit -f 8;");
    expectCalmEnd(run, "list");
    bool listReported = false;
    for (const std::string& line : consoleLines(run.result.out))
        if (line.find("listeFichier") != std::string::npos) listReported = true;
    if (!listReported) {
        expectEveryInputReported(run.result.out, names, "list");
        EXPECT_EQ(inputVerdict(run.result.out, "zz-good.pdf"), 'i') << run.result.out;
    }
}

// The output name among the inputs: a name the mask finds is left out, and a name that
// the exclusion misses (given with its directory, or in a script) must not make the run
// read its own output while writing it.
TEST(FileSystem, OutputNamedLikeAnInput) {
    {
        TempDir dir;
        ASSERT_TRUE(writeFile(dir.file("a.pdf"), labelledDocument("A", 2)));
        ASSERT_TRUE(writeFile(dir.file("b.pdf"), labelledDocument("B", 3)));
        GuardedRun run = runGuarded("'-M*.pdf' -da.pdf", dir.path(), 60);
        expectCalmEnd(run, "mask");
        expectSoundOutput(dir.file("a.pdf"), 3, "mask");
        expectEndsWithPages(dir.file("a.pdf"), {"B1", "B2", "B3"}, "mask");
        EXPECT_EQ(inputVerdict(run.result.out, "a.pdf"), '?') << run.result.out;
    }
    struct {
        const char* what;
        const char* arguments;
        const char* output;
        const char* script;
    } cases[] = {
        {"with its directory", "-bsub '-M*.pdf' -dsub/a.pdf", "sub/a.pdf", nullptr},
        {"in a script", "-sscript.txt -dsub/a.pdf", "sub/a.pdf", "sub/a.pdf *\r\nsub/b.pdf *\r\n"},
        {"in a script, ./", "-sscript.txt -d./sub/a.pdf", "sub/a.pdf",
         "sub/a.pdf *\r\nsub/b.pdf *\r\n"},
        {"in a script, whole", "-sscript.txt -bsub -M*.pdf -dsub/a.pdf", "sub/a.pdf",
         "sub/a.pdf *\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directory(dir.file("sub"));
        ASSERT_TRUE(writeFile(dir.file("sub/a.pdf"), labelledDocument("A", 2)));
        ASSERT_TRUE(writeFile(dir.file("sub/b.pdf"), labelledDocument("B", 3)));
        const std::string b = readFile(dir.file("sub/b.pdf"));
        if (c.script) {
            ASSERT_TRUE(writeFile(dir.file("script.txt"), c.script));
        }
        GuardedRun run = runGuarded(c.arguments, dir.path(), 60);
        expectCalmEnd(run, c.what);
        EXPECT_EQ(readFile(dir.file("sub/b.pdf")), b);
        const std::string out = dir.file(c.output);
        expectSoundOutput(out, -1, c.what);
        // Either the old a.pdf was read before it was replaced, or it was refused; never
        // pages of the output being written.
        std::vector<std::string> texts = pageTexts(out);
        for (const std::string& t : texts)
            EXPECT_TRUE(t == "A1" || t == "A2" || t == "B1" || t == "B2" || t == "B3") << t;
        EXPECT_LE(texts.size(), 10u) << run.result.out;
        EXPECT_EQ(static_cast<int>(texts.size()), assembledPages(run.result.out)) << run.result.out;
    }
}

// An input that the output overwrites loses its pages unless it was read first: they
// must survive, in the output (read before it was replaced) or in the untouched input
// (the output refused). The same for a script file named as the output. (A file that
// the mask finds and that is the output, through its name or a link, is no input: it is
// what the run writes, as the output of an earlier run is.)
TEST(FileSystem, AnInputNamedAsTheOutputKeepsItsPages) {
    struct {
        const char* what;
        const char* arguments;
        const char* script;
    } cases[] = {
        {"in a script", "-sscript.txt -dsub/a.pdf", "sub/a.pdf *\r\nsub/b.pdf *\r\n"},
        {"in a script, ./", "-sscript.txt -d./sub/a.pdf", "sub/a.pdf *\r\nsub/b.pdf *\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directory(dir.file("sub"));
        const std::string a = labelledDocument("A", 2);
        ASSERT_TRUE(writeFile(dir.file("sub/a.pdf"), a));
        ASSERT_TRUE(writeFile(dir.file("sub/b.pdf"), labelledDocument("B", 3)));
        if (c.script) {
            ASSERT_TRUE(writeFile(dir.file("script.txt"), c.script));
        }
        GuardedRun run = runGuarded(c.arguments, dir.path(), 60);
        expectCalmEnd(run, c.what);
        if (readFile(dir.file("sub/a.pdf")) == a) continue;  // refused, and told
        std::vector<std::string> texts = pageTexts(dir.file("sub/a.pdf"));
        EXPECT_NE(std::find(texts.begin(), texts.end(), "A1"), texts.end()) << run.result.out;
        EXPECT_NE(std::find(texts.begin(), texts.end(), "A2"), texts.end()) << run.result.out;
    }
    {
        // The output is a symbolic link to the only file the mask finds: nothing is left to
        // insert, and the file stays as it was.
        TempDir dir;
        const std::string a = labelledDocument("A", 2);
        ASSERT_TRUE(writeFile(dir.file("a.pdf"), a));
        fs::create_symlink("a.pdf", dir.file("link.pdf"));
        GuardedRun run = runGuarded("'-M*.pdf' -dlink.pdf", dir.path(), 60);
        expectCalmEnd(run, "link");
        EXPECT_EQ(readFile(dir.file("a.pdf")), a) << run.result.out;
        EXPECT_TRUE(fs::is_symlink(dir.file("link.pdf")));
    }
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a.pdf"), labelledDocument("A", 2)));
    ASSERT_TRUE(writeFile(dir.file("script.txt"), "a.pdf *\r\n"));
    GuardedRun run = runGuarded("-sscript.txt -dscript.txt", dir.path(), 60);
    expectCalmEnd(run, "script as output");
    EXPECT_EQ(readFile(dir.file("script.txt")), "a.pdf *\r\n") << run.result.out;
}

// chattr +i, or false when the file system does not have the flag.
bool setImmutable(const std::string& path, bool on) {
    return runShell(std::string("chattr ") + (on ? "+i " : "-i ") + shellQuote(path) +
                    " 2>/dev/null")
               .exitCode == 0;
}

// A user and group that own nothing else.
constexpr uid_t strangerId = 54321;

// The output name is checked before any input is read: a name that must not or cannot
// be written fails at once, the inputs stay unread and every file stays as it was.
TEST(FileSystem, OutputNameRefusedBeforeAnyWork) {
    struct {
        const char* what;
        const char* arguments;
        const char* baseName;
        std::function<bool(const TempDir&)> setUp;  // false: not possible here
    } cases[] = {
        {"an empty name", "'-M*.pdf' -d", "", [](const TempDir&) { return true; }},
        {"read-only, another user's", "'-M*.pdf' -dout.pdf", "out.pdf",
         [](const TempDir& d) {
             return writeFile(d.file("out.pdf"), "previous") &&
                    chown(d.file("out.pdf").c_str(), strangerId, strangerId) == 0 &&
                    chmod(d.file("out.pdf").c_str(), 0444) == 0;
         }},
        {"read-only, the runner's", "'-M*.pdf' -dout.pdf -p1", "out.pdf",
         [](const TempDir& d) {
             return writeFile(d.file("out.pdf"), "previous") &&
                    chmod(d.file("out.pdf").c_str(), 0464) == 0;
         }},
        {"read-only through a link", "'-M*.pdf' -dlink.pdf", "link.pdf",
         [](const TempDir& d) {
             fs::create_symlink("out.pdf", d.file("link.pdf"));
             return writeFile(d.file("out.pdf"), "previous") &&
                    chmod(d.file("out.pdf").c_str(), 0444) == 0;
         }},
        {"the first part, read-only", "'-M*.pdf' -dpart.pdf -lP1", "part",
         [](const TempDir& d) {
             return writeFile(d.file("part_001.pdf"), "previous") &&
                    chmod(d.file("part_001.pdf").c_str(), 0400) == 0;
         }},
        {"immutable", "'-M*.pdf' -dout.pdf", "out.pdf",
         [](const TempDir& d) {
             return writeFile(d.file("out.pdf"), "previous") &&
                    setImmutable(d.file("out.pdf"), true);
         }},
        {"a folder that takes no new file", "'-M*.pdf' -dlocked/out.pdf", "locked/out.pdf",
         [](const TempDir& d) {
             fs::create_directory(d.file("locked"));
             return writeFile(d.file("locked/out.pdf"), "previous") &&
                    setImmutable(d.file("locked"), true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(writeFile(dir.file("a.pdf"), labelledDocument("A", 2)));
        if (!c.setUp(dir)) {
            std::printf("skipped: %s cannot be made here\n", c.what);
            continue;
        }
        // Inode, owner and mode of the files that must stay as they are.
        const std::string kept[] = {dir.file("out.pdf"), dir.file("part_001.pdf"),
                                    dir.file("locked/out.pdf")};
        std::map<std::string, struct stat> before;
        for (const std::string& k : kept) {
            struct stat st;
            if (stat(k.c_str(), &st) == 0) before[k] = st;
        }
        auto snap = snapshot(dir.path());
        const std::set<std::string> names = allNames(dir.path());
        GuardedRun run = runGuarded(c.arguments, dir.path(), 60);
        setImmutable(dir.file("out.pdf"), false);
        setImmutable(dir.file("locked"), false);
        expectCalmEnd(run, c.what);
        EXPECT_EQ(run.result.out, versionLine() + "can't initialize <--------------" +
                                      std::string(c.baseName) + "\r\n" + endLine(0));
        EXPECT_EQ(run.result.exitCode, 0);
        expectUnchanged(snap, c.what);
        EXPECT_EQ(allNames(dir.path()), names) << "a file was left";
        for (const auto& [path, st] : before) {
            struct stat after;
            if (stat(path.c_str(), &after) != 0) {
                ADD_FAILURE() << path << " is gone";
                continue;
            }
            EXPECT_EQ(after.st_ino, st.st_ino) << path;
            EXPECT_EQ(after.st_uid, st.st_uid) << path;
            EXPECT_EQ(after.st_mode, st.st_mode) << path;
        }
    }
}

// An existing output keeps what it is: a link stays a link and its file receives the
// document, the permission bits and the owner stay, other hard links keep sharing it.
TEST(FileSystem, AnExistingOutputKeepsWhatItIs) {
    struct {
        const char* what;
        const char* arguments;
        const char* written;  // the file that must hold the document
        std::function<void(const TempDir&)> setUp;
        std::function<void(const TempDir&, const struct stat& before)> check;
    } cases[] = {
        {"a link to a file", "-Ma.pdf -dout.pdf", "real/target.pdf",
         [](const TempDir& d) {
             fs::create_directory(d.file("real"));
             writeFile(d.file("real/target.pdf"), "previous");
             fs::create_symlink("real/target.pdf", d.file("out.pdf"));
         },
         [](const TempDir& d, const struct stat&) {
             std::error_code ec;
             EXPECT_EQ(fs::read_symlink(d.file("out.pdf"), ec), "real/target.pdf");
         }},
        {"a dangling link", "-Ma.pdf -dout.pdf", "real/new.pdf",
         [](const TempDir& d) {
             fs::create_directory(d.file("real"));
             fs::create_symlink("real/new.pdf", d.file("out.pdf"));
         },
         [](const TempDir& d, const struct stat&) {
             EXPECT_TRUE(fs::is_symlink(d.file("out.pdf")));
         }},
        {"a private file", "-Ma.pdf -dout.pdf", "out.pdf",
         [](const TempDir& d) {
             writeFile(d.file("out.pdf"), "previous");
             chmod(d.file("out.pdf").c_str(), 0600);
         },
         [](const TempDir&, const struct stat& before) {
             EXPECT_EQ(before.st_mode & 07777, 0600u);
         }},
        {"another user's shared file", "-Ma.pdf -dout.pdf -p*", "out.pdf",
         [](const TempDir& d) {
             writeFile(d.file("out.pdf"), "previous");
             chown(d.file("out.pdf").c_str(), strangerId, strangerId);
             chmod(d.file("out.pdf").c_str(), 0664);
         },
         [](const TempDir&, const struct stat&) {}},
        {"a file with another link", "-Ma.pdf -dout.pdf", "out.pdf",
         [](const TempDir& d) {
             fs::create_directory(d.file("other"));
             writeFile(d.file("out.pdf"), std::string(100000, 'x'));
             fs::create_hard_link(d.file("out.pdf"), d.file("other/alias.pdf"));
         },
         [](const TempDir& d, const struct stat& before) {
             struct stat alias;
             EXPECT_EQ(stat(d.file("other/alias.pdf").c_str(), &alias), 0);
             EXPECT_EQ(alias.st_ino, before.st_ino);
             EXPECT_EQ(alias.st_nlink, 2u);
             EXPECT_EQ(readFile(d.file("other/alias.pdf")), readFile(d.file("out.pdf")));
         }},
        {"a part with another link", "-Ma.pdf -dpart.pdf -lP1", "part_002.pdf",
         [](const TempDir& d) {
             writeFile(d.file("part_002.pdf"), "previous");
             fs::create_hard_link(d.file("part_002.pdf"), d.file("alias.pdf"));
         },
         [](const TempDir& d, const struct stat&) {
             EXPECT_EQ(readFile(d.file("alias.pdf")), readFile(d.file("part_002.pdf")));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(writeFile(dir.file("a.pdf"), labelledDocument("A", 2)));
        c.setUp(dir);
        struct stat before;
        const bool existed = stat(dir.file(c.written).c_str(), &before) == 0;
        GuardedRun run = runGuarded(c.arguments, dir.path(), 60);
        expectCalmEnd(run, c.what);
        const bool split = std::string(c.arguments).find("-lP") != std::string::npos;
        expectSoundOutput(dir.file(c.written), split ? 1 : 2, c.what);
        struct stat after;
        if (stat(dir.file(c.written).c_str(), &after) != 0) {
            ADD_FAILURE() << c.written << " is missing";
            continue;
        }
        if (existed) {
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(after.st_nlink, before.st_nlink);
        }
        c.check(dir, before);
        std::set<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            if (e.path().extension() == ".tmp") left.insert(e.path().string());
        EXPECT_TRUE(left.empty()) << *left.begin();
    }
}

// Scratch files are their owner's only while they are written; a new output still gets
// the mode that the umask gives new files, encrypted or not, whole or in parts.
TEST(FileSystem, NewOutputsTakeTheModeOfNewFiles) {
    const char* const runs[] = {"-Ma.pdf -dout.pdf", "-Ma.pdf -dout.pdf -cUuser",
                                "-Ma.pdf -dout.pdf -cRp -cA", "-Ma.pdf -dpart.pdf -lP1 -cUuser"};
    const mode_t previous = umask(027);
    for (const char* arguments : runs) {
        SCOPED_TRACE(arguments);
        TempDir dir;
        ASSERT_TRUE(writeFile(dir.file("a.pdf"), labelledDocument("A", 2)));
        GuardedRun run = runGuarded(arguments, dir.path(), 60);
        expectCalmEnd(run, arguments);
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name == "a.pdf") continue;
            struct stat st;
            ASSERT_EQ(stat(e.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
        }
    }
    umask(previous);
}

// A run stopped by a signal that it can catch removes its scratch file and its list
// file, leaves an existing output as it was, and ends as the signal would have ended it.
TEST(FileSystem, AnInterruptedRunLeavesNoScratchFiles) {
    TempDir dir;
    // A slow job: many links to one long corpus document.
    const std::string source = corpusDir() + "/optimized-linearized-117-pages.pdf";
    ASSERT_TRUE(writeFile(dir.file("in000.pdf"), readFile(source)));
    for (int i = 1; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "in%03d.pdf", i);
        fs::create_hard_link(dir.file("in000.pdf"), dir.file(name));
    }
    ASSERT_TRUE(writeFile(dir.file("out.pdf"), "previous"));
    const std::set<std::string> names = allNames(dir.path());

    // The scratch file has received an input and the list file exists.
    auto started = [&dir] {
        bool scratch = false;
        bool list = false;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string n = e.path().filename().string();
            std::error_code ec;
            if (n.rfind("out.pdf.", 0) == 0 && fs::file_size(e.path(), ec) > 100000) scratch = true;
            if (n.rfind("listeFichier_", 0) == 0) list = true;
        }
        return scratch && list;
    };
    struct {
        int signal;
        bool sent;  // false: raised by the system when the file-size limit is hit
    } cases[] = {{SIGTERM, true}, {SIGINT, true},  {SIGHUP, true},  {SIGQUIT, true},
                 {SIGPIPE, true}, {SIGABRT, true}, {SIGXFSZ, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(126);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT, SIGXFSZ})
                signal(sig, SIG_DFL);
            // SIGXFSZ, SIGQUIT and SIGABRT dump core by default: no core file among the names
            // compared.
            struct rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            if (!c.sent) {
                struct rlimit limit = {4u << 20, 4u << 20};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            execl(COLVANE_BINARY, COLVANE_BINARY, "-M*.pdf", "-dout.pdf", "-p*",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        bool ended = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                break;
            }
            if (c.sent && started()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!ended) {
            kill(child, c.sent ? c.signal : SIGKILL);
            waitpid(child, &status, 0);
        }
        EXPECT_FALSE(ended && c.sent) << "the run ended before the signal";
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), c.signal);
        }
        EXPECT_EQ(allNames(dir.path()), names) << "a scratch or list file was left";
        EXPECT_EQ(readFile(dir.file("out.pdf")), "previous");
    }
}

}  // namespace
}  // namespace colvane::test
