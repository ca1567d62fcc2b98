/*
 * Builds small directories of files and checks which names C_listeFichiers selects, in what order,
 * and how it keeps them in a temporary list file. Constructing the object does the search and
 * writes that file; firstName and nextName then read it back, and destroying the object deletes
 * it. The fixture separates the directory searched from the one that receives list files, and
 * freezes the clock, because the list file's name is built from the time. The later tests cover
 * failures to open or write that file, names already taken, and the permissions of list and
 * scratch files.
 */
#include "filelist/listeFichiers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "filelist/strMatcher.h"
#include "platform/platform.h"
#include "support/run.h"

namespace colvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The variants below differ by single bits: 0x02 sorts ascending (0x18 is this value without it,
// so unsorted), 0x04 sorts descending (0x1C), 0x20 lists per alternative (0x38), and 0x01 adds
// recursion.
constexpr int defaultFlags = 0x1A;  // ascending, split alternatives, ignore case

// The parent directory must already exist: an ofstream that fails to open reports nothing, and the
// file would simply be absent from the list.
void touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }

std::vector<std::string> readAll(C_listeFichiers& list) {
    // firstName starts again from the top, so a list can be read several times, even after
    // closeList.
    std::vector<std::string> names;
    std::string name;
    for (bool ok = list.firstName(name); ok; ok = list.nextName(name)) names.push_back(name);
    return names;
}

// Each test gets its own directory for the list files, and restores the clock.
class FileList : public ::testing::Test {
  protected:
    void SetUp() override {
        // set returns the stored length, or -1 when it refuses the path, so zero or more means
        // accepted.
        ASSERT_GE(listPlace.set((temp.path() + "/").c_str()), 0);
        // With the clock held at 1000, the first list file of a test is listeFichier_1000.tmp,
        // which lets tests predict the name or occupy it beforehand.
        platform::setTimeForTesting(1000);
    }
    // The clock setting outlives the fixture, so leaving it at 1000 would reach tests that run
    // later in the same process.
    void TearDown() override { platform::setTimeForTesting(-1); }
    std::vector<std::string> list(const std::string& dir, const char* expression,
                                  const char* exclusion, int flags) {
        // The object dies on return and takes its list file with it, so successive calls in one
        // test do not push the number up.
        C_listeFichiers l(dir.c_str(), expression, exclusion, flags, listPlace);
        std::vector<std::string> names = readAll(l);
        // Each call through this helper also checks that the announced count agrees with the names
        // actually read back.
        EXPECT_EQ(static_cast<size_t>(l.nameCount()), names.size());
        return names;
    }
    TempDir temp;  // list files
    C_listDirectory listPlace;
    TempDir data;  // searched files
};

TEST(ListDirectory, DropsOneTrailingSeparatorAndRejectsLongPaths) {
    C_listDirectory place;
    EXPECT_EQ(place.path(), "");
    // The result is the length after the separator is dropped: "./" is kept as "." and gives 1,
    // while "/tmp//" loses one slash of two and gives 5.
    EXPECT_EQ(place.set("./"), 1);
    EXPECT_EQ(place.path(), ".");
    EXPECT_EQ(place.set("/tmp//"), 5);
    EXPECT_EQ(place.path(), "/tmp/");
    std::string longPath(5000, 'a');
    // A refused path leaves the previous one in place. The limit lies between 4999 characters,
    // accepted below, and 5000.
    EXPECT_EQ(place.set(longPath.c_str()), -1);
    EXPECT_EQ(place.path(), "/tmp/");
    EXPECT_EQ(place.set(std::string(4999, 'a').c_str()), 4999);
    // Null is not an error: it clears the path and returns 0, the length of an empty one.
    EXPECT_EQ(place.set(nullptr), 0);
    EXPECT_EQ(place.path(), "");
}

