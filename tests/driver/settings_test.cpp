/*
 * Checks what the command line leaves in S_settings. A row of the table pairs an argument list
 * with a check, and OptionTable parses the list into a new record before running it, so a row sees
 * the defaults wherever its arguments changed nothing. The order of arguments matters, and several
 * rows pin down what a later one may still change and which ones end the reading. The remaining
 * tests parse an overlong list or call parseCommandLine and readOptionNumber directly, to cover
 * counts, ownership and number limits.
 */
#include "driver/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/commandLine.h"

namespace colvane {
namespace {

// The arguments are given without the program name, which the direct calls of parseCommandLine
// further down put first themselves.
void parse(const std::vector<std::string>& args, S_settings& s) { test::parseArguments(args, s); }

// A std::string cannot be built from a null pointer. The marker also keeps an option that was not
// given apart from an empty one: "-p" yields an empty text while an unset name yields "<null>".
std::string text(const char* p) { return p == nullptr ? "<null>" : p; }

// what names the row in a failure message, and check receives the finished settings as const, so
// it can look at them and not change them.
struct OptionCase {
    std::vector<std::string> args;
    // Called once after the parse; a failing EXPECT in it is recorded and the rest of the row's
    // expectations still run.
    std::function<void(const S_settings&)> check;
    const char* what;
};

// Each row becomes a test of its own, so a failing row leaves the others running.
class OptionTable : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionTable, Parses) {
    // A new record for each row, so nothing set by an earlier row shows here.
    S_settings s;
    parse(GetParam().args, s);
    // The expectations sit inside the lambdas of the table, so the trace has to be in place before
    // check runs to say which row failed.
    SCOPED_TRACE(GetParam().what);
    GetParam().check(s);
}

// Builds a row from a name, a list and statements. The list has to be wrapped in parentheses,
// because the preprocessor would split A{"-z", "-a"} at its comma; commas inside the parentheses
// of EXPECT_EQ are already protected. The lambda captures nothing, so body can use s and names of
// namespace scope but no locals.
#define CASE(what, args, body)                        \
    OptionCase {                                      \
        args, [](const S_settings& s) { body; }, what \
    }
using A = std::vector<std::string>;

// listFlags starts at 0x1A: "-a" clears 0x02 and gives 0x18, "-as" also sets 0x20 and gives 0x38,
// and a following "-z" clears 0x20 and sets 0x04, giving 0x1C. "-g" with a known letter keeps its
// mode against a "-v", "-h" or "-u" behind it, but "-v" in front ends the reading first. The first
// "-M" counts and later ones are ignored, while "-m" replaces what stands, so "-mx -M*.a -my
// -M*.b" ends as y. "-e" is found even behind an argument that stops the rest.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionTable,
    ::testing::Values(
        CASE("defaults", (A{"-dout.pdf"}), EXPECT_EQ(s.runMode, RunMode::assemble);
             EXPECT_EQ(s.console, stdout); EXPECT_EQ(s.listFlags, 0x1A);
             EXPECT_EQ(s.textStamp.fontIndex, -1); EXPECT_EQ(s.numberStamp.fontIndex, -1);
             EXPECT_TRUE(s.keepBackup); EXPECT_TRUE(s.copyInfo); EXPECT_EQ(s.infoPairCount, 0);
             EXPECT_EQ(s.infoPairs[0], nullptr); EXPECT_EQ(text(s.outputName), "out.pdf")),
        CASE("-a", (A{"-a"}), EXPECT_EQ(s.listFlags, 0x18)),
        CASE("-as", (A{"-as"}), EXPECT_EQ(s.listFlags, 0x38)),
        CASE("-z clears -as", (A{"-as", "-z"}), EXPECT_EQ(s.listFlags, 0x1C)),
        CASE("-z then -a", (A{"-z", "-a"}), EXPECT_EQ(s.listFlags, 0x18)),
        CASE("-r ignores the rest", (A{"-rxyz"}), EXPECT_EQ(s.listFlags, 0x1B)),
        CASE("-b", (A{"/bsome/dir"}), EXPECT_EQ(text(s.searchDirectory), "some/dir")),
        CASE("-cL in range", (A{"-cL16"}), EXPECT_EQ(s.keyLength, 16)),
        CASE("-cL below", (A{"-cL4"}), EXPECT_EQ(s.keyLength, 5)),
        CASE("-cL above", (A{"-cL17"}), EXPECT_EQ(s.keyLength, 5)),
        CASE("-cL text", (A{"-cLabc"}), EXPECT_EQ(s.keyLength, 5)),
        CASE("-cO -cR -cU", (A{"-cOowner", "-cRpm", "-cUuser"}),
             EXPECT_EQ(text(s.ownerPassword), "owner");
             EXPECT_EQ(text(s.restrictions), "pm"); EXPECT_EQ(text(s.userPassword), "user")),
        CASE("-cA", (A{"-cA", "-cUuser"}), EXPECT_TRUE(s.aes256);
             EXPECT_EQ(text(s.userPassword), "user")),
        CASE("-cA with more letters", (A{"-cAES"}), EXPECT_TRUE(s.aes256)),
        CASE("slash options of every group", (A{"/cUu", "/dout.pdf", "/p2", "/R90", "/sTt", "/S"}),
             EXPECT_EQ(text(s.userPassword), "u");
             EXPECT_EQ(text(s.outputName), "out.pdf"); EXPECT_EQ(text(s.pageSelection), "2");
             EXPECT_EQ(s.rotation, 90); EXPECT_EQ(text(s.infoPairs[1]), "t");
             EXPECT_EQ(s.console, nullptr)),
        CASE("-h after options of other groups keeps them", (A{"-dout.pdf", "-cUu", "-h", "-x"}),
             EXPECT_EQ(s.runMode, RunMode::usage);
             EXPECT_EQ(text(s.outputName), "out.pdf"); EXPECT_EQ(text(s.userPassword), "u");
             EXPECT_FALSE(s.noEncryption)),
        CASE("-c other", (A{"-cX", "-c"}), EXPECT_EQ(s.runMode, RunMode::assemble);
             EXPECT_EQ(s.keyLength, 0)),
        CASE("-g letters", (A{"-gNFxO"}), EXPECT_EQ(s.infoColumns, 0x103);
             EXPECT_EQ(s.runMode, RunMode::listInfo)),
        CASE("-g all", (A{"-gNFCHAKSTO"}), EXPECT_EQ(s.infoColumns, 0x1FF)),
        CASE("-g unknown letters only", (A{"-gxyz"}), EXPECT_EQ(s.runMode, RunMode::assemble)),
        CASE("-gN -v lists", (A{"-gN", "-v"}), EXPECT_EQ(s.runMode, RunMode::listInfo)),
        CASE("-gN -h lists", (A{"-gN", "-h"}), EXPECT_EQ(s.runMode, RunMode::listInfo)),
        CASE("-gN -u lists", (A{"-gN", "-u"}), EXPECT_EQ(s.runMode, RunMode::listInfo)),
        CASE("-gN bare lists", (A{"-gN", "bare"}), EXPECT_EQ(s.runMode, RunMode::listInfo)),
        CASE("-v -gN shows the version", (A{"-v", "-gN"}),
             EXPECT_EQ(s.runMode, RunMode::showVersion);
             EXPECT_EQ(s.infoColumns, 0)),
        CASE("-h stops", (A{"-h", "-S"}), EXPECT_EQ(s.runMode, RunMode::usage);
             EXPECT_EQ(s.console, stdout)),
        CASE("-lP", (A{"-lP10"}), EXPECT_EQ(s.runMode, RunMode::assembleSplit);
             EXPECT_EQ(s.splitPages, 10)),
        CASE("-lP no number", (A{"-lPx"}), EXPECT_EQ(s.runMode, RunMode::assembleSplit);
             EXPECT_EQ(s.splitPages, 0)),
        CASE("-lS keeps the size", (A{"-lP7", "-lSabc"}),
             EXPECT_EQ(s.runMode, RunMode::assembleSplit);
             EXPECT_EQ(s.splitPages, 7)),
        CASE("-l other stops", (A{"-lX", "-dout.pdf"}), EXPECT_EQ(s.runMode, RunMode::usage);
             EXPECT_EQ(s.outputName, nullptr)),
        CASE("-l alone stops", (A{"-l"}), EXPECT_EQ(s.runMode, RunMode::usage)),
        CASE("-u then -l", (A{"-u", "-lP2"}), EXPECT_EQ(s.runMode, RunMode::assembleSplit)),
        CASE("-l then -u", (A{"-lP2", "-u"}), EXPECT_EQ(s.runMode, RunMode::update)),
        CASE("-u letters", (A{"-uxKyP"}), EXPECT_EQ(s.runMode, RunMode::update);
             EXPECT_FALSE(s.keepBackup); EXPECT_FALSE(s.copyInfo)),
        CASE("-u only clears", (A{"-uK", "-u"}), EXPECT_FALSE(s.keepBackup);
             EXPECT_TRUE(s.copyInfo)),
        CASE("-m", (A{"-m^a.*$"}), EXPECT_EQ(text(s.fileExpression), "^a.*$")),
        CASE("-M", (A{"-M*.pdf"}), EXPECT_EQ(text(s.fileExpression), "^.*\\.pdf$")),
        CASE("first -M only", (A{"-M*.pdf", "-M*.txt"}),
             EXPECT_EQ(text(s.fileExpression), "^.*\\.pdf$")),
        CASE("-M then -m", (A{"-M*.pdf", "-mxyz"}), EXPECT_EQ(text(s.fileExpression), "xyz")),
        CASE("-m then -M", (A{"-mxyz", "-M*.pdf"}),
             EXPECT_EQ(text(s.fileExpression), "^.*\\.pdf$")),
        CASE("-m, -M, -m, -M", (A{"-mx", "-M*.a", "-my", "-M*.b"}),
             EXPECT_EQ(text(s.fileExpression), "y")),
        CASE("-n", (A{"-nabc"}), EXPECT_TRUE(s.numberingOn)),
        CASE("-N values", (A{"-N05", "-Nc1 0 0", "-Nf3", "-No45.5", "-Ns12", "-Nx100", "-Ny-20"}),
             EXPECT_EQ(s.firstNumber, 5);
             EXPECT_EQ(text(s.numberStamp.colorText), "1 0 0");
             EXPECT_EQ(s.numberStamp.fontIndex, 3);
             EXPECT_EQ(text(s.numberStamp.angleText), "45.5"); EXPECT_EQ(s.numberStamp.size, 12);
             EXPECT_EQ(s.numberStamp.x, 100); EXPECT_EQ(s.numberStamp.y, -20)),
        CASE("-N zeros mean not given", (A{"-N00", "-Ny0", "-Ns0"}), EXPECT_EQ(s.firstNumber, 0);
             EXPECT_EQ(s.numberStamp.y, 0); EXPECT_EQ(s.numberStamp.size, 0)),
        CASE("-N other", (A{"-Nq5", "-N"}), EXPECT_EQ(s.runMode, RunMode::assemble)),
        CASE("-T values", (A{"-Tc0 1 0", "-Tf13", "-To90", "-Ts 24", "-Tx+7", "-Ty8pt"}),
             EXPECT_EQ(text(s.textStamp.colorText), "0 1 0");
             EXPECT_EQ(s.textStamp.fontIndex, 13); EXPECT_EQ(text(s.textStamp.angleText), "90");
             EXPECT_EQ(s.textStamp.size, 24); EXPECT_EQ(s.textStamp.x, 7);
             EXPECT_EQ(s.textStamp.y, 8)),
        CASE("-Tx0", (A{"-Tx0"}), EXPECT_EQ(s.textStamp.x, 0)),
        CASE("-T other", (A{"-Tq", "-T"}), EXPECT_EQ(s.runMode, RunMode::assemble)),
        CASE("-t", (A{"-tHello_world"}), EXPECT_EQ(text(s.stampText), "Hello_world")),
        CASE("-o file", (A{"-obookmarks.txt"}), EXPECT_EQ(text(s.bookmarkFile), "bookmarks.txt");
             EXPECT_FALSE(s.keepOutlines)),
        CASE("-oO", (A{"-oOutline.txt"}), EXPECT_TRUE(s.keepOutlines);
             EXPECT_EQ(s.bookmarkFile, nullptr)),
        // Whatever follows the letter, and the reading goes on after it.
        CASE("-i", (A{"-ix", "-dout.pdf"}), EXPECT_TRUE(s.outlinePerInput);
             EXPECT_FALSE(s.keepOutlines); EXPECT_EQ(s.runMode, RunMode::assemble);
             EXPECT_EQ(text(s.outputName), "out.pdf")),
        CASE("-p separators", (A{"-p1-3;5,8"}), EXPECT_EQ(text(s.pageSelection), "1-3 5 8")),
        CASE("-p empty", (A{"-p"}), EXPECT_EQ(text(s.pageSelection), "")),
        CASE("-R 270", (A{"-R270"}), EXPECT_EQ(s.rotation, 270)),
        CASE("-R 45", (A{"-R45"}), EXPECT_EQ(s.rotation, 0)),
        CASE("-R 90 then 7", (A{"-R90", "-R7"}), EXPECT_EQ(s.rotation, 0)),
        CASE("-sT underscores", (A{"-sTMy_title"}), EXPECT_EQ(s.infoPairCount, 2);
             EXPECT_EQ(text(s.infoPairs[0]), "/Title");
             EXPECT_EQ(text(s.infoPairs[1]), "My title")),
        CASE("-sScript is a subject", (A{"-sScript.txt"}),
             EXPECT_EQ(text(s.infoPairs[0]), "/Subject");
             EXPECT_EQ(text(s.infoPairs[1]), "cript.txt"); EXPECT_EQ(s.scriptFile, nullptr)),
        CASE("-s script", (A{"-slist_1.txt"}), EXPECT_EQ(text(s.scriptFile), "list_1.txt")),
        CASE("-s info pairs in order", (A{"-sAme", "-sKk", "-sSs", "-sTt", "-sAyou"}),
             EXPECT_EQ(s.infoPairCount, 10);
             EXPECT_EQ(text(s.infoPairs[0]), "/Author");
             EXPECT_EQ(text(s.infoPairs[2]), "/Keywords");
             EXPECT_EQ(text(s.infoPairs[4]), "/Subject"); EXPECT_EQ(text(s.infoPairs[6]), "/Title");
             EXPECT_EQ(text(s.infoPairs[8]), "/Author"); EXPECT_EQ(text(s.infoPairs[9]), "you");
             EXPECT_EQ(s.infoPairs[10], nullptr)),
        CASE("-S", (A{"-Sabc"}), EXPECT_EQ(s.console, nullptr)),
        CASE("-e", (A{"-e", "-dout.pdf"}), EXPECT_TRUE(s.scriptStatus);
             EXPECT_EQ(s.runMode, RunMode::assemble); EXPECT_EQ(text(s.outputName), "out.pdf");
             EXPECT_EQ(s.badArgument, nullptr)),
        CASE("-e after the argument that stops", (A{"-dout.pdf", "-q", "/e"}),
             EXPECT_TRUE(s.scriptStatus);
             EXPECT_EQ(s.runMode, RunMode::usage); EXPECT_EQ(text(s.badArgument), "-q")),
        CASE("no -e", (A{"-dout.pdf", "x-e"}), EXPECT_FALSE(s.scriptStatus);
             EXPECT_EQ(text(s.badArgument), "x-e")),
        CASE("-h is no bad argument", (A{"-h", "-q"}), EXPECT_EQ(s.runMode, RunMode::usage);
             EXPECT_EQ(s.badArgument, nullptr)),
        CASE("-x", (A{"-xyz"}), EXPECT_TRUE(s.noEncryption)),
        CASE("-v", (A{"-v", "-dx"}), EXPECT_EQ(s.runMode, RunMode::showVersion);
             EXPECT_EQ(s.outputName, nullptr)),
        CASE("unknown option", (A{"-dout.pdf", "-q", "-S"}), EXPECT_EQ(s.runMode, RunMode::usage);
             EXPECT_EQ(s.console, stdout)),
        CASE("lone dash", (A{"-"}), EXPECT_EQ(s.runMode, RunMode::usage)),
        CASE("lone slash", (A{"/"}), EXPECT_EQ(s.runMode, RunMode::usage)),
        CASE("empty argument", (A{""}), EXPECT_EQ(s.runMode, RunMode::usage)),
        CASE("bare argument", (A{"file.pdf", "-gN"}), EXPECT_EQ(s.runMode, RunMode::usage);
             EXPECT_EQ(s.infoColumns, 0)),
        CASE("options are case-sensitive", (A{"-D"}), EXPECT_EQ(s.runMode, RunMode::usage)),
        CASE("later value wins", (A{"-da.pdf", "-db.pdf"}),
             EXPECT_EQ(text(s.outputName), "b.pdf"))));

