// The information listing (-g) through the binary, judged by qpdf on the corpus and
// by small fixtures for the line's format.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/assemblyHelpers.h"
#include "e2e/qpdfOracle.h"
#include "support/corpus.h"
#include "support/run.h"

namespace colvane::test {
namespace {

const std::string allColumns =
    "file name;number of pages;Author;keywords;Subject;Title;"
    "security handler;key length;user password;\r\n";

// A two-page document whose Info dictionary has the given body.
std::string documentWithInfo(const std::string& infoBody, int pages = 2) {
    std::vector<FixtureObject> objects = labelledObjects(pages);
    objects.push_back({40, infoBody});
    return buildPdf(objects, "/Root 1 0 R /Info 40 0 R");
}

// What the listing should show for an Info value that qpdf reports: a text string as
// qpdf decodes it (UTF-8, whether the file holds UTF-16 or PDFDocEncoding), a binary one
// as its bytes. Values that are not strings (references among them) list empty.
std::string expectedValue(const Json* value) {
    if (value == nullptr || value->type != Json::string) return std::string();
    const std::string& t = value->text;
    if (t.compare(0, 2, "b:") == 0) {
        std::string bytes;
        for (size_t i = 2; i + 1 < t.size(); i += 2)
            bytes += static_cast<char>(hexValue(t[i]) * 16 + hexValue(t[i + 1]));
        return bytes;
    }
    if (t.compare(0, 2, "u:") != 0) return std::string();
    return t.substr(2);
}

// The listing line of one file as qpdf's facts give it.
std::string expectedLine(const CorpusFile& f) {
    const Json report = qpdfJson(f.path);
    std::string line = "./" + f.name + ";" + std::to_string(qpdfPageCount(f.path)) + ";";
    const Json* trailer = qpdfTrailer(report);
    const Json* infoRef = trailer != nullptr ? trailer->get("/Info") : nullptr;
    const Json* info = infoRef != nullptr ? qpdfObject(report, infoRef->text) : nullptr;
    const char* keys[] = {"/Author", "/Keywords", "/Subject", "/Title"};
    for (int i = 0; i < 4; ++i) {
        const Json* v = info != nullptr ? info->get(keys[i]) : nullptr;
        line += expectedValue(v) + ";";
    }
    const Json* encrypt = report.get("encrypt");
    const bool encrypted = encrypt != nullptr && encrypt->get("encrypted")->isTrue();
    if (!encrypted) return line + ";0;0;\r\n";
    const Json* params = encrypt->get("parameters");
    const Json* encryptRef = trailer->get("/Encrypt");
    const Json* dict = encryptRef != nullptr ? qpdfObject(report, encryptRef->text) : nullptr;
    const Json* filter = dict != nullptr ? dict->get("/Filter") : nullptr;
    // /V 5 is not decrypted, so the empty password opens only /V 1, 2 and 4.
    const std::string v = params->get("V")->text;
    const bool opens =
        encrypt->get("userpasswordmatched")->isTrue() && (v == "1" || v == "2" || v == "4");
    return line + (filter != nullptr ? filter->text : "") + ";" + params->get("bits")->text + ";" +
           (opens ? "0" : "1") + ";\r\n";
}

// The line of each name, in list order, found by the names themselves so that values
// holding line ends cannot shift them.
std::vector<std::string> linesOf(const std::string& out, const std::vector<std::string>& names,
                                 size_t from) {
    std::vector<size_t> starts;
    size_t p = from;
    for (const std::string& n : names) {
        p = out.find("./" + n + ";", p);
        starts.push_back(p);
        if (p == std::string::npos) break;
        p += n.size();
    }
    std::vector<std::string> lines;
    for (size_t i = 0; i < starts.size() && starts[i] != std::string::npos; ++i) {
        size_t end = i + 1 < starts.size() ? starts[i + 1] : out.size();
        lines.push_back(out.substr(starts[i], end - starts[i]));
    }
    return lines;
}

TEST(Listing, CorpusAgreesWithQpdf) {
    TempDir dir;
    std::vector<std::string> names;
    for (const CorpusFile& f : corpusFiles()) {
        copyInto(f.path, dir.file(f.name));
        names.push_back(f.name);
    }
    writeFile(dir.file("not-a-pdf.pdf"), "just some text\n");
    writeFile(dir.file("empty.pdf"), "");
    names.push_back("not-a-pdf.pdf");
    names.push_back("empty.pdf");
    std::sort(names.begin(), names.end());

    const RunResult plain = runColvane("'-M*.pdf' -gFNAKSTC", dir.path());
    const RunResult headed = runColvane("'-M*.pdf' -gHFNAKSTC", dir.path());
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(headed.exitCode, 0);
    ASSERT_EQ(headed.out.compare(0, allColumns.size(), allColumns), 0);
    EXPECT_EQ(headed.out.substr(allColumns.size()), plain.out);

    const std::vector<std::string> lines = linesOf(plain.out, names, 0);
    ASSERT_EQ(lines.size(), names.size());
    size_t compared = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& line = lines[i];
        SCOPED_TRACE(names[i]);
        ASSERT_GE(line.size(), 3u);
        EXPECT_EQ(line.substr(line.size() - 3), ";\r\n");
        bool comparable = false;
        CorpusFile file;
        for (const CorpusFile& f : corpusFiles())
            if (f.name == names[i] && f.password.empty() && f.check == "clean") {
                comparable = true;
                file = f;
            }
        if (!comparable) continue;
        EXPECT_EQ(line, expectedLine(file));
        ++compared;
    }
    EXPECT_GE(compared, 25u);
    EXPECT_EQ(lines[static_cast<size_t>(std::find(names.begin(), names.end(), "empty.pdf") -
                                        names.begin())],
              "./empty.pdf;0;;;;;;0;0;\r\n");
    EXPECT_EQ(lines[static_cast<size_t>(std::find(names.begin(), names.end(), "not-a-pdf.pdf") -
                                        names.begin())],
              "./not-a-pdf.pdf;0;;;;;;0;0;\r\n");
}

struct ColumnCase {
    const char* arguments;
    std::string expected;
};

TEST(Listing, ColumnsAndEdgeCases) {
    TempDir dir;
    writeFile(dir.file("a.pdf"),
              documentWithInfo("<< /Title (A title) /Author (Someone) /Subject (Things) "
                               "/Keywords (k1, k2) /Creator (fixture) >>"));
    const std::string banner = runColvane("-h").out;
    const std::vector<ColumnCase> cases = {
        {"'-M*.pdf' -gFN -S", "./a.pdf;2;\r\n"},
        {"'-M*.xyz' -gN", "0"},
        {"'-M*.xyz' -gHFN", "file name;number of pages;\r\n0"},
        {"'-M*.pdf' -gH", "\r\n\r\n"},
        {"'-M*.pdf' -gFC", "./a.pdf;;0;0;\r\n"},
        {"'-M*.pdf' -gFO", "./a.pdf;;\r\n"},
        {"'-M*.pdf' -gTF", "./a.pdf;A title;\r\n"},
        {"'-M*.pdf' -gHSKAT",
         "Author;keywords;Subject;Title;\r\nSomeone;k1, k2;Things;A title;\r\n"},
        {"'-M*.pdf' -gN -v", "2;\r\n"},
        {"-gN", banner},
        {"-gN -S", ""},
    };
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        RunResult r = runColvane(c.arguments, dir.path());
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exitCode, 0);
    }
}