// Ignoring case applies to the matching, not to the order: "a.PDF" is selected by a lower-case
// expression, yet upper-case bytes sort first, so "B.pdf" (0x42) precedes "a.PDF" (0x61), which
// precedes "a.pdf" (P is 0x50, p is 0x70).
TEST_F(FileList, SortsByBytesAscendingByDefault) {
    for (const char* n : {"b.pdf", "B.pdf", "a.pdf", "c.txt", "a.PDF"}) touch(data.file(n));
    std::string d = data.path() + "/";
    EXPECT_EQ(list(data.path(), "^.*\\.pdf$", nullptr, defaultFlags),
              (std::vector<std::string>{d + "B.pdf", d + "a.PDF", d + "a.pdf", d + "b.pdf"}));
    // With or without its final separator the directory gives the same list.
    EXPECT_EQ(list(d, "^.*\\.pdf$", nullptr, defaultFlags),
              list(data.path(), "^.*\\.pdf$", nullptr, defaultFlags));
    // -z reverses the order.
    EXPECT_EQ(list(data.path(), "^.*\\.pdf$", nullptr, 0x1C),
              (std::vector<std::string>{d + "b.pdf", d + "a.pdf", d + "a.PDF", d + "B.pdf"}));
}

TEST_F(FileList, UnsortedKeepsTheDirectoryOrder) {
    for (int i = 0; i < 30; ++i) touch(data.file("f" + std::to_string(i) + ".pdf"));
    std::vector<platform::DirectoryEntry> entries;
    // The reference order comes from reading the same directory through the platform layer. The
    // list file goes to another directory, so the search does not alter the one being compared.
    ASSERT_TRUE(platform::listDirectory(data.path() + "/", entries));
    std::vector<std::string> expected;
    for (const auto& e : entries)
        if (!e.isDirectory) expected.push_back(data.path() + "/" + e.name);
    EXPECT_EQ(list(data.path(), "", nullptr, 0x18), expected);
}

// This holds for the whole expression only; an empty alternative between two separators selects
// nothing, as the per-alternative test shows.
TEST_F(FileList, EmptyOrNullExpressionSelectsEverything) {
    touch(data.file("x"));
    touch(data.file("y.pdf"));
    EXPECT_EQ(list(data.path(), nullptr, nullptr, defaultFlags).size(), 2u);
    EXPECT_EQ(list(data.path(), "", nullptr, defaultFlags).size(), 2u);
}

TEST_F(FileList, CurrentDirectoryByDefault) {
    touch(data.file("only.pdf"));
    std::string previous = fs::current_path().string();
    ASSERT_EQ(chdir(data.path().c_str()), 0);
    // A null directory means the current one, and the listed paths then begin with "./".
    C_listeFichiers l(nullptr, "^only", nullptr, defaultFlags, listPlace);
    std::vector<std::string> names = readAll(l);
    // The working directory belongs to the whole process, so it is put back as soon as the names
    // are read.
    ASSERT_EQ(chdir(previous.c_str()), 0);
    EXPECT_EQ(names, std::vector<std::string>{"./only.pdf"});
}

TEST_F(FileList, PerAlternativeListsFollowTheExpression) {
    for (const char* n : {"a1.pdf", "b1.pdf", "ab.pdf", "b2.pdf", "c.pdf"}) touch(data.file(n));
    // The b mask comes first on purpose: an ordinary sort would put the a names ahead, so only
    // grouping by alternative gives the expected result.
    std::string e = convertMask("b*.pdf;a*.pdf");
    // -as: per alternative, no sort.
    std::vector<std::string> names = list(data.path(), e.c_str(), nullptr, 0x38);
    ASSERT_EQ(names.size(), 4u);
    std::string d = data.path() + "/";
    // Inside a group the order is the directory's, which varies between file systems, so each half
    // is sorted before it is compared.
    std::vector<std::string> firstGroup(names.begin(), names.begin() + 2);
    std::sort(firstGroup.begin(), firstGroup.end());
    EXPECT_EQ(firstGroup, (std::vector<std::string>{d + "b1.pdf", d + "b2.pdf"}));
    std::vector<std::string> secondGroup(names.begin() + 2, names.end());
    std::sort(secondGroup.begin(), secondGroup.end());
    EXPECT_EQ(secondGroup, (std::vector<std::string>{d + "a1.pdf", d + "ab.pdf"}));
    // A name matching both alternatives is listed twice.
    std::string both = convertMask("a*;*b.pdf");
    std::vector<std::string> twice = list(data.path(), both.c_str(), nullptr, 0x38);
    EXPECT_EQ(std::count(twice.begin(), twice.end(), d + "ab.pdf"), 2);
    // A trailing separator adds no alternative; an empty one matches nothing.
    EXPECT_EQ(list(data.path(), "^c\\.pdf$;", nullptr, 0x38).size(), 1u);
    // The expression has three alternatives: the first gives c.pdf, the empty one nothing, the
    // last a1.pdf, hence 2.
    EXPECT_EQ(list(data.path(), "^c\\.pdf$;;^a1", nullptr, 0x38).size(), 2u);
}

