// Name trees: reading (object streams, kids, values in place), merging in byte order,
// and the trees written.
#include "outlines/nameTrees.h"

#include <gtest/gtest.h>

#include "outlines/outlineFixtures.h"

namespace colvane::test {
namespace {

// Gives the names in list order as raw bytes, so comparisons check order and content at once, but
// not whether a key was literal or hexadecimal.
std::vector<std::string> keys(const std::vector<S_nameEntry>& list) {
    std::vector<std::string> out;
    for (const S_nameEntry& e : list) out.push_back(e.name.bytes());
    return out;
}

// A key passed as a plain C literal ends at its first zero byte; UTF-16 keys would need a
// std::string built with a length.
pdfString key(const std::string& bytes) {
    pdfString s;
    s.setBytes(bytes.data(), bytes.size(), pdfString::literal);
    return s;
}

// A document whose Dests tree holds these leaves' /Names arrays under one root.
std::string destsDocument(const std::vector<std::string>& leaves, int pages = 2,
                          const std::string& label = "D") {
    std::vector<FixtureObject> extra = {{25, "<< /Dests 26 0 R >>"}};
    std::string kids;
    for (size_t i = 0; i < leaves.size(); ++i) {
        // Leaves are numbered from 30 up, clear of the names dictionary 25 and the tree root 26.
        int n = 30 + static_cast<int>(i);
        kids += std::to_string(n) + " 0 R ";
        extra.push_back({n, "<< /Names [" + leaves[i] + "] >>"});
    }
    // Added after the loop because the list of kids is complete only then. Neither the root nor
    // the leaves carry /Limits, so the reader has to manage without them.
    extra.push_back({26, "<< /Kids [" + kids + "] >>"});
    return outlineDocument(pages, "/Names 25 0 R", extra, label);
}

// The result is used by its sign. A key that is the beginning of another sorts before it.
TEST(NameKeys, UnsignedByteOrder) {
    EXPECT_LT(compareNameKeys(key(""), key("a")), 0);
    EXPECT_LT(compareNameKeys(key("a"), key("ab")), 0);
    // As a signed char E9 would be -23 and come before a, which is 97. As an unsigned byte it is
    // 233 and comes after.
    EXPECT_LT(compareNameKeys(key("a"), key("\xE9")), 0);
    EXPECT_LT(compareNameKeys(key("z"), key("\xFE\xFF")), 0);
    EXPECT_EQ(compareNameKeys(key("ab"), key("ab")), 0);
}

// Covers the two forms a value can take, a reference or an object written in place, and a key that
// is itself a reference.
TEST(ReadNameTree, KidsInOrderValuesInPlaceAndIndirectKeys) {
    TempDir dir;
    // The key of object 40 is a string of its own.
    std::string path = writeFixture(
        dir, "names2.pdf",
        outlineDocument(2, "/Names 25 0 R",
                        {{25, "<< /Dests 26 0 R >>"},
                         {26, "<< /Kids [30 0 R 31 0 R] >>"},
                         {30, "<< /Names [(a) 4 0 R (b) [6 0 R /Fit]] >>"},
                         {31, "<< /Names [40 0 R << /D [4 0 R /Fit] >> <FEFF0064> 4 0 R] >>"},
                         {40, "(c)"}}));
    C_pdfFile input(path, openMode::readInput);
    const auto& list = input.names().lists[destsCategory];
    // The third key was given as 40 0 R and is listed as the string that object holds. The fourth
    // is the four bytes FE FF 00 64, hence the explicit length.
    EXPECT_EQ(keys(list), (std::vector<std::string>{"a", "b", "c", std::string("\xFE\xFF\0d", 4)}));
    ASSERT_EQ(list.size(), 4u);
    // A value given as a reference is kept as its object number, one written in place as its text.
    // Merging has to handle both.
    EXPECT_EQ(list[0].objectNumber, 4);
    EXPECT_EQ(list[1].value, "[6 0 R /Fit]");
    EXPECT_EQ(list[2].value, "<< /D [4 0 R /Fit] >>");
    EXPECT_EQ(list[3].name.kind(), pdfString::hexadecimal);
}

TEST(ReadNameTree, NodesInObjectStreams) {
    C_pdfFile input(corpusFile("pdftex-outlines-named-dests.pdf"), openMode::readInput);
    const auto& list = input.names().lists[destsCategory];
    // An assertion, because the next line reads the first element.
    ASSERT_GE(list.size(), 5u);
    EXPECT_EQ(list[0].name.bytes(), "Doc-Start");
    // Zero would mean a value without an object of its own; here each destination is a reference.
    for (const S_nameEntry& e : list) EXPECT_NE(e.objectNumber, 0) << e.name.bytes();
}

// Node 26 lists 27 and itself, and 27 lists 26 again. Reading has to end, and must still collect
// the one name in 27, which holds both /Kids and /Names.
TEST(ReadNameTree, CyclicKidsAreReadOnce) {
    TempDir dir;
    std::string path =
        writeFixture(dir, "cycle.pdf",
                     outlineDocument(1, "/Names 25 0 R",
                                     {{25, "<< /Dests 26 0 R >>"},
                                      {26, "<< /Kids [27 0 R 26 0 R] >>"},
                                      {27, "<< /Kids [26 0 R] /Names [(a) 4 0 R] >>"}}));
    C_pdfFile input(path, openMode::readInput);
    EXPECT_EQ(keys(input.names().lists[destsCategory]), std::vector<std::string>{"a"});
}

// Merges the documents whole into one output; the output's bytes.
std::string merged(const TempDir& dir, const std::vector<std::string>& documents) {
    // The file stays in the caller's directory under this name, and the tests open it again to
    // read the merged trees.
    std::string out = dir.file("out.pdf");
    {
        // The outlines option is not set: names are merged without it.
        C_pdfFile output(out, openMode::createOutput);
        int i = 0;
        // The order of the list is the order of the inputs, which decides whose key is renamed and
        // how output pages are counted.
        for (const std::string& d : documents)
            (void)appendDocument(output, writeFixture(dir, "in" + std::to_string(++i) + ".pdf", d));
        // The empty result makes the callers' searches in the bytes fail.
        if (!output.finish()) return "";
    }
    std::string report;
    EXPECT_TRUE(qpdfCheckClean(out, &report)) << report;
    return readFile(out);
}

TEST(MergeNames, KeyOrderWithTheLaterOfTwoEqualKeysRenamed) {
    TempDir dir;
    std::string bytes =
        merged(dir, {destsDocument({"(a) [4 0 R /Fit] (c) [6 0 R /Fit]"}, 2, "A"),
                     destsDocument({"(b) [4 0 R /Fit] (c) [4 0 R /Fit] (d) [6 0 R /Fit]"}, 2, "B"),
                     destsDocument({"<FEFF0061> [4 0 R /Fit] (\xE9) [4 0 R /Fit]"}, 2, "C")});
    C_pdfFile back(dir.file("out.pdf"), openMode::readInput);
    const auto& list = back.names().lists[destsCategory];
    // The second input's c becomes c_2, which sorts between c and d. E9 is greater than every
    // ASCII byte and less than FE, so the UTF-16 key comes last although its input listed it
    // first.
    EXPECT_EQ(keys(list), (std::vector<std::string>{"a", "b", "c", "c_2", "d", "\xE9",
                                                    std::string("\xFE\xFF\0a", 4)}));
    // The first input's c leads to its page 2, the second's to its page 1 (output page 3).
    ASSERT_EQ(list.size(), 7u);
    // The value reads like "[12 0 R /Fit]": adding 1 skips the bracket and atoi stops at the
    // space, leaving the page's object number. pageIndexOf counts from 1, and the first input has
    // two pages, so page 1 of the second is 3.
    EXPECT_EQ(back.pageIndexOf(std::atoi(list[2].value.c_str() + 1)), 2);
    EXPECT_EQ(back.pageIndexOf(std::atoi(list[3].value.c_str() + 1)), 3);
    EXPECT_NE(bytes.find("<feff0061> ["), std::string::npos);
    // /Limits names the least and the greatest key below a node, each in its own notation, literal
    // or hexadecimal.
    EXPECT_NE(bytes.find("/Limits [(a) <feff0061>]"), std::string::npos);
}

TEST(WriteNames, LeavesOfTenUnderLevelsOfTen) {
    struct S_case {
        int names;
        int leaves;
        int inner;  // nodes with /Kids
    };
    // A tree that fits one leaf needs no node with kids. 101 names fill ten leaves and start an
    // eleventh; eleven leaves need two nodes above them, and those two a root, which makes 3.
    for (const S_case& c : std::vector<S_case>{{10, 1, 0}, {11, 2, 1}, {25, 3, 1}, {101, 11, 3}}) {
        SCOPED_TRACE(c.names);
        TempDir dir;
        std::string names;
        for (int i = 0; i < c.names; ++i) {
            char k[32];
            // Three digits with leading zeros make byte order the same as number order, so k002
            // comes before k010.
            std::snprintf(k, sizeof k, "(k%03d) 4 0 R ", i);
            names += k;
        }
        std::string bytes = merged(dir, {destsDocument({names}, 1)});
        // The bracket is part of the search so that the catalog's own /Names entry, which is not
        // an array, is not counted.
        EXPECT_EQ(countOf(bytes, "/Names [\r\n"), static_cast<size_t>(c.leaves));
        // The page tree root has its /Kids too.
        EXPECT_EQ(countOf(bytes, "/Kids [\r\n"), static_cast<size_t>(c.inner) + 1);
        C_pdfFile back(dir.file("out.pdf"), openMode::readInput);
        EXPECT_EQ(back.names().lists[destsCategory].size(), static_cast<size_t>(c.names));
    }
}

TEST(WriteNames, LongKeysAndEscapesAreWrittenWhole) {
    TempDir dir;
    const std::string longKey(700, 'k');
    // In the file the first key is a\(b, with its parenthesis escaped; read back it is a(b.
    std::string bytes = merged(dir, {destsDocument({"(a\\(b) 4 0 R (" + longKey + ") 4 0 R"}, 1)});
    EXPECT_NE(bytes.find("(a\\(b) "), std::string::npos);
    EXPECT_NE(bytes.find("(" + longKey + ") "), std::string::npos);
    C_pdfFile back(dir.file("out.pdf"), openMode::readInput);
    EXPECT_EQ(keys(back.names().lists[destsCategory]), (std::vector<std::string>{"a(b", longKey}));
}

// Trees other than Dests keep equal keys side by side: in the order of their inputs, and
// within an input in its own order, however many there are.
TEST(WriteNames, EqualKeysKeepTheOrderTheyCameIn) {
    // Builds a document whose tree has the entries of `others` first and then `count` entries
    // under the same key a. The scripts are numbered, A01, A02 and so on, so each can be traced
    // after the merge.
    auto scripts = [](const std::string& tag, int count, const std::string& others) {
        std::string names = others;
        for (int i = 1; i <= count; ++i) {
            char value[64];
            std::snprintf(value, sizeof value, " (a) << /S /JavaScript /JS (%s%02d) >>",
                          tag.c_str(), i);
            names += value;
        }
        return outlineDocument(
            1, "/Names 25 0 R",
            {{25, "<< /JavaScript 26 0 R >>"}, {26, "<< /Names [" + names + "] >>"}});
    };
    TempDir dir;
    // The three inputs give 27 entries with the key a, more than two leaves of ten can hold, so
    // their order must also survive the split into leaves. The third input lists E9 before 0, out
    // of byte order, and the written tree must have them sorted.
    merged(dir,
           {scripts("A", 12, "(b) << /S /JavaScript /JS (B00) >>"), scripts("C", 12, ""),
            scripts("D", 3,
                    "(\xE9) << /S /JavaScript /JS (E00) >> (0) << /S /JavaScript /JS (Z00) >>")});
    C_pdfFile back(dir.file("out.pdf"), openMode::readInput);
    std::vector<std::string> scriptsRead;
    // Index 2 is the category of the /JavaScript tree.
    for (const S_nameEntry& entry : back.names().lists[2]) {
        // The searched text is five characters long, and the three after it are the script's tag,
        // such as A01.
        const size_t open = entry.value.find("/JS (");
        scriptsRead.push_back(entry.name.bytes() + ":" +
                              (open == std::string::npos ? "?" : entry.value.substr(open + 5, 3)));
    }
    // The digit 0 is byte 30 hex and sorts before a; b and E9 follow after all the a entries.
    std::vector<std::string> expected = {"0:Z00"};
    for (const char* tag : {"A", "C", "D"})
        for (int i = 1; i <= (tag[0] == 'D' ? 3 : 12); ++i) {
            char item[16];
            std::snprintf(item, sizeof item, "a:%s%02d", tag, i);
            expected.push_back(item);
        }
    expected.push_back("b:B00");
    expected.push_back("\xE9:E00");
    EXPECT_EQ(scriptsRead, expected);
}

// The catalog's own /Dests is a dictionary whose keys are PDF names, while the tree's keys are
// strings. Both kinds have to end up in one sorted tree.
TEST(MergeNames, CatalogDestsJoinTheDestsTree) {
    TempDir dir;
    std::string withNames = outlineDocument(2, "/Names 25 0 R /Dests 28 0 R",
                                            {{25, "<< /JavaScript 26 0 R >>"},
                                             {26, "<< /Names [(js) 27 0 R] >>"},
                                             {27, "<< /S /JavaScript /JS (1;) >>"},
                                             {28, "<< /old [6 0 R /Fit] /n#20b 29 0 R >>"},
                                             {29, "<< /D [4 0 R /Fit] >>"}});
    std::string bytes = merged(dir, {withNames});
    C_pdfFile back(dir.file("out.pdf"), openMode::readInput);
    // In a PDF name #20 stands for a space, so /n#20b becomes the string "n b", which sorts before
    // "old".
    EXPECT_EQ(keys(back.names().lists[destsCategory]), (std::vector<std::string>{"n b", "old"}));
    EXPECT_EQ(keys(back.names().lists[2]), std::vector<std::string>{"js"});
    // Categories in their order.
    size_t dests = bytes.find("<<\r\n/Dests ");
    // The search starts at the opening of the dictionary, so /Dests has to be its first entry,
    // with /JavaScript after it.
    ASSERT_NE(dests, std::string::npos);
    EXPECT_NE(bytes.find(" 0 R\r\n/JavaScript ", dests), std::string::npos);
}

}  // namespace
}  // namespace colvane::test