// Values are listed as many bytes as they hold, zero bytes included; a value that does
// not fit the listing's 1049-byte buffer (a literal needs twice its length and one)
// lists empty.
TEST(Listing, ValuesAreListedByTheirLength) {
    struct ValueCase {
        std::string name;
        std::string title;  // the value's text in the file
        std::string listed;
    };
    const std::vector<ValueCase> cases = {
        {"a.pdf", "(A\\000B)", std::string("A\0B", 3)},
        {"b.pdf", "<00FF41>",
         std::string("\0\xC3\xBF"
                     "A",
                     4)},
        {"c.pdf", "<FEFF00410042>", "AB"},
        {"d.pdf", "(" + std::string(524, 'x') + ")", std::string(524, 'x')},
        {"e.pdf", "(" + std::string(525, 'x') + ")", ""},
        {"f.pdf", "<" + std::string(2 * 1049, '4') + ">", std::string(1049, 'D')},
        {"g.pdf", "<" + std::string(2 * 1050, '4') + ">", ""},
        {"h.pdf", "(a \\(b\\) c\\\\)", "a (b) c\\"},
        {"i.pdf", "12 0 R", ""},
    };
    TempDir dir;
    std::string expected;
    for (const ValueCase& c : cases) {
        writeFile(dir.file(c.name), documentWithInfo("<< /Title " + c.title + " >>", 1));
        expected += "./" + c.name + ";" + c.listed + ";\r\n";
    }
    RunResult r = runColvane("'-M*.pdf' -gFT", dir.path());
    EXPECT_EQ(r.out, expected);
}