// The sort compares whole paths across directories: "sub/deeper/a.pdf" comes before "sub/m.pdf"
// because d is below m, and the top-level "z.pdf" comes last.
TEST_F(FileList, RecursionSortsTogetherAndSkipsDotDirectories) {
    fs::create_directories(data.file("sub/deeper"));
    fs::create_directories(data.file(".svn"));
    touch(data.file("z.pdf"));
    touch(data.file("sub/m.pdf"));
    touch(data.file("sub/deeper/a.pdf"));
    touch(data.file(".svn/hidden.pdf"));
    std::string d = data.path() + "/";
    EXPECT_EQ(list(data.path(), "\\.pdf$", nullptr, defaultFlags | 0x01),
              (std::vector<std::string>{d + "sub/deeper/a.pdf", d + "sub/m.pdf", d + "z.pdf"}));
    // Without -r only the top level.
    EXPECT_EQ(list(data.path(), "\\.pdf$", nullptr, defaultFlags),
              (std::vector<std::string>{d + "z.pdf"}));
}

TEST_F(FileList, LinkLoopsAreWalkedOnce) {
    fs::create_directories(data.file("sub"));
    touch(data.file("sub/a.pdf"));
    // "sub/up" leads back to the root and would recurse without end; "again" is a second way into
    // "sub" and would list a.pdf twice.
    fs::create_directory_symlink(data.path(), data.file("sub/up"));
    fs::create_directory_symlink(data.file("sub"), data.file("again"));
    std::string d = data.path() + "/";
    std::vector<std::string> names = list(data.path(), "\\.pdf$", nullptr, defaultFlags | 0x01);
    ASSERT_EQ(names.size(), 1u);
    // Whichever of "sub" and "again" the directory yields first is the one walked, so both paths
    // are right.
    EXPECT_TRUE(names[0] == d + "sub/a.pdf" || names[0] == d + "again/a.pdf") << names[0];
}

TEST_F(FileList, ExclusionIsFoundAnywhereInTheName) {
    for (const char* n : {"a.pdf", "a.pdf.pdfbak", "xpdfbaky", "layout.pdf", "out.pdf"})
        touch(data.file(n));
    std::string d = data.path() + "/";
    EXPECT_EQ(list(data.path(), "", "pdfbak", defaultFlags),
              (std::vector<std::string>{d + "a.pdf", d + "layout.pdf", d + "out.pdf"}));
    // The exclusion ignores case and is not anchored: "OUT.pdf" removes "out.pdf" and also
    // "layout.pdf", which ends with the same letters.
    EXPECT_EQ(list(data.path(), "", "OUT.pdf", defaultFlags),
              (std::vector<std::string>{d + "a.pdf", d + "a.pdf.pdfbak", d + "xpdfbaky"}));
}