// Twelve "-sA" options would need 24 entries, but seven pairs are kept, so the count stops at 14.
TEST(CommandLine, MoreThanSevenInfoPairsKeepTheListTerminated) {
    S_settings s;
    std::vector<std::string> args;
    for (int i = 0; i < 12; ++i) args.push_back("-sA" + std::to_string(i));
    parse(args, s);
    EXPECT_EQ(s.infoPairCount, 14);
    // The last kept value is the seventh, from i == 6; "7" to "11" are dropped.
    EXPECT_EQ(text(s.infoPairs[13]), "6");
    // A null after the last pair ends the list, so a reader that stops at null does not run past
    // it even when the list is full.
    EXPECT_EQ(s.infoPairs[14], nullptr);
    EXPECT_EQ(s.infoPairs[15], nullptr);
}

// The record must hold its own copies, since the argument string here is changed and destroyed
// before the settings are read.
TEST(CommandLine, ArgumentCountAndValuesOwnedByTheRecord) {
    S_settings s;
    {
        std::string arg = "-dtemporary.pdf";
        const char* argv[] = {"colvane", arg.c_str()};
        parseCommandLine(2, argv, s);
        // Overwriting the characters makes a pointer kept into arg show up as x's instead of
        // happening to find the old text.
        arg.assign("xxxxxxxxxxxxxxx");
    }
    // The program name is not counted: two entries of argv give 1, and one entry gives 0.
    EXPECT_EQ(s.argumentCount, 1);
    EXPECT_EQ(text(s.outputName), "temporary.pdf");
    S_settings none;
    const char* argv[] = {"colvane"};
    parseCommandLine(1, argv, none);
    EXPECT_EQ(none.argumentCount, 0);
}

// Blanks in front are skipped, one sign is taken, then digits up to the first other character: "
// 7x" gives 7, and "- 5" gives 0 because a blank follows the sign. Values out of range stop at the
// nearest int, so 2147483648 becomes 2147483647. The smallest int is written as -2147483647 - 1
// because the literal 2147483648 does not fit an int.
TEST(CommandLine, ReadNumber) {
    struct {
        const char* text;
        int expected;
    } cases[] = {{"12", 12},
                 {"  7x", 7},
                 {"-3", -3},
                 {"+4", 4},
                 {"", 0},
                 {"abc", 0},
                 {"- 5", 0},
                 {"007", 7},
                 {"2147483647", 2147483647},
                 {"2147483648", 2147483647},
                 {"-2147483648", -2147483647 - 1},
                 {"-2147483649", -2147483647 - 1},
                 {"99999999999999", 2147483647},
                 {"-99999999999999", -2147483647 - 1}};
    for (const auto& c : cases) EXPECT_EQ(readOptionNumber(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace colvane