// Text values and outline titles are listed as UTF-8 whether the file holds them in
// UTF-16 or in PDFDocEncoding; file names keep their bytes.
TEST(Listing, TextIsListedAsUtf8) {
    std::vector<FixtureObject> objects = labelledObjects(1);
    objects[0].body = "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R >>";
    objects.push_back({20, "<< /Type /Outlines /First 21 0 R /Last 24 0 R /Count 4 >>"});
    objects.push_back({21, "<< /Title (Caf\\351 \\200 \\222) /Parent 20 0 R /Next 22 0 R >>"});
    objects.push_back({22,
                       "<< /Title <FEFF20AC0020D83DDE00> /Parent 20 0 R /Prev 21 0 R "
                       "/Next 23 0 R >>"});
    objects.push_back({23,
                       "<< /Title (\\030\\240\\237 plain) /Parent 20 0 R /Prev 22 0 R "
                       "/Next 24 0 R >>"});
    objects.push_back({24, "<< /Title <FEFFD800> /Parent 20 0 R /Prev 23 0 R >>"});
    objects.push_back({40,
                       "<< /Author (Andr\\351) /Keywords <FEFF00E9007400E9> "
                       "/Subject (\\223\\224) /Title <FEFF6F225B57> >>"});
    TempDir dir;
    const std::string name = "\xE9t\xE9.pdf";  // Latin-1 bytes, not UTF-8
    writeFile(dir.file(name), buildPdf(objects, "/Root 1 0 R /Info 40 0 R"));
    RunResult r = runColvane("'-M*.pdf' -gFAKSTO", dir.path());
    EXPECT_EQ(r.out, "./" + name +
                         ";Andr\xC3\xA9;\xC3\xA9t\xC3\xA9;\xEF\xAC\x81\xEF\xAC\x82;"
                         "\xE6\xBC\xA2\xE5\xAD\x97;"
                         "1 0 1 0 Caf\xC3\xA9 \xE2\x80\xA2 \xE2\x84\xA2\r\n"
                         "2 0 2 0 \xE2\x82\xAC \xF0\x9F\x98\x80\r\n"
                         "3 0 3 0 \xCB\x98\xE2\x82\xAC\xEF\xBF\xBD plain\r\n"
                         "4 0 4 0 \xEF\xBF\xBD\r\n;\r\n");
}

// A value the program wrote itself in UTF-16, from a UTF-8 command line, lists back as typed.
TEST(Listing, ValuesWrittenFromUtf8ListBackAsTyped) {
    TempDir dir;
    writeFile(dir.file("a.pdf"), documentWithInfo("<< /Title (old) >>", 1));
    const std::string typed = "\xC3\x89t\xC3\xA9 \xE2\x82\xAC";
    RunResult made =
        runColvane("-Ma.pdf -dout.pdf '-sT" + typed + "' '-sA" + typed + "'", dir.path());
    ASSERT_EQ(made.exitCode, 1) << made.out;
    EXPECT_NE(readFile(dir.file("out.pdf")).find("<feff00c9"), std::string::npos);
    RunResult r = runColvane("-Mout.pdf -gAT", dir.path());
    EXPECT_EQ(r.out, typed + ";" + typed + ";\r\n");
}

// Whatever the file is, its line is printed in full and the listing goes on.
TEST(Listing, FilesThatAreNoReadablePdf) {
    TempDir dir;
    writeFile(dir.file("a-empty.pdf"), "");
    writeFile(dir.file("b-text.pdf"), "%PDF-1.4\nnot really\n");
    const std::string whole = documentWithInfo("<< /Title (T) >>");
    // Cut in half: the table is lost, the scan finds the pages before the cut.
    writeFile(dir.file("c-truncated.pdf"), whole.substr(0, whole.size() / 2));
    ASSERT_EQ(symlink("nowhere.pdf", dir.file("d-dangling.pdf").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("e-pipe.pdf").c_str(), 0644), 0);
    writeFile(dir.file("f-good.pdf"), whole);
    RunResult r = runColvane("'-M*.pdf' -gFNAKSTCO", dir.path());
    EXPECT_EQ(r.out,
              "./a-empty.pdf;0;;;;;;0;0;;\r\n"
              "./b-text.pdf;0;;;;;;0;0;;\r\n"
              "./c-truncated.pdf;2;;;;;;0;0;;\r\n"
              "./d-dangling.pdf;0;;;;;;0;0;;\r\n"
              "./e-pipe.pdf;0;;;;;;0;0;;\r\n"
              "./f-good.pdf;2;;;;T;;0;0;;\r\n");
    EXPECT_EQ(r.exitCode, 0);
}

// A line is cut at 4999 bytes, as the listing's 5000-byte line buffer holds.
TEST(Listing, LongLinesAreCut) {
    TempDir dir;
    const std::string value(500, 'v');
    std::string info = "<< /Title (" + value + ") /Author (" + value + ") /Subject (" + value +
                       ") /Keywords (" + value + ") >>";
    writeFile(dir.file("a.pdf"), documentWithInfo(info));
    std::string folder = "sub" + std::string(200, 'd');
    std::string nested = folder;
    for (int i = 0; i < 14; ++i) nested += "/" + folder;
    std::filesystem::create_directories(dir.file(nested));
    copyInto(dir.file("a.pdf"), dir.file(nested + "/a.pdf"));
    RunResult r = runColvane("-r '-Ma.pdf' -gFNAKSTC", dir.path());
    const std::string shortLine =
        "./a.pdf;2;" + value + ";" + value + ";" + value + ";" + value + ";;0;0;\r\n";
    ASSERT_EQ(r.out.compare(0, shortLine.size(), shortLine), 0);
    const std::string longLine = r.out.substr(shortLine.size());
    const std::string full =
        "./" + nested + "/a.pdf;2;" + value + ";" + value + ";" + value + ";" + value + ";;0;0;";
    ASSERT_GT(full.size(), 4999u);
    EXPECT_EQ(longLine, full.substr(0, 4999) + "\r\n");
}

}  // namespace
}  // namespace colvane::test