// The file test is asked with the listed path, only for names that matched, and leaves a
// file out of every alternative.
TEST_F(FileList, FilesToLeaveOutAreAskedOnlyAboutMatchingNames) {
    for (const char* n : {"a.pdf", "b.pdf", "c.txt"}) touch(data.file(n));
    const std::string d = data.path() + "/";
    // A set records which paths were asked about, not how often, so the test does not fix the
    // number of calls per file.
    std::set<std::string> asked;
    auto leaveOutB = [&asked](const std::string& path) {
        asked.insert(path);
        return path.size() >= 5 && path.compare(path.size() - 5, 5, "b.pdf") == 0;
    };
    for (int flags : {defaultFlags, 0x38}) {
        SCOPED_TRACE(flags);
        asked.clear();
        // Both a.pdf and b.pdf match both alternatives, so b.pdf would show up if the file test
        // were applied to only one of them. c.txt matches neither and must not be asked about.
        C_listeFichiers l(data.path().c_str(), "\\.pdf$;^[ab]", nullptr, flags, listPlace,
                          leaveOutB);
        std::vector<std::string> names = readAll(l);
        std::sort(names.begin(), names.end());
        // Per alternative, a.pdf matches both.
        const std::vector<std::string> expected(flags == defaultFlags ? 1 : 2, d + "a.pdf");
        EXPECT_EQ(names, expected);
        EXPECT_EQ(asked, (std::set<std::string>{d + "a.pdf", d + "b.pdf"}));
    }
}

TEST_F(FileList, AccentedAndLongNamesComeBackWhole) {
    // The byte 0xE9 on its own is not valid UTF-8, so the name must pass through as raw bytes.
    std::string accented = "\xe9t\xe9.pdf";
    std::string longName = std::string(200, 'n') + ".pdf";
    touch(data.file(accented));
    touch(data.file(longName));
    touch(data.file("A.pdf"));
    fs::create_directories(data.file(std::string(200, 'd') + "/" + std::string(200, 'e')));
    // The relative path alone is 606 bytes, so a reader working with a short fixed line buffer
    // would cut it.
    std::string deep =
        std::string(200, 'd') + "/" + std::string(200, 'e') + "/" + std::string(200, 'f') + ".pdf";
    touch(data.file(deep));
    std::string d = data.path() + "/";
    for (int flags : {defaultFlags | 0x01, 0x18 | 0x01}) {
        std::vector<std::string> names = list(data.path(), "", nullptr, flags);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names,
                  (std::vector<std::string>{d + "A.pdf", d + deep, d + longName, d + accented}))
            << flags;
    }
    // Bytes above 127 sort after ASCII.
    EXPECT_EQ(list(data.path(), "", nullptr, defaultFlags).back(), d + accented);
}

TEST_F(FileList, NamesWithLineEndsAreLeftOut) {
    touch(data.file("ok.pdf"));
    // The list file holds one name per line, so a name containing a line end would come back as
    // two false ones.
    touch(data.file("bad\n.pdf"));
    EXPECT_EQ(list(data.path(), "", nullptr, defaultFlags),
              std::vector<std::string>{data.path() + "/ok.pdf"});
}

TEST_F(FileList, TwoListsInTheSameSecondKeepTheirOwnFiles) {
    touch(data.file("a.pdf"));
    touch(data.file("b.pdf"));
    // Held by pointer so that it can be destroyed while the second list is still in use.
    auto first = std::make_unique<C_listeFichiers>(data.path().c_str(), "a", nullptr, defaultFlags,
                                                   listPlace);
    C_listeFichiers second(data.path().c_str(), "b", nullptr, defaultFlags, listPlace);
    EXPECT_EQ(first->getTempFileName(), temp.path() + "/listeFichier_1000.tmp");
    EXPECT_EQ(second.getTempFileName(), temp.path() + "/listeFichier_1001.tmp");
    first.reset();  // deletes only its own file
    EXPECT_FALSE(platform::fileExists(temp.path() + "/listeFichier_1000.tmp"));
    EXPECT_TRUE(platform::fileExists(second.getTempFileName()));
    EXPECT_EQ(readAll(second), std::vector<std::string>{data.path() + "/b.pdf"});
}

