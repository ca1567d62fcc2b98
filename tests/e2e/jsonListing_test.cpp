// The JSON listing (-gJ) through the binary: judged by python's JSON parser against the
// column listing and qpdf on the corpus, and by small fixtures for what a line holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "support/corpus.h"
#include "support/run.h"

namespace colvane::test {
namespace {

std::string jsonHelper() {
    return "python3 " + shellQuote(std::string(COLVANE_SOURCE_DIR) + "/tests/e2e/jsonListing.py") +
           " ";
}

size_t lineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(JsonListing, CorpusAgreesWithTheColumnsAndQpdf) {
    TempDir dir;
    size_t files = 0;
    for (const CorpusFile& f : corpusFiles()) {
        copyInto(f.path, dir.file(f.name));
        ++files;
    }
    writeFile(dir.file("not-a-pdf.pdf"), "just some text\n");
    writeFile(dir.file("empty.pdf"), "");
    ASSERT_EQ(mkfifo(dir.file("pipe.pdf").c_str(), 0644), 0);
    files += 3;

    const RunResult json = runColvane("'-M*.pdf' -gJ", dir.path());
    const RunResult columns = runColvane("'-M*.pdf' -gFNAKSTCO", dir.path());
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(lineCount(json.out), files);
    // The same reading, so the same reports about damaged files.
    EXPECT_EQ(json.err, columns.err);
    TempDir work;
    writeFile(work.file("listing.json"), json.out);
    writeFile(work.file("listing.txt"), columns.out);
    const RunResult judged = runShell(
        jsonHelper() + shellQuote(dir.path()) + " " + shellQuote(work.file("listing.json")) + " " +
        shellQuote(work.file("listing.txt")) + " " + shellQuote(corpusDir() + "/MANIFEST.tsv"));
    EXPECT_EQ(judged.exitCode, 0) << judged.err;
    EXPECT_EQ(judged.out, "");
    EXPECT_EQ(judged.err, "");

    const std::string unreadable = "\",\"error\":\"not a readable PDF file\"}\n";
    for (const char* name : {"./empty.pdf", "./not-a-pdf.pdf", "./pipe.pdf"})
        EXPECT_NE(json.out.find("{\"file\":\"" + std::string(name) + unreadable), std::string::npos)
            << name;
}

// A document whose Info dictionary and outline are given, with `pages` pages: pages are
// objects 4, 6, 8 ...
std::string documentWith(const std::string& info, const std::vector<FixtureObject>& outline,
                         int pages = 2) {
    std::vector<FixtureObject> objects = labelledObjects(pages);
    if (!outline.empty()) objects[0].body = "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R >>";
    objects.insert(objects.end(), outline.begin(), outline.end());
    std::string trailer = "/Root 1 0 R";
    if (!info.empty()) {
        objects.push_back({40, info});
        trailer += " /Info 40 0 R";
    }
    return buildPdf(objects, trailer);
}

struct JsonCase {
    const char* name;
    const char* arguments;
    std::string expected;
};

// Values keep the characters that would break a column line, escaped as JSON wants them,
// and text strings come as UTF-8 from either encoding.
TEST(JsonListing, ValuesAndChosenFacts) {
    TempDir dir;
    writeFile(dir.file("a.pdf"),
              documentWith("<< /Title (One; two\\r\\nthree \"q\" \\\\ \\t\\000end) "
                           "/Author <FEFF00E9D83DDE00> /Subject (\\223\\224 \\200) /Keywords () >>",
                           {}));
    writeFile(dir.file("b.pdf"), documentWith("", {}, 1));
    const std::string aInfo =
        "\"title\":\"One; two\\u000d\\u000athree \\\"q\\\" \\\\ \\u0009\\u0000end\","
        "\"author\":\"\xC3\xA9\xF0\x9F\x98\x80\",\"subject\":\"\xEF\xAC\x81\xEF\xAC\x82 "
        "\xE2\x80\xA2\",\"keywords\":\"\"";
    const std::string none = "\"handler\":null,\"keyLength\":0,\"passwordNeeded\":false";
    const std::vector<JsonCase> cases = {
        {"every fact", "-Ma.pdf -gJ",
         "{\"file\":\"./a.pdf\",\"pages\":2,\"version\":\"1.4\"," + aInfo +
             ",\"creator\":null,\"creationDate\":null,\"modDate\":null," + none +
             ",\"outline\":[]}\n"},
        {"a header line has no place in JSON lines", "-Mb.pdf -gJH",
         "{\"file\":\"./b.pdf\",\"pages\":1,\"version\":\"1.4\",\"title\":null,\"author\":null,"
         "\"subject\":null,\"keywords\":null,\"creator\":null,\"creationDate\":null,"
         "\"modDate\":null," +
             none + ",\"outline\":[]}\n"},
        {"letters choose the facts, in any order", "-Ma.pdf -gTAJKS",
         "{\"file\":\"./a.pdf\"," + aInfo + "}\n"},
        {"the file name always comes", "-Ma.pdf -gJF", "{\"file\":\"./a.pdf\"}\n"},
        {"pages", "-Mb.pdf -gNJ", "{\"file\":\"./b.pdf\",\"pages\":1,\"version\":\"1.4\"}\n"},
        {"security", "-Mb.pdf -gJC", "{\"file\":\"./b.pdf\"," + none + "}\n"},
        {"outline", "-Mb.pdf -gJO", "{\"file\":\"./b.pdf\",\"outline\":[]}\n"},
        {"-S does not silence it", "'-M*.pdf' -gJN -S",
         "{\"file\":\"./a.pdf\",\"pages\":2,\"version\":\"1.4\"}\n"
         "{\"file\":\"./b.pdf\",\"pages\":1,\"version\":\"1.4\"}\n"},
        {"no file, no line", "'-M*.xyz' -gJ", ""},
    };
    for (const JsonCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = runColvane(c.arguments, dir.path());
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exitCode, 0);
    }
    // The line the column listing splits and shifts is one object to a parser.
    const RunResult parsed = runShell(
        shellQuote(COLVANE_BINARY) +
            " -Ma.pdf -gJT | python3 -c 'import json,sys; print(repr(json.loads(sys.stdin.read())"
            "[\"title\"]))'",
        dir.path());
    EXPECT_EQ(parsed.out, "'One; two\\r\\nthree \"q\" \\\\ \\t\\x00end'\n");
}

// Items nest as the walk through /First and /Next finds them, whatever their /Parent
// says, and a link back to an item already listed ends there: the listing stays a tree.
TEST(JsonListing, OutlineIsATree) {
    const std::vector<FixtureObject> nested = {
        {20, "<< /Type /Outlines /First 21 0 R /Last 25 0 R /Count 5 >>"},
        {21,
         "<< /Title (Part; 1) /Parent 20 0 R /Next 25 0 R /First 22 0 R /Last 24 0 R "
         "/Count 3 /Dest [4 0 R /Fit] >>"},
        {22,
         "<< /Title (Chapter\\n1.1) /Parent 21 0 R /Next 24 0 R /First 23 0 R /Last 23 0 R "
         "/Dest [6 0 R /Fit] >>"},
        {23, "<< /Title <FEFF00C9> /Parent 22 0 R /A << /S /URI /URI (http://x) >> >>"},
        {24, "<< /Title (1.2) /Parent 21 0 R /Prev 22 0 R /Dest [6 0 R /XYZ 0 0 0] >>"},
        {25, "<< /Title (Part 2) /Parent 20 0 R /Prev 21 0 R /Dest [99 0 R /Fit] >>"},
    };
    const std::vector<FixtureObject> damaged = {
        {20, "<< /Type /Outlines /First 31 0 R /Last 31 0 R /Count 3 >>"},
        {31, "<< /Title (A) /Parent 20 0 R /First 32 0 R /Last 32 0 R /Dest [4 0 R /Fit] >>"},
        {32, "<< /Title (B) /Parent 33 0 R /First 33 0 R /Last 33 0 R >>"},
        {33, "<< /Title (C) /Parent 33 0 R /First 31 0 R /Next 32 0 R >>"},
    };
    TempDir dir;
    writeFile(dir.file("nested.pdf"), documentWith("", nested));
    writeFile(dir.file("damaged.pdf"), documentWith("", damaged));
    const RunResult r = runColvane("'-M*.pdf' -gJO", dir.path());
    EXPECT_EQ(r.out,
              "{\"file\":\"./damaged.pdf\",\"outline\":["
              "{\"title\":\"A\",\"page\":1,\"children\":["
              "{\"title\":\"B\",\"page\":null,\"children\":["
              "{\"title\":\"C\",\"page\":null,\"children\":[]}]}]}]}\n"
              "{\"file\":\"./nested.pdf\",\"outline\":["
              "{\"title\":\"Part; 1\",\"page\":1,\"children\":["
              "{\"title\":\"Chapter\\u000a1.1\",\"page\":2,\"children\":["
              "{\"title\":\"\xC3\x89\",\"page\":null,\"children\":[]}]},"
              "{\"title\":\"1.2\",\"page\":2,\"children\":[]}]},"
              "{\"title\":\"Part 2\",\"page\":null,\"children\":[]}]}\n");
    EXPECT_EQ(r.exitCode, 0);
}

// A POSIX name is bytes: one that is not UTF-8 still gives valid JSON, each stray byte a
// replacement character. An encrypted file whose password is not known has no known
// values or outline, which is not the same as having none.
TEST(JsonListing, NamesThatAreNoUtf8AndLockedFiles) {
    TempDir dir;
    writeFile(dir.file("\xE9t\xE9.pdf"), documentWith("", {}, 1));
    copyInto(corpusDir() + "/rc4-40-user-password.pdf", dir.file("locked.pdf"));
    const RunResult r = runColvane("'-M*.pdf' -gJTCO", dir.path());
    EXPECT_EQ(r.out,
              "{\"file\":\"./locked.pdf\",\"title\":null,\"handler\":\"/Standard\","
              "\"keyLength\":40,\"passwordNeeded\":true,\"outline\":null}\n"
              "{\"file\":\"./\xEF\xBF\xBDt\xEF\xBF\xBD.pdf\",\"title\":null,\"handler\":null,"
              "\"keyLength\":0,\"passwordNeeded\":false,\"outline\":[]}\n");
}

}  // namespace
}  // namespace colvane::test