TEST_F(FileList, ListFileFormatAndReadingAgainAfterClose) {
    touch(data.file("b.pdf"));
    touch(data.file("a.pdf"));
    std::string file;
    {
        C_listeFichiers l(data.path().c_str(), "", nullptr, defaultFlags, listPlace);
        file = l.getTempFileName();
        std::string d = data.path() + "/";
        // Each name ends with CR LF, the last one included, and the names are stored already in
        // sorted order.
        EXPECT_EQ(test::readFile(file), d + "a.pdf\r\n" + d + "b.pdf\r\n");
        std::string name;
        ASSERT_TRUE(l.firstName(name));
        l.closeList();
        // Once closed, the list gives no further name until firstName opens it again, which
        // readAll does on the next line.
        EXPECT_FALSE(l.nextName(name));
        EXPECT_EQ(readAll(l).size(), 2u);
    }
    EXPECT_FALSE(platform::fileExists(file));
    C_listeFichiers empty(data.path().c_str(), "nothing-matches", nullptr, defaultFlags, listPlace);
    EXPECT_EQ(empty.nameCount(), 0);
    std::string name;
    EXPECT_FALSE(empty.firstName(name));
}

TEST_F(FileList, UnwritableTempDirectoryGivesAnEmptyList) {
    touch(data.file("a.pdf"));
    // set does not look for the directory, so the missing path is accepted here and the failure
    // appears only when the list is built.
    ASSERT_GE(listPlace.set((data.path() + "/missing").c_str()), 0);
    testing::internal::CaptureStdout();
    C_listeFichiers l(data.path().c_str(), "", nullptr, defaultFlags, listPlace);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "impossible d'ouvire le fichier temporaire " + data.path() +
                       "/missing/listeFichier_1000.tmp\n");
    EXPECT_EQ(l.nameCount(), 0);
    std::string name;
    EXPECT_FALSE(l.firstName(name));
}

TEST_F(FileList, TheListFileItselfIsNeverListed) {
    touch(data.file("a.pdf"));
    ASSERT_GE(listPlace.set(data.path().c_str()), 0);
    // Same directory under another spelling.
    for (const std::string& dir : {data.path(), data.path() + "/./"}) {
        C_listeFichiers l(dir.c_str(), "", nullptr, defaultFlags, listPlace);
        std::vector<std::string> names = readAll(l);
        ASSERT_EQ(names.size(), 1u) << names.back();
        EXPECT_EQ(names[0].substr(names[0].size() - 5), "a.pdf");
    }
    // Another run's list file is an ordinary file.
    touch(data.file("listeFichier_5.tmp"));
    EXPECT_EQ(list(data.path(), "", nullptr, defaultFlags).size(), 2u);
}

TEST_F(FileList, ListFileThatCannotBeWrittenOffersNoName) {
    // Forty names of more than 200 bytes each make a list of over 8000 bytes, well past the 4096
    // allowed below.
    for (int i = 0; i < 40; ++i)
        touch(data.file(std::string(200, 'a') + std::to_string(i) + ".pdf"));
    for (int flags : {defaultFlags, 0x18}) {
        struct rlimit saved;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit small = saved;
        // Only the soft limit is lowered; the hard limit stays, which is what allows an ordinary
        // user to raise it again afterwards.
        small.rlim_cur = 4096;
        // Passing the limit raises SIGXFSZ, which would end the process. Ignored, it lets the
        // write fail with an error instead, so it must be set before the limit and restored after
        // it.
        void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        testing::internal::CaptureStdout();
        auto l =
            std::make_unique<C_listeFichiers>(data.path().c_str(), "", nullptr, flags, listPlace);
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(out, "error writing file " + l->getTempFileName() + " <--------------\r\n");
        EXPECT_EQ(l->nameCount(), 0);
        std::string name;
        EXPECT_FALSE(l->firstName(name));
        // The partial file is already gone while the object still exists, so a cut list cannot be
        // read by mistake.
        EXPECT_FALSE(platform::fileExists(l->getTempFileName()));
    }
}

TEST_F(FileList, UnsearchableDirectoryContributesNothing) {
    EXPECT_TRUE(list(data.path() + "/none", "", nullptr, defaultFlags).empty());
}

TEST_F(FileList, LargeListSortsStably) {
    // Enough names that a quadratic sort would show; order checked against std::sort.
    std::vector<std::string> expected;
    for (int i = 0; i < 2000; ++i) {
        // 7919 shares no factor with 2000, so the products modulo 2000 give each number once, in
        // scattered order: 0, 1919, 1838 and so on. The order wanted is by bytes, with "n10.pdf"
        // before "n2.pdf".
        std::string n = "n" + std::to_string((i * 7919) % 2000) + ".pdf";
        touch(data.file(n));
        expected.push_back(data.path() + "/" + n);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list(data.path(), "", nullptr, defaultFlags), expected);
}

// Scratch and list names a run cannot take: the next number is tried. A dangling link is
// a name taken too, though nothing is found under it (as when another run's list file
// existed when this run tried the name and is gone when it looks again).
TEST_F(FileList, ATakenListNameMeansTheNextNumber) {
    touch(data.file("a.pdf"));
    struct {
        const char* what;
        void (*take)(const std::string& path);
    } cases[] = {
        {"a file", [](const std::string& path) { touch(path); }},
        {"a dangling link", [](const std::string& path) { fs::create_symlink("gone", path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory per case keeps the name taken by one case from counting in the next.
        TempDir lists;
        ASSERT_GE(listPlace.set((lists.path() + "/").c_str()), 0);
        c.take(lists.file("listeFichier_1000.tmp"));
        {
            C_listeFichiers l(data.path().c_str(), "", nullptr, defaultFlags, listPlace);
            EXPECT_EQ(readAll(l), std::vector<std::string>{data.path() + "/a.pdf"});
            EXPECT_EQ(l.getTempFileName(), lists.file("listeFichier_1001.tmp"));
        }
        // symlink_status looks at the link itself; plain exists would follow the dangling one and
        // report nothing there. The name that was already taken must survive the list's
        // destruction.
        EXPECT_TRUE(fs::exists(fs::symlink_status(lists.file("listeFichier_1000.tmp"))));
        EXPECT_FALSE(fs::exists(lists.file("listeFichier_1001.tmp")));

        int slot = -1;
        c.take(lists.file("out.pdf.1.tmp"));
        // Scratch names count from 1 after the target's name, so with ".1.tmp" occupied the result
        // is ".2.tmp". The slot goes with the name to deleteScratch.
        const std::string scratch = platform::reserveScratchName(lists.file("out.pdf"), slot);
        EXPECT_EQ(scratch, lists.file("out.pdf.2.tmp"));
        EXPECT_TRUE(platform::deleteScratch(scratch, slot));
    }
}

// Scratch and list files may hold what protected inputs held in the clear: only their
// owner may read them, whatever the umask.
TEST_F(FileList, ListAndScratchFilesAreTheirOwnersOnly) {
    touch(data.file("a.pdf"));
    // This umask would leave ordinary new files readable by everyone, so a mode of 0600 can only
    // come from the code that creates them.
    const mode_t previous = umask(022);
    struct stat st;
    {
        // The mode has to be read while the list is alive, since its file disappears with it.
        C_listeFichiers l(data.path().c_str(), "", nullptr, defaultFlags, listPlace);
        ASSERT_EQ(stat(l.getTempFileName().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    int slot = -1;
    const std::string scratch = platform::reserveScratchName(temp.file("out.pdf"), slot);
    ASSERT_EQ(stat(scratch.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Installed as a new file, it takes the mode new files get.
    platform::takeNewFileMode(scratch);
    ASSERT_EQ(stat(scratch.c_str(), &st), 0);
    // 0644 is the usual 0666 for new files with the 022 of the umask removed.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_TRUE(platform::deleteScratch(scratch, slot));
    umask(previous);
}

}  // namespace
}  // namespace colvane
